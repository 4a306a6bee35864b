#pragma once
// Cross-track errors (nautical miles, either side; the sign is dropped) in the distance units of
// the shared UnitsModel: code 0 below 1 NM as whole feet "3,040'", code 1 below 1 NM as whole
// metres "927 m", codes 0 and 1 from 1 NM and code 2 as "%.2f NM ", code 3 "%.2f KM ", code 4
// "%.2f mi " (each of the last three ends in a space). No value or an unknown code give "".

#include "core/NSFormatter.h"

namespace marlix {

class NSXteFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
