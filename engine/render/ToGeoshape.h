#pragma once
// One directed reference from a feature to a geoshape (one FSPT entry of the feature record).
// Many features may refer to one geoshape; a reversed reference reads its positions backwards
// and never changes the geoshape.

#include "engine/render/Geoshape.h"

#include <cstdint>
#include <memory>

namespace marlix {

struct ToGeoshape {
    std::shared_ptr<const Geoshape> geoshape;
    bool reversed = false;

    // Reversed when the FSPT orientation (ORNT) is 2; 1, 255 and anything else run forwards.
    static ToGeoshape init(std::shared_ptr<const Geoshape> geoshape, std::int64_t orientation)
    {
        return {std::move(geoshape), orientation == 2};
    }
};

} // namespace marlix
