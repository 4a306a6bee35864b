/*
 * Draws the weather grids of the shown forecast time onto the chart. For each such grid, draw has
 * switchesFor settle what is shown, then walks the points: the build functions make a marker at
 * the origin, which is moved to the point's chart position and painted if it meets the dirty area.
 * The same walk collects contour values when the grid has no cached contour path; buildContourPath
 * turns them into lines and labels, stored in the grid for later passes. The extent functions must
 * cover what the build functions draw, or markers would be cut off at the edges of a partial
 * repaint.
 */
#include "chartwindow/grib/GribLayer.h"

#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/grib/CurrentColorModel.h"
#include "core/NoPosition.h"
#include "core/S57Controller.h"
#include "core/UnitsModel.h"
#include "platform/YUpPainter.h"
#include "weather/ContourTracer.h"
#include "weather/GribModel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace marlix {

namespace {

// Marks a grid point without a contour value. The value grid is filled with it first, so points
// with no chart position keep it.
constexpr float kMissing = -1000.0f;
// The farthest point of each north-up shape from its origin, rounded up: the barb staff's top
// with a full barb (10, 30) and the dart's tail corners (3, 12).
constexpr float kBarbReach = 32.0f;
constexpr float kDartReach = 13.0f;

// Takes off or adds one turn at most: 190 becomes -170, while -180 and 180 stay as they are.
float foldLongitude(float longitude)
{
    if (longitude < -180.0f)
        longitude += 360.0f;
    if (longitude > 180.0f)
        longitude -= 360.0f;
    return longitude;
}

// Grows with the marker but stays at least 1: size 0.5 gives 0.625, so 1; size 2 gives 2.5.
// windExtent adds the same width to its reach.
float markerLineWidth(const GribDisplay& d)
{
    const float w = d.markerSize * 1.25f;
    return w < 1.0f ? 1.0f : w;
}

// The latitudes a repaint can reach: the dirty rectangle grown by `reach`, its corners taken
// back to positions (the extremes of a turned rectangle are at its corners, and latitude only
// grows with y). False when a corner has no position: then every row is walked.
bool latitudeWindow(const NSChartAnnotateView& view, float reach, double& south, double& north)
{
    const S57Controller* projection = view.s57Controller();
    const QRectF dirty = view.dirtyRect();
    if (!projection || dirty.isEmpty())
        return false;
    // A marker whose grid point lies outside the dirty area can still reach into it, hence the
    // growth by the marker's reach.
    const QRectF grown = dirty.adjusted(-reach, -reach, reach, reach);
    // The limits start inverted, so the first corner replaces both.
    south = 1e9;
    north = -1e9;
    for (const QPointF& c : {grown.topLeft(), grown.topRight(), grown.bottomLeft(), grown.bottomRight()}) {
        const NavPoint p = projection->pointToPosition(NavPoint{c.x(), c.y()});
        if (!isKnown(p) || !std::isfinite(p.y))
            return false;
        south = std::min(south, p.y);
        north = std::max(north, p.y);
    }
    return true;
}

} // namespace

// The model is held by a plain pointer and not deleted by the layer, so it has to outlive the
// drawing.
GribLayer::GribLayer(GribModel* model, std::function<GribDisplay()> display)
    : model_(model), display_(std::move(display))
{
}

// Asked again for each wind marker, so a changed unit shows at the next redraw without telling the
// layer.
int GribLayer::windSpeedUnits() const
{
    return windSpeedUnits_ ? windSpeedUnits_() : int(UnitsModel::units()->windSpeedUnits());
}

