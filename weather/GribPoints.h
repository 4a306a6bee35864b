#pragma once
// One forecast grid of a GRIB file: its first point, steps, counts and forecast time, and the
// values of each weather field at its points, in the file's units and point order (row after
// row from the first point, longitudeCount points a row: index = row x longitudeCount + column).
//
// Units of the stored fields: wind and current components metres per second, pressure pascals,
// temperatures kelvin (some files: Celsius, see temperature()), geopotential height
// geopotential metres, wave height metres, wave direction degrees, wave period seconds,
// precipitation rate kilograms per square metre per second. A reader given an index beyond a
// field's values answers FLT_MAX, which every rule here takes as "no value".
//
// Main thread only, like the model that owns it.

#include <QDateTime>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace marlix {

// The weather fields a grid holds.
enum class GribField {
    uWind,
    vWind,
    uCurrent,
    vCurrent,
    geopotentialHeight,
    pressure,
    airTemperature,
    seaTemperature,
    waveHeight,
    waveDirection,
    wavePeriod,
    precipitationRate,
};
inline constexpr int gribFieldCount = 12;

class GribPoints {
public:
    // A contour label of this grid, in chart points.
    struct Label {
        QString text;
        float x = 0.0f;
        float y = 0.0f;
    };

    static std::shared_ptr<GribPoints> gribPoints();

