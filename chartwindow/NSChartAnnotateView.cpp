/*
 * Draws the overlay that lies on the chart and works out which area must be painted again when
 * something on it changes. drawRect stores the dirty area and one reading of the settings, then
 * runs the layers bottom to top. Positions are held in degrees and turned into chart points by
 * chartPointForPosition, whose no-position answer makes the path builders return an empty path
 * that the drawing methods skip. The redraw requests use the same builders, so a change to what is
 * drawn must also be made to the area asked for. The setters for fix and motion ask for the old
 * place, store, then ask for the new one.
 */
#include "chartwindow/NSChartAnnotateView.h"

#include "core/NSDtwFormatter.h"
#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/Preferences.h"
#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57TextModel.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/LowLightColors.h"
#include "navdata/ChartMarker.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "navinput/ais/AISModel.h"
#include "platform/Bundle.h"
#include "platform/YUpPainter.h"
#include "weather/GribModel.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMetaMethod>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlix {

namespace {

// Marks a course, heading or speed that is not known. It is tested with ==, so it must be handed
// on unchanged, with no arithmetic done on it first.
constexpr float kNoValue = NSChartAnnotateView::kNoValue;
// Compares exactly, without a tolerance: a fix that differs in the last digit counts as moved, and
// a point with a NaN coordinate is not even equal to itself.
bool samePoint(const NavPoint& a, const NavPoint& b) { return a.x == b.x && a.y == b.y; }

// Moves the four edges out by m, so width and height grow by 2m. A flat rectangle, such as the
// bounds of a level line, gains an area and can then meet the dirty rectangle.
QRectF grown(const QRectF& r, qreal m) { return r.adjusted(-m, -m, m, m); }

// Takes a diameter where addEllipse wants radii: circle(p, 8) makes a dot reaching 4 from its
// centre.
QPainterPath circle(const QPointF& centre, qreal diameter)
{
    QPainterPath path;
    path.addEllipse(centre, diameter / 2, diameter / 2);
    return path;
}

// How far a ship symbol made from `shape` (around its chart point) reaches when drawn at `scale`
// and turned any way: its farthest corner, with room for a stroke `lineWidth` wide, the mitre at
// its sharpest corner (under 1.5 line widths for either hull) and the antialiased edge. The
// unturned bounds fall short of it once the hull turns across its length.
qreal symbolReach(const QPainterPath& shape, qreal scale, qreal lineWidth)
{
    // For the own-ship hull the farthest corner is (10, -14), 17.2 from the centre. At scale 1
    // with a stroke of 2 the reach is 17.2 + 4 + 1 = 22.2, against a half length of 14.
    qreal corner = 0;
    for (int i = 0; i < shape.elementCount(); ++i)
        corner = std::max(corner, std::hypot(shape.elementAt(i).x, shape.elementAt(i).y));
    return corner * std::abs(scale) + 2 * std::max<qreal>(std::abs(lineWidth), 1) + 1;
}

// The keys of the context-menu items, in the order of the item table.
const char* const kMenuKeys[] = {
    "routeNewMenuItem", "waypointNewMenuItem", "waypointGotoMenuItem", "waypointEditMenuItem",
    "waypointDeleteMenuItem", "waypointHideMenuItem", "waypointAddRouteMenuItem", "viewZoomInMenuItem",
    "viewZoomOutMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewMapsMenuItem",
    "viewScrollToMenuItem",
};

// The method `name` of `target` with exactly these parameter types (and that result type when
// one is given), or an invalid method. Types are compared as meta types, so a method declared
// inside the namespace with unqualified type names is found too.
QMetaMethod findMethod(const QObject* target, const char* name, std::initializer_list<QMetaType> params,
                       QMetaType result = QMetaType())
{
    // A null target gives the same invalid method as a missing one, so send needs one test for
    // both.
    if (!target)
        return QMetaMethod();
    const QMetaObject* mo = target->metaObject();
    // The count includes inherited methods, and the first match ends the search.
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // The counts are compared before the types, which keeps the index k in the loop below
        // within the method's parameters.
        if (m.name() != name || m.parameterCount() != int(params.size()))
            continue;
        // The default QMetaType is invalid and means that the result type does not matter; send
        // searches this way.
        if (result.isValid() && m.returnMetaType() != result)
            continue;
        bool same = true;
        int k = 0;
        for (const QMetaType& t : params)
            same = same && m.parameterMetaType(k++) == t;
        if (same)
            return m;
    }
    return QMetaMethod();
}

// Sends `name(args...)` when the target has such a method.
template <typename... Args>
void send(const QObject* target, const char* name, const Args&... args)
{
    // The lookup wants the exact argument types, without conversion: a float is not matched to a
    // method taking a double. A renamed method or changed type in the target therefore does not
    // fail to build, the call just stops arriving.
    const QMetaMethod m = findMethod(target, name, {QMetaType::fromType<Args>()...});
    // A direct call finishes before invoke returns, so the addresses of the arguments stay valid.
    // A queued call could not be given these pointers.
    if (m.isValid())
        m.invoke(const_cast<QObject*>(target), Qt::DirectConnection,
                 QGenericArgument(QMetaType::fromType<Args>().name(), &args)...);
}

} // namespace

NSChartAnnotateView::NSChartAnnotateView(QObject* parent) : QObject(parent)
{
    // The cached target-name widths and extent-title sizes are measured in this font and keyed by
    // the text alone, so a change of font must empty both caches.
    labelFont_ = QApplication::font();
    labelFont_.setPixelSize(11);

    colors_.black = QColor::fromRgbF(0, 0, 0);
    colors_.darkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
    colors_.gray = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    colors_.lightGray = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
    colors_.red = QColor::fromRgbF(1, 0, 0);
    colors_.green = QColor::fromRgbF(0, 1, 0);
    colors_.blue = QColor::fromRgbF(0, 0, 1);
    colors_.magenta = QColor::fromRgbF(1, 0, 1);
    colors_.orange = QColor::fromRgbF(1, 0.5f, 0);
    colors_.yellow = QColor::fromRgbF(1, 0.85f, 0);
    colors_.white = QColor::fromRgbF(1, 1, 1);
    // Derived from lightGray, so it has to come after that assignment.
    colors_.lightGrayTransparent = OSXUtil::transparentColor(colors_.lightGray, 0.7);

    // The symbol outlines are built once, around the origin and pointing north. Drawing scales,
    // turns and moves copies of them.
    buildBoatPath();
    buildAISPath();
    buildArrowPath();
    buildBeaufortPath();

    // scaleBar uses the formatter without a null test, so it has to exist before the first pass.
    dtwFormatter_ = std::make_unique<NSDtwFormatter>();
    // The track stroked off the main thread is put on at the paint this asks for.
    trackLayer_.setReady([this](const QRectF& chartRect) { setNeedsDisplayInRect(chartRect); });

    // An empty source makes setTargetSource fill in its own callbacks, which read the targets from
    // the AIS model.
    setTargetSource({});
    // The second function gives a generation number for the raster outlines. keptExtents compares
    // it to decide whether the list from the first function can be used again or must be asked for
    // anew.
    setBSBExtentsSource([] {
        std::vector<Extent> out;
        for (const auto& folder : BSBChartsModel::bsbCharts()->chartFolders()) {
            for (const auto& chart : folder->charts()) {
                Extent e;
                // A chart without an outline still enters the list with an empty path, which
                // drawExtent skips.
                if (auto path = chart->extentOnChart())
                    e.extentOnChart = *path;
                e.loaded = chart->loaded();
                e.title = chart->title();
                // The list can be kept from pass to pass, so the callback holds the chart weakly:
                // the overlay does not keep a removed chart alive, and a late hit rectangle for it
                // goes nowhere.
                std::weak_ptr<BSBChart> weak = chart;
                e.setHitRect = [weak](const QRectF& r) {
                    if (auto c = weak.lock())
                        c->setHitRect(r);
                };
                out.push_back(std::move(e));
            }
        }
        return out;
    }, [] { return BSBChart::outlinesGeneration(); });
    // No generation function is passed for the vector cells, unlike the raster charts above,
    // because their loaded and damaged states are read together with the outlines.
    setS57ExtentsSource([] {
        std::vector<Extent> out;
        for (const auto& chart : S57ChartsModel::s57Charts()->s57ChartsArray()) {
            if (!chart || !chart->s57CatalogRecords())
                continue;
            for (const auto& record : chart->s57CatalogRecords()->s57CatalogRecords()) {
                // A record without a primary binary is left out, so neither an outline nor a
                // damage mark is drawn for it.
                if (!record || !record->binaryPrimary())
                    continue;
                Extent e;
                if (const QPainterPath* path = record->extentOnChart())
                    e.extentOnChart = *path;
                e.loaded = record->loaded();
                // This flag leads to the red hatching of drawDamage, which does not depend on the
                // outlines being switched on.
                e.damaged = record->marked();
                e.title = QString::fromStdString(record->title());
                std::weak_ptr<S57CatalogRecord> weak = record;
                e.setHitRect = [weak](const QRectF& r) {
                    if (auto rec = weak.lock())
                        rec->setHitRect(S57CatalogRecord::Rect{r.x(), r.y(), r.width(), r.height()});
                };
                out.push_back(std::move(e));
            }
        }
        return out;
    });
}

NSChartAnnotateView::~NSChartAnnotateView() { selectedIntersectingBSBChart_.reset(); }

// ---------------------------------------------------------------- geometry

void NSChartAnnotateView::setChartView(NSChartView* view) { chartView_ = view; }

NSChartView* NSChartAnnotateView::chartView() const { return chartView_; }

// The chart view answers when one is attached, otherwise the stored rectangle does, so the layers
// and the scale bar can be worked out without a view.
QRectF NSChartAnnotateView::visibleRect() const { return chartView_ ? chartView_->visibleRect() : visibleRect_; }

bool NSChartAnnotateView::inLiveResize() const { return chartView_ ? chartView_->inLiveResize() : inLiveResize_; }

// ---------------------------------------------------------------- outlets and sources

void NSChartAnnotateView::setDelegate(ChartController* delegate) { delegate_ = delegate; }

ChartController* NSChartAnnotateView::delegate() const { return delegate_; }

void NSChartAnnotateView::setChartSettingsController(ChartSettingsController* palette)
{
    chartSettingsController_ = palette;
}

ChartSettingsController* NSChartAnnotateView::chartSettingsController() const { return chartSettingsController_; }

