/*
 * Works out positions, wind speed and direction, and values in the user's units for one forecast
 * grid. The position methods need origin, steps and counts to be set first; the steps are signed,
 * negative where rows run southward or columns westward. FLT_MAX stands for a missing value:
 * value() returns it, and the wind methods turn it into 0. The static conversions take a unit
 * code, and their const overloads fetch that code from GribModel at each call.
 */
#include "weather/GribPoints.h"

#include "weather/GribModel.h"

#include <cfloat>
#include <cmath>

namespace marlix {

namespace {

constexpr double knotsPerMetrePerSecond = 1.9438;
constexpr double feetPerMetre = 3.28084;
// No air or sea on Earth is this cold in kelvin, and nothing this warm in Celsius.
constexpr float lowestKelvin = 150.0f;

// Degrees into [0, 360).
float fixBearing(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0)
        d += 360.0;
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360.
    if (d >= 360.0)
        d = 0.0;
    return float(d);
}

} // namespace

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

float GribPoints::value(GribField field, unsigned index) const
{
    const std::vector<float>& v = fields_[std::size_t(field)];
    // This also covers a field that was never filled, whose vector is empty.
    return index < v.size() ? v[index] : FLT_MAX;
}

QPointF GribPoints::extentOnGPS() const
{
    return QPointF(positionOnGPSPoint_.x() + double(longitudeCount_) * double(longitudeIncrement_),
                   positionOnGPSPoint_.y() + double(latitudeCount_) * double(latitudeIncrement_));
}

QSizeF GribPoints::size() const
{
    const QPointF extent = extentOnGPS();
    return QSizeF(std::fabs(extent.x() - positionOnGPSPoint_.x()),
                  std::fabs(extent.y() - positionOnGPSPoint_.y()));
}

QPointF GribPoints::contourPositionOnGPS(float u, float v) const
{
    // The counts are unsigned, so subtracting 1 from an empty grid's 0 would wrap to a huge
    // number.
    const float columns = longitudeCount_ > 0 ? float(longitudeCount_ - 1) : 0.0f;
    const float rows = latitudeCount_ > 0 ? float(latitudeCount_ - 1) : 0.0f;
    const float width = columns * longitudeIncrement_;  // signed: u runs in the file's column order
    const float height = rows * std::fabs(latitudeIncrement_);
    // v runs from south to north whatever the row order: 5 rows from latitude 60 with step -1 give
    // a height of 4 and a south edge of 56.
    const float south = latitudeIncrement_ > 0.0f ? float(positionOnGPSPoint_.y())
                                                  : float(positionOnGPSPoint_.y()) - height;
    float longitude = u * width + float(positionOnGPSPoint_.x());
    // Brings a longitude past the date line back by one turn: 190 becomes -170.
    if (longitude < -180.0f)
        longitude += 360.0f;
    if (longitude > 180.0f)
        longitude -= 360.0f;
    return QPointF(double(longitude), double(v * height + south));
}

QPointF GribPoints::centerOnGPS() const
{
    return QPointF(positionOnGPSPoint_.x() + double(longitudeCount_) * double(longitudeIncrement_) / 2.0,
                   positionOnGPSPoint_.y() + double(latitudeCount_) * double(latitudeIncrement_) / 2.0);
}

float GribPoints::uvSpeed(float v, float u)
{
    // A missing component gives speed 0 instead of a huge number. Note that v comes before u in
    // the parameters.
    if (v == FLT_MAX || u == FLT_MAX)
        return 0.0f;
    return float(std::sqrt(double(u) * u + double(v) * v) * knotsPerMetrePerSecond);
}

float GribPoints::uvDirection(float v, float u)
{
    if (v == FLT_MAX || u == FLT_MAX || (u == 0.0f && v == 0.0f))
        return 0.0f;
    constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;
    // Avoids dividing by zero. The result is the bearing the vector comes from: u 0 and v 5 give
    // 180 - 360 = -180, which becomes 180, south.
    if (u == 0.0f)
        return fixBearing(180.0 - ((v > 0.0f ? 90.0 : -90.0) + 270.0));
    const double t = std::atan(double(v) / double(u)) * degreesPerRadian;
    // atan() covers only half a circle, so the sign of u picks the half: u 1 and v 1 give t = 45
    // and a bearing of 225.
    return fixBearing(u > 0.0f ? 180.0 - (t + 270.0) : 180.0 - (t + 90.0));
}

float GribPoints::height(float metres, int distanceUnits)
{
    switch (distanceUnits) {
    case 0:
    case 2:
    case 4: return float(double(metres) * feetPerMetre);
    case 1:
    case 3: return metres;
    default: return 0.0f;
    }
}

float GribPoints::temperature(float t, int temperatureUnits)
{
    // Values below 150 are taken as Celsius, so 20 with code 0 gives 68.
    const bool celsius = t < lowestKelvin;
    switch (temperatureUnits) {
    case 0: return celsius ? float(1.8 * t + 32.0) : float(1.8 * t - 459.688);
    case 1: return celsius ? t : float(double(t) - 273.16);
    case 2: return celsius ? float(double(t) + 273.15) : t;
    default: return 0.0f;
    }
}

float GribPoints::rate(float r, int temperatureUnits)
{
    switch (temperatureUnits) {
    case 1:
    case 2: return float(double(r) / 10.0 * 3600.0);
    case 0: return float(double(r) * 0.03937 * 3600.0);
    default: return r;
    }
}

float GribPoints::height(float metres) const
{
    return height(metres, GribModel::distanceUnits());
}

float GribPoints::temperature(float kelvin) const
{
    return temperature(kelvin, GribModel::temperatureUnits());
}

float GribPoints::rate(float r) const
{
    return rate(r, GribModel::temperatureUnits());
}

} // namespace marlix
