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
    position_.y = clamp(latitude, 89.9f);
    mercatorLatitude_ = ChartProjection::mercatorLatitude(position_.y);
}

void S57Coordinate::setLongitude(float longitude)
{
    position_.x = clamp(longitude, 179.9f);
}

} // namespace marlix
