#pragma once
// Temperatures (degrees Fahrenheit) as whole degrees in the temperature units of the shared
// UnitsModel: code 0 "59°F", code 1 "15°C" ((F − 32) × 0.5555), code 2 "288K"
// ((F + 459.67) × 0.5555556). No value or an unknown code give "".

#include "core/NSFormatter.h"

namespace marlix {

class NSTmpFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
