#include "engine/render/Geoshape.h"

#include "engine/data/IHORecord.h"

namespace marlix {

Geoshape::Geoshape(GeoType geoType, std::shared_ptr<const IHOVector> ihoVector, LatLons latlons, GeoRect extent)
    : geoType_(geoType), ihoVector_(std::move(ihoVector)), latlons_(std::move(latlons)), extent_(extent)
{
}

} // namespace marlix
