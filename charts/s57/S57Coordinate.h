#pragma once
// One position of a vector record (an SG2D entry), or the anchor of a feature.
//
// Stored in single precision, which loses nothing: the reader divides the file's integers by the
// coordinate multiplier in float, as the chart projection computes in float, and the no-position
// marker is a whole number. Twelve bytes a position, where two doubles and the Mercator ordinate
// took 24: a harbour cell holds some 55,000 positions, and every loaded cell keeps them for the
// outlines of the next scale. Latitude is kept within -89.9 ... 89.9 and longitude within
// -179.9 ... 179.9 degrees; a new coordinate is the no-position point (-10000, -10000).

#include "core/NavMath.h"
#include "core/NoPosition.h"

namespace marlix {

class S57Coordinate {
public:

    S57Coordinate() = default;
    S57Coordinate(float latitude, float longitude)
    {
        setLatitude(latitude);
        setLongitude(longitude);
    }

    // Degrees, clamped to -89.9 ... 89.9 (NaN becomes -89.9).
    void setLatitude(float latitude);
    // Degrees, clamped to -179.9 ... 179.9 (NaN becomes -179.9).
    void setLongitude(float longitude);
    float latitude() const { return latitude_; }
    float longitude() const { return longitude_; }
    // x = longitude, y = latitude (degrees).
    NavPoint positionOnGPS() const { return {longitude_, latitude_}; }
    bool hasPosition() const { return isKnown(positionOnGPS()); }
    // ChartProjection::mercatorLatitude of the latitude, kept so that outlines built again at
    // every zoom skip its trigonometry (a third of their cost).
    float mercatorLatitude() const { return mercatorLatitude_; }

private:
    float latitude_ = static_cast<float>(kNoPosition);
    float longitude_ = static_cast<float>(kNoPosition);
    float mercatorLatitude_ = 0.0f;
};

} // namespace marlix
