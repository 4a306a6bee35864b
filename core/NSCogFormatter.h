#pragma once
// Courses (degrees true, 0 to 360) as "%03.0f° " followed by the translation of "NSTrue" or
// "NSMag". With a variation (degrees, east positive) the course is shown magnetic: the
// magnetic bearing of NavMath, limited to 359 so that it never shows 360. The text says "true"
// only when the variation is below 0.01° in size and magnetic() is off. No value or a negative
// course give "".

#include "core/NSFormatter.h"

namespace marlix {

class NSCogFormatter : public NSFormatter {
public:
    float variation() const { return variation_; }
    void setVariation(float degrees) { variation_ = degrees; }
    bool magnetic() const { return magnetic_; }
    // Switching magnetic off also sets the variation back to 0.
    void setMagnetic(bool on);

    std::optional<QString> stringForObjectValue(const QVariant& value) const override;

private:
    float variation_ = 0;
    bool magnetic_ = false;
};

} // namespace marlix
