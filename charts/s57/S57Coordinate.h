#pragma once
// One position of a vector record (an SG2D entry), or the anchor of a feature.
//
// Stored as two doubles holding single-precision values: the reader divides the file's integers
// by the coordinate multiplier in float, as the chart projection computes in float. Latitude is
// kept within -89.9 ... 89.9 and longitude within -179.9 ... 179.9 degrees; a new coordinate is
// the no-position point (-10000, -10000).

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
    float latitude() const { return static_cast<float>(position_.y); }
    float longitude() const { return static_cast<float>(position_.x); }
    // x = longitude, y = latitude (degrees).
    const NavPoint& positionOnGPS() const { return position_; }
    bool hasPosition() const { return isKnown(position_); }
    // ChartProjection::mercatorLatitude of the latitude, kept so that outlines built again at
    // every zoom skip its trigonometry (a third of their cost).
    float mercatorLatitude() const { return mercatorLatitude_; }

private:
    NavPoint position_{kNoPosition, kNoPosition};
    float mercatorLatitude_ = 0.0f;
};

} // namespace marlix
