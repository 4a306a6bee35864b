/*
 * Stores the given extent unchecked and takes the positions by move.
 */
#include "engine/render/Geoshape.h"

namespace marlix {

Geoshape::Geoshape(GeoType geoType, LatLons latlons, GeoRect extent)
    : geoType_(geoType), latlons_(std::move(latlons)), extent_(extent)
{
}

} // namespace marlix
