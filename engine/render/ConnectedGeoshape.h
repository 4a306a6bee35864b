#pragma once
// The geoshape of a connected node (RCNM 120), an edge's end; the converter gives it the kind
// `line`, not `point`.

#include "engine/render/Geoshape.h"

namespace marlix {

class ConnectedGeoshape : public Geoshape {
public:
    using Geoshape::Geoshape;
};

} // namespace marlix
