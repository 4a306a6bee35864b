/*
 * Stores one grid's geometry and derives its centre from it on each call.
 */
#include "chartwindow/GribPoints.h"

namespace marlix {

std::shared_ptr<GribPoints> GribPoints::gribPoints()
{
    return std::make_shared<GribPoints>();
}

void GribPoints::setIncrement(float latitudeIncrement, float longitudeIncrement)
{
    latitudeIncrement_ = latitudeIncrement;
    longitudeIncrement_ = longitudeIncrement;
}

void GribPoints::setCount(unsigned latitudeCount, unsigned longitudeCount)
{
    latitudeCount_ = latitudeCount;
    longitudeCount_ = longitudeCount;
}

QPointF GribPoints::centerOnGPS() const
{
    // A negative step puts the centre below the first point: latitude 60 with 40 rows of -0.5
    // gives 60 - 10 = 50. While the counts are zero, the first point itself comes back.
    return QPointF(positionOnGPSPoint_.x() + double(longitudeCount_) * double(longitudeIncrement_) / 2.0,
                   positionOnGPSPoint_.y() + double(latitudeCount_) * double(latitudeIncrement_) / 2.0);
}

} // namespace marlix