// A field needs both the user's choice and data in the grid; wind, current and waves start from
// the data alone. The order of the steps counts, as the later ones overrule the markers set first.
GribSwitches GribLayer::switchesFor(const GribPoints& g, const GribDisplay& d)
{
    GribSwitches s;
    s.wind = g.hasWind();
    s.current = g.hasCurrent();
    s.waves = g.hasWaveDirection();
    s.pressure = d.pressure && g.hasPressure();
    s.airTemperature = d.airTemperature && g.hasAirTemperature();
    s.seaTemperature = d.seaTemperature && g.hasSeaTemperature();
    s.geopotentialHeight = d.geopotentialHeight && g.hasGeopotentialHeight();
    s.wavePeriod = d.wavePeriod && g.hasWavePeriod();
    s.waveHeight = d.waveHeight && g.hasWaveHeight();
    s.precipitationRate = d.precipitationRate && g.hasPrecipitationRate();
    // The test is on the choice, not on the grid's fields: with wave period or wave height chosen
    // the waves stay, otherwise the wind does. Exactly one of the two is left on.
    if (s.wind && s.waves) {
        // Wind and waves share the points: the wave fields chosen in the window pick the waves.
        s.wind = d.wavePeriod ? false : !d.waveHeight;
        s.waves = !s.wind;
    }
    // These three fields turn off the markers altogether; pressure, geopotential height and the
    // wave fields leave them on.
    if (s.airTemperature || s.seaTemperature || s.precipitationRate)
        s.wind = s.current = s.waves = false;
    return s;
}

// Takes the longer of the two shapes whichever is chosen, so it holds for barbs and darts alike.
// Size 1 gives 32 + 1.25 = 33.25.
float GribLayer::windExtent(const GribDisplay& d)
{
    return std::max(kBarbReach, kDartReach) * d.markerSize + markerLineWidth(d);
}

// Follows the scale used in buildCurrentPath, marker size times speed: at size 1 a current of 2 kn
// reaches 13 x 2 + 1 = 27. Change the two together.
float GribLayer::currentExtent(float knots, const GribDisplay& d)
{
    return kDartReach * d.markerSize * std::fabs(knots) + 1.0f;
}

float GribLayer::waveExtent(const GribDisplay& d)
{
    return kDartReach * d.markerSize + 1.0f;
}

// Barbs count the speed in the user's unit, so the same wind gets different barbs in knots and in
// m/s: 20 kn is 10.3 m/s, one full barb instead of two.
OverlayPath GribLayer::buildWindPath(float knots, float direction, const GribDisplay& d,
                                     const NSChartAnnotateView& view) const
{
    float speed = knots;
    switch (windSpeedUnits()) {
    case 1: speed *= 1.1516f; break;
    case 2: speed *= 1.8533f; break;
    case 3: speed *= 0.5144f; break;
    default: break;
    }
    // Also refuses NaN.
    if (!(speed >= 0.1f))
        return OverlayPath();
    QPainterPath path;
    if (d.markerBarbs) {
        // The staff runs from the origin, which later lands on the grid point, up to y = 30.
        // Pennants and barbs are set from the top downwards.
        path.moveTo(0, 0);
        path.lineTo(0, 30);
        float offset = 0.0f;
        if (speed >= 50.0f) {
            path.lineTo(10, 27);
            path.lineTo(0, 24);
            speed -= 50.0f;
            // The offset moves the barbs below the pennant: 65 leaves 15, drawn as a full barb at
            // y = 21 and one of length 5 at y = 18.
            offset = -9.0f;
            // The second pennant stands for 50 more, like the first: counting the whole rest as
            // that 50 would draw 120 kn as 100 and under-state the strongest winds.
            if (speed >= 50.0f) {
                // With 120, two pennants leave 20 and an offset of -15, so full barbs at y = 15
                // and y = 12.
                path.lineTo(10, 21);
                path.lineTo(0, 18);
                speed -= 50.0f;
                offset = -15.0f;
            }
        }
        // The speed is finite here; no barb count beyond ten full barbs is drawn.
        const unsigned n = speed >= 1000.0f ? 1000u : unsigned(speed);
        // The units become the length of the last barb, one point for each: 27 gives two full
        // barbs at y = 30 and 27 and one of length 7 at y = 24.
        const float r = float(n % 10);
        // Below ten there is a single short barb, set 3 under the top of the free staff, so it
        // can't be taken for a shortened full one.
        if (n < 10) {
            path.moveTo(0, 27 + offset);
            path.lineTo(r, 27 + offset);
        } else {
            // Ten barbs below two pennants put the last short one at y = -15, still within
            // kBarbReach.
            const unsigned k = std::min(n / 10, 10u);
            float y = 30.0f + offset;
            for (unsigned i = 0; i < k; ++i, y -= 3.0f) {
                path.moveTo(0, y);
                path.lineTo(10, y);
            }
            path.moveTo(0, 30.0f + offset - 3.0f * float(k));
            path.lineTo(r, 30.0f + offset - 3.0f * float(k));
        }
    } else {
        // The dart's shape does not depend on the speed, which here decides just whether a marker
        // is drawn.
        path = view.beaufortPath();
    }
    OverlayPath marker(path, markerLineWidth(d));
    // Scale first, then rotate: the scale is applied to the shape before the turn.
    marker.transform(QTransform::fromScale(d.markerSize, d.markerSize) * view.rotationForDirection(direction));
    return marker;
}

