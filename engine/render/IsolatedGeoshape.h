#pragma once
// The geoshape of an isolated node (RCNM 110); the converter gives it the kind `point`.

#include "engine/render/Geoshape.h"

namespace marlix {

class IsolatedGeoshape : public Geoshape {
public:
    using Geoshape::Geoshape;
};

} // namespace marlix
