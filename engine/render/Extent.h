#pragma once
// Two opposite corners with the rectangle between them. Nothing in the engine makes one today
// (extents are GeoRects); kept for drawing code that wants corners.

#include "engine/render/GeoRect.h"
#include "engine/render/LatLon.h"

#include <QString>

#include <mutex>

namespace marlix {

class Extent {
public:
    Extent(LatLonRef origin, LatLonRef termin);

    const LatLonRef& origin() const { return origin_; }
    const LatLonRef& termin() const { return termin_; }
    // The rectangle the corners span (standardised: either corner may be the smaller one).
    const GeoRect& cgRect() const { return cgRect_; }
    // The centre of cgRect, made on first use and kept; any thread.
    const LatLonRef& center() const;

    // "(" + origin + " to " + termin + ")", positions as LatLon::description.
    QString description() const;

private:
    LatLonRef origin_;
    LatLonRef termin_;
    GeoRect cgRect_;
    mutable std::once_flag centerMade_;
    mutable LatLonRef center_;
};

} // namespace marlix