OverlayPath GribLayer::buildCurrentPath(float knots, float direction, const GribDisplay& d,
                                        const NSChartAnnotateView& view) const
{
    if (!(knots > 0.0f))
        return OverlayPath();
    OverlayPath arrow(view.beaufortPath());
    const qreal s = qreal(d.markerSize * knots);
    arrow.transform(QTransform::fromScale(s, s) * view.rotationForDirection(direction));
    return arrow;
}

// Size does not depend on wave height. The direction must be a real one; draw leaves out points
// where it is FLT_MAX.
OverlayPath GribLayer::buildWavePath(float direction, const GribDisplay& d, const NSChartAnnotateView& view) const
{
    OverlayPath arrow(view.beaufortPath());
    arrow.transform(QTransform::fromScale(d.markerSize, d.markerSize) * view.rotationForDirection(direction));
    return arrow;
}

// The tracer's points are fractions of the grid, 0 to 1 on both axes; they go to a position first
// and then to a chart point. Labels are appended, so a caller that wants a fresh set clears the
// vector beforehand.
QPainterPath GribLayer::buildContourPath(const GribPoints& g, const std::vector<float>& values,
                                         std::vector<GribPoints::Label>& labels,
                                         const NSChartAnnotateView& view) const
{
    QPainterPath path;
    // Widened before multiplying, so the product is not cut to 32 bits. A value grid shorter than
    // this is refused because the tracer gets a bare pointer without a length.
    const std::size_t count = std::size_t(g.longitudeCount()) * std::size_t(g.latitudeCount());
    if (count == 0 || values.size() < count)
        return path;
    ContourGrid grid;
    grid.nx = int(g.longitudeCount());
    grid.ny = int(g.latitudeCount());
    // Borrowed, not copied: values must stay alive and unresized until the tracer is done.
    grid.values = values.data();
    contourBuild(grid, 0.0);
    const auto inside = [](float u, float v) { return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f; };
    for (const ContourLine& line : grid.lines) {
        // Reset for each line, so that separate contour lines are not joined. A point skipped
        // within a line does not end it: the next kept point is connected to the last kept one.
        bool first = true;
        for (const ContourPoint& p : line.points) {
            if (!inside(p.x, p.y))
                continue;
            const QPointF c = view.chartPointForPosition(g.contourPositionOnGPS(p.x, p.y));
            if (!isKnown(c))
                continue;
            if (first)
                path.moveTo(c);
            else
                path.lineTo(c);
            first = false;
        }
    }
    for (const ContourLabel& l : grid.labels) {
        if (!inside(l.x, l.y))
            continue;
        const QPointF c = view.chartPointForPosition(g.contourPositionOnGPS(l.x, l.y));
        if (!isKnown(c))
            continue;
        // The length is bounded by the array, so a text that fills it without a terminator is not
        // read past its end.
        labels.push_back({QString::fromUtf8(l.text, int(qstrnlen(l.text, sizeof l.text))), float(c.x()), float(c.y())});
    }
    return path;
}

