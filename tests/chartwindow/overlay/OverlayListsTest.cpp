// The overlay's waypoint, route, track and annotation layers drawn offscreen over the real lists
// (waypoints, routes, track, annotations and the waypoint and route windows): pixel probes, the
// waypoints' hit rectangles and the cached paths.

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartAnnotateView.h"

#include "core/NavMath.h"
#include "core/S57Controller.h"
#include "navdata/Annotate.h"
#include "navdata/AnnotateModel.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "core/OSXUtil.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "platform/YUpPainter.h"
#include "tests/chartwindow/overlay/OverlayPicture.h"
#include "tests/support/PixelCompare.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPainter>
#include <QPicture>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace marlix::overlay_lists_test {
namespace {

using Ref = OverlayNavigation::Ref;
using test::worstDifference;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// The real navigation with the track window's selection set by the test (the window's table
// is not made here).
class TestNavigation : public ChartOverlayNavigation {
public:
    using ChartOverlayNavigation::ChartOverlayNavigation;
    Ref selected = nullptr;
    Ref selectedTrack() const override { return selected; }
    // The other layers alone: the waypoint layer gets an empty list.
    bool withoutWaypointLayer = false;
    std::vector<WaypointItem> waypointItems() const override
    {
        return withoutWaypointLayer ? std::vector<WaypointItem>{} : ChartOverlayNavigation::waypointItems();
    }
    void shownWaypointItems(const std::optional<QRectF>& degrees, std::vector<WaypointItem>& out) const override
    {
        ChartOverlayNavigation::shownWaypointItems(degrees, out);
        if (withoutWaypointLayer)
            out.clear();
    }
};

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

::testing::AssertionResult colourIs(const QColor& actual, const QColor& expected)
{
    if (near(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name(QColor::HexArgb).toStdString() << ", expected "
                                         << expected.name(QColor::HexArgb).toStdString();
}

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kClear(0, 0, 0, 0);
const QColor kYellow(255, 217, 0);

// Where a name's text is copied in as an image drawn beforehand, its pixels are the glyphs'
// blended over the box up to the rounding of two blends; a glyph a pixel off or missing
// differs by a hundred or more.
constexpr int kTextImageBound = 2;
// No limit on the time a frame spends making those images: which labels a frame copies in does
// not hang on the machine's speed.
constexpr qint64 kAnyTime = std::numeric_limits<qint64>::max();

// A stroke's pixel, at least half covered.
bool reddish(const QColor& c)
{
    return c.alpha() > 100 && c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

// The overlay with the redraws it asks for kept (a window would repaint them).
class RecordingView : public NSChartAnnotateView {
public:
    QRectF asked;
    void setNeedsDisplayInRect(const QRectF& chartRect) override { asked |= chartRect; }
};

class OverlayLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        projection.setScale(50000);
        projection.chartSize();
        view.setS57Controller(&projection);
        view.setOwnShipSettingsSource([this] { return prefs; });
        view.setTargetSource({[] { return std::vector<AISPosition*>{}; }, {}, [] { return false; }});
        // Whole chart points at the view's corner: pixels lie between whole chart coordinates.
        const QPointF centre = view.chartPointForPosition(QPointF(-1.0, 50.0));
        c = QPointF(std::floor(centre.x()), std::floor(centre.y()));
        view.setVisibleRect(QRectF(c.x() - kWidth / 2.0, c.y() - kHeight / 2.0, kWidth, kHeight));
        view.setShowScale(false);
        routeController.setWaypointController(&goTo);
        navigation.setRoutes(&routes);
        navigation.setRouteController(&routeController);
        navigation.setAnnotations(&annotations);
        tracks.setStartTrackInterval(3600);
        view.setNavigation(&navigation);
        view.setChartSettingsController(&palette);
        view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget, kAnyTime);
    }

    // Another overlay over the same lists, at `visible` (a second window's).
    std::unique_ptr<NSChartAnnotateView> secondView(const QRectF& visible)
    {
        auto other = std::make_unique<NSChartAnnotateView>();
        other->setS57Controller(&projection);
        other->setOwnShipSettingsSource([this] { return prefs; });
        other->setTargetSource({[] { return std::vector<AISPosition*>{}; }, {}, [] { return false; }});
        other->setVisibleRect(visible);
        other->setNavigation(&navigation);
        return other;
    }

    // The position under a chart point `offset` from the view's centre.
    QPointF at(const QPointF& offset) const
    {
        const NavPoint p = projection.pointToPosition(NavPoint{c.x() + offset.x(), c.y() + offset.y()});
        return QPointF(p.x, p.y);
    }
    QPointF chart(const QPointF& position) const { return view.chartPointForPosition(position); }
    QPointF chartOf(const ChartMarker& m) const { return chart(m.positionOnGPS()); }

    std::shared_ptr<Waypoint> addWaypoint(const QString& name, const QPointF& offset, unsigned icon = 0,
                                          bool show = true)
    {
        auto w = Waypoint::waypoint();
        w->setName(name);
        w->setPositionOnGPS(at(offset));
        w->setIconIndex(icon);
        w->setShow(show);
        waypoints.add(w, false);
        return w;
    }

    std::shared_ptr<Route> makeRoute(const QString& name, const std::vector<std::shared_ptr<Waypoint>>& legs)
    {
        auto r = Route::route();
        r->setName(name);
        for (const auto& w : legs)
            r->addWaypointReference(WaypointReference::withWaypoint(w));
        routes.add(r);
        return r;
    }

    std::shared_ptr<Track> addTrack(const QPointF& position, const QColor& color, float cog = -1000)
    {
        auto t = Track::track();
        t->set(QDateTime::fromSecsSinceEpoch(1700000000 + 10 * tracks.count(), Qt::UTC), QString::number(tracks.count()),
               position, cog, -1000, -1000, -1000, -1000, -1000, -1000, -1000, color);
        tracks.add(t, 0);
        return t;
    }

    std::shared_ptr<Annotate> addAnnotate(const QPointF& position, const QColor& color, bool start)
    {
        auto a = Annotate::annotate();
        a->set(QString::number(annotations.count()), position, color, start);
        annotations.add(a);
        return a;
    }

    // The overlay drawn for a dirty rectangle (the whole view by default), clipped to it as the
    // container's display pass is; `scale` device pixels a chart point, by the painter's
    // transform or, `byPixelRatio`, by the image's pixel ratio (a high-density screen's).
    // A track with nothing kept for the view is stroked off the main thread and put on at the
    // paint the overlay then asks for: that paint is the one returned.
    QImage render(const QRectF& dirty = QRectF(), int scale = 1, bool byPixelRatio = false)
    {
        const auto paint = [&] {
            const QRectF v = view.visibleRect();
            const QRectF area = dirty.isNull() ? v : dirty;
            QImage image(kWidth * scale, kHeight * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            const int world = byPixelRatio ? 1 : scale;
            image.setDevicePixelRatio(scale / world);
            QPainter painter(&image);
            painter.setTransform(QTransform(world, 0, 0, -world, -v.x() * world, (v.y() + v.height()) * world));
            painter.setClipRect(area);
            view.drawRect(painter, area);
            return image;
        };
        QImage image = paint();
        if (view.trackLayer().stroking()) {
            EXPECT_TRUE(OverlayPathLayer::waitForWorker());
            MainQueue::drain();
            image = paint();
        }
        return image;
    }

    // A redraw of `area` into the picture of an earlier pass, as the container does it.
    void repaint(QImage& image, const QRectF& area)
    {
        const QRectF v = view.visibleRect();
        QPainter painter(&image);
        painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
        painter.setClipRect(area);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        view.drawRect(painter, area);
    }

    // The share of the pixels inside a chart rectangle that have that colour.
    double share(const QImage& image, const QRectF& rect, const QColor& colour) const
    {
        int all = 0;
        int same = 0;
        for (double y = std::ceil(rect.top()) + 0.5; y < rect.bottom(); y += 1)
            for (double x = std::ceil(rect.left()) + 0.5; x < rect.right(); x += 1) {
                ++all;
                same += colourIs(pixel(image, QPointF(x, y)), colour) ? 1 : 0;
            }
        return all ? double(same) / all : 0.0;
    }

    // The pixel under a chart point.
    QColor pixel(const QImage& image, const QPointF& chartPoint) const
    {
        const QRectF v = view.visibleRect();
        return image.pixelColor(int(std::floor(chartPoint.x() - v.x())),
                                int(std::floor(v.y() + v.height() - chartPoint.y())));
    }

    S57Controller projection;
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    TracksModel tracks;
    AnnotateModel annotations;
    WaypointController goTo{nullptr, &waypoints};
    RouteController routeController{nullptr, &routes, &waypoints};
    ChartSettingsController palette;
    TestNavigation navigation{&goTo, &waypoints, &tracks};
    RecordingView view;
    NSChartAnnotateView::OwnShipSettings prefs;
    QPointF c;
};

// ---------------------------------------------------------------- routes

TEST_F(OverlayLists, RouteLegsFrom200NauticalMilesFollowTheGreatCircle)
{
    // North along a meridian as the waypoints keep it (single precision): the last latitude
    // below 200 NM and the first at 200 NM or more.
    const NavPoint from{-1.0, 50.0};
    const auto distance = [&](float lat) { return NavMath::distanceFromPoint(from, NavPoint{-1.0, double(lat)}); };
    float at200 = float(50.0 + 200.0 / 60.0);
    while (distance(at200) >= 200.0f)
        at200 = std::nextafter(at200, 0.0f);
    while (distance(at200) < 200.0f)
        at200 = std::nextafter(at200, 100.0f);
    struct Case {
        float lat;
        int elements;
    } cases[] = {{float(50.0 + 199.0 / 60.0), 2}, {std::nextafter(at200, 0.0f), 2}, {at200, 11}, {55.0f, 11}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << distance(k.lat) << " NM");
        auto a = addWaypoint(QStringLiteral("A"), {});
        a->setPositionOnGPS(QPointF(from.x, from.y));
        auto b = addWaypoint(QStringLiteral("B"), {});
        b->setPositionOnGPS(QPointF(-1.0, double(k.lat)));
        const auto route = makeRoute(QStringLiteral("R"), {a, b});
        const OverlayPath path = view.buildRoutePath(route.get());
        ASSERT_EQ(path.path().elementCount(), k.elements);
        EXPECT_EQ(path.lineWidth(), 2);
        EXPECT_EQ(path.dash(), (QVector<qreal>{6, 3}));
        EXPECT_EQ(QPointF(path.path().elementAt(0)), chartOf(*a));
        EXPECT_EQ(QPointF(path.path().elementAt(k.elements - 1)), chartOf(*b));
    }
}

TEST_F(OverlayLists, RoutePathSkipsWhatCannotBePlacedAndIsCachedPerRoute)
{
    auto a = addWaypoint(QStringLiteral("A"), {-100, 0});
    auto nowhere = addWaypoint(QStringLiteral("N"), {});
    nowhere->setPositionOnGPS(QPointF(-10000, -10000));
    auto b = addWaypoint(QStringLiteral("B"), {100, 0});
    const auto first = makeRoute(QStringLiteral("First"), {a, nowhere, b});
    first->addWaypointReference(std::make_shared<WaypointReference>());  // a reference without waypoint

    // The waypoint without position and the empty reference are left out.
    const OverlayPath path = view.buildRoutePath(first.get());
    ASSERT_EQ(path.path().elementCount(), 2);
    EXPECT_EQ(QPointF(path.path().elementAt(1)), chartOf(*b));
    EXPECT_EQ(view.cachedRoute(), first.get());

    // A second route takes the cache; asking for the first again builds it again.
    const auto second = makeRoute(QStringLiteral("Second"), {b, a});
    EXPECT_EQ(QPointF(view.buildRoutePath(second.get()).path().elementAt(0)), chartOf(*b));
    EXPECT_EQ(view.cachedRoute(), second.get());
    EXPECT_EQ(view.buildRoutePath(first.get()).path(), path.path());
    EXPECT_EQ(view.cachedRoute(), first.get());

    // A waypoint moved without anyone dropping the cache: the path follows it.
    b->setPositionOnGPS(at({100, 50}));
    EXPECT_EQ(QPointF(view.buildRoutePath(first.get()).path().elementAt(1)), chartOf(*b));

    // Null drops the cache.
    view.buildRoutePath(nullptr);
    EXPECT_EQ(view.cachedRoute(), nullptr);

    // A route whose first waypoint has no position draws nothing, though the others have one;
    // the empty path is cached and built again at the next call, which finds the position.
    const auto headless = makeRoute(QStringLiteral("Headless"), {nowhere, a, b});
    EXPECT_TRUE(view.buildRoutePath(headless.get()).isEmpty());
    EXPECT_EQ(view.cachedRoute(), headless.get());
    nowhere->setPositionOnGPS(at({0, -50}));
    EXPECT_EQ(view.buildRoutePath(headless.get()).path().elementCount(), 3);
}

// The nine intermediate points of a 300 NM leg against GeographicLib on the program's sphere
// (one arc-minute of a great circle is one nautical mile): the inverse problem for the leg, then
// the line at tenths of its length.
TEST_F(OverlayLists, IntermediatePointsOfALongLegLieOnTheGeodesic)
{
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    if (QStandardPaths::findExecutable(QStringLiteral("GeodSolve")).isEmpty()) {
        if (ci)
            FAIL() << "GeodSolve (geographiclib-tools) missing";
        GTEST_SKIP() << "GeodSolve (geographiclib-tools) not installed";
    }
    const NavPoint to = NavMath::positionAtDistance(NavPoint{-1.0, 50.0}, 300.0, 300.0);
    auto a = addWaypoint(QStringLiteral("A"), {});
    a->setPositionOnGPS(QPointF(-1.0, 50.0));
    auto b = addWaypoint(QStringLiteral("B"), {});
    b->setPositionOnGPS(QPointF(to.x, to.y));
    // The positions as the waypoints keep them (single precision).
    const QPointF pa = a->positionOnGPS();
    const QPointF pb = b->positionOnGPS();
    const QStringList sphere{QStringLiteral("-e"), QStringLiteral("6366707.02"), QStringLiteral("0")};

    const QByteArray inverse = QByteArray::number(pa.y(), 'f', 9) + ' ' + QByteArray::number(pa.x(), 'f', 9) + ' ' +
        QByteArray::number(pb.y(), 'f', 9) + ' ' + QByteArray::number(pb.x(), 'f', 9) + '\n';
    const ProcessResult leg =
        Process::run(QStringLiteral("GeodSolve"), QStringList{QStringLiteral("-i")} + sphere, ProcessOptions{inverse, 30000});
    ASSERT_TRUE(leg.started && !leg.timedOut && leg.exitCode == 0);
    const QList<QByteArray> f = leg.output.simplified().split(' ');
    ASSERT_EQ(f.size(), 3);
    const double azimuth = f[0].toDouble();
    const double length = f[2].toDouble();
    EXPECT_NEAR(length / 1852.0, 300.0, 0.01);

    QByteArray tenths;
    for (int i = 1; i <= 9; ++i)
        tenths += QByteArray::number(length * i / 10.0, 'f', 6) + '\n';
    const ProcessResult line = Process::run(
        QStringLiteral("GeodSolve"),
        QStringList{QStringLiteral("-L"), QString::number(pa.y(), 'f', 9), QString::number(pa.x(), 'f', 9),
                    QString::number(azimuth, 'f', 12)} + sphere,
        ProcessOptions{tenths, 30000});
    ASSERT_TRUE(line.started && !line.timedOut && line.exitCode == 0);
    const QList<QByteArray> rows = line.output.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 9);