// Three levels: a settings source, if set, answers alone; otherwise the preferences do; without
// either the defaults of OwnShipSettings stand.
NSChartAnnotateView::OwnShipSettings NSChartAnnotateView::ownShipSettings() const
{
    if (ownShipSettingsSource_)
        return ownShipSettingsSource_();
    OwnShipSettings p;
    if (const Preferences* c = preferences_) {
        p.positionIconSize = c->positionIconSize();
        p.positionIconColor = c->positionIconColor();
        p.positionIconTransparent = c->positionIconTransparent();
        p.positionIconGPSSource = c->positionIconGPSSource();
        // The minutes are later cast to unsigned, where -1 would become more than four billion, so
        // a negative setting is taken as 0, which means no vector.
        p.velocityVector = std::max(0, c->velocityVector());
        p.anchorDragDistance = c->anchorDragDistance();
        p.waypointApproachDistance = c->waypointApproachDistance();
    }
    return p;
}

// Callbacks the caller leaves out are filled in, so drawAISPositions can call them without
// testing. A caller may replace just one and keep the standard behaviour for the others.
void NSChartAnnotateView::setTargetSource(TargetSource source)
{
    if (!source.positions) {
        source.positions = [] {
            std::vector<AISPosition*> out;
            AISModel* model = AISModel::ais();
            // The number of targets is taken once before the loop, and indexes for which the model
            // gives no target are left out.
            const auto n = qint64(model->count());
            out.reserve(std::size_t(n));
            for (qint64 i = 0; i < n; ++i)
                if (AISPosition* p = model->aisPosition(i))
                    out.push_back(p);
            return out;
        };
    }
    if (!source.showPosition)
        source.showPosition = [](const AISPosition& p) { return p.show(); };
    // Names are off unless the caller supplies this callback.
    if (!source.showVesselNames)
        source.showVesselNames = [] { return false; };
    targets_ = std::move(source);
}

bool NSChartAnnotateView::lowLight() const
{
    return lowLight_ ? lowLight_() : S57TextModel::s57Text()->lowLight();
}

QSizeF NSChartAnnotateView::textSize(const QString& text) const
{
    // An empty text has no height either, not the height of a line. The target layer follows the
    // same rule when it puts a size together from the cached width.
    if (text.isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF fm(labelFont_);
    return QSizeF(fm.horizontalAdvance(text), fm.height());
}

double NSChartAnnotateView::paletteScaleDistance() const
{
    // The 0 given without a palette makes scaleBar answer with no bar, so drawScale shows just the
    // north disc.
    return chartSettingsController_ ? chartSettingsController_->scaleDistance() : 0.0;
}
bool NSChartAnnotateView::paletteZoom() const { return chartSettingsController_ && chartSettingsController_->zoom(); }
bool NSChartAnnotateView::paletteMeasure() const
{
    return chartSettingsController_ && chartSettingsController_->measure();
}

// ---------------------------------------------------------------- shapes

void NSChartAnnotateView::buildBoatPath()
{
    // The bow is at +14 and the stern at -14 in y-up coordinates, 20 wide. The origin is both the
    // ship's position and the turning point, so the outline must stay centred on it.
    boatPath_ = QPainterPath(QPointF(0, 14));
    boatPath_.lineTo(-10, -14);
    boatPath_.lineTo(10, -14);
    boatPath_.lineTo(0, 14);
}

void NSChartAnnotateView::buildAISPath()
{
    // A narrower hull, 10 wide and 26 long, again with the bow up and the ship's position at the
    // origin.
    aisPath_ = QPainterPath(QPointF(0, 13));
    aisPath_.lineTo(-5, 3);
    aisPath_.lineTo(-5, -13);
    aisPath_.lineTo(5, -13);
    aisPath_.lineTo(5, 3);
    aisPath_.lineTo(0, 13);
}

void NSChartAnnotateView::buildArrowPath()
{
    // The tip at 16 just touches the rim of the north disc in drawScale, whose diameter is 32. A
    // longer arrow would stick out of it.
    arrowPath_ = QPainterPath(QPointF(0, 16));
    arrowPath_.lineTo(-4, 8);
    arrowPath_.lineTo(4, 8);
    arrowPath_.lineTo(0, 16);
    arrowPath_.lineTo(0, 4);
}

void NSChartAnnotateView::buildBeaufortPath()
{
    beaufortPath_ = QPainterPath(QPointF(0, 8));
    beaufortPath_.lineTo(3, 12);
    beaufortPath_.lineTo(0, 0);
    beaufortPath_.lineTo(-3, 12);
    beaufortPath_.lineTo(0, 8);
}

// ---------------------------------------------------------------- placement

QPointF NSChartAnnotateView::chartPointForPosition(const NavPoint& position) const
{
    // Without a controller, or for an unknown position, the answer is the no-position value.
    // Callers must test it with isKnown before using it as a coordinate.
    if (!s57Controller_ || !isKnown(position))
        return noPosition<QPointF>();
    const NavPoint p = s57Controller_->positionToPoint(position);
    // Infinite and NaN coordinates are refused here too: one such point in a path would spoil its
    // bounds and with them the test against the dirty area.
    if (!isKnown(p) || !std::isfinite(p.x) || !std::isfinite(p.y))
        return noPosition<QPointF>();
    return QPointF(p.x, p.y);
}

std::optional<QRectF> NSChartAnnotateView::degreesOfChartArea(const QRectF& area) const
{
    const std::shared_ptr<const ChartProjection> projection = s57Controller_ ? s57Controller_->projection() : nullptr;
    // No answer means that the area cannot be bounded in degrees. The caller hands that on instead
    // of a wrong rectangle, which would make waypoints vanish from the chart.
    if (!projection || !area.isValid())
        return std::nullopt;
    // Sampled on a grid: a rotated plane's extremes lie at corners, and a raster chart's
    // polynomials turn its image smoothly. Where a raster chart converts, a point is drawn through
    // it on its image and through Mercator off it: both are taken.
    const bool raster = projection->bsbConverts();
    // The limits start inside out, so the first sample sets all four. The lower start is -max, as
    // min() of a floating type is its smallest positive number.
    double west = std::numeric_limits<double>::max();
    double south = west;
    double east = -west;
    double north = -west;
    // Widens the limits by one sample and reports false for a coordinate that is not finite; the
    // callers then give up the whole rectangle.
    const auto take = [&](const NavPoint& q) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return false;
        west = std::min(west, q.x);
        east = std::max(east, q.x);
        south = std::min(south, q.y);
        north = std::max(north, q.y);
        return true;
    };
    // Eight steps make nine samples along each axis, 81 in all, with both edges included: on an
    // area 800 wide they lie 100 apart.
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const NavPoint c{area.left() + area.width() * i / kSteps, area.top() + area.height() * j / kSteps};
            // One sample that Mercator cannot place ends the search, since the limits would then
            // be too narrow without showing it.
            const NavPoint m = projection->mercatorPointToPosition(c);
            if (!isKnown(QPointF(m.x, m.y)) || !take(m))
                return std::nullopt;
            if (raster) {
                // A sample the raster chart cannot place is just left out, because the Mercator
                // position of the same point has already been counted.
                const NavPoint r = projection->bsbPointToPosition(c);
                if (isKnown(QPointF(r.x, r.y)) && !take(r))
                    return std::nullopt;
            }
        }
    }
    // The conversions run in single precision (1e-4 degrees), a raster chart's between samples.
    const double grow = raster ? 0.25 : 0.01;
    // The margin makes up for extremes between the samples. A span of 2 degrees grows by 0.021 on
    // each side, or by 0.501 where a raster chart converts. The fixed part keeps an area without a
    // span from becoming empty.
    const double dx = (east - west) * grow + 1e-3;
    const double dy = (north - south) * grow + 1e-3;
    // The rectangle is in degrees with longitude as x and latitude as y, so south takes the place
    // that QRectF calls top.
    return QRectF(QPointF(west - dx, south - dy), QPointF(east + dx, north + dy));
}

void NSChartAnnotateView::shownWaypointsNear(const QRectF& area,
                                             std::vector<OverlayNavigation::WaypointItem>& out) const
{
    // Cleared before the first return, so the caller gets an empty list rather than the last
    // pass's waypoints when there is no navigation.
    out.clear();
    if (!navigation_)
        return;
    // A label box reaches from the point 4 left and below, right by the icon's 19 and the
    // name's width, up by the line and 8: the area grown by as much finds every one that meets it.
    std::optional<QRectF> degrees;
    // A negative bound means that the length of the names is not limited; the area is then left
    // open.
    const qsizetype names = navigation_->waypointNameBound();
    if (names >= 0 && area.isValid()) {
        // A waypoint left of the area can still reach into it with its label, so the area grows by
        // the full reach to the left and by a line height downwards, but by just 8 on the other
        // sides. With names of up to 20 characters and a widest character of 12 the reach is at
        // least 240 + 27 = 267.
        const QFontMetricsF metrics(labelFont_);
        const qreal reach = std::max(widestWaypointLabel_, qreal(names) * metrics.maxWidth()) + 19 + 8;
        degrees = degreesOfChartArea(area.adjusted(-reach, -(metrics.height() + 8), 8, 8));
    }
    navigation_->shownWaypointItems(degrees, out);
}

QPointF NSChartAnnotateView::positionOnChartForAISPosition(AISPosition* position) const
{
    if (!position)
        return noPosition<QPointF>();
    // The point kept with the target is used without comparing it with the position or the
    // projection. Whoever changes either must set it back to the no-position value, or the target
    // is drawn at its old place.
    if (isKnown(position->positionOnChart()))
        return position->positionOnChart();
    const QPointF p = chartPointForPosition(position->positionOnGPS());
    // A failed conversion is not stored, so the next call tries again, for instance once a
    // projection is there.
    if (!isKnown(p))
        return noPosition<QPointF>();
    position->setPositionOnChart(p);
    return p;
}

QPointF NSChartAnnotateView::positionOnChartForWaypoint(OverlayNavigation::Ref waypoint) const
{
    // Works like the target version, with the point kept by the navigation object. Without
    // navigation the answer is unknown, which callers rely on: a known point tells them that
    // navigation_ is set.
    if (!waypoint || !navigation_)
        return noPosition<QPointF>();
    const QPointF cached = navigation_->waypointPositionOnChart(waypoint);
    if (isKnown(cached))
        return cached;
    const QPointF p = chartPointForPosition(navigation_->waypointPosition(waypoint));
    if (!isKnown(p))
        return noPosition<QPointF>();
    navigation_->setWaypointPositionOnChart(waypoint, p);
    return p;
}

QPointF NSChartAnnotateView::positionOnChartForTrack(OverlayNavigation::Ref point) const
{
    // The same scheme for track points: look up, convert on the first request, keep what
    // succeeded.
    if (!point || !navigation_)
        return noPosition<QPointF>();
    const QPointF cached = navigation_->trackPositionOnChart(point);
    if (isKnown(cached))
        return cached;
    const QPointF p = chartPointForPosition(navigation_->trackPosition(point));
    if (!isKnown(p))
        return noPosition<QPointF>();
    navigation_->setTrackPositionOnChart(point, p);
    return p;
}

// ---------------------------------------------------------------- drawing conventions

