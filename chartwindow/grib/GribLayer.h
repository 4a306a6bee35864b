#pragma once
// The chart overlay's GRIB weather layer (drawn second, through the overlay's setGribLayer hook):
// at every grid point of every grid of the shown forecast time a wind marker (barbs or darts,
// optionally filled with the Beaufort colour), a current arrow coloured by speed and a wave
// arrow, and over each grid the contour lines of one chosen field with their value labels (a
// label that would meet one before it is left out).
//
// Every grid point is visited (markers are not thinned by their spacing on the chart); a point
// whose marker cannot reach the dirty rectangle is skipped before its marker is built, and each
// marker that is built is still tested against it. Contour lines and labels are built once, in
// chart points of the projection of that moment, and cached in the grid; the GRIB model drops
// them when the projection, the contour field or the units change.
//
// Units: speeds in knots, directions in degrees true, positions in degrees, chart points y up.
// Main thread only.

#include "chartwindow/OverlayPath.h"
#include "weather/GribPoints.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace marlix {

class GribModel;
class NSChartAnnotateView;

// The GRIB window's display choices, read once per pass.
struct GribDisplay {
    bool showGrib = false;
    QColor markerColor{255, 165, 0};
    float markerSize = 1.0f;      // scale of every marker
    bool markerBarbs = true;      // wind barbs; else darts
    bool markerBeaufort = false;  // fill wind markers with the Beaufort band colour
    bool contour = false;         // a contour field is chosen
    bool pressure = false;
    bool airTemperature = false;
    bool seaTemperature = false;
    bool geopotentialHeight = false;
    bool wavePeriod = false;
    bool waveHeight = false;
    bool precipitationRate = false;
};

// What one grid draws under the display choices.
struct GribSwitches {
    bool wind = false;
    bool current = false;
    bool waves = false;
    // Contour fields chosen in the window and present in the grid.
    bool pressure = false;
    bool airTemperature = false;
    bool seaTemperature = false;
    bool geopotentialHeight = false;
    bool wavePeriod = false;
    bool waveHeight = false;
    bool precipitationRate = false;

    bool anyField() const
    {
        return pressure || airTemperature || seaTemperature || geopotentialHeight || wavePeriod || waveHeight
               || precipitationRate;
    }
};

class GribLayer {
public:
    // `display` answers the window's choices; without one the layer draws nothing.
    GribLayer(GribModel* model, std::function<GribDisplay()> display);

    // The user's wind speed unit (0 knots, 1 mph, 2 km/h, 3 m/s); by default the units model.
    void setWindSpeedUnitsSource(std::function<int()> source) { windSpeedUnits_ = std::move(source); }
    int windSpeedUnits() const;

    // The layer: the hook the overlay calls with its painter in chart points.
    void draw(QPainter& painter, NSChartAnnotateView& view);

    static GribSwitches switchesFor(const GribPoints& grid, const GribDisplay& display);

    // One wind marker at the origin, scaled and turned for the direction the wind comes from;
    // empty below 0.1 in the user's unit.
    OverlayPath buildWindPath(float knots, float direction, const GribDisplay& display,
                              const NSChartAnnotateView& view) const;
    // One current arrow, its length growing with the speed; empty unless the speed is above 0.
    OverlayPath buildCurrentPath(float knots, float direction, const GribDisplay& display,
                                 const NSChartAnnotateView& view) const;
    OverlayPath buildWavePath(float direction, const GribDisplay& display, const NSChartAnnotateView& view) const;
    // The contour lines of `grid` in chart points from its value grid (latitudeCount x
    // longitudeCount, south row first, -1000 missing); appends the labels.
    QPainterPath buildContourPath(const GribPoints& grid, const std::vector<float>& values,
                                  std::vector<GribPoints::Label>& labels, const NSChartAnnotateView& view) const;

    // The unit the contour labels of the chosen field are written in ("hPa", "°C", "ft" ...,
    // by GribModel's units as contourValue converts), empty when no field is chosen. The
    // labels carry the number alone; the GRIB window says the unit beside the field.
    static QString contourUnit(const GribDisplay& display);

    // How far a marker may reach from its grid point (chart points, line width included).
    static float windExtent(const GribDisplay& display);
    static float currentExtent(float knots, const GribDisplay& display);
    static float waveExtent(const GribDisplay& display);

    // Of the labels' boxes, in the order given, the indices of those drawn: each that meets no
    // box drawn before it (two touching labels read as one number, "1005004").
    static std::vector<std::size_t> labelsApart(const std::vector<QRectF>& boxes);

private:
    // The contour value of point `index` by the first chosen field, -1000 when missing.
    static float contourValue(const GribPoints& grid, const GribSwitches& s, unsigned index);
    void drawLabels(QPainter& painter, const NSChartAnnotateView& view, const std::vector<GribPoints::Label>& labels) const;

    GribModel* model_;
    std::function<GribDisplay()> display_;
    std::function<int()> windSpeedUnits_;
};

} // namespace marlix