    const auto route = makeRoute(QStringLiteral("Long"), {a, b});
    const OverlayPath path = view.buildRoutePath(route.get());
    ASSERT_EQ(path.path().elementCount(), 11);
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(testing::Message() << "tenth " << i);
        const QList<QByteArray> g = rows[i - 1].simplified().split(' ');
        ASSERT_GE(g.size(), 2);
        const QPointF drawn = path.path().elementAt(i);
        const NavPoint p = projection.pointToPosition(NavPoint{drawn.x(), drawn.y()});
        // NavMath's single-precision great circle and the projection's round trip.
        EXPECT_NEAR(p.y, g[0].toDouble(), 1e-4);
        EXPECT_NEAR(p.x, g[1].toDouble(), 1e-4 / std::cos(p.y * M_PI / 180.0));
    }
}

// ---------------------------------------------------------------- waypoints

// One picture of every kind of waypoint: where its label goes, its dot and outline colours, and
// whether it is drawn at all.
TEST_F(OverlayLists, WaypointLabelsDotsOutlinesAndVisibility)
{
    prefs.waypointApproachDistance = 0.3f;  // about 32 points at 1:50,000
    auto plain = addWaypoint(QStringLiteral("PLAIN"), {-150, 80});
    auto icon = addWaypoint(QStringLiteral("ICON"), {-150, 20}, 1);
    auto target = addWaypoint(QStringLiteral("GOTO"), {20, 80}, 0, false);  // hidden, yet the goto
    auto leg = addWaypoint(QStringLiteral("LEG"), {20, 10});
    auto measured = addWaypoint(QStringLiteral("MEASURED"), {-150, -40});
    auto hidden = addWaypoint(QStringLiteral("HIDDEN"), {20, -60}, 0, false);
    auto selectedLeg = addWaypoint(QStringLiteral("SHOWN"), {-150, -100}, 0, false);  // hidden, in the selected route

    goTo.plotPosition(at({100, 120}));
    const auto gotoRoute = makeRoute(QStringLiteral("Goto"), {target, leg});
    routeController.onRouteGoto(gotoRoute, nullptr);
    ASSERT_EQ(navigation.gotoWaypoint(), target.get());
    ASSERT_EQ(navigation.gotoRoute(), gotoRoute.get());
    const auto selected = makeRoute(QStringLiteral("Selected"), {selectedLeg});
    routeController.selectRoute(selected);
    if (!routeController.showRoute())
        routeController.onRouteShowSelected();
    ASSERT_EQ(navigation.showSelectedRoute(), selected.get());
    palette.setDragMode(ChartSettingsController::kMeasureMode);
    view.setHitWaypoint(measured.get());
    goTo.setWaypointArrivalAlarm(true);

    const QImage image = render();
    // OVERLAY_DUMP names a folder for the pictures (never a fixed one that runs at once share).
    if (std::getenv("OVERLAY_DUMP") && *std::getenv("OVERLAY_DUMP"))
        image.save(QString::fromLocal8Bit(std::getenv("OVERLAY_DUMP")) + QStringLiteral("/overlay-waypoints.png"));

    struct Case {
        std::shared_ptr<Waypoint> w;
        bool drawn;
        QPointF labelOffset;
        QColor dot;
        bool redOutline;
    } cases[] = {
        {plain, true, {2, 2}, kGreen, false},
        {icon, true, {19, 1}, kGreen, false},
        {target, true, {2, 2}, kRed, true},
        {leg, true, {2, 2}, kRed, true},
        {measured, true, {2, 2}, kRed, false},
        {hidden, false, {}, kClear, false},
        {selectedLeg, true, {2, 2}, kGreen, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w->name().toStdString());
        const QPointF p = chartOf(*k.w);
        EXPECT_TRUE(colourIs(pixel(image, p), k.dot));
        if (!k.drawn) {
            EXPECT_TRUE(navigation.waypointHitRect(k.w.get()).isNull());
            continue;
        }
        const QRectF label(p + k.labelOffset, view.textSize(k.w->name()));
        EXPECT_EQ(navigation.waypointHitRect(k.w.get()), label);
        EXPECT_GT(share(image, label, kYellow), 0.3);
        // The outline, 2 points left of the label: red and 2 wide, or 1 wide in black.
        const QColor edge = pixel(image, QPointF(label.left() - 2, label.center().y()));
        EXPECT_EQ(colourIs(edge, kRed), k.redOutline) << edge.name().toStdString();
    }

    // The arrival circle around the goto waypoint, below its label: red dashes on the ring while
    // the alarm is on, nothing with it off.
    const auto redOnRing = [&](const QImage& picture) {
        const QPointF g = chartOf(*target);
        const OverlayPath perimeter = view.buildPerimeterPath(target.get(), prefs.waypointApproachDistance);
        const double r = perimeter.bounds().width() / 2;
        int red = 0;
        for (int degrees = 200; degrees <= 340; degrees += 2) {
            const double t = degrees * M_PI / 180.0;
            red += reddish(pixel(picture, g + QPointF(r * std::cos(t), r * std::sin(t)))) ? 1 : 0;
        }
        return red;
    };
    EXPECT_GT(redOnRing(image), 20);
    goTo.setWaypointArrivalAlarm(false);
    EXPECT_EQ(redOnRing(render()), 0);

    // Out of measure mode the measured waypoint's dot is green again.
    palette.setDragMode(ChartSettingsController::kDragMode);
    EXPECT_TRUE(colourIs(pixel(render(), chartOf(*measured)), kGreen));
}