bool NSChartAnnotateView::needsToDrawRect(const QRectF& rect) const
{
    // QRectF::intersects says no when either rectangle is empty. Between passes dirtyRect_ is
    // empty, so nothing tested here would be drawn then.
    return rect.intersects(dirtyRect_);
}

bool NSChartAnnotateView::needsToDrawPath(const OverlayPath& path) const
{
    const QRectF b = path.bounds();
    // A line running straight across or straight up has bounds without height or width, which meet
    // no rectangle. It is drawn without the test rather than lost.
    if (b.width() == 0 || b.height() == 0)
        return true;
    return needsToDrawRect(b);
}

QTransform NSChartAnnotateView::rotationForDirection(float direction) const
{
    // The course is subtracted because bearings run clockwise while the transform turns the other
    // way. With an unturned chart and a course of 90 the angle is 0 - 90 + 360 = 270, which takes
    // the bow from (0, 14) to (14, 0), east.
    const float rotate = s57Controller_ ? s57Controller_->rotate() : 0.0f;
    QTransform t;
    // QTransform turns counter-clockwise in y-up coordinates, as the chart's bearings expect.
    t.rotate(NavMath::fixBearing(double(rotate) - double(direction) + 360.0));
    return t;
}

void NSChartAnnotateView::drawLabel(QPainter& painter, const QString& text, const QPointF& point) const
{
    drawLabel(painter, text, point, colors_.black);
}

void NSChartAnnotateView::drawLabel(QPainter& painter, const QString& text, const QPointF& point, const QColor& ink) const
{
    if (text.isEmpty())
        return;
    // The point is the lower left corner of the text's box, while drawText wants the baseline.
    // Raising it by the descent lets the text sit on the same rectangle that textSize measures.
    const QFontMetricsF fm(labelFont_);
    painter.save();
    painter.setFont(labelFont_);
    painter.setPen(ink);
    YUpPainter::drawText(painter, QPointF(point.x(), point.y() + fm.descent()), text);
    painter.restore();
}

void NSChartAnnotateView::drawLabel(QPainter& painter, const QString& text, const QRectF& rect) const
{
    if (text.isEmpty())
        return;
    const QFontMetricsF fm(labelFont_);
    painter.save();
    // Intersecting keeps the clip of the running pass; replacing it would let the text paint
    // outside. A title larger than its box is cut at the edge.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(labelFont_);
    painter.setPen(colors_.black);
    // The text starts at the top of the rectangle, as a text box lays out its first line.
    YUpPainter::drawText(painter, QPointF(rect.left(), rect.bottom() - fm.ascent()), text);
    painter.restore();
}

// ---------------------------------------------------------------- the display pass

void NSChartAnnotateView::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    // The needsToDraw tests compare with this member, so it must be set before the first layer
    // runs.
    dirtyRect_ = dirtyRect;
    // One reading of the settings serves the whole pass. It comes before inPass_ is set, because
    // from then on prefs() hands out this copy without asking again.
    prefs_ = ownShipSettings();
    inPass_ = true;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The order of the calls is the stacking order: a later layer covers the earlier ones. Own
    // ship lies over targets, routes and waypoints, and the scale bar over the rest.
    drawExtents(painter);
    drawGrib(painter);
    drawAISPositions(painter);
    drawAnnotation(painter);
    drawTrack(painter);
    drawSelectedRoute(painter);
    drawCrossTrack(painter);
    drawDrag(painter);
    drawWaypoints(painter);
    drawPosition(painter);
    drawAnchorAlarm(painter);
    drawScale(painter);

    painter.restore();
    // From here prefs() reads the settings anew. A layer that returned past this point would leave
    // the old copy in force.
    inPass_ = false;
    dirtyRect_ = QRectF();
}

const NSChartAnnotateView::OwnShipSettings& NSChartAnnotateView::prefs() const
{
    // Outside a pass each call reads the settings again and overwrites the copy. The reference
    // returned follows that, so a value that must survive another call has to be copied, as
    // plotPosition does with the icon size.
    if (!inPass_)
        prefs_ = ownShipSettings();
    return prefs_;
}

// ---------------------------------------------------------------- 1. chart extents

const NSChartAnnotateView::KeptExtents& NSChartAnnotateView::keptExtents(KeptExtents& kept)
{
    // The generation is read before the source is asked: a change while it answers moves the
    // number on again, and the next pass asks once more.
    const std::uint64_t generation = kept.generation();
    // Reached just for sources that have a generation function; drawExtents handles the others
    // itself.
    if (kept.kept && generation == kept.keptGeneration)
        return kept;
    kept.extents = kept.source ? kept.source() : std::vector<Extent>{};
    // The bounds are kept in step with the extents by index, so both lists must be rebuilt
    // together. This saves measuring each outline again on every pass.
    kept.bounds.clear();
    kept.bounds.reserve(kept.extents.size());
    for (const Extent& e : kept.extents)
        kept.bounds.push_back(e.extentOnChart.boundingRect());
    kept.kept = true;
    kept.keptGeneration = generation;
    return kept;
}

QSizeF NSChartAnnotateView::extentTitleSize(const QString& title)
{
    // Sizes are worked out on the first request and kept by title. The cache is emptied before the
    // insertion, never after it, so the iterator returned by insert stays valid.
    auto it = extentTitleSizes_.constFind(title);
    if (it == extentTitleSizes_.cend()) {
        // Titles change only with the lists; this bounds what lists replaced over a long run leave.
        if (extentTitleSizes_.size() > 16384)
            extentTitleSizes_.clear();
        it = extentTitleSizes_.insert(title, textSize(title));
    }
    return *it;
}

void NSChartAnnotateView::drawExtents(QPainter& painter)
{
    // Just one family of outlines is shown at a time: raster charts while a raster chart is
    // displayed, vector cells otherwise.
    KeptExtents& source = rasterChart() ? bsbExtents_ : s57Extents_;
    int scale = 0;
    // The scale decides about the titles alone, so it is not asked for while the outlines are off.
    if (showExtents_) {
        scale = displayScale_ ? displayScale_() : S57ChartsModel::s57Charts()->scale();
        // The charts model learns the scale from the chart window; before that the projection's is it.
        if (!displayScale_ && scale <= 0 && s57Controller_)
            scale = s57Controller_->scale();
    }
    // A damaged cell is marked whether or not the outlines are shown: what it does not show
    // must never pass for open water.
    if (!source.generation) {
        // Asked on every pass: nothing is kept.
        const std::vector<Extent> extents = source.source ? source.source() : std::vector<Extent>{};
        // The order inside the loop matters: the hatching goes first, so the outline and the title
        // lie over it and stay readable.
        for (const Extent& e : extents) {
            if (e.damaged)
                drawDamage(painter, e);
            if (showExtents_ && !e.extentOnChart.isEmpty())
                drawExtent(painter, e, e.extentOnChart.boundingRect(), scale);
        }
        return;
    }
    const KeptExtents& kept = keptExtents(source);
    // Counts by index because the bounds for extents[i] are bounds[i].
    for (std::size_t i = 0; i < kept.extents.size(); ++i) {
        const Extent& e = kept.extents[i];
        if (e.damaged)
            drawDamage(painter, e);
        if (showExtents_)
            drawExtent(painter, e, kept.bounds[i], scale);
    }
}

void NSChartAnnotateView::drawDamage(QPainter& painter, const Extent& extent)
{
    // Testing the bounding box first avoids the patterned fill of a large outline when it does not
    // touch the dirty area.
    if (extent.extentOnChart.isEmpty() || !needsToDrawRect(extent.extentOnChart.boundingRect()))
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    // With an alpha of 160 out of 255 the chart remains visible through the hatching.
    QColor hatch = colors_.red;
    hatch.setAlpha(160);
    QBrush brush(hatch, Qt::BDiagPattern);
    // Scaling the brush makes the diagonal lines twice as coarse; the outline itself is not
    // scaled.
    brush.setTransform(QTransform::fromScale(2, 2));
    painter.setBrush(brush);
    painter.drawPath(extent.extentOnChart);
    painter.restore();
    // At 3 wide this stroke is broader than the 2 of drawExtent, so half a unit of red still shows
    // on either side when the grey outline of an unloaded cell is drawn over it.
    OverlayPath outline(extent.extentOnChart, 3);
    outline.stroke(painter, colors_.red);
}

void NSChartAnnotateView::drawExtent(QPainter& painter, const Extent& extent, const QRectF& bounds, int scale)
{
    if (extent.extentOnChart.isEmpty())
        return;
    // Outline and title are tested separately, so a repaint in the middle of a chart can draw its
    // title alone.
    if (needsToDrawRect(bounds)) {
        OverlayPath outline(extent.extentOnChart, 2);
        outline.stroke(painter, extent.loaded ? colors_.red : colors_.gray);
    }
    // From a scale value of 2500000 upwards the titles are left out, while the outlines are still
    // drawn.
    if (scale >= 2500000 || extent.title.isEmpty())
        return;
    const QSizeF text = extentTitleSize(extent.title);
    // Centres the title's box in the bounds: for bounds from 0 to 100 and a text 40 wide it runs
    // from 30 to 70. The size is capped at that of the bounds, and drawLabel clips the text to it.
    const QRectF label(bounds.x() + bounds.width() / 2 - text.width() / 2,
                       bounds.y() + bounds.height() / 2 - text.height() / 2,
                       std::min(bounds.width(), text.width()), std::min(bounds.height(), text.height()));
    if (!needsToDrawRect(label))
        return;
    painter.fillRect(label, colors_.white);
    // The box as drawn becomes the hit rectangle, so what can be picked is the title and not the
    // whole outline.
    if (extent.setHitRect)
        extent.setHitRect(label);
    drawLabel(painter, extent.title, label);
}

// ---------------------------------------------------------------- 2. GRIB

void NSChartAnnotateView::drawGrib(QPainter& painter)
{
    // The weather layer is a callback. Saving and restoring around it keeps its pen, clip or
    // transform from leaking into the layers that follow.
    if (gribLayer_) {
        painter.save();
        gribLayer_(painter, *this);
        painter.restore();
    }
}

// ---------------------------------------------------------------- 3. targets

OverlayPath NSChartAnnotateView::buildAISPositionPath(const AISPosition* position, float distance) const
{
    (void)distance;
    OverlayPath path;
    // The symbol comes back centred on the origin and pointing north. The caller turns it first
    // and moves it afterwards.
    if (!position)
        return path;
    // The cursor is a cross 40 across that does not follow the icon size, and the caller does not
    // turn it.
    if (position->cursor()) {
        path.path().moveTo(-20, 0);
        path.path().lineTo(20, 0);
        path.path().moveTo(0, -20);
        path.path().lineTo(0, 20);
        return path;
    }
    const float size = prefs().positionIconSize;
    QTransform scale = QTransform::fromScale(size, size);
    // Lengths from 1 to 199 are drawn at half size; 0 and 200 upwards keep the full one. At icon
    // size 2 a length of 50 gives a hull 10 by 26 instead of 20 by 52.
    const std::uint32_t length = position->length();
    if (length >= 1 && length <= 199)
        scale = scale * QTransform::fromScale(0.5, 0.5);
    path.path() = scale.map(aisPath_);
    path.setLineWidth(size);
    return path;
}

