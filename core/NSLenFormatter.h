#pragma once
// Lengths (feet: vessel sizes, distances on deck) by the distance units of the shared
// UnitsModel: codes 0, 2 and 4 whole feet "1,234'", codes 1 and 3 metres with one decimal
// "376.1 m" (× 0.3048). No value or an unknown code give "".

#include "core/NSFormatter.h"

namespace marlix {

class NSLenFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
