#pragma once
// One forecast grid of a GRIB file: its first point, its steps and its size.

#include <QPointF>

#include <memory>

namespace marlix {

class GribPoints {
public:
    static std::shared_ptr<GribPoints> gribPoints();

    // The first grid point (x longitude, y latitude, degrees).
    void setPositionOnGPS(const QPointF& position) { positionOnGPSPoint_ = position; }
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }

    // The steps between rows and between columns (degrees, signed by the scanning direction).
    void setIncrement(float latitudeIncrement, float longitudeIncrement);
    float latitudeIncrement() const { return latitudeIncrement_; }
    float longitudeIncrement() const { return longitudeIncrement_; }

    // The number of rows (Nj) and of columns (Ni).
    void setCount(unsigned latitudeCount, unsigned longitudeCount);
    unsigned latitudeCount() const { return latitudeCount_; }
    unsigned longitudeCount() const { return longitudeCount_; }

    // The first point plus half of count times step on each axis.
    QPointF centerOnGPS() const;

private:
    QPointF positionOnGPSPoint_;
    float latitudeIncrement_ = 0.0f;
    float longitudeIncrement_ = 0.0f;
    unsigned latitudeCount_ = 0;
    unsigned longitudeCount_ = 0;
};

} // namespace marlix