OverlayPath NSChartAnnotateView::buildAISPositionVelocityVector(const AISPosition& position) const
{
    // Zero minutes switch the vectors off. A timed-out target gets none, as its last course says
    // nothing about where it is heading now. A missing speed is caught by the shared builder.
    const int minutes = prefs().velocityVector;
    if (minutes == 0 || position.timedOut() || position.cog() == kNoValue)
        return OverlayPath();
    return buildVelocityVectorPath(position.positionOnGPS(), position.cog(), position.sog(), unsigned(minutes));
}

void NSChartAnnotateView::drawAISPositionVelocityVector(QPainter& painter, const OverlayPath& vector)
{
    // Path bounds leave out the stroke, so they are grown by its width. This also gives a vector
    // running due east some height, without which the test would reject it.
    if (!vector.isEmpty() && needsToDrawRect(grown(vector.bounds(), vector.lineWidth())))
        vector.stroke(painter, prefs().positionIconColor);
}

qreal NSChartAnnotateView::aisNameWidth(const QString& name)
{
    // Measuring text is slow compared with a lookup, and this is asked for each target on a pass,
    // so widths are kept by name. Targets with the same name share an entry.
    if (name.isEmpty())
        return 0;
    auto it = aisNameWidths_.constFind(name);
    if (it == aisNameWidths_.cend()) {
        // The pass trims the names to the targets held; this bounds the requests between passes
        // (names change with every static report heard while the chart is not drawn).
        if (aisNameWidths_.size() > 16384)
            aisNameWidths_.clear();
        it = aisNameWidths_.insert(name, textSize(name).width());
    }
    return *it;
}

// How far a target's drawing reaches from its chart point before its name: the hull at full
// size turned any way (its circle and dot lie within), or the cursor's cross and ring.
qreal NSChartAnnotateView::aisTargetReach(bool cursor, float iconSize) const
{
    if (cursor)
        return 20 + 2 * std::max<qreal>(std::abs(iconSize), 1) + 1;
    // At icon size 1 this is 13.9 for the far corner of the hull, plus 2 for the stroke and 1 for
    // the edge: about 17.
    return symbolReach(aisPath_, iconSize, iconSize);
}

// All a target draws but its vector: within its reach, and when names are shown its leader and
// name box (of the text's size) to the right of the chart point and above it, an empty name's too.
QRectF NSChartAnnotateView::aisTargetBounds(const QPointF& p, qreal reach, const QSizeF* text)
{
    // For a reach of 17 and a text 80 wide the area runs from 17 left of the point to 17 + 80 + 70
    // = 167 right of it. The name box ends at 20 + 80 + 2 = 102, so it lies well inside.
    QRectF bounds(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach);
    if (text)
        bounds.adjust(0, 0, text->width() + 70, text->height() + 70);
    return bounds;
}

void NSChartAnnotateView::drawAISPositions(QPainter& painter)
{
    // In low light the hull's outline turns light to show on the dark chart, while the lines
    // around the orange name box turn dark grey.
    const bool low = lowLight();
    const QColor outline = low ? colors_.lightGray : colors_.black;
    const QColor boxOutline = low ? colors_.darkGray : colors_.black;
    const bool names = targets_.showVesselNames();
    const float iconSize = prefs().positionIconSize;
    const bool transparent = prefs().positionIconTransparent;
    const QColor iconColor = prefs().positionIconColor;
    const qreal lineHeight = QFontMetricsF(labelFont_).height();

    // A target whose reach misses the area is not laid out.
    const qreal hullReach = aisTargetReach(false, iconSize);
    const qreal cursorReach = aisTargetReach(true, iconSize);

    const std::vector<AISPosition*> positions = targets_.positions();
    // Names come and go with the targets heard: start again rather than grow over a voyage.
    if (aisNameWidths_.size() > 2 * qsizetype(positions.size()) + 1024)
        aisNameWidths_.clear();
    for (AISPosition* target : positions) {
        if (!target)
            continue;
        // A target that is not drawn must not stay pickable at its last place.
        if (!targets_.showPosition(*target) || target->expired()) {
            target->setHitRect(QRectF());
            continue;
        }
        const QPointF p = positionOnChartForAISPosition(target);
        if (!isKnown(p)) {
            target->setHitRect(QRectF());
            continue;
        }
        const bool isCursor = target->cursor();
        // The vector is drawn before the hull is tested, because it can reach into the dirty area
        // while the hull lies outside it. It also ends up beneath the hull.
        if (!isCursor)
            drawAISPositionVelocityVector(painter, buildAISPositionVelocityVector(*target));

        // The name box sits to the right of the chart point and above it. A target left out
        // keeps its hit rectangle: it has not moved since it was drawn, as a move asks for
        // both its places to be drawn again.
        QSizeF text;
        // The size is put together by hand to use the cached width. An empty name gets no height,
        // in keeping with textSize.
        if (names) {
            const QString name = target->description();
            text = QSizeF(aisNameWidth(name), name.isEmpty() ? 0 : lineHeight);
        }
        if (!needsToDrawRect(aisTargetBounds(p, isCursor ? cursorReach : hullReach, names ? &text : nullptr)))
            continue;

        OverlayPath symbol = buildAISPositionPath(target, scaleDistance());
        if (symbol.isEmpty()) {
            target->setHitRect(QRectF());
            continue;
        }
        if (!isCursor) {
            // The heading is preferred and the course stands in for it. With neither the direction
            // is not known, and a circle as wide as the hull is drawn instead of a bow pointing
            // the wrong way.
            const float d = target->hdg() != kNoValue ? target->hdg() : target->cog();
            if (d != kNoValue) {
                symbol.transform(rotationForDirection(d));
            } else {
                const qreal w = symbol.bounds().width();
                symbol = OverlayPath(circle(QPointF(0, 0), w));
            }
        }
        // Moved after turning: the turn is about the origin, so in the opposite order the symbol
        // would swing away from its chart point.
        symbol.translate(p.x(), p.y());

        // The cursor gets neither name nor hull. Its ring, 24 across, is what can be picked.
        if (isCursor) {
            symbol.stroke(painter, outline);
            painter.fillPath(circle(p, 8), colors_.orange);
            const QPainterPath ring = circle(p, 24);
            painter.strokePath(ring, YUpPainter::pen(colors_.orange));
            target->setHitRect(ring.boundingRect());
            continue;
        }

        if (names) {
            // The line ends at +19 and the box, grown by 2, begins at +18. Since the box is filled
            // afterwards, it hides the end of the line and the two appear joined.
            QPainterPath leader(p);
            leader.lineTo(p.x() + 19, p.y() + 8);
            painter.strokePath(leader, YUpPainter::pen(boxOutline));
            const QRectF label(p.x() + 20, p.y(), text.width(), text.height());
            const QPainterPath box = OSXUtil::bezierPathWithRoundedRect(label.adjusted(-2, -1, 2, 1), 2.5, 2.5);
            painter.fillPath(box, colors_.orange);
            painter.strokePath(box, YUpPainter::pen(boxOutline));
            drawLabel(painter, target->description(), QPointF(p.x() + 20, p.y()));
            // With names shown the hit rectangle is the name's, not the hull's; without them it is
            // the symbol's bounds.
            target->setHitRect(label);
        } else {
            target->setHitRect(symbol.bounds());
        }

        // Grey wins over the transparent setting, so an out-of-date target stands out in either
        // case. Otherwise transparent leaves the outline alone, and the filled hull is green for
        // own or GPS targets.
        if (target->timedOut())
            symbol.fill(painter, colors_.gray);
        else if (!transparent)
            symbol.fill(painter, target->gps() || target->own() ? colors_.green : iconColor);
        symbol.stroke(painter, outline);

        // Drawn last so that the hull's fill does not cover it. It marks the exact chart point,
        // and its colour tells the equipment class.
        painter.fillPath(circle(p, 6.0 * iconSize), target->equipmentClass() == 2 ? colors_.magenta : colors_.black);
    }
}

// 4-6, 9. the list layers: NSChartAnnotateViewLists.cpp

// ---------------------------------------------------------------- 7, 8. cross-track and drag lines

void NSChartAnnotateView::addGreatCircle(QPainterPath& path, const NavPoint& from, const NavPoint& to) const
{
    // Between near points the straight line is close enough. The caller must have moved the path
    // to the start already and must add the end itself; just the points between are added here.
    if (NavMath::distanceFromPoint(from, to) < 200.0f)
        return;
    // Nine points at tenths of the way give ten straight pieces that follow the curve on the
    // chart.
    for (int i = 1; i <= 9; ++i) {
        const NavPoint ip = NavMath::intermediatePosition(from, to, i / 10.0);
        // A point that cannot be placed is passed over, and the line runs straight on to the next
        // one.
        if (!std::isfinite(ip.x) || !std::isfinite(ip.y))
            continue;
        const QPointF p = chartPointForPosition(ip);
        if (isKnown(p))
            path.lineTo(p);
    }
}

OverlayPath NSChartAnnotateView::buildCrossTrackPath(QPointF* a, QPointF* b) const
{
    OverlayPath path;
    OverlayNavigation::Ref target = navigation_ ? navigation_->gotoWaypoint() : nullptr;
    // No goto waypoint means no line. The empty path tells the caller so.
    if (!target)
        return path;
    const NavPoint start = navigation_->startPositionOnGPS();
    const QPointF pa = chartPointForPosition(start);
    if (!isKnown(pa))
        return path;
    const NavPoint end = navigation_->waypointPosition(target);
    const QPointF pb = chartPointForPosition(end);
    if (!isKnown(pb))
        return path;
    path.setLineWidth(2);
    path.path().moveTo(pa);
    addGreatCircle(path.path(), start, end);
    path.path().lineTo(pb);
    // The ends are written just when a path was built and both pointers were given, so the caller
    // must look at the path before it reads them. Redraw requests pass none.
    if (a && b) {
        *a = pa;
        *b = pb;
    }
    return path;
}

void NSChartAnnotateView::drawCrossTrack(QPainter& painter)
{
    QPointF a;
    QPointF b;
    const OverlayPath path = buildCrossTrackPath(&a, &b);
    if (path.isEmpty() || !needsToDrawPath(path))
        return;
    path.stroke(painter, colors_.red);
    painter.fillPath(circle(a, 8), colors_.red);
}