// Which waypoints the overlay shows, asked one at a time (the hit tests) and with the whole list
// (the layer): the waypoint window's switch, the waypoint's own flag, or the goto, or a place in
// the selected route.
// A small redraw asks the list only for the waypoints near it: those whose label reaches into it
// from the left, whose icon or box reaches into it from below, and the goto waypoint whose
// arrival circle crosses it from afar are all drawn as the whole view draws them; the hit test
// finds a long label by its far end.
TEST_F(OverlayLists, SmallRedrawsDrawWhatReachesThemFromOutside)
{
    const auto longName = addWaypoint(QStringLiteral("A NAME LONG ENOUGH TO REACH FAR RIGHT"), {-180, 40}, 7);
    const auto below = addWaypoint(QStringLiteral("LOW"), {40, -70}, 3);
    const auto target = addWaypoint(QStringLiteral("TARGET"), {170, -130});
    for (int i = 0; i < 50; ++i)
        addWaypoint(QStringLiteral("F%1").arg(i), {-190.0 + 7 * i, 120.0 - 5 * (i % 7)});
    goTo.plotPosition(at({0, 0}));
    routeController.onRouteGoto(makeRoute(QStringLiteral("Goto"), {target}), nullptr);
    ASSERT_EQ(navigation.gotoWaypoint(), target.get());
    goTo.setWaypointArrivalAlarm(true);
    prefs.waypointApproachDistance = 2.0f;  // about 215 points at 1:50,000

    const QImage whole = render();
    const QRectF label = navigation.waypointHitRect(longName.get());
    ASSERT_GT(label.width(), 150);
    const QPointF low = chartOf(*below);
    const QRectF areas[] = {
        // the label's far end, well right of its waypoint
        QRectF(label.right() - 40, label.top(), 30, label.height()),
        // over the icon and the box, above the waypoint
        QRectF(low.x() + 2, low.y() + 4, 12, 10),
        // the view's left part, which the arrival circle crosses far from the goto waypoint (short
        // of the goto leg from the own ship, whose stroke is drawn only by redraws its points meet)
        QRectF(c.x() - kWidth / 2.0, c.y() - kHeight / 2.0, kWidth / 2.0 - 20, kHeight),
    };
    for (const QRectF& dirty : areas) {
        SCOPED_TRACE(testing::Message() << dirty.x() - c.x() << ", " << dirty.y() - c.y());
        const QImage part = render(dirty);
        int lit = 0;
        int differ = 0;
        for (double y = std::ceil(dirty.top()) + 0.5; y < dirty.bottom(); y += 1)
            for (double x = std::ceil(dirty.left()) + 0.5; x < dirty.right(); x += 1) {
                const QPointF q(x, y);
                lit += pixel(whole, q).alpha() > 0 ? 1 : 0;
                const QColor a = pixel(whole, q);
                const QColor b = pixel(part, q);
                const int most = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                           std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
                differ += most > kTextImageBound ? 1 : 0;
            }
        EXPECT_GT(lit, 20);
        EXPECT_EQ(differ, 0);
    }
    EXPECT_EQ(view.waypointAtPositionOnChart(QPointF(label.right() - 3, label.center().y())), longName.get());
}

