#pragma once
// Times to go (hours) as "H:MM" ("2:30"), or ":SS" below one minute (":36"); "---" for zero or
// less. No value, and a time that is not finite or has 2^32 hours or more, give "".

#include "core/NSFormatter.h"

namespace marlix {

class NSEtaFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
