/*
 * Measures the bounding box of positions and prints a position as text.
 */
#include "engine/render/LatLon.h"

#include <QLocale>

#include <algorithm>

namespace marlix {

GeoRect LatLon::boundingRect(std::span<const LatLonRef> latlons)
{
    if (latlons.empty())
        return {};
    // Starting from a real position keeps (0, 0) out of the box. The pointers must not be null.
    double minLat = latlons.front()->latitude();
    double maxLat = minLat;
    double minLon = latlons.front()->longitude();
    double maxLon = minLon;
    for (const LatLonRef& p : latlons.subspan(1)) {
        minLat = std::min(minLat, p->latitude());
        maxLat = std::max(maxLat, p->latitude());
        minLon = std::min(minLon, p->longitude());
        maxLon = std::max(maxLon, p->longitude());
    }
    // Longitudes 10 and 12 with latitudes 54 and 55 give (10, 54, 2, 1).
    return {minLon, minLat, maxLon - minLon, maxLat - minLat};
}

QString LatLon::description() const
{
    auto n = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    return "(" + n(latitude_) + ", " + n(longitude_) + ")";
}

} // namespace marlix