TEST_F(OverlayLists, ShowWaypointFollowsTheSwitchTheFlagTheGotoAndTheSelectedRoute)
{
    auto shown = addWaypoint(QStringLiteral("SHOWN"), {-100, 0});
    auto hidden = addWaypoint(QStringLiteral("HIDDEN"), {-50, 0}, 0, false);
    auto target = addWaypoint(QStringLiteral("GOTO"), {0, 0}, 0, false);
    auto inRoute = addWaypoint(QStringLiteral("LEG"), {50, 0}, 0, false);
    goTo.plotPosition(at({0, -100}));
    goTo.selectWaypoint(target);
    goTo.onWaypointGoto();
    ASSERT_EQ(navigation.gotoWaypoint(), target.get());
    routeController.selectRoute(makeRoute(QStringLiteral("R"), {inRoute}));
    if (!routeController.showRoute())
        routeController.onRouteShowSelected();

    const auto answers = [&] {
        std::vector<bool> one;
        std::vector<bool> all;
        for (const auto& w : {shown, hidden, target, inRoute})
            one.push_back(view.showWaypoint(w.get()));
        for (const OverlayNavigation::WaypointItem& item : navigation.waypointItems())
            all.push_back(item.shown);
        EXPECT_EQ(one, all);
        return one;
    };
    EXPECT_EQ(answers(), (std::vector<bool>{true, false, true, true}));
    // The waypoint window's switch off: only the goto and the selected route's waypoints.
    goTo.onWaypointShow();
    ASSERT_FALSE(goTo.showWaypoints());
    EXPECT_EQ(answers(), (std::vector<bool>{false, false, true, true}));
    // The routes window's switch off too.
    routeController.onRouteShowSelected();
    EXPECT_EQ(answers(), (std::vector<bool>{false, false, true, false}));

    // A waypoint that left the list is nothing to the overlay any more, though a Ref to it was
    // kept: not shown, and its label box is not stored.
    goTo.onWaypointShow();
    waypoints.remove(waypoints.indexOf(shown.get()));
    EXPECT_FALSE(view.showWaypoint(shown.get()));
    navigation.setWaypointHitRect(shown.get(), QRectF(1, 2, 3, 4));
    EXPECT_TRUE(shown->hitRect().isNull());
}

TEST_F(OverlayLists, LowLightLabelsAreOrange)
{
    auto w = addWaypoint(QStringLiteral("NIGHT"), {0, 0});
    view.setLowLightSource([] { return true; });
    const QImage image = render();
    const QRectF label = navigation.waypointHitRect(w.get());
    EXPECT_GT(share(image, label, QColor(255, 128, 0)), 0.3);
    EXPECT_EQ(share(image, label, kYellow), 0.0);
}

// The waypoint layer as drawn one label at a time with nothing kept from one to the next (each
// name laid out and the label font and pen set where it is drawn): its pixels are what the
// layer must draw, however it saves work across labels and frames.
// `image` holds the other layers.
void drawReferenceWaypoints(QImage& image, const NSChartAnnotateView& view, OverlayNavigation& navigation,
                            const QRectF& visible, Ref measured, int world)
{
    QPainter painter(&image);
    painter.setTransform(
        QTransform(world, 0, 0, -world, -visible.x() * world, (visible.y() + visible.height()) * world));
    painter.setClipRect(visible);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<Ref> onGotoRoute = navigation.routeWaypoints(navigation.gotoRoute());
    for (const OverlayNavigation::WaypointItem& item : navigation.waypointItems()) {
        if (!item.shown)
            continue;
        const QPointF p = view.chartPointForPosition(item.position);
        const bool red = item.waypoint == navigation.gotoWaypoint() ||
            std::find(onGotoRoute.begin(), onGotoRoute.end(), item.waypoint) != onGotoRoute.end();
        const QPointF o = p + (item.iconIndex ? QPointF(19, 1) : QPointF(2, 2));
        const QFontMetricsF metrics(view.labelFont());
        const QRectF label(o, item.name.isEmpty() ? QSizeF(0, 0)
                                                  : QSizeF(metrics.horizontalAdvance(item.name), metrics.height()));
        if (item.iconIndex)
            YUpPainter::drawImage(painter, p, navigation.waypointIconImage(item.iconIndex));
        const QPainterPath box = OSXUtil::bezierPathWithRoundedRect(label.adjusted(-2, -1, 2, 1), 2.5, 2.5);
        painter.fillPath(box, QColor::fromRgbF(1, 0.85f, 0));
        painter.strokePath(box, YUpPainter::pen(red ? QColor::fromRgbF(1, 0, 0) : QColor::fromRgbF(0, 0, 0), red ? 2 : 1));
        if (!item.name.isEmpty()) {
            painter.save();
            painter.setFont(view.labelFont());
            painter.setPen(QColor::fromRgbF(0, 0, 0));
            YUpPainter::drawText(painter, QPointF(o.x(), o.y() + metrics.descent()), item.name);
            painter.restore();
        }
        QPainterPath dot;
        dot.addEllipse(p, 4, 4);
        painter.fillPath(dot, red || item.waypoint == measured ? QColor::fromRgbF(1, 0, 0) : QColor::fromRgbF(0, 1, 0));
    }
}

// A dense plan: labels over labels and icons, a goto route in red, a measured waypoint, names
// wide and narrow, empty and accented, labels across the view's edges. The layer's picture is
// the one-at-a-time picture, in a frame and in the next, after names changed their widths
// between them. Where a chart point is a device pixel the boxes and dots are copied in from
// pieces drawn for their edges' place within a pixel to a sixteenth: their antialiased pixels
// are near the paths' (most within 8 of 255 per channel, 22 at most in this plan), while a
// piece a pixel off or missing differs by a hundred or more; at two pixels a point, by the
// painter's scale or the screen's pixel ratio, they are the paths themselves, pixel for pixel.
TEST_F(OverlayLists, DenseWaypointLabelsArePaintedAsOneAtATime)
{
    std::vector<std::shared_ptr<Waypoint>> all;
    for (int i = 0; i < 90; ++i) {
        const QString name = i % 17 == 5 ? QString() : i % 11 == 3 ? QStringLiteral("Ångström Bay %1").arg(i)
                                                                    : QStringLiteral("R%1P%2").arg(i / 9).arg(i % 9);
        all.push_back(addWaypoint(name, {-190 + 37.3 * (i % 9) + 0.7 * i, -130 + 26.1 * (i / 9) + 0.37 * i},
                                  i % 3 == 0 ? unsigned(1 + i % 40) : 0));
    }
    // Over the left, top and right edges.
    addWaypoint(QStringLiteral("West edge"), {-203.4, 20.3});
    addWaypoint(QStringLiteral("North edge"), {50.6, 147.2}, 7);
    addWaypoint(QStringLiteral("East edge and beyond"), {170.15, -60.45});
    goTo.plotPosition(at({150, 140}));
    routeController.onRouteGoto(makeRoute(QStringLiteral("Goto"), {all[40], all[41], all[50]}), nullptr);
    ASSERT_EQ(navigation.gotoWaypoint(), all[40].get());
    goTo.setWaypointArrivalAlarm(false);  // its circle is not the labels' business
    palette.setDragMode(ChartSettingsController::kMeasureMode);
    view.setHitWaypoint(all[23].get());
    const QRectF visible = view.visibleRect();

    // The largest difference of a channel between the layer's picture and the reference.
    const auto difference = [&](int scale, bool byPixelRatio) {
        const QImage drawn = render(QRectF(), scale, byPixelRatio);
        navigation.withoutWaypointLayer = true;
        QImage expected = render(QRectF(), scale, byPixelRatio);
        navigation.withoutWaypointLayer = false;
        drawReferenceWaypoints(expected, view, navigation, visible, all[23].get(), byPixelRatio ? 1 : scale);
        if (std::getenv("OVERLAY_DUMP") && *std::getenv("OVERLAY_DUMP")) {
            drawn.save(QString::fromLocal8Bit(std::getenv("OVERLAY_DUMP")) + QStringLiteral("/overlay-dense-%1%2.png").arg(scale).arg(byPixelRatio ? "r" : ""));
            expected.save(QString::fromLocal8Bit(std::getenv("OVERLAY_DUMP")) + QStringLiteral("/overlay-dense-reference-%1%2.png").arg(scale).arg(byPixelRatio ? "r" : ""));
        }
        return worstDifference(drawn, expected);
    };
    // At one pixel a point the names' text is copied in from images: against the same layer
    // drawing every glyph, only the blends' rounding.
    const auto textAsGlyphs = [&] {
        const QImage copied = render();
        EXPECT_GT(view.waypointTextBytes(), 0);
        view.setWaypointTextBudget(0);
        const QImage glyphs = render();
        view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget, kAnyTime);
        return worstDifference(copied, glyphs);
    };
    const auto samePictures = [&] {
        EXPECT_LE(difference(1, false), 32);
        EXPECT_LE(textAsGlyphs(), kTextImageBound);
        EXPECT_EQ(difference(2, false), 0);
        EXPECT_EQ(difference(2, true), 0);
    };
    samePictures();
    // Between frames: names grow, shrink, empty out and trade places.
    all[10]->setName(QStringLiteral("A much longer name now, wider than the pieces' run"));
    all[11]->setName(QStringLiteral("W"));
    all[12]->setName(QString());
    all[5]->setName(QStringLiteral("R1P1"));
    all[10 + 9]->setName(QStringLiteral("R1P3"));
    samePictures();
    EXPECT_EQ(navigation.waypointHitRect(all[10].get()).width(), view.textSize(all[10]->name()).width());
}