// The first field set wins, in the same order as in contourUnit; keep the two in step or labels
// get the wrong unit. FLT_MAX means no value and is tested before converting, since a converted
// FLT_MAX would no longer be recognised.
float GribLayer::contourValue(const GribPoints& g, const GribSwitches& s, unsigned k)
{
    float v = FLT_MAX;
    if (s.pressure) {
        v = g.pressure(k);
        // From Pa to hPa: 101325 becomes 1013.25.
        if (v != FLT_MAX)
            v /= 100.0f;
    } else if (s.airTemperature) {
        v = g.airTemperature(k);
        if (v != FLT_MAX)
            v = g.temperature(v);
    } else if (s.seaTemperature) {
        v = g.seaTemperature(k);
        if (v != FLT_MAX)
            v = g.temperature(v);
    } else if (s.geopotentialHeight) {
        v = g.geopotentialHeight(k);
    } else if (s.wavePeriod) {
        v = g.wavePeriod(k);
    } else if (s.waveHeight) {
        v = g.waveHeight(k);
        if (v != FLT_MAX)
            v = g.height(v);
    } else if (s.precipitationRate) {
        v = g.precipitationRate(k);
        if (v != FLT_MAX)
            v = g.rate(v);
    }
    return v == FLT_MAX || !std::isfinite(v) ? kMissing : v;
}

// Works from the user's choice without looking at a grid, so it answers even when the shown grids
// lack the field.
QString GribLayer::contourUnit(const GribDisplay& d)
{
    if (d.pressure)
        return QStringLiteral("hPa");
    if (d.airTemperature || d.seaTemperature) {
        switch (GribModel::temperatureUnits()) {
        case 0: return QStringLiteral("°F");
        case 1: return QStringLiteral("°C");
        case 2: return QStringLiteral("K");
        default: return QString();
        }
    }
    if (d.geopotentialHeight)
        return QStringLiteral("gpm");
    if (d.wavePeriod)
        return QStringLiteral("s");
    if (d.waveHeight) {
        switch (GribModel::distanceUnits()) {
        case 0:
        case 2:
        case 4: return QStringLiteral("ft");
        case 1:
        case 3: return QStringLiteral("m");
        default: return QString();
        }
    }
    if (d.precipitationRate) {
        // GribPoints::rate: kg/m²/s (mm/s) to in/h, or to cm/h.
        switch (GribModel::temperatureUnits()) {
        case 0: return QStringLiteral("in/h");
        case 1:
        case 2: return QStringLiteral("cm/h");
        default: return QStringLiteral("kg/m²/s");
        }
    }
    return QString();
}