OverlayPath NSChartAnnotateView::buildDragPath(QPointF* a, QPointF* b) const
{
    OverlayPath path;
    // Equal ends mean that there is no line. updateWaypoint uses this to take the line away by
    // setting the end to the beginning.
    if (samePoint(beginDragOnGPSPoint_, endDragOnGPSPoint_))
        return path;
    const QPointF pa = chartPointForPosition(beginDragOnGPSPoint_);
    const QPointF pb = chartPointForPosition(endDragOnGPSPoint_);
    if (!isKnown(pa) || !isKnown(pb))
        return path;
    path.setLineWidth(2);
    // While a zoom area is being dragged the two points are opposite corners of a dashed box.
    // Dragging left or down gives a negative size, which addRect turns into the same four corners.
    if (paletteZoom() && mouseDragging_) {
        path.setDash({10, 4});
        path.setJoinStyle(Qt::RoundJoin);
        path.path().addRect(QRectF(pa, QSizeF(pb.x() - pa.x(), pb.y() - pa.y())));
    } else {
        // The same two points also carry the leg from the fix to the goto waypoint, set by
        // updateWaypoint, so this branch draws both a measured line and that leg.
        path.path().moveTo(pa);
        addGreatCircle(path.path(), beginDragOnGPSPoint_, endDragOnGPSPoint_);
        path.path().lineTo(pb);
    }
    if (a && b) {
        *a = pa;
        *b = pb;
    }
    return path;
}

void NSChartAnnotateView::drawDrag(QPainter& painter)
{
    QPointF a;
    QPointF b;
    const OverlayPath path = buildDragPath(&a, &b);
    if (path.isEmpty() || !needsToDrawPath(path))
        return;
    path.stroke(painter, colors_.blue);
    // The dots tell the beginning, green, from the end, red, while measuring; the leg to a
    // waypoint is drawn without them in other modes.
    if (paletteMeasure()) {
        painter.fillPath(circle(a, 8), colors_.green);
        painter.fillPath(circle(b, 8), colors_.red);
    }
}

// ---------------------------------------------------------------- 10. own ship

OverlayPath NSChartAnnotateView::buildPositionPath(float size) const
{
    // The stroke follows the setting and not the size passed in: at icon size 1 the hull is 20 by
    // 28 with a stroke of 2.
    OverlayPath path(QTransform::fromScale(size, size).map(boatPath_), 2.0 * prefs().positionIconSize);
    return path;
}

OverlayPath NSChartAnnotateView::buildVelocityVectorPath(const NavPoint& position, float course, float speed,
                                                         unsigned minutes) const
{
    OverlayPath path;
    path.setLineWidth(3);
    // Written as !(speed > 0) so that a NaN is refused along with zero and negative speeds. Own
    // ship and targets share this builder, so these rules hold for both.
    if (course == kNoValue || speed == kNoValue || !(speed > 0) || minutes == 0)
        return path;
    const QPointF start = chartPointForPosition(position);
    if (!isKnown(start))
        return path;
    // Minutes become hours before they are multiplied by the speed: 10 minutes at a speed of 12
    // give a distance of 2.
    const float distance = float(minutes) / 60.0f * speed;
    const NavPoint endPosition = NavMath::positionAtDistance(position, course, distance);
    // A fast ship or a long time can lead to an end that has no position. No vector is drawn then,
    // rather than a line to nowhere.
    if (!isKnown(endPosition) || !std::isfinite(endPosition.x) || !std::isfinite(endPosition.y))
        return path;
    const QPointF end = chartPointForPosition(endPosition);
    if (!isKnown(end))
        return path;
    path.path().moveTo(start);
    path.path().lineTo(end);
    return path;
}

void NSChartAnnotateView::drawVelocityVector(QPainter& painter)
{
    const OverlayPath vector =
        buildVelocityVectorPath(positionOnGPSPoint_, cog_, sog_, unsigned(prefs().velocityVector));
    if (!vector.isEmpty() && needsToDrawPath(vector))
        vector.stroke(painter, prefs().positionIconColor);
}

void NSChartAnnotateView::drawPosition(QPainter& painter)
{
    if (!isKnown(positionOnGPSPoint_))
        return;
    const QPointF p = chartPointForPosition(positionOnGPSPoint_);
    if (!isKnown(p))
        return;
    // Drawn before the hull is tested against the dirty area, as the vector may need painting
    // where the hull does not, and so that it lies beneath the hull.
    drawVelocityVector(painter);

    const float size = prefs().positionIconSize;
    OverlayPath shape = buildPositionPath(size);
    if (shape.isEmpty())
        return;
    // The setting picks one source and the other does not stand in for it. If the chosen one is
    // missing, a circle is drawn even when the other is known.
    const float d = prefs().positionIconGPSSource ? cog_ : heading_;
    if (d != kNoValue) {
        shape.transform(rotationForDirection(d));
    } else {
        const qreal w = shape.bounds().width();
        shape = OverlayPath(circle(QPointF(0, 0), w));
    }
    shape.translate(p.x(), p.y());
    // The shape has been turned by now, so its bounds fit the direction. The margin covers the
    // stroke and its corners, which bounds leave out.
    if (!needsToDrawRect(grown(shape.bounds(), 2 * std::max<qreal>(shape.lineWidth(), 1) + 1)))
        return;
    if (!prefs().positionIconTransparent)
        shape.fill(painter, prefs().positionIconColor);
    shape.stroke(painter, lowLight() ? colors_.lightGray : colors_.black);
    painter.fillPath(circle(p, 8.0 * size), colors_.green);
}

// ---------------------------------------------------------------- 11. anchor alarm

OverlayPath NSChartAnnotateView::buildAnchorAlarmPerimeterPath() const
{
    OverlayPath path;
    const QPointF c = chartPointForPosition(anchorAlarmPositionOnGPSPoint_);
    if (!isKnown(c))
        return path;
    // The radius is found by placing a second point at the drag distance due north and measuring
    // between the two on the chart. The circle thus has the scale of the anchor's own latitude.
    const NavPoint north = NavMath::positionAtDistance(anchorAlarmPositionOnGPSPoint_, 0.0, prefs().anchorDragDistance);
    if (!isKnown(north))
        return path;
    const QPointF e = chartPointForPosition(north);
    if (!isKnown(e))
        return path;
    const float dx = float(c.x() - e.x());
    const float dy = float(c.y() - e.y());
    const float r = std::sqrt(dx * dx + dy * dy);
    // A circle under 2 units could not be told from a dot and is left out, together with its
    // cross. The negated test also catches a NaN.
    if (!(r >= 2.0f))
        return path;
    path.setLineWidth(3);
    QPainterPath& pp = path.path();
    // The path moves to where the arc begins, at angle 0. Otherwise arcTo would add a line from
    // the previous point to the rim.
    pp.moveTo(c.x() + r, c.y());
    pp.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 0, 359.9);
    // A diagonal cross, 20 across at any scale, marks the anchor itself.
    pp.moveTo(c.x() - 10, c.y() - 10);
    pp.lineTo(c.x() + 10, c.y() + 10);
    pp.moveTo(c.x() + 10, c.y() - 10);
    pp.lineTo(c.x() - 10, c.y() + 10);
    return path;
}

void NSChartAnnotateView::drawAnchorAlarm(QPainter& painter)
{
    const OverlayPath path = buildAnchorAlarmPerimeterPath();
    if (!path.isEmpty() && needsToDrawPath(path))
        path.stroke(painter, colors_.red);
}

// ---------------------------------------------------------------- 12. scale bar

void NSChartAnnotateView::drawScale(QPainter& painter)
{
    const QRectF v = visibleRect();
    // The strip is 36 high because the disc around y = 18 has a radius of 16 and ends at 34.
    // setNeedsDisplayForScale asks for the same strip, so the two heights must change together.
    if (!showScale_ || mouseDragging_ || !needsToDrawRect(QRectF(v.x(), v.y(), v.width(), 36)))
        return;

    // In low light the disc, the bar and the label are drawn in the night colours: white boxes
    // would be the brightest thing on the screen.
    const bool low = lowLight();
    const LowLightColors& night = LowLightColors::night();
    const QColor paper = low ? night.paper() : colors_.white;
    const QColor ink = low ? night.ink() : colors_.black;
    const QColor halfTone = low ? night.halfTone() : colors_.lightGrayTransparent;

    const QPainterPath disc = circle(QPointF(v.x() + 18, v.y() + 18), 32);
    painter.fillPath(disc, paper);
    painter.strokePath(disc, YUpPainter::pen(ink));

    QPainterPath arrow = arrowPath_;
    const float rotate = s57Controller_ ? s57Controller_->rotate() : 0.0f;
    // The arrow points north, so it takes the chart's rotation alone. It is turned about the
    // origin before it is moved into the disc, while the letter stays upright.
    if (rotate != 0) {
        QTransform t;
        t.rotate(NavMath::fixBearing(rotate));
        arrow = t.map(arrow);
    }
    arrow.translate(v.x() + 18, v.y() + 18);
    painter.fillPath(arrow, ink);
    painter.strokePath(arrow, YUpPainter::pen(ink));

    const QSizeF n = textSize(QStringLiteral("N"));
    drawLabel(painter, QStringLiteral("N"), QPointF(v.x() + 18 - n.width() / 2, v.y() + 18 - n.height() / 2), ink);

    // Worked out after the disc is drawn, so the north arrow remains when no bar can be shown.
    const ScaleBar bar = scaleBar(float(paletteScaleDistance()));
    if (!bar.shown)
        return;
    const qreal x0 = v.x() + 40;
    const qreal y0 = v.y() + 10;
    QPainterPath path;
    path.addRect(QRectF(x0, y0, bar.length, 16));
    // Filled while the path holds just the rectangle. The ticks are added afterwards, and the
    // stroke below then draws frame and ticks together.
    painter.fillPath(path, halfTone);
    for (long x : scaleBarTicks(bar.length)) {
        path.moveTo(x0 + x, y0);
        path.lineTo(x0 + x, y0 + 16);
    }
    painter.strokePath(path, YUpPainter::pen(ink));

    painter.fillRect(bar.labelBox, paper);
    painter.strokePath([&] { QPainterPath b; b.addRect(bar.labelBox); return b; }(), YUpPainter::pen(ink));
    // The box is 2 wider than the text, so starting 1 in leaves the same gap on both sides.
    drawLabel(painter, bar.text, QPointF(bar.labelBox.x() + 1, bar.labelBox.y()), ink);
}

// A bar shorter than this is no help in reading distances: none is drawn then.
constexpr float kShortestScaleBar = 10;

