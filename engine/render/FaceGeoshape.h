#pragma once
// The geoshape of a face (RCNM 140); the converter gives it the kind `area`.

#include "engine/render/Geoshape.h"

namespace marlix {

class FaceGeoshape : public Geoshape {
public:
    using Geoshape::Geoshape;
};

} // namespace marlix