// A name's label is its text as laid out for drawing, whatever the script: its box as wide as
// the label font's metrics measure the name, its glyphs where drawText puts them (pixel for
// pixel at two pixels a point, where the boxes are paths; at one, where the text is copied in
// from images, within their bound of the glyphs drawn each time, and then again with the view
// moved by parts of a pixel).
TEST_F(OverlayLists, NamesInAnyScriptAreLabelledAsTheirTextIsDrawn)
{
    const QString names[] = {
        QStringLiteral("R042P017"),
        QStringLiteral("AVATAR Wave"),                    // kerned pairs
        QStringLiteral("Île d'Yeu, Café"),                // precomposed accents
        QStringLiteral("e\u0301te\u0301 o\u0308\u0332"),  // combining marks, stacked
        QStringLiteral("שלום בית"),                       // right to left
        QStringLiteral("مرسى 12"),                        // joined right-to-left letters and digits
        QStringLiteral("長崎港 Nagasaki"),                // CJK beside Latin
        QStringLiteral("🚢 Anchor ⚓"),                   // emoji, astral and not
        QStringLiteral("ﬁ ffi Ǆx"),                       // ligatures and their pieces
        QStringLiteral("  spaced  "),                     // spaces each end
        QStringLiteral("tab\there"),
        QString(),
        QString(180, QLatin1Char('W')),                   // far past the view's edge
    };
    std::vector<std::shared_ptr<Waypoint>> all;
    for (int i = 0; i < int(std::size(names)); ++i)
        all.push_back(addWaypoint(names[i], {-190.0 + 3 * i, -140.0 + 21.5 * i}));

    const QImage drawn = render(QRectF(), 2);
    navigation.withoutWaypointLayer = true;
    QImage expected = render(QRectF(), 2);
    navigation.withoutWaypointLayer = false;
    drawReferenceWaypoints(expected, view, navigation, view.visibleRect(), nullptr, 2);
    if (std::getenv("OVERLAY_DUMP") && *std::getenv("OVERLAY_DUMP")) {
        drawn.save(QString::fromLocal8Bit(std::getenv("OVERLAY_DUMP")) + QStringLiteral("/overlay-scripts.png"));
        expected.save(QString::fromLocal8Bit(std::getenv("OVERLAY_DUMP")) + QStringLiteral("/overlay-scripts-reference.png"));
    }
    EXPECT_TRUE(drawn == expected);

    for (const qreal shift : {0.0, 0.3, 0.5, 0.3 + 1.0 / 64}) {
        SCOPED_TRACE(shift);
        const QRectF v = view.visibleRect();
        view.setVisibleRect(v.translated(shift, shift / 2));
        const QImage copied = render();
        EXPECT_GT(view.waypointTextBytes(), 0);
        navigation.withoutWaypointLayer = true;
        QImage reference = render();
        navigation.withoutWaypointLayer = false;
        drawReferenceWaypoints(reference, view, navigation, view.visibleRect(), nullptr, 1);
        EXPECT_LE(worstDifference(copied, reference), 32);
        view.setWaypointTextBudget(0);
        EXPECT_LE(worstDifference(copied, render()), kTextImageBound);
        view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget, kAnyTime);
        view.setVisibleRect(v);
    }
    const QFontMetricsF metrics(view.labelFont());
    for (const auto& w : all) {
        SCOPED_TRACE(w->name().toStdString());
        EXPECT_EQ(navigation.waypointHitRect(w.get()).width(), metrics.horizontalAdvance(w->name()));
    }
}

// The names' text images within a small budget: a frame that needs more than it holds draws
// the rest as glyphs, later frames let the least recently drawn go for new names, and the
// picture stays the glyphs' throughout. A frame out of time for making them makes one and
// draws the others' glyphs.
TEST_F(OverlayLists, WaypointTextImagesKeepToTheirBudget)
{
    std::vector<std::shared_ptr<Waypoint>> all;
    // Apart from each other, so that every glyph shows.
    for (int i = 0; i < 120; ++i)
        all.push_back(addWaypoint(QStringLiteral("B%1 w").arg(i), {-185 + 48.3 * (i % 8) + 0.13 * i, -140 + 19.1 * (i / 8)}));
    const auto rename = [&](const QString& suffix) {
        for (int i = 0; i < int(all.size()); ++i)
            all[i]->setName(QStringLiteral("B%1 %2").arg(i).arg(suffix));
    };
    view.setWaypointTextBudget(0);
    const QImage west = render();
    rename(QStringLiteral("e"));
    const QImage east = render();
    rename(QStringLiteral("w"));

    constexpr qint64 kBudget = 40'000;  // about a fifth of the names' images
    view.setWaypointTextBudget(kBudget, kAnyTime);
    const auto check = [&](const QImage& glyphs) {
        EXPECT_LE(worstDifference(render(), glyphs), kTextImageBound);
        EXPECT_GT(view.waypointTextBytes(), kBudget / 2);
        EXPECT_LE(view.waypointTextBytes(), kBudget);
    };
    check(west);
    check(west);  // the images kept
    rename(QStringLiteral("e"));
    check(east);  // the first names' images let go
    rename(QStringLiteral("w"));
    check(west);

    view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget, 1);
    qint64 was = 0;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_LE(worstDifference(render(), west), kTextImageBound);
        EXPECT_GT(view.waypointTextBytes(), was);
        EXPECT_LT(view.waypointTextBytes(), was + 1000);  // one image: a name of a few letters
        was = view.waypointTextBytes();
    }
}