void GribLayer::draw(QPainter& painter, NSChartAnnotateView& view)
{
    if (!model_ || !display_)
        return;
    const GribDisplay d = display_();
    if (!d.showGrib || !model_->viewForecastDate().isValid() || !model_->hasGrib())
        return;
    const QDateTime shown = model_->viewForecastDate();
    const float windReach = windExtent(d);
    const float waveReach = waveExtent(d);
    const QColor lineColor = d.markerColor.isValid() ? d.markerColor : QColor(255, 165, 0);
    // The grids are shared: a redraw the drawing triggers must not pull one from under the walk.
    const std::vector<std::shared_ptr<GribPoints>> grids = model_->gribPoints();
    for (const auto& gp : grids) {
        GribPoints& g = *gp;
        if (g.forecastDate() != shown)
            continue;
        const GribSwitches s = switchesFor(g, d);
        const unsigned rows = g.latitudeCount();
        const unsigned columns = g.longitudeCount();
        // True just for a pass that has to build the contour; with a path cached in the grid the
        // values are not collected again.
        const bool needValues = !g.contourPath() && s.anyField();
        std::vector<float> values;  // the contour grid, south row first
        if (rows != 0 && columns != 0 && (s.wind || s.current || s.waves || needValues)) {
            const float latitudeStep = g.latitudeIncrement();
            const float longitudeStep = g.longitudeIncrement();
            // Rows whose markers cannot reach the dirty area are passed over before any point is
            // projected, unless this pass fills the contour grid, which needs every point.
            float gridReach = 0.0f;
            if (s.wind)
                gridReach = windReach;
            if (s.waves)
                gridReach = std::max(gridReach, waveReach);
            if (s.current) {
                // The row window is set before any point is looked at, so it needs the reach of
                // the fastest current in the whole grid.
                float fastest = 0.0f;
                for (unsigned k = 0, n = rows * columns; k < n; ++k)
                    fastest = std::max(fastest, g.currentSpeed(k));
                gridReach = std::max(gridReach, currentExtent(fastest, d));
            }
            double south = 0.0;
            double north = 0.0;
            const bool cull = !needValues && latitudeWindow(view, gridReach, south, north);
            // The step may be negative, hence fabs. The window gets one row of slack at both ends:
            // for 40 to 42 with a step of -0.5, rows from 42.5 down to 39.5 are walked.
            const double margin = std::fabs(double(latitudeStep));
            float latitude = float(g.positionOnGPS().y());
            // The latitude advances in the loop header so that a row passed over by continue still
            // counts; the longitude below does the same for its points.
            for (unsigned row = 0; row < rows; ++row, latitude += latitudeStep) {
                if (cull && (double(latitude) < south - margin || double(latitude) > north + margin))
                    continue;
                float longitude = float(g.positionOnGPS().x());
                for (unsigned column = 0; column < columns; ++column, longitude += longitudeStep) {
                    // Folding at every column carries a grid over the date line: from 179 in steps
                    // of 1 it goes 179, 180, -179.
                    longitude = foldLongitude(longitude);
                    const unsigned k = row * columns + column;
                    const QPointF p = view.chartPointForPosition(QPointF(double(longitude), double(latitude)));
                    if (!isKnown(p))
                        continue;
                    // Must come before the dirty-area test below, whose continue would leave holes
                    // in the contour grid.
                    if (needValues) {
                        // Filled at the first point that has a chart position. If none has one,
                        // the vector stays empty and no contour is built or cached in this pass.
                        if (values.empty())
                            values.assign(std::size_t(rows) * columns, kMissing);
                        // The tracer wants the south row first, so a grid stored from north to
                        // south is turned over: with 3 rows of 4, row 0 column 1 goes from index 1
                        // to slot 9.
                        const unsigned slot = latitudeStep > 0.0f ? k : (rows - 1 - row) * columns + column;
                        values[slot] = contourValue(g, s, k);
                    }
                    float reach = 0.0f;
                    float currentSpeed = 0.0f;
                    if (s.wind)
                        reach = windReach;
                    if (s.waves)
                        reach = std::max(reach, waveReach);
                    if (s.current) {
                        currentSpeed = g.currentSpeed(k);
                        // Uses this point's own speed, so slow currents are ruled out earlier than
                        // the grid-wide reach would allow.
                        reach = std::max(reach, currentExtent(currentSpeed, d));
                    }
                    // A reach of 0 means that no marker is switched on and the point was visited
                    // for its contour value alone.
                    if (reach == 0.0f || !view.needsToDrawRect(QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach)))
                        continue;
                    if (s.wind) {
                        const float speed = g.windSpeed(k);
                        OverlayPath marker = buildWindPath(speed, g.windDirection(k), d, view);
                        if (!marker.isEmpty()) {
                            marker.translate(p.x(), p.y());
                            if (view.needsToDrawPath(marker)) {
                                marker.stroke(painter, lineColor);
                                if (d.markerBeaufort) {
                                    // Takes the speed as it comes from the grid, not in the user's
                                    // unit, so the colour stays the same when the unit changes.
                                    const QColor fill = model_->beaufortColor(speed);
                                    if (fill.isValid())
                                        marker.fill(painter, fill);
                                }
                            }
                        }
                    }
                    if (s.current) {
                        OverlayPath arrow = buildCurrentPath(currentSpeed, g.currentDirection(k), d, view);
                        const QColor fill = CurrentColorModel::currentColor()->colorForSpeed(currentSpeed);
                        // A speed without a valid colour draws no arrow, even if a path was built.
                        if (!arrow.isEmpty() && fill.isValid()) {
                            arrow.translate(p.x(), p.y());
                            if (view.needsToDrawPath(arrow))
                                arrow.fill(painter, fill);
                        }
                    }
                    if (s.waves) {
                        const float direction = g.waveDirection(k);
                        if (direction != FLT_MAX) {
                            OverlayPath arrow = buildWavePath(direction, d, view);
                            arrow.translate(p.x(), p.y());
                            if (!arrow.isEmpty() && view.needsToDrawPath(arrow))
                                arrow.fill(painter, lineColor);
                        }
                    }
                }
            }
        }
        if (!d.contour)
            continue;
        // A copy of the cached labels, replaced below when this pass builds a new contour.
        std::vector<GribPoints::Label> labels = g.labels() ? *g.labels() : std::vector<GribPoints::Label>{};
        if (!g.contourPath() && !values.empty()) {
            labels.clear();
            QPainterPath path = buildContourPath(g, values, labels, view);
            g.setContourPath(path);
            g.setLabels(labels);
        }
        // Both tests are needed: a null path has not been built, and a built one is empty when no
        // contour point had a place on the chart.
        if (g.contourPath() && !g.contourPath()->isEmpty()) {
            const OverlayPath contour(*g.contourPath());
            if (view.needsToDrawRect(contour.bounds()))
                contour.stroke(painter, view.colors().black);
        }
        // Drawn after the lines so that the label boxes cover the line under the number.
        drawLabels(painter, view, labels);
    }
}

