#pragma once
// A complex line style of the presentation library ("ACHARE51").

#include "charts/s52/S52Item.h"

namespace marlix {

class S52Lnst : public S52Item {
public:
    using S52Item::S52Item;
};

} // namespace marlix
