#pragma once
// Apparent wind speeds (knots) with one decimal in the wind-speed units of the shared
// UnitsModel: 0 "KTS", 1 "MPH" (× 1.1516), 2 "KP/H" (× 1.8533; the program's own spelling,
// unlike the boat speed's "KM/H"), 3 "m/s" (× 0.5144). No value gives ""; an unknown code gives
// no text at all (nullopt).

#include "core/NSFormatter.h"

namespace marlix {

class NSAwsFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
