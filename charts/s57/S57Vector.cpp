/*
 * Applies update controls to a vector's pointers, coordinates and depths. Setting a control
 * carries out its delete at once and keeps it to place the entries added later. Once hasDepth_ is
 * set, coordinates_ and depths_ run in parallel, so each change goes to both at the same index.
 */
#include "charts/s57/S57Vector.h"

namespace marlix {

void S57Vector::setS57VRPC(const S57UpdateControl& control)
{
    vrpc_ = control;
    vrpc_.removeFrom(pointers_);
}

void S57Vector::setS57SGCC(const S57UpdateControl& control)
{
    sgcc_ = control;
    sgcc_.removeFrom(coordinates_);
    if (hasDepth_)
        sgcc_.removeFrom(depths_);
}

void S57Vector::setHasDepth()
{
    if (hasDepth_)
        return;
    hasDepth_ = true;
    depths_.reserve(coordinates_.size());
    for (const S57Coordinate& coordinate : coordinates_) {
        S57Depth depth;
        static_cast<S57Coordinate&>(depth) = coordinate;
        depths_.push_back(depth);
    }
}

void S57Vector::addS57Coordinate(const S57Coordinate& coordinate)
{
    // Taken once, before either list grows, and shared by both; the index then advances once per
    // point, not once per list.
    const S57UpdateControl::Placement placement = sgcc_.place(coordinates_.size());
    S57UpdateControl::apply(coordinates_, placement, coordinate);
    if (hasDepth_) {
        S57Depth depth;
        static_cast<S57Coordinate&>(depth) = coordinate;
        S57UpdateControl::apply(depths_, placement, std::move(depth));
    }
    sgcc_.advance();
}

void S57Vector::addS57Depth(const S57Depth& depth)
{
    // Must come first: it fills depths_ to the length of coordinates_, so the placement's position
    // fits both lists.
    setHasDepth();
    const S57UpdateControl::Placement placement = sgcc_.place(coordinates_.size());
    S57UpdateControl::apply(coordinates_, placement, static_cast<const S57Coordinate&>(depth));
    S57UpdateControl::apply(depths_, placement, depth);
    sgcc_.advance();
}

} // namespace marlix
