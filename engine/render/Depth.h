#pragma once
// A sounding position: a LatLon with the depth exactly as the cell stores it, the depth in
// metres times 10 (readers divide by 10).

#include "engine/render/LatLon.h"

namespace marlix {

class Depth : public LatLon {
public:
    Depth(double latitude, double longitude, float depth) : LatLon(latitude, longitude), depth_(depth) {}

    // Tenths of a metre, positive down.
    float depth() const { return depth_; }
    const Depth* asDepth() const override { return this; }

private:
    float depth_;
};

} // namespace marlix