// A window's paint copies the names' text in too: its painter's device is the widget, its
// engine's the window's backing store (32 bits, opaque here). Such an opaque image takes the
// text as it takes the glyphs.
TEST_F(OverlayLists, WindowPaintsCopyTheNamesTextIn)
{
    addWaypoint(QStringLiteral("R042P017"), {-50, 0}, 3);
    addWaypoint(QStringLiteral("Île d'Yeu, Café"), {20, 40});
    addWaypoint(QStringLiteral("e\u0301te\u0301 o\u0308\u0332"), {-20, -60});

    class Window : public QWidget {
    public:
        explicit Window(NSChartAnnotateView& view) : view_(view) {}
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            test::drawOverlay(painter, view_);
            painted = true;
        }
        bool painted = false;

    private:
        NSChartAnnotateView& view_;
    };
    Window window(view);
    window.resize(kWidth, kHeight);
    window.show();
    for (int turn = 0; turn < 100 && !window.painted; ++turn) {
        QCoreApplication::processEvents();
        window.repaint();
    }
    ASSERT_TRUE(window.painted);
    EXPECT_GT(view.waypointTextBytes(), 0);

    const auto opaque = [&] { return test::overlayPicture(view, QSize(kWidth, kHeight), QImage::Format_RGB32, Qt::white); };
    const QImage copied = opaque();
    view.setWaypointTextBudget(0);
    EXPECT_LE(worstDifference(copied, opaque()), kTextImageBound);
}

// Frames make no text images themselves: a frame meeting names at new places within a pixel
// draws their glyphs and notes the places, and the turns after it make the images, asking for no
// redraw (the glyphs are those pixels). The next frame copies them in: the same picture as the
// images made in the frame, pixel for pixel, and as the glyphs, within the blends' rounding. A
// name labelled twice keeps one image, for its first place.
TEST_F(OverlayLists, TextImagesMadeAfterTheFrameAreThoseMadeInIt)
{
    const QString names[] = {
        QStringLiteral("R042P017"), QStringLiteral("AVATAR Wave"), QStringLiteral("Île d'Yeu, Café"),
        QStringLiteral("e\u0301te\u0301 o\u0308\u0332"), QStringLiteral("مرسى 12"), QStringLiteral("🚢 Anchor ⚓"),
        QStringLiteral("  spaced  "), QStringLiteral("R042P017"),  // the first name again, elsewhere
    };
    for (int i = 0; i < int(std::size(names)); ++i)
        addWaypoint(names[i], {-180.0 + 11.3 * i, -130.0 + 31.7 * i}, i % 3 == 0 ? 4u : 0u);
    const auto turns = [] {
        for (int turn = 0; turn < 1000 && MainQueue::queued() > 0; ++turn)
            MainQueue::drain();
    };
    const QRectF v = view.visibleRect();
    for (const qreal shift : {0.0, 0.3, 0.5 + 1.0 / 64}) {
        SCOPED_TRACE(shift);
        view.setVisibleRect(v.translated(shift, shift / 3));
        view.setWaypointTextBudget(0);
        const QImage glyphs = render();
        view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget, kAnyTime);
        const QImage madeInFrame = render();
        const qint64 inFrame = view.waypointTextBytes();
        ASSERT_GT(inFrame, 0);

        view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget);
        view.asked = QRectF();
        EXPECT_TRUE(render() == glyphs);
        EXPECT_EQ(view.waypointTextBytes(), 0);
        ASSERT_GT(MainQueue::queued(), 0u);
        turns();
        EXPECT_EQ(view.waypointTextBytes(), inFrame);
        EXPECT_TRUE(view.asked.isEmpty());
        EXPECT_TRUE(render() == madeInFrame);
        EXPECT_LE(worstDifference(madeInFrame, glyphs), kTextImageBound);
        EXPECT_EQ(MainQueue::queued(), 0u);  // nothing new to make
    }
    view.setVisibleRect(v);
}

// What the turns after a frame make is for the places that frame met, under its font and
// budget; whatever happened since, they make nothing wrong and leave nothing behind. Between the
// frame and its turns: the view moved by part of a pixel (a zoom's effect on the labels), the
// names changed, waypoints removed, the table of names dropped (renames past its bound), the
// budget changed, the view deleted. Each time the pictures after the turns are the glyphs'
// (within the blends' rounding), the images within their budget.
TEST_F(OverlayLists, TextTurnsPendingWhenTheViewOrTheListsChange)
{
    std::vector<std::shared_ptr<Waypoint>> all;
    for (int i = 0; i < 60; ++i)
        all.push_back(addWaypoint(QStringLiteral("T%1 mark").arg(i), {-185 + 46.1 * (i % 8) + 0.21 * i, -135 + 35.3 * (i / 8)}));
    const auto turns = [] {
        for (int turn = 0; turn < 1000 && MainQueue::queued() > 0; ++turn)
            MainQueue::drain();
    };
    // The pending turns run, then a frame and its turns: the frame after them copies the images
    // in and finds nothing more to make.
    const auto settled = [&](const char* step, qint64 budget = WaypointTextImages::kDefaultBudget) {
        SCOPED_TRACE(step);
        turns();
        view.setWaypointTextBudget(0);
        const QImage glyphs = render();
        view.setWaypointTextBudget(budget);
        render();
        turns();
        EXPECT_GT(view.waypointTextBytes(), 0);
        EXPECT_LE(view.waypointTextBytes(), budget);
        EXPECT_LE(worstDifference(render(), glyphs), kTextImageBound);
        if (budget == WaypointTextImages::kDefaultBudget) {
            EXPECT_EQ(MainQueue::queued(), 0u);
        }
        turns();
    };
    view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget);
    const QRectF v = view.visibleRect();

    render();
    view.setVisibleRect(v.translated(0.37, 0.61));
    settled("moved by part of a pixel");

    render();
    for (int i = 0; i < 20; ++i)
        all[i]->setName(QStringLiteral("T%1 renamed").arg(i));
    waypoints.removeIf([&](const ChartMarker& m) {
        return std::any_of(all.begin() + 50, all.end(), [&](const auto& w) { return w.get() == &m; });
    });
    settled("renamed and removed");

    // Renamed often enough that the table of names is dropped, with turns pending each time.
    for (int round = 0; round < 30; ++round) {
        render();
        view.setVisibleRect(v.translated(round % 2 ? 0.25 : 0.0, 0));
        for (int i = 0; i < 50; ++i)
            all[i]->setName(QStringLiteral("T%1 round %2").arg(i).arg(round));
        if (round % 3 == 0)
            turns();
    }
    settled("the table dropped");

    render();
    view.setWaypointTextBudget(4'000);  // every image let go, no frame since
    turns();
    EXPECT_EQ(view.waypointTextBytes(), 0);
    view.setVisibleRect(v);
    settled("a small budget", 4'000);

    // A view deleted with images and names still to make.
    auto other = secondView(view.visibleRect().translated(0.5, 0.5));
    (void)test::overlayPicture(*other, QSize(kWidth, kHeight));
    ASSERT_GT(MainQueue::queued(), 0u);
    other.reset();
    turns();
    EXPECT_EQ(MainQueue::queued(), 0u);
}

// More names new to the layer than a frame lays out: the frame draws every dot and the labels
// of the names it laid out; later turns lay out the rest and ask for a redraw of where their
// labels go, which brings the picture to the one drawn with every name known. Those turns make
// the names' text images too, for the places the frame met them at: the redraw copies every
// text in and leaves nothing to make. A printed page lays every name out at once; a view gone
// before those turns leaves nothing behind.
TEST_F(OverlayLists, ManyNewNamesAreLabelledOverTheNextTurns)
{
    // Dense rows in the upper half, then long labels apart from each other in the lower half,
    // the last in the list's order.
    std::vector<std::shared_ptr<Waypoint>> all;
    for (int i = 0; i < 1040; ++i)
        all.push_back(addWaypoint(QStringLiteral("Mark %1").arg(i), {-196 + 7.7 * (i % 52), 6 + 7.1 * (i / 52)},
                                  i % 7 == 0 ? unsigned(1 + i % 30) : 0));
    for (int i = 0; i < 12; ++i)
        all.push_back(addWaypoint(QStringLiteral("Yonder %1, a long name past its dot").arg(i),
                                  {-190.0 + 27.3 * i, -140.0 + 9.7 * i}, i % 3 == 0 ? 5u : 0u));
    const auto unlabelled = [&] {
        return std::count_if(all.begin(), all.end(),
                             [&](const auto& w) { return navigation.waypointHitRect(w.get()).isNull(); });
    };
    const auto layOutTurns = [] {
        for (int turn = 0; turn < 1000 && MainQueue::queued() > 0; ++turn)
            MainQueue::drain();
    };

    view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget);  // frames make none themselves
    view.asked = QRectF();
    QImage image = render();
    EXPECT_GT(unlabelled(), 0);
    EXPECT_TRUE(view.asked.isEmpty());
    layOutTurns();
    ASSERT_EQ(MainQueue::queued(), 0u);
    ASSERT_FALSE(view.asked.isEmpty());
    const qint64 made = view.waypointTextBytes();
    EXPECT_GT(made, 0);
    repaint(image, QRectF(view.asked.toAlignedRect()));
    EXPECT_EQ(MainQueue::queued(), 0u);
    EXPECT_EQ(view.waypointTextBytes(), made);
    EXPECT_EQ(unlabelled(), 0);
    view.asked = QRectF();
    EXPECT_TRUE(image == render());
    EXPECT_TRUE(view.asked.isEmpty());
    EXPECT_EQ(MainQueue::queued(), 0u);

    // New names on a page: every label in the one pass.
    for (const auto& w : all)
        w->setName(w->name() + QStringLiteral(" printed"));
    for (const auto& w : all)
        navigation.setWaypointHitRect(w.get(), QRectF());
    {
        QPicture page;
        QPainter painter(&page);
        view.drawRect(painter, view.visibleRect());
    }
    EXPECT_EQ(unlabelled(), 0);
    EXPECT_EQ(MainQueue::queued(), 0u);

    // A second view over the same lists, gone with names still to lay out.
    for (const auto& w : all)
        w->setName(w->name() + QStringLiteral(" again"));
    auto other = secondView(view.visibleRect());
    (void)test::overlayPicture(*other, QSize(kWidth, kHeight));
    ASSERT_GT(MainQueue::queued(), 0u);
    other.reset();
    layOutTurns();
    EXPECT_EQ(MainQueue::queued(), 0u);
}

