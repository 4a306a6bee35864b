#pragma once
// Water depths (feet) with one decimal in the depth units of the shared UnitsModel: code 0
// "1,234.5'", code 1 "376.3 m" (× 0.3048), code 2 "205.7 ftm" (× 0.1666, the program's own
// factor). No value or an unknown code give "".

#include "core/NSFormatter.h"

namespace marlix {

class NSDptFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
