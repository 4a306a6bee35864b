#include "charts/s57/S57Coordinate.h"

#include "core/ChartProjection.h"

namespace marlix {

namespace {

// NaN fails both comparisons and ends at the lower bound rather than travelling on.
float clamp(float value, float limit)
{
    if (!(value >= -limit))
        return -limit;
    if (value > limit)
        return limit;
    return value;
}

} // namespace

void S57Coordinate::setLatitude(float latitude)
{
    latitude_ = clamp(latitude, 89.9f);
    mercatorLatitude_ = ChartProjection::mercatorLatitude(latitude_);
}

void S57Coordinate::setLongitude(float longitude)
{
    longitude_ = clamp(longitude, 179.9f);
}

} // namespace marlix