// The early returns hand back a bar that has not been marked as shown, which is what drawScale
// looks at.
NSChartAnnotateView::ScaleBar NSChartAnnotateView::scaleBar(float paletteDistance) const
{
    ScaleBar bar;
    if (!s57Controller_)
        return bar;
    const QRectF v = visibleRect();
    // The ground distance is measured along the lower edge of the view, where the bar is drawn, as
    // the scale of a Mercator chart changes with latitude.
    const NavPoint left = s57Controller_->pointToPosition(NavPoint{v.x(), v.y()});
    const NavPoint right = s57Controller_->pointToPosition(NavPoint{v.x() + v.width() - 1, v.y()});
    const float ground = NavMath::distanceFromPoint(left, right);
    // The negated comparison refuses a NaN as well as 0, the answer when there is no palette.
    if (!(paletteDistance > 0))
        return bar;
    float d = scaleBarDistance(paletteDistance, left.y);
    if (!(ground > 0))
        return bar;
    // A share of the view's width: a distance of 5 on a view that covers 20 and is 800 wide gives
    // a bar of 200.
    float length = d / ground * float(v.width());
    if (!std::isfinite(length))
        return bar;
    // A bar longer than the view would run past its edge and take its label along: a shorter
    // round distance is shown instead, so the bar stays true to the chart and always labelled.
    // The label box ends 2 points inside the view's right edge.
    const auto fits = [&](float l, const QString& text) {
        return 44 + qreal(l) + textSize(text).width() + 2 <= v.width() - 2;
    };
    // With a width of 400 and a text 30 wide, a distance of 10 at length 380 needs 456 where 398
    // are free. The next step, 5 at length 190, needs 266 and is taken. Each turn makes the
    // distance smaller, and falling below the shortest bar ends the loop.
    for (;;) {
        const std::optional<QString> text = dtwFormatter_->stringForObjectValue(QVariant(d));
        if (!text || text->isEmpty())
            return bar;
        if (fits(length, *text)) {
            // The first distance is not checked for being too short before this point, so it is
            // done here.
            bar.shown = length >= kShortestScaleBar;
            bar.distance = d;
            bar.length = length;
            bar.text = *text;
            const QSizeF ts = textSize(*text);
            // The box begins 4 past the bar's end, as the bar starts at 40. These offsets are
            // repeated in the fits test and must agree with it, or the label leaves the view.
            bar.labelBox = QRectF(v.x() + 44 + length, v.y() + 10, ts.width() + 2, ts.height());
            return bar;
        }
        const float smaller = scaleBarStepDown(d);
        if (!(smaller > 0) || length * (smaller / d) < kShortestScaleBar)
            return bar;
        // The length has to be scaled before d is replaced, since the ratio needs the old
        // distance.
        length *= smaller / d;
        d = smaller;
    }
}

float NSChartAnnotateView::scaleBarStepDown(float distance)
{
    // Zero is the answer for no smaller step; scaleBar stops on it.
    if (!(distance > 0) || !std::isfinite(distance))
        return 0;
    // Float steps: the power of ten at or below the distance, then the largest step below it.
    double power = std::pow(10.0, std::floor(std::log10(double(distance))));
    // Goes through 5, 2 and 1 times each power, largest first: 20 leads to 10, and 10 to 5 in the
    // next power down. The margin of one millionth keeps a rounding difference from returning the
    // distance it was given, which would leave the caller's loop in place.
    for (int i = 0; i < 4; ++i, power /= 10)
        for (double step : {5.0, 2.0, 1.0})
            if (float(step * power) < distance * (1 - 1e-6f))
                return float(step * power);
    return 0;
}

float NSChartAnnotateView::scaleBarDistance(float distance, double latitude)
{
    // Mercator stretches lengths by one over the cosine of the latitude, twice at 60 degrees, so
    // the bar would grow too long there. A distance of 10 becomes 5 at latitude 65 and 2.5 at 75,
    // north or south alike.
    if (std::fabs(latitude) > 60)
        distance /= 2;
    if (std::fabs(latitude) > 70)
        distance /= 2;
    return distance;
}

std::vector<long> NSChartAnnotateView::scaleBarTicks(float length)
{
    std::vector<long> ticks;
    if (!(length > 0) || !std::isfinite(length))
        return ticks;
    // The cap keeps the conversion to long within its range for an absurd length.
    length = std::min(length, 1.0e6f);
    const long whole = long(length);
    // A length of 100 gives a quarter of 25 and ticks at 25, 51 and 77, as the step is the quarter
    // plus one. The added one also keeps the loop moving when a length under 4 makes the quarter
    // 0.
    const long q = long(length * 0.25f);
    for (long x = q; x < whole; x += q + 1)
        ticks.push_back(x);
    return ticks;
}

// ---------------------------------------------------------------- context menu

void NSChartAnnotateView::setContextMenu(QMenu* menu, const QVariantMap& items)
{
    contextMenu_ = menu;
    // An empty map leaves the items set earlier in place, so the menu can be exchanged alone.
    if (items.isEmpty())
        return;
    // The position in kMenuKeys is the item's index, so the table and the item constants must keep
    // the same order. A key missing from the map gives a null action.
    for (int i = 0; i < kMenuItemCount; ++i)
        menuItems_[i] = items.value(QString::fromLatin1(kMenuKeys[i])).value<QAction*>();
}

QMenu* NSChartAnnotateView::contextMenu() const { return contextMenu_; }

void NSChartAnnotateView::setIntersectingBSBCharts(std::vector<std::shared_ptr<BSBChart>> charts)
{
    // Stored before the menu is looked at: the selection works from this list even when there is
    // no menu to show it in.
    intersectingBSBChartArray_ = std::move(charts);
    QMenu* menu = contextMenu_;
    QAction* maps = menuItems_[kViewMapsItem];
    if (!menu || !maps)
        return;
    // A copy of the list, so removing actions from the menu does not disturb the loop over it.
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(maps);
    if (at < 0)
        return;
    // What follows the maps item is taken to be the chart list of the previous call. Just the
    // actions made here are deleted; another owner's are merely removed.
    for (qsizetype i = at + 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        // deleteLater keeps the action alive until the event loop runs again, in case this is
        // reached from its own triggered signal.
        if (actions[i]->parent() == this)
            actions[i]->deleteLater();
    }
    if (intersectingBSBChartArray_.empty())
        return;
    // The order of separator, automatic and charts is what onIntersectingBSBChart counts on when
    // it turns a menu place into an index.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    menu->addAction(separator);
    auto* automatic = new QAction(Bundle::localizedString(QStringLiteral("NSAutomatic")), this);
    connect(automatic, &QAction::triggered, this, &NSChartAnnotateView::onIntersectingBSBChartAutomatic);
    menu->addAction(automatic);
    for (const auto& chart : intersectingBSBChartArray_) {
        // A null chart still gets an item, without a title, so that the items and the list stay in
        // step.
        auto* item = new QAction(chart ? chart->title() : QString(), this);
        connect(item, &QAction::triggered, this, &NSChartAnnotateView::onIntersectingBSBChart);
        menu->addAction(item);
    }
}

std::shared_ptr<BSBChart> NSChartAnnotateView::selectedIntersectingBSBChart() const
{
    if (!selectedIntersectingBSBChart_)
        return nullptr;
    // A selection counts just while its chart is among the intersecting ones. The stored pointer
    // is not cleared, so it takes effect again when the chart comes back into the list.
    const auto& list = intersectingBSBChartArray_;
    return std::find(list.begin(), list.end(), selectedIntersectingBSBChart_) != list.end()
        ? selectedIntersectingBSBChart_
        : nullptr;
}

void NSChartAnnotateView::onIntersectingBSBChartAutomatic()
{
    // Null stands for the automatic choice.
    setSelectedIntersectingBSBChart(nullptr);
    setCheckForCharts();
}

void NSChartAnnotateView::onIntersectingBSBChart()
{
    // sender() is set just while the slot runs from a signal; called directly it is null and
    // nothing happens.
    auto* item = qobject_cast<QAction*>(sender());
    QMenu* menu = contextMenu_;
    QAction* maps = menuItems_[kViewMapsItem];
    if (!item || !menu || !maps)
        return;
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(maps);
    const qsizetype mine = actions.indexOf(item);
    if (at < 0 || mine < 0)
        return;
    // The offset skips the maps item, the separator and the automatic item: with maps at 11 the
    // first chart is at 14, and 14 - 11 - 3 = 0.
    const qsizetype index = mine - at - 3;
    if (index < 0 || index >= qsizetype(intersectingBSBChartArray_.size()))
        return;
    setSelectedIntersectingBSBChart(intersectingBSBChartArray_[std::size_t(index)]);
    setCheckForCharts();
}

// ---------------------------------------------------------------- fix and motion

bool NSChartAnnotateView::hasActivePosition() const { return isKnown(positionOnGPSPoint_); }

void NSChartAnnotateView::plotPosition(const QPointF& fix)
{
    const NavPoint position = toNav(fix);
    // A fix that arrives during a drag or a resize is dropped, not put off; the next one brings
    // the ship up to date.
    if (mouseDragging_ || inLiveResize())
        return;
    const OverlayNavigation::Ref gotoWaypoint = navigation_ ? navigation_->gotoWaypoint() : nullptr;
    const OverlayNavigation::Ref gotoRoute = navigation_ ? navigation_->gotoRoute() : nullptr;
    const bool oldValid = isKnown(positionOnGPSPoint_);
    const bool newValid = isKnown(position);
    // Two unknown fixes count as unchanged although their coordinates are not compared.
    const bool unchanged = (oldValid && newValid && samePoint(positionOnGPSPoint_, position)) || (!oldValid && !newValid);
    // A ship lying still must go on from here when the goto waypoint or route changed, which is
    // what gotoChanged depends on.
    if (unchanged && gotoWaypoint == activeWaypoint_ && gotoRoute == activeRoute_)
        return;
    const float size = prefs().positionIconSize;
    // Asked for before and after the change: the first request clears the old symbol and vector,
    // the second draws the new ones.
    setNeedsDisplayForPosition(size);
    positionOnGPSPoint_ = position;
    setNeedsDisplayForPosition(size);
    // These must be stored before updateWaypoint below, which reads the members and not the
    // navigation's current goto.
    activeWaypoint_ = gotoWaypoint;
    activeRoute_ = gotoRoute;
    // Asks for the line where it is still drawn, before updateWaypoint moves its ends.
    setNeedsDisplayForDragOnGPS();
    updateProximity();
    updateWaypoint();
}

bool NSChartAnnotateView::takeDirection(float& stored, float value)
{
    if (value == stored && value != kNoValue)
        return false;
    // With 90 stored, 91.5 is ignored and 92 taken. Since the stored value does not follow ignored
    // ones, a slow turn adds up and is taken in the end. The loss of the direction is taken at
    // once, and a step from 359 to 1 counts as 358.
    if (value != stored && !(value == kNoValue || std::fabs(value - stored) >= 2.0f))
        return false;
    if (mouseDragging_ || inLiveResize())
        return false;
    const float size = prefs().positionIconSize;
    setNeedsDisplayForPosition(size);
    stored = value;
    setNeedsDisplayForPosition(size);
    return true;
}

void NSChartAnnotateView::setCog(float cog)
{
    // The controller hears just of the courses that were taken, so it agrees with the symbol on
    // the chart.
    if (takeDirection(cog_, cog))
        send(positionController_, "setCog", cog);
}

