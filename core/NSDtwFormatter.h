#pragma once
// Distances to go (nautical miles) in the distance units of the shared UnitsModel:
//   code  below 1 NM                                   1 NM and more
//   0     yards "1,013 YDS" (feet "3,040'" with showFeet)  "1.50 NM"
//   1     metres "927 m"                               "1.50 NM"
//   2     "0.50 NM"                                    "1.50 NM"
//   3     kilometres "0.93 KM"                         the same
//   4     statute miles "0.58 mi"                      the same
// Yards, feet and metres are whole numbers; the rest has two decimals with showFractional (on at
// creation) and none without. showSign puts "+" in front. No value, a negative value and an
// unknown code give "---".

#include "core/NSFormatter.h"

namespace marlix {

class NSDtwFormatter : public NSFormatter {
public:
    bool showSign() const { return showSign_; }
    void setShowSign(bool on) { showSign_ = on; }
    bool showFractional() const { return showFractional_; }
    void setShowFractional(bool on) { showFractional_ = on; }
    bool showFeet() const { return showFeet_; }
    void setShowFeet(bool on) { showFeet_ = on; }

    std::optional<QString> stringForObjectValue(const QVariant& value) const override;

private:
    bool showSign_ = false;
    bool showFractional_ = true;
    bool showFeet_ = false;
};

} // namespace marlix
