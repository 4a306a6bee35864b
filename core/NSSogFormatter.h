#pragma once
// Boat speeds (knots) in the boat-speed units of the shared UnitsModel:
//   0 "%.1f KTS" (or "%.1f" without units), 1 "%.1f MPH", 2 "%.1f KM/H", other codes "".
// No value gives "". Typed text parses back as knots whatever the units (see getObjectValue).

#include "core/NSFormatter.h"

namespace marlix {

class NSSogFormatter : public NSFormatter {
public:
    // Whether knots carry their " KTS" (on at creation).
    bool showUnits() const { return showUnits_; }
    void showUnits(bool on) { showUnits_ = on; }

    std::optional<QString> stringForObjectValue(const QVariant& value) const override;

    // The text must be one decimal number and nothing else (white space around it is allowed):
    // accepted when 0 <= v < 100 and returned unchanged, as knots, in a double. No error key.
    bool getObjectValue(QVariant& object, const QString& string, QString* errorDescription) const override;

private:
    bool showUnits_ = true;
};

} // namespace marlix