void NSChartAnnotateView::setHeading(float heading) { takeDirection(heading_, heading); }

void NSChartAnnotateView::setSog(float sog)
{
    // Unlike the directions there is no threshold, as a small change of speed already alters the
    // length of the vector.
    if (sog == sog_ || mouseDragging_ || inLiveResize())
        return;
    const float size = prefs().positionIconSize;
    setNeedsDisplayForPosition(size);
    sog_ = sog;
    setNeedsDisplayForPosition(size);
    send(positionController_, "setSog", sog);
}

void NSChartAnnotateView::setAnchorAlarm(const QPointF& anchor)
{
    const NavPoint position = toNav(anchor);
    if (samePoint(position, anchorAlarmPositionOnGPSPoint_))
        return;
    anchorAlarmPositionOnGPSPoint_ = position;
    // The whole view is asked for because the circle may be large and both its old and its new
    // place change.
    setNeedsDisplayVisible();
}

void NSChartAnnotateView::gotoChanged()
{
    // Plots the same fix again. plotPosition lets it through because the goto differs from the one
    // it stored. Without a fix there is no line to update.
    if (isKnown(positionOnGPSPoint_))
        plotPosition(toQ(positionOnGPSPoint_));
}

void NSChartAnnotateView::updateWaypoint()
{
    const QObject* palette = chartSettingsController_.data();
    if (activeWaypoint_ && navigation_) {
        const NavPoint target = navigation_->waypointPosition(activeWaypoint_);
        if (isKnown(target)) {
            // The leg begins at the ship and ends at the waypoint, and it uses the points of the
            // measuring line. Each end is compared first, so an unmoved one causes no repaint.
            if (!samePoint(beginDragOnGPSPoint_, positionOnGPSPoint_)) {
                beginDragOnGPSPoint_ = positionOnGPSPoint_;
                setNeedsDisplayForDragOnGPS();
            }
            if (!samePoint(endDragOnGPSPoint_, target)) {
                endDragOnGPSPoint_ = target;
                setNeedsDisplayForDragOnGPS();
            }
            const QPointF from = toQ(beginDragOnGPSPoint_);
            const QPointF to = toQ(endDragOnGPSPoint_);
            // The palette's fields are filled by name through send. A palette that lacks one of
            // these methods, or none at all, is passed over.
            send(palette, "showWaypointName",
                 navigation_->waypointName(activeWaypoint_));
            send(palette, "showWaypointDescription",
                 navigation_->waypointDescription(activeWaypoint_));
            send(palette, "showWaypointDistance",
                 from, to);
            send(palette, "showWaypointBearing",
                 from, to);
            send(palette, "showWaypointVelocity",
                 from, to);
            send(palette, "showWaypointTimeToGo",
                 from, to);
            send(palette, "showWaypointCrossTrack",
                 from, to);
            // A route without waypoints shows an empty name, so that the field does not keep the
            // last one.
            const QString routeName = activeRoute_ && !navigation_->routeWaypoints(activeRoute_).empty()
                ? navigation_->routeName(activeRoute_)
                : QString(QStringLiteral(""));
            send(palette, "showRouteName", routeName);
        }
    } else if (!activeWaypoint_) {
        // Bringing the ends together makes buildDragPath return nothing.
        if (!samePoint(endDragOnGPSPoint_, beginDragOnGPSPoint_))
            endDragOnGPSPoint_ = beginDragOnGPSPoint_;
    }
    const bool hasGoto = navigation_ && navigation_->gotoWaypoint();
    // Once both points are unknown this is not entered again, so the fields are cleared once when
    // the goto ends and not with each fix.
    if (!hasGoto && (isKnown(beginDragOnGPSPoint_) || isKnown(endDragOnGPSPoint_))) {
        beginDragOnGPSPoint_ = noPosition<NavPoint>();
        endDragOnGPSPoint_ = noPosition<NavPoint>();
        if (chartSettingsController_)
            chartSettingsController_->clearWaypointFields();
    }
}

void NSChartAnnotateView::updateProximity()
{
    // The navigation gets the latest course and speed before the palette is told whether to show
    // the result.
    if (navigation_)
        navigation_->fromWaypoints(cog_, sog_);
    const bool show = hasActivePosition() && navigation_ && navigation_->hasWaypoints();
    send(chartSettingsController_.data(), "showProximity", show);
}

// ---------------------------------------------------------------- redraw requests

void NSChartAnnotateView::setNeedsDisplayInRect(const QRectF& chartRect)
{
    // Empty rectangles stop here, which is why the requests for thin lines grow their bounds
    // first.
    if (chartView_ && !chartRect.isEmpty())
        chartView_->setChartAnnotateNeedsDisplayInRect(chartRect);
}

void NSChartAnnotateView::setNeedsDisplayVisible() { setNeedsDisplayInRect(visibleRect()); }

void NSChartAnnotateView::setNeedsDisplayForPosition(float iconSize)
{
    const OverlayPath shape = buildPositionPath(iconSize);
    const QPointF p = chartPointForPosition(positionOnGPSPoint_);
    if (!shape.isEmpty() && isKnown(p)) {
        // Turned any way, or the circle without a heading (within the hull's reach), and the
        // dot. The margin is what the unturned bounds were given.
        const QSizeF s = shape.bounds().size();
        // At icon size 1 the hull's reach is 22.2 and half its length plus 15 is 29, so a square
        // of 58 is asked for. The larger value wins, as the hull's reach grows faster with the
        // icon size.
        const qreal reach = std::max({symbolReach(boatPath_, iconSize, shape.lineWidth()),
                                      s.width() / 2 + 15, s.height() / 2 + 15});
        setNeedsDisplayInRect(QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach));
    }
    // Asked for even when the symbol has no place; the builder then returns an empty path.
    setNeedsDisplayForVelocityVector(prefs().velocityVector);
}

void NSChartAnnotateView::setNeedsDisplayForVelocityVector(int minutes)
{
    const OverlayPath vector =
        buildVelocityVectorPath(positionOnGPSPoint_, cog_, sog_, unsigned(std::max(0, minutes)));
    // The line is 3 wide and reaches 1.5 to each side of its path, so 2 covers it.
    if (!vector.isEmpty())
        setNeedsDisplayInRect(grown(vector.bounds(), 2));
}

QRectF NSChartAnnotateView::setNeedsDisplayForWaypoint(OverlayNavigation::Ref waypoint)
{
    // Null means that it is not known which waypoint changed, so the whole view is painted.
    if (!waypoint) {
        setNeedsDisplayVisible();
        return QRectF();
    }
    const QPointF p = positionOnChartForWaypoint(waypoint);
    if (!isKnown(p))
        return QRectF();
    // navigation_ needs no test here: the point could not be known without it.
    const QSizeF text = textSize(navigation_->waypointName(waypoint));
    // Runs from 30 left of and below the point to 30 past the text, which takes in the icon as
    // well as the label.
    const QRectF rect(p.x() - 30, p.y() - 30, text.width() + 60, text.height() + 60);
    setNeedsDisplayInRect(rect);
    // The approach circle belongs to the goto waypoint and may lie far outside the label's area.
    // It is asked for separately and is not part of the rectangle returned.
    if (waypoint == navigation_->gotoWaypoint()) {
        const OverlayPath perimeter = buildPerimeterPath(waypoint, prefs().waypointApproachDistance);
        if (!perimeter.isEmpty())
            setNeedsDisplayInRect(grown(perimeter.bounds(), 3));
    }
    return rect;
}

OverlayPath NSChartAnnotateView::buildPerimeterPath(OverlayNavigation::Ref waypoint, float radius) const
{
    OverlayPath path;
    const QPointF c = positionOnChartForWaypoint(waypoint);
    if (!isKnown(c))
        return path;
    // The same method as for the anchor circle: a point due north at the wanted distance gives the
    // radius on the chart.
    const NavPoint north = NavMath::positionAtDistance(navigation_->waypointPosition(waypoint), 0.0, radius);
    const QPointF e = chartPointForPosition(north);
    if (!isKnown(e))
        return path;
    const float dx = float(c.x() - e.x());
    const float dy = float(c.y() - e.y());
    const float r = std::sqrt(dx * dx + dy * dy);
    path.setLineWidth(2);
    path.setDash({6, 2});
    path.path().moveTo(c.x() + r, c.y());
    path.path().arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 0, 359.9);
    return path;
}

void NSChartAnnotateView::setNeedsDisplayForTrack(OverlayNavigation::Ref point)
{
    if (!point) {
        setNeedsDisplayVisible();
        return;
    }
    if (!navigation_)
        return;
    // The first point of a track has none before it and stands in for itself, so the area is a
    // square around it.
    OverlayNavigation::Ref previous = navigation_->previousTrack(point);
    if (!previous)
        previous = point;
    const QPointF here = positionOnChartForTrack(point);
    const QPointF before = positionOnChartForTrack(previous);
    if (!isKnown(here) || !isKnown(before))
        return;
    float a = 0;
    float b = 0;
    const OverlayNavigation::Ref selected = navigation_->selectedTrack();
    // The selected point is drawn with a symbol as large as the ship, so its size is added to the
    // margin of 10 on each side.
    if (selected && (selected == point || selected == previous)) {
        const QSizeF s = buildPositionPath(prefs().positionIconSize).bounds().size();
        a = float(s.width());
        b = float(s.height());
    }
    const float w = a + 20;
    const float h = b + 20;
    const auto around = [&](const QPointF& c) {
        return QRectF(c.x() - double(w / 2), c.y() - double(h / 2), w, h);
    };
    // The rectangle around both ends also contains the straight piece between them.
    setNeedsDisplayInRect(around(here).united(around(before)));
}

void NSChartAnnotateView::setNeedsDisplayForAnnotate(OverlayNavigation::Ref startPoint)
{
    if (!startPoint) {
        setNeedsDisplayVisible();
        return;
    }
    if (!navigation_)
        return;
    // The kept path must be dropped first, or the builder could hand back the shape from before
    // the change.
    navigation_->setAnnotatePath(startPoint, std::nullopt);
    const OverlayPath path = buildAnnotateSegmentPath(startPoint);
    if (!path.isEmpty())
        setNeedsDisplayInRect(grown(path.bounds(), 20));
}

void NSChartAnnotateView::setNeedsDisplayForDragOnGPS()
{
    const OverlayPath path = buildDragPath();
    if (!path.isEmpty())
        setNeedsDisplayInRect(grown(path.bounds(), 20));
}