// Compares with the kept boxes, not with all earlier ones: if A meets B and B meets C but A does
// not meet C, then A and C are kept. The indices come out in ascending order, and earlier labels
// have priority.
std::vector<std::size_t> GribLayer::labelsApart(const std::vector<QRectF>& boxes)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const bool meets = std::any_of(kept.cbegin(), kept.cend(),
                                       [&](std::size_t k) { return boxes[k].intersects(boxes[i]); });
        if (!meets && !boxes[i].isEmpty())
            kept.push_back(i);
    }
    return kept;
}

void GribLayer::drawLabels(QPainter& painter, const NSChartAnnotateView& view,
                           const std::vector<GribPoints::Label>& labels) const
{
    if (labels.empty())
        return;
    const QFontMetricsF fm(view.labelFont());
    const QColor back = view.lowLight() ? view.colors().darkGray : view.colors().lightGray;
    // Which labels show is decided over all of them, not over those this pass redraws: a
    // pass over part of the chart would otherwise draw one another pass left out.
    std::vector<QRectF> boxes;
    boxes.reserve(labels.size());
    for (const GribPoints::Label& l : labels) {
        const QSizeF size = view.textSize(l.text);
        // Centres the text on the label's point: at x = 100 a text 30 wide starts at 85.
        const QPointF origin(double(l.x - float(size.width()) / 2.0f), double(l.y - float(size.height()) / 2.0f));
        // The extra point on each side keeps the texts of two drawn labels at least 2 points
        // apart.
        boxes.push_back(QRectF(origin, size).adjusted(-1, -1, 1, 1));
    }
    // Paired with the restore at the end, so the font and pen set here do not carry over into
    // later drawing.
    painter.save();
    painter.setFont(view.labelFont());
    for (std::size_t i : labelsApart(boxes)) {
        const QRectF& box = boxes[i];
        if (!view.needsToDrawRect(box))
            continue;
        QPainterPath rounded;
        rounded.addRoundedRect(box, 3, 3);
        painter.fillPath(rounded, back);
        painter.setPen(view.colors().black);
        // Takes back the 1 point added around the text. With y up, the rectangle's topLeft has the
        // lowest y, so it is the lower left corner on the chart, and the baseline lies one descent
        // above it.
        const QPointF origin = box.topLeft() + QPointF(1, 1);
        YUpPainter::drawText(painter, QPointF(origin.x(), origin.y() + fm.descent()), labels[i].text);
    }
    painter.restore();
}

} // namespace marlix
