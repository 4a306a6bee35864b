#pragma once
// A point symbol of the presentation library ("BOYCAN01").

#include "charts/s52/S52Item.h"

namespace marlix {

class S52Symb : public S52Item {
public:
    using S52Item::S52Item;
};

} // namespace marlix