void NSChartAnnotateView::setNeedsDisplayForRoute(OverlayNavigation::Ref route, OverlayNavigation::Ref waypoint)
{
    if (!route || !navigation_)
        return;
    const std::vector<OverlayNavigation::Ref> waypoints = navigation_->routeWaypoints(route);
    if (waypoints.empty())
        return;
    // A waypoint that is not on this route leaves it untouched. One that is on it causes the whole
    // route to be asked for, as both neighbouring legs move.
    if (waypoint && std::find(waypoints.begin(), waypoints.end(), waypoint) == waypoints.end())
        return;
    const OverlayPath path = buildRoutePath(route);
    if (!path.isEmpty())
        setNeedsDisplayInRect(grown(path.bounds(), 10));
    for (OverlayNavigation::Ref w : waypoints)
        if (w && navigation_->showWaypoint(w))
            setNeedsDisplayForWaypoint(w);
}

void NSChartAnnotateView::setNeedsDisplayForCrossTrack()
{
    const OverlayPath path = buildCrossTrackPath();
    // A margin of 4 fits the dot at the start, which has a diameter of 8; the line alone would
    // need 1.
    if (!path.isEmpty())
        setNeedsDisplayInRect(grown(path.bounds(), 4));
}

void NSChartAnnotateView::setNeedsDisplayForAISPosition(const AISPosition* position)
{
    if (!position) {
        setNeedsDisplayVisible();
        return;
    }
    // The chart point cache is the target's own; working it out here is what drawing does too.
    AISPosition* target = const_cast<AISPosition*>(position);
    // A target without a position has no symbol to repaint, and its vector below comes out empty
    // too.
    if (isKnown(target->positionOnGPS())) {
        const QPointF p = positionOnChartForAISPosition(target);
        if (isKnown(p)) {
            // What the pass draws for it, its name whether names are shown or not. The margin
            // is what the unturned bounds were given.
            const QSizeF s = buildAISPositionPath(target, scaleDistance()).bounds().size();
            const qreal reach = std::max({aisTargetReach(target->cursor(), prefs().positionIconSize),
                                          s.width() / 2 + 25, s.height() / 2 + 25});
            // The name is counted even while names are hidden, so the area is also right when they
            // have just been switched off.
            const QString name = target->description();
            const QSizeF t(aisNameWidth(name), name.isEmpty() ? 0 : QFontMetricsF(labelFont_).height());
            setNeedsDisplayInRect(aisTargetBounds(p, reach, &t));
        }
    }
    setNeedsDisplayForAISPositionVelocityVector(*position);
}

void NSChartAnnotateView::setNeedsDisplayForAISPositionVelocityVector(const AISPosition& position)
{
    // The timeout is not tested here, unlike in drawing, so the vector of a target that has just
    // timed out is painted away.
    const OverlayPath vector = buildVelocityVectorPath(position.positionOnGPS(), position.cog(), position.sog(),
                                                       unsigned(prefs().velocityVector));
    if (!vector.isEmpty())
        setNeedsDisplayInRect(grown(vector.bounds(), 2));
}

void NSChartAnnotateView::setNeedsDisplayForGrib() { setNeedsDisplayVisible(); }

void NSChartAnnotateView::setNeedsDisplayForS57Object(const QPainterPath& hitPath)
{
    if (hitPath.isEmpty())
        return;
    const QRectF b = hitPath.boundingRect();
    const QRectF v = visibleRect();
    // The request goes to the chart image, not to the overlay. It is a band across the whole view,
    // 15 to either side of the object's lower edge.
    setChartImageNeedsDisplayInRect(QRectF(v.x(), b.y() - 15, v.width(), 30));
}

void NSChartAnnotateView::setNeedsDisplayForScale()
{
    if (showScale_) {
        const QRectF v = visibleRect();
        setNeedsDisplayInRect(QRectF(v.x(), v.y(), v.width(), 36));
    }
}

// ---------------------------------------------------------------- forwarding

void NSChartAnnotateView::open()
{
    if (delegate_)
        delegate_->open();
}

void NSChartAnnotateView::centerToGPS(const QPointF& position)
{
    if (delegate_)
        delegate_->centerToGPS(position);
}

void NSChartAnnotateView::centerToGPS(const QPointF& a, const QPointF& b)
{
    if (delegate_)
        delegate_->centerToGPS(a, b);
}

void NSChartAnnotateView::zoomToGPS(const QPointF& a, const QPointF& b)
{
    // Equal drag points mean a click without a drag; there is no area to zoom to then.
    if (delegate_ && !samePoint(beginDragOnGPSPoint_, endDragOnGPSPoint_))
        delegate_->zoomToGPS(a, b);
}

QPointF NSChartAnnotateView::centerPointOnGPS() const
{
    return delegate_ ? delegate_->centerPointOnGPS() : noPosition<QPointF>();
}

void NSChartAnnotateView::selectS57CatalogRecord(const S57CatalogRecord* record)
{
    if (delegate_)
        delegate_->selectS57CatalogRecord(record);
}

void NSChartAnnotateView::selectBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (delegate_)
        delegate_->selectBSBChart(chart);
}

void NSChartAnnotateView::selectS57CatalogRecordForChartMarker(const ChartMarker& marker)
{
    if (delegate_)
        delegate_->selectS57CatalogRecordForChartMarker(marker.positionOnGPS());
}

void NSChartAnnotateView::scrollToChartMarker(const ChartMarker& marker)
{
    const QPointF position = marker.positionOnGPS();
    // Tested first, so an unknown position does not bring up the window or change the selected
    // chart.
    if (!isKnown(position))
        return;
    open();
    selectS57CatalogRecordForChartMarker(marker);
    centerToGPS(position);
    if (chartSettingsController_)
        chartSettingsController_->clearObjectsFields();
}

void NSChartAnnotateView::scrollToAISPosition(const AISPosition& target)
{
    const QPointF position = toQ(target.positionOnGPS());
    if (!isKnown(position))
        return;
    open();
    centerToGPS(position);
    if (chartSettingsController_)
        chartSettingsController_->clearObjectsFields();
}

void NSChartAnnotateView::scrollAndZoomToGPSPosition(const QPointF& a, const QPointF& b)
{
    // The zoom needs both ends in degrees and on the chart. If either is missing, nothing moves.
    if (!isKnown(a) || !isKnown(b))
        return;
    const QPointF pa = chartPointForPosition(a), pb = chartPointForPosition(b);
    if (!isKnown(pa) || !isKnown(pb))
        return;
    if (chartSettingsController_) {
        // The distance is taken without its sign, so the two points may come in any order.
        const QPointF size(std::abs(pb.x() - pa.x()) - 1.0, std::abs(pb.y() - pa.y()) - 1.0);
        chartSettingsController_->bestZoom(scrollOnChartRect(), QRectF(pa, QSizeF(size.x(), size.y())));
    }
    // Centred after the zoom and in degrees, since chart points worked out before it may no longer
    // hold.
    centerToGPS(a, b);
}

bool NSChartAnnotateView::rasterChart() const
{
    // A source set by the caller goes before the delegate. With neither, the chart counts as
    // vector.
    if (rasterChartSource_)
        return rasterChartSource_();
    return delegate_ && delegate_->rasterChart();
}

void NSChartAnnotateView::setCheckForCharts()
{
    if (delegate_)
        delegate_->setCheckForCharts();
}

void NSChartAnnotateView::chartViewScrolled()
{
    if (delegate_)
        delegate_->chartViewScrolled();
}

QRectF NSChartAnnotateView::scrollOnChartRect() const { return delegate_ ? delegate_->scrollOnChartRect() : QRectF(); }

void NSChartAnnotateView::setChartImageNeedsDisplayInRect(const QRectF& chartRect)
{
    if (delegate_)
        delegate_->setChartImageNeedsDisplayInRect(chartRect);
}

// ---------------------------------------------------------------- GRIB requests

void NSChartAnnotateView::gribArea(const QPointF& centre, unsigned size, QPointF& lowerLeft, QPointF& upperRight)
{
    // The division is in whole numbers, so a size of 5 reaches 2 to each side. The limits keep the
    // area from crossing the date line or the poles: a centre at 178 with size 10 gives 173 to
    // 179.
    const double h = double(size / 2u);
    lowerLeft = QPointF(std::max(-179.0, centre.x() - h), std::max(-89.0, centre.y() - h));
    upperRight = QPointF(std::min(179.0, centre.x() + h), std::min(89.0, centre.y() + h));
}

bool NSChartAnnotateView::setGribPoints(QPointF& lowerLeft, QPointF& upperRight) const
{
    const QPointF centre = centerPointOnGPS();
    if (!isKnown(centre) || !gribController_)
        return false;
    int size = 0;
    // The size is asked for by name. A controller without this method makes the call fail, and a
    // size of 0 or less would not survive the cast to unsigned or span no area.
    if (!QMetaObject::invokeMethod(gribController_.data(), "gribSize", Qt::DirectConnection, Q_RETURN_ARG(int, size))
        || size <= 0)
        return false;
    // The two points are written just on success; on false the caller's values are unchanged.
    gribArea(centre, unsigned(size), lowerLeft, upperRight);
    return true;
}

namespace {

using GribRequest = bool (GribModel::*)(const QString&, bool, QPointF, QPointF);

bool sendGribRequest(const NSChartAnnotateView& view, const Preferences* preferences, GribRequest request)
{
    QPointF lowerLeft;
    QPointF upperRight;
    // No centre: nothing can be asked for, and saying so beats mailing an area of no position.
    if (!view.setGribPoints(lowerLeft, upperRight))
        return false;
    // Without preferences the request is made with an empty sender and not as a manual one.
    const QString sender = preferences ? preferences->gribEmail() : QString();
    const bool manual = preferences && preferences->gribManual();
    // The kind of request is a pointer to a member of the model, so the area and the sender are
    // prepared in one place for the whole group.
    return (GribModel::grib()->*request)(sender, manual, lowerLeft, upperRight);
}

} // namespace

// This and the following request methods differ just in the model function they pass on. False
// comes back when no area could be formed, otherwise the model's own answer does.
bool NSChartAnnotateView::requestGribWindSurface()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribWindSurface);
}
bool NSChartAnnotateView::requestGribWindSurfaceCoamps()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribWindSurfaceCoamps);
}
bool NSChartAnnotateView::requestGribCurrents()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribCurrents);
}
bool NSChartAnnotateView::requestGribHeight500mb()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribHeight500mb);
}
bool NSChartAnnotateView::requestGribWave()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribWave);
}
bool NSChartAnnotateView::requestGribAirTemperature()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribAirTemperature);
}
bool NSChartAnnotateView::requestGribSeaTemperature()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribSeaTemperature);
}
bool NSChartAnnotateView::requestGribPrecipitationRate()
{
    return sendGribRequest(*this, preferences_, &GribModel::requestGribPrecipitationRate);
}

bool NSChartAnnotateView::canRequestGrib() const
{
    if (!preferences_)
        return false;
    // A manual request does not need the sender's address, so it is allowed before the address is
    // looked at.
    if (preferences_->gribManual())
        return true;
    const QString email = preferences_->gribEmail();
    // A rough test that looks for the two characters in any place; it does not check the form of
    // the address.
    return !email.isEmpty() && email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.'));
}

} // namespace marlix