    // The first grid point (x longitude, y latitude, degrees).
    void setPositionOnGPS(const QPointF& position) { positionOnGPSPoint_ = position; }
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }

    // The steps between rows and between columns (degrees, signed by the scanning direction:
    // a grid that runs north to south has a negative latitude step).
    void setIncrement(float latitudeIncrement, float longitudeIncrement);
    float latitudeIncrement() const { return latitudeIncrement_; }
    float longitudeIncrement() const { return longitudeIncrement_; }

    // The number of rows (Nj) and of columns (Ni).
    void setCount(unsigned latitudeCount, unsigned longitudeCount);
    unsigned latitudeCount() const { return latitudeCount_; }
    unsigned longitudeCount() const { return longitudeCount_; }

    // The time the grid is valid for (UTC).
    void setForecastDate(const QDateTime& date) { forecastDate_ = date; }
    const QDateTime& forecastDate() const { return forecastDate_; }

    // The contour lines and labels the chart overlay built for this grid (in the projection of
    // that moment); nullopt clears them.
    void setContourPath(std::optional<QPainterPath> path) { contourPath_ = std::move(path); }
    const std::optional<QPainterPath>& contourPath() const { return contourPath_; }
    void setLabels(std::optional<std::vector<Label>> labels) { labels_ = std::move(labels); }
    const std::optional<std::vector<Label>>& labels() const { return labels_; }

    // Generic access to the fields.
    void add(GribField field, float value) { fields_[std::size_t(field)].push_back(value); }
    float value(GribField field, unsigned index) const;
    bool has(GribField field) const { return !fields_[std::size_t(field)].empty(); }
    const std::vector<float>& values(GribField field) const { return fields_[std::size_t(field)]; }

    // The adders, one value each.
    void adduWindComponent(float v) { add(GribField::uWind, v); }
    void addvWindComponent(float v) { add(GribField::vWind, v); }
    void adduCurrentComponent(float v) { add(GribField::uCurrent, v); }
    void addvCurrentComponent(float v) { add(GribField::vCurrent, v); }
    void addGeopotentialHeight(float v) { add(GribField::geopotentialHeight, v); }
    void addPressure(float v) { add(GribField::pressure, v); }
    void addAirTemperature(float v) { add(GribField::airTemperature, v); }
    void addSeaTemperature(float v) { add(GribField::seaTemperature, v); }
    void addWaveHeight(float v) { add(GribField::waveHeight, v); }
    void addWaveDirection(float v) { add(GribField::waveDirection, v); }
    void addWavePeriod(float v) { add(GribField::wavePeriod, v); }
    void addPrecipitationRate(float v) { add(GribField::precipitationRate, v); }

    // The readers: the stored value at a point index, FLT_MAX beyond the field's values.
    float uWindComponent(unsigned i) const { return value(GribField::uWind, i); }
    float vWindComponent(unsigned i) const { return value(GribField::vWind, i); }
    float uCurrentComponent(unsigned i) const { return value(GribField::uCurrent, i); }
    float vCurrentComponent(unsigned i) const { return value(GribField::vCurrent, i); }
    float geopotentialHeight(unsigned i) const { return value(GribField::geopotentialHeight, i); }
    float pressure(unsigned i) const { return value(GribField::pressure, i); }
    float airTemperature(unsigned i) const { return value(GribField::airTemperature, i); }
    float seaTemperature(unsigned i) const { return value(GribField::seaTemperature, i); }
    float waveHeight(unsigned i) const { return value(GribField::waveHeight, i); }
    float waveDirection(unsigned i) const { return value(GribField::waveDirection, i); }
    float wavePeriod(unsigned i) const { return value(GribField::wavePeriod, i); }
    float precipitationRate(unsigned i) const { return value(GribField::precipitationRate, i); }

    bool hasWind() const { return has(GribField::uWind) && has(GribField::vWind); }
    bool hasCurrent() const { return has(GribField::uCurrent) && has(GribField::vCurrent); }
    bool hasGeopotentialHeight() const { return has(GribField::geopotentialHeight); }
    bool hasPressure() const { return has(GribField::pressure); }
    bool hasAirTemperature() const { return has(GribField::airTemperature); }
    bool hasSeaTemperature() const { return has(GribField::seaTemperature); }
    bool hasWaveHeight() const { return has(GribField::waveHeight); }
    bool hasWaveDirection() const { return has(GribField::waveDirection); }
    bool hasWavePeriod() const { return has(GribField::wavePeriod); }
    bool hasPrecipitationRate() const { return has(GribField::precipitationRate); }

    // Geometry (degrees): the origin plus count times step on each axis; the absolute
    // differences between origin and extent; the origin plus half of count times step.
    QPointF extentOnGPS() const;
    QSizeF size() const;
    QPointF centerOnGPS() const;
    // Where a point of the contour tracer lies (x longitude, y latitude, degrees): the tracer
    // spans its value grid, stored south row first, from 0 at the first column and the southern
    // row to 1 at the last column and the northern row, i.e. over (count - 1) x step, not over
    // size(). Computed in single precision, the longitude folded into -180 ... 180.
    QPointF contourPositionOnGPS(float u, float v) const;

    // Flow from its components (metres per second): speed in knots, sqrt(u^2 + v^2) x 1.9438;
    // the direction it comes from in degrees [0, 360). Either component FLT_MAX gives 0, and so
    // does a calm for the direction.
    static float uvSpeed(float v, float u);
    static float uvDirection(float v, float u);
    float windSpeed(unsigned i) const { return uvSpeed(vWindComponent(i), uWindComponent(i)); }
    float windDirection(unsigned i) const { return uvDirection(vWindComponent(i), uWindComponent(i)); }
    float currentSpeed(unsigned i) const { return uvSpeed(vCurrentComponent(i), uCurrentComponent(i)); }
    float currentDirection(unsigned i) const { return uvDirection(vCurrentComponent(i), uCurrentComponent(i)); }

    // Unit conversions for display, by the user's units (GribModel::distanceUnits(),
    // GribModel::temperatureUnits()); the static forms take the unit code.
    //   height (metres): feet for distance units 0, 2, 4; metres for 1, 3; 0 for others.
    //   temperature (kelvin; a value below 150 cannot be kelvin and is taken as Celsius):
    //     unit 0 Fahrenheit, 1 Celsius, 2 kelvin, other 0.
    //   rate (kg m-2 s-1): temperature unit 1 or 2 centimetres per hour, 0 inches per hour,
    //     other unchanged.
    float height(float metres) const;
    float temperature(float kelvin) const;
    float rate(float rate) const;
    static float height(float metres, int distanceUnits);
    static float temperature(float kelvin, int temperatureUnits);
    static float rate(float rate, int temperatureUnits);

private:
    QPointF positionOnGPSPoint_;
    float latitudeIncrement_ = 0.0f;
    float longitudeIncrement_ = 0.0f;
    unsigned latitudeCount_ = 0;
    unsigned longitudeCount_ = 0;
    QDateTime forecastDate_;
    std::optional<QPainterPath> contourPath_;
    std::optional<std::vector<Label>> labels_;
    std::array<std::vector<float>, gribFieldCount> fields_;
};

} // namespace marlix