// A zoom with more labels in view than a frame draws the glyphs of: past that share, a label
// whose text has no image at its new place is left out of the frame, box and text (its dot and
// icon drawn, its hit rectangle set), and the turns after the frame make the images and ask for
// the redraw of those labels' area, which brings every label in: the picture is the glyphs'
// within the blends' rounding, and a whole frame after it is the same. With a budget too small
// for the images the redraw draws what could not be made as glyphs and asks for no other. A
// label left out before the table of names is dropped (most waypoints removed) is redrawn all
// the same.
TEST_F(OverlayLists, LabelsPastAFramesShareOfGlyphsComeInWithTheirTextImages)
{
    std::vector<std::shared_ptr<Waypoint>> all;
    for (int i = 0; i < 1300; ++i)
        all.push_back(addWaypoint(QStringLiteral("Z%1").arg(i), {-196 + 7.9 * (i % 50), -146 + 11.3 * (i / 50)},
                                  i % 9 == 0 ? unsigned(1 + i % 30) : 0));
    const auto turns = [] {
        for (int turn = 0; turn < 1000 && MainQueue::queued() > 0; ++turn)
            MainQueue::drain();
    };
    // Frames, their turns and the redraws they ask for, until a frame asks for nothing more.
    const auto settle = [&] {
        for (int round = 0; round < 10; ++round) {
            view.asked = QRectF();
            render();
            turns();
            if (view.asked.isEmpty())
                return;
        }
        ADD_FAILURE() << "the layer kept asking for redraws";
    };
    const auto glyphs = [&](qint64 budget) {
        view.setWaypointTextBudget(0);
        const QImage image = render();
        view.setWaypointTextBudget(budget);
        return image;
    };
    // A frame at a new place within a pixel, its turns and the redraws they ask for (at most
    // one is right), counted in `redraws`.
    int redraws = 0;
    const auto zoom = [&](const QPointF& shift) {
        view.setVisibleRect(view.visibleRect().translated(shift.x(), shift.y()));
        for (const auto& w : all)
            navigation.setWaypointHitRect(w.get(), QRectF());
        view.asked = QRectF();
        QImage image = render();
        EXPECT_TRUE(view.asked.isEmpty());
        EXPECT_TRUE(std::none_of(all.begin(), all.end(),
                                 [&](const auto& w) { return navigation.waypointHitRect(w.get()).isNull(); }));
        redraws = 0;
        for (turns(); !view.asked.isEmpty() && redraws < 3; turns()) {
            ++redraws;
            const QRectF area = view.asked;
            view.asked = QRectF();
            repaint(image, QRectF(area.toAlignedRect()));
        }
        EXPECT_LE(redraws, 1);
        EXPECT_EQ(MainQueue::queued(), 0u);
        return image;
    };

    view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget);  // frames make none themselves
    settle();
    for (const QPointF& shift : {QPointF(0.37, 0.61), QPointF(0.25, -0.5)}) {
        SCOPED_TRACE(shift.x());
        const QImage zoomed = zoom(shift);
        EXPECT_EQ(redraws, 1);
        const qint64 made = view.waypointTextBytes();
        view.asked = QRectF();
        const QImage whole = render();
        EXPECT_TRUE(view.asked.isEmpty());
        EXPECT_EQ(MainQueue::queued(), 0u);
        EXPECT_EQ(view.waypointTextBytes(), made);
        EXPECT_LE(worstDifference(zoomed, whole), kTextImageBound);
        EXPECT_LE(worstDifference(zoomed, glyphs(WaypointTextImages::kDefaultBudget)), kTextImageBound);
        settle();
    }

    constexpr qint64 kSmall = 40'000;  // a few hundred names' images
    view.setWaypointTextBudget(kSmall);
    settle();
    const QImage small = zoom(QPointF(0.5, 0.125));
    EXPECT_LE(view.waypointTextBytes(), kSmall);
    EXPECT_LE(worstDifference(small, glyphs(kSmall)), kTextImageBound);

    // Left out, then most waypoints removed and a strip drawn (the table dropped in it) before
    // the turns: the area of those left is redrawn.
    view.setWaypointTextBudget(WaypointTextImages::kDefaultBudget);
    settle();
    view.setVisibleRect(view.visibleRect().translated(0.75, 0.25));
    view.asked = QRectF();
    render();
    // Two rows of the last ones, well inside the view (a text reaching the view's edge is
    // drawn as glyphs at every frame: it has no image to wait for).
    std::vector<std::shared_ptr<Waypoint>> kept(all.begin() + 1100, all.begin() + 1200);
    waypoints.removeIf([&](const ChartMarker& m) {
        return std::none_of(kept.begin(), kept.end(), [&](const auto& w) { return w.get() == &m; });
    });
    const QRectF v = view.visibleRect();
    render(QRectF(v.x(), v.y(), v.width(), 10));
    turns();
    for (const auto& w : kept)
        EXPECT_TRUE(view.asked.contains(navigation.waypointHitRect(w.get()).adjusted(-2, -1, 2, 1) & v));
    all = kept;
    settle();
}

// ---------------------------------------------------------------- tracks

