#pragma once
// One geographic position of the second engine (degrees, north and east positive), made by the
// cell conversion and never changed. Positions are shared by pointer between geoshapes, feature
// geopaths and edges, never copied: a list of positions is a list of `LatLonRef`s, and may mix
// plain positions and soundings (Depth). Code that needs a depth tells a sounding by its class
// (`asDepth`).

#include "engine/render/GeoRect.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace marlix {

class Depth;
class LatLon;
using LatLonRef = std::shared_ptr<const LatLon>;
using LatLons = std::vector<LatLonRef>;

class LatLon {
public:
    LatLon(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}
    virtual ~LatLon() = default;
    LatLon(const LatLon&) = delete;
    LatLon& operator=(const LatLon&) = delete;

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    // (x = longitude, y = latitude), the form the projection takes.
    QPointF point() const { return {longitude_, latitude_}; }

    // The sounding this position is, or null for a plain position.
    virtual const Depth* asDepth() const { return nullptr; }

    // The rectangle bounding `latlons` (origin at the smallest longitude and latitude, size the
    // spans); (0, 0, 0, 0) for none, a rectangle of no size for one position.
    static GeoRect boundingRect(std::span<const LatLonRef> latlons);

    // "(latitude, longitude)" with the shortest exact decimal numbers.
    QString description() const;

private:
    double latitude_;
    double longitude_;
};

} // namespace marlix
