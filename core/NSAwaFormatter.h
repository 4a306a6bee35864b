#pragma once
// Apparent wind angles (degrees off the bow, positive to starboard) as "045° Starboard": the
// side is the translation of "NSStarboard" from 1°, of "NSPort" from −1°, and empty between (the
// text then ends in a space). No value gives "".

#include "core/NSFormatter.h"

namespace marlix {

class NSAwaFormatter : public NSFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;
};

} // namespace marlix
