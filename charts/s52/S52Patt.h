#pragma once
// An area pattern of the presentation library ("DIAMOND1"). Its fill parameters are kept;
// patterns get no drawing paths (areas are tinted in the pattern's colour).

#include "charts/s52/S52Item.h"

namespace marlix {

class S52Patt : public S52Item {
public:
    using S52Item::S52Item;

    // Pattern type ("STG" staggered, "LIN" linear), spacing kind ("CON", "SCL") and the
    // minimum and maximum spacing (file units).
    const std::string& patp() const { return definition().patp(); }
    const std::string& pasp() const { return definition().pasp(); }
    int pami() const { return definition().pami(); }
    int pama() const { return definition().pama(); }
};

} // namespace marlix