TEST_F(OverlayLists, TrackSegmentsByColourInTheirOwnColours)
{
    const QColor first(0, 160, 0);
    const QColor second(160, 0, 160);
    // A point that cannot be placed first: its segment starts at its first placeable point.
    addTrack(QPointF(-10000, -10000), first);
    auto a = addTrack(at({-180, -100}), first);
    addTrack(at({-40, -100}), first);
    auto b = addTrack(at({-180, -130}), second);  // a new colour begins a segment
    addTrack(at({-40, -130}), second);

    view.buildTrackPaths();
    const auto& drawn = view.trackPathArray();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color, first);
    EXPECT_EQ(QPointF(drawn[0].path.path().elementAt(0)), chartOf(*a));
    EXPECT_EQ(drawn[0].path.path().elementCount(), 2);
    EXPECT_EQ(drawn[0].path.dash(), (QVector<qreal>{6, 3}));
    EXPECT_EQ(drawn[1].color, second);
    EXPECT_EQ(QPointF(drawn[1].path.path().elementAt(0)), chartOf(*b));

    const QImage image = render();
    // 2 points along each segment: the first dash.
    EXPECT_TRUE(colourIs(pixel(image, chartOf(*a) + QPointF(2, 0)), first));
    EXPECT_TRUE(colourIs(pixel(image, chartOf(*b) + QPointF(2, 0)), second));
    // 7.5 points along: the gap of the 6-on 3-off dash.
    EXPECT_TRUE(colourIs(pixel(image, chartOf(*a) + QPointF(7.5, 0)), kClear));

    // One segment by its first point; a point outside the list leaves the index as it was.
    qint32 next = -5;
    EXPECT_EQ(view.buildTrackPath(a.get(), next).path().elementCount(), 2);
    EXPECT_EQ(next, 3);
    next = -5;
    const auto stranger = Track::track();
    EXPECT_TRUE(view.buildTrackPath(stranger.get(), next).isEmpty());
    EXPECT_EQ(next, -5);
}

// A small redraw strokes only the part of a long dashed line under it: its pixels there are
// those of the whole line (the dash runs on as along one path).
TEST_F(OverlayLists, SmallRedrawsDrawTheSameDashesAsTheWholeLine)
{
    for (int i = 0; i < 600; ++i)
        addTrack(at({-190 + 0.6 * i, 20 * std::sin(i * 0.05)}), Qt::black);
    auto a = addWaypoint(QStringLiteral("A"), {-190, -60});
    auto b = addWaypoint(QStringLiteral("B"), {0, -40});
    auto d = addWaypoint(QStringLiteral("D"), {190, -60});
    routeController.selectRoute(makeRoute(QStringLiteral("R"), {a, b, d}));
    if (!routeController.showRoute())
        routeController.onRouteShowSelected();
    view.buildTrackPaths();
    ASSERT_EQ(view.trackPathArray().size(), 1u);
    // The strokes themselves, not the track's kept pixels (whose restrokes of a part use them).
    view.setKeepsTrackPixels(false);

    const QImage whole = render();
    for (const QRectF& dirty : {QRectF(c.x() + 53, c.y() - 30, 41, 60), QRectF(c.x() + 101, c.y() - 70, 27, 40)}) {
        SCOPED_TRACE(testing::Message() << dirty.x() - c.x() << ", " << dirty.y() - c.y());
        const QImage part = render(dirty);
        int lit = 0;
        int differ = 0;
        for (double y = dirty.top() + 0.5; y < dirty.bottom(); y += 1)
            for (double x = dirty.left() + 0.5; x < dirty.right(); x += 1) {
                const QPointF q(x, y);
                lit += pixel(whole, q).alpha() > 0 ? 1 : 0;
                differ += std::abs(pixel(whole, q).alpha() - pixel(part, q).alpha()) > 8 ? 1 : 0;
            }
        EXPECT_GT(lit, 20);
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(OverlayLists, SelectedTrackPointIsTheShipShapeAlongItsCourse)
{
    struct Case {
        float cog;
        QPointF tip;  // a point inside the shape near its tip, from the point
    } cases[] = {
        {-1000, {0, 8}},  // no course: north-up
        {0, {0, 8}},
        {90, {8, 0}},
        {180, {0, -8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "course " << k.cog);
        tracks.removeAll();
        auto point = addTrack(at({0, 0}), Qt::blue, k.cog);  // one point: no segment line
        navigation.selected = point.get();
        view.buildTrackPaths();
        const QImage image = render();
        const QPointF p = chartOf(*point);
        EXPECT_TRUE(colourIs(pixel(image, p), Qt::black));
        EXPECT_TRUE(colourIs(pixel(image, p + k.tip), QColor(85, 85, 85)));
        // Beyond the tip, past the white outline's mitre.
        EXPECT_TRUE(colourIs(pixel(image, p + k.tip * 2.5), kClear));
        EXPECT_TRUE(colourIs(pixel(image, p + QPointF(k.tip.y(), -k.tip.x())), kClear));
        // Transparent icons: the outline only.
        prefs.positionIconTransparent = true;
        EXPECT_LT(pixel(render(), p + k.tip).alpha(), 60);
        prefs.positionIconTransparent = false;
    }
}

// ---------------------------------------------------------------- annotations and order

TEST_F(OverlayLists, AnnotationSegmentsAreCachedAndDashedWhileHit)
{
    const QColor pen(200, 100, 0);
    addAnnotate(at({0, 0}), pen, false);  // before the first start: no segment
    auto s1 = addAnnotate(QPointF(-10000, -10000), pen, true);  // not placeable: starts at the next
    auto s1b = addAnnotate(at({-100, 50}), pen, false);
    addAnnotate(at({100, 50}), pen, false);
    auto s2 = addAnnotate(at({-100, -50}), Qt::black, true);
    addAnnotate(at({100, -50}), Qt::black, false);

    view.setHitAnnotate(s1.get());
    const OverlayPath hit = view.buildAnnotateSegmentPath(s1.get());
    ASSERT_EQ(hit.path().elementCount(), 2);
    EXPECT_EQ(QPointF(hit.path().elementAt(0)), chartOf(*s1b));
    EXPECT_EQ(hit.lineWidth(), 3);
    EXPECT_EQ(hit.dash(), (QVector<qreal>{3, 2}));
    EXPECT_TRUE(view.buildAnnotateSegmentPath(s2.get()).dash().isEmpty());

    // Cached in the start point: the dash stays until the redraw request rebuilds it.
    view.setHitAnnotate(nullptr);
    EXPECT_EQ(view.buildAnnotateSegmentPath(s1.get()).dash(), (QVector<qreal>{3, 2}));
    view.setNeedsDisplayForAnnotate(s1.get());
    EXPECT_TRUE(view.buildAnnotateSegmentPath(s1.get()).dash().isEmpty());

    // Drawn in the start point's colour (a level stroke too), nothing before the first start.
    const QImage image = render();
    EXPECT_TRUE(colourIs(pixel(image, chartOf(*s1b) + QPointF(20, 0)), pen));
    EXPECT_TRUE(colourIs(pixel(image, chartOf(*s2) + QPointF(20, 0)), Qt::black));
    EXPECT_TRUE(colourIs(pixel(image, c), kClear));
}

// Annotation under track under route under the waypoints, on one level line.
TEST_F(OverlayLists, ListLayersPaintInTheirOrder)
{
    const QColor pen(200, 100, 0);
    const QColor trackColour(0, 160, 160);
    auto start = addAnnotate(at({-150, 0}), pen, true);
    addAnnotate(at({150, 0}), pen, false);
    auto t = addTrack(at({-150, 0}), trackColour);
    addTrack(at({150, 0}), trackColour);
    view.buildTrackPaths();
    auto a = addWaypoint(QStringLiteral("A"), {-75, 0});
    auto b = addWaypoint(QStringLiteral("B"), {0, 0});
    const auto route = makeRoute(QStringLiteral("R"), {a, b});
    routeController.selectRoute(route);
    if (!routeController.showRoute())
        routeController.onRouteShowSelected();

    const QImage image = render();
    const QPointF s = chartOf(*start);
    const QPointF ra = chartOf(*a);
    EXPECT_TRUE(colourIs(pixel(image, s + QPointF(2, 0)), trackColour));   // track dash over the annotation
    EXPECT_TRUE(colourIs(pixel(image, s + QPointF(7.5, 0)), pen));         // the annotation in the dash's gap
    // The route over the track, past the label of its first waypoint (a dash from 27 to 33).
    EXPECT_TRUE(colourIs(pixel(image, ra + QPointF(30, 0)), kBlue));
    EXPECT_TRUE(colourIs(pixel(image, ra), kGreen));                       // the waypoint dot over the route

    // Without the selected route's switch the route line is gone.
    routeController.onRouteShowSelected();
    EXPECT_FALSE(colourIs(pixel(render(), ra + QPointF(30, 0)), kBlue));
}

} // namespace
} // namespace marlix::overlay_lists_test
