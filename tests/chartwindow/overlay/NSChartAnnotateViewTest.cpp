// The chart overlay drawn offscreen with fake models: the layers and their order (pixel probes
// where they overlap), the own ship and targets, and the rectangles its redraw requests name.

#include "chartwindow/NSChartAnnotateView.h"

#include "core/NavMath.h"
#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartScrollView.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "navinput/ais/AISPosition.h"
#include "platform/Bundle.h"
#include "platform/Process.h"
#include "tests/chartwindow/overlay/OverlayPicture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace marlix::ns_chart_annotate_view_test {
namespace {

using Ref = OverlayNavigation::Ref;

// Records every rectangle the overlay asks to redraw.
class RecordingOverlay : public NSChartAnnotateView {
public:
    std::vector<QRectF> rects;
    void setNeedsDisplayInRect(const QRectF& chartRect) override
    {
        rects.push_back(chartRect);
        NSChartAnnotateView::setNeedsDisplayInRect(chartRect);
    }
};

// Waypoints, routes and tracks as plain values.
struct FakeWaypoint {
    NavPoint position;
    QString name;
    QPointF chartPoint{-10000, -10000};
};

class FakeNavigation : public OverlayNavigation {
public:
    std::vector<FakeWaypoint*> waypoints;
    FakeWaypoint* gotoWp = nullptr;
    std::vector<std::vector<FakeWaypoint*>*> routes;
    int fromWaypointsCalls = 0;

    Ref gotoWaypoint() const override { return gotoWp; }
    NavPoint startPositionOnGPS() const override { return NavPoint{-10000, -10000}; }
    bool hasWaypoints() const override { return !waypoints.empty(); }
    void fromWaypoints(float, float) override { ++fromWaypointsCalls; }
    NavPoint waypointPosition(Ref w) const override { return static_cast<const FakeWaypoint*>(w)->position; }
    QString waypointName(Ref w) const override { return static_cast<const FakeWaypoint*>(w)->name; }
    QPointF waypointPositionOnChart(Ref w) const override { return static_cast<const FakeWaypoint*>(w)->chartPoint; }
    void setWaypointPositionOnChart(Ref w, const QPointF& p) override
    {
        const_cast<FakeWaypoint*>(static_cast<const FakeWaypoint*>(w))->chartPoint = p;
    }
    bool showWaypoint(Ref) const override { return true; }
    // Track points are FakeWaypoints too; each one's predecessor is the one before it in `track`.
    std::vector<FakeWaypoint*> track;
    FakeWaypoint* selected = nullptr;
    NavPoint trackPosition(Ref p) const override { return waypointPosition(p); }
    QPointF trackPositionOnChart(Ref p) const override { return waypointPositionOnChart(p); }
    void setTrackPositionOnChart(Ref p, const QPointF& c) override { setWaypointPositionOnChart(p, c); }
    Ref previousTrack(Ref p) const override
    {
        for (std::size_t i = 1; i < track.size(); ++i)
            if (track[i] == p)
                return track[i - 1];
        return nullptr;
    }
    Ref selectedTrack() const override { return selected; }
    std::vector<Ref> routeWaypoints(Ref route) const override
    {
        const auto* r = static_cast<const std::vector<FakeWaypoint*>*>(route);
        return std::vector<Ref>(r->begin(), r->end());
    }
};

class CountingPalette : public ChartSettingsController {
public:
    int clears = 0;
    void clearWaypointFields() override { ++clears; }
};

constexpr int kWidth = 400;
constexpr int kHeight = 300;

class Overlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        projection.setScale(50000);
        projection.chartSize();
        view.setS57Controller(&projection);
        view.setOwnShipSettingsSource([this] { return prefs; });
        view.setTargetSource({[this] {
                                  std::vector<AISPosition*> out;
                                  for (auto& t : targets)
                                      out.push_back(t.get());
                                  return out;
                              },
                              {}, [this] { return names; }});
        centreOn(ship);
    }

    // The visible rectangle with `position` at its centre.
    void centreOn(const QPointF& position)
    {
        const QPointF c = view.chartPointForPosition(position);
        view.setVisibleRect(QRectF(c.x() - kWidth / 2.0, c.y() - kHeight / 2.0, kWidth, kHeight));
    }

    QPointF chart(const QPointF& position) const { return view.chartPointForPosition(position); }
    QPointF position(const QPointF& chartPoint) const
    {
        const NavPoint p = projection.pointToPosition(NavPoint{chartPoint.x(), chartPoint.y()});
        return QPointF(p.x, p.y);
    }

    AISPosition* addTarget(const QPointF& chartPoint, std::int32_t mmsi = 244000001)
    {
        auto t = std::make_unique<AISPosition>();
        t->setMMSI(mmsi);
        const QPointF p = position(chartPoint);
        t->setPositionOnGPS(NavPoint{p.x(), p.y()});
        t->setHdg(0);
        targets.push_back(std::move(t));
        return targets.back().get();
    }

    QImage render(const QRectF& dirty = QRectF())
    {
        return test::overlayPicture(view, QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied,
                                    Qt::transparent, dirty);
    }

    // The pixel under a chart point.
    QColor at(const QImage& image, const QPointF& chartPoint) const
    {
        const QRectF v = view.visibleRect();
        return image.pixelColor(int(std::floor(chartPoint.x() - v.x())), int(std::floor(v.y() + v.height() - chartPoint.y())));
    }

    S57Controller projection;
    RecordingOverlay view;
    NSChartAnnotateView::OwnShipSettings prefs;
    std::vector<std::unique_ptr<AISPosition>> targets;
    bool names = false;
    QPointF ship{-1.0, 50.0};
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

// The colour of a partly covered pixel (an antialiased thin line), alpha left aside.
::testing::AssertionResult tintIs(const QColor& actual, const QColor& expected)
{
    if (actual.alpha() > 60 && near(QColor(actual.red(), actual.green(), actual.blue()), expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name(QColor::HexArgb).toStdString() << ", expected a tint of "
                                         << expected.name(QColor::HexRgb).toStdString();
}

void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

const QColor kClear(0, 0, 0, 0);
const QColor kIcon(0, 160, 160);

// ---------------------------------------------------------------- state and order

TEST_F(Overlay, NewOverlayDrawsOnlyTheScaleDisc)
{
    EXPECT_FALSE(view.hasActivePosition());
    EXPECT_EQ(view.cog(), -1000.0f);
    EXPECT_EQ(view.sog(), -1000.0f);
    EXPECT_EQ(view.heading(), -1000.0f);
    EXPECT_EQ(view.anchorAlarmPositionOnGPSPoint(), QPointF(-10000, -10000));
    EXPECT_EQ(view.beginDragOnGPSPoint(), QPointF(-10000, -10000));
    EXPECT_TRUE(view.showScale());
    EXPECT_FALSE(view.showExtents());
    EXPECT_EQ(view.lastDragMode(), -1);

    const QImage image = render();
    const QRectF v = view.visibleRect();
    EXPECT_TRUE(colourIs(at(image, chart(ship)), kClear));
    // The north disc: white inside, its arrow black.
    EXPECT_TRUE(colourIs(at(image, QPointF(v.x() + 10, v.y() + 18)), Qt::white));
    EXPECT_TRUE(colourIs(at(image, QPointF(v.x() + 18, v.y() + 30)), Qt::black));

    // While the mouse drags the scale bar is gone; after the drag it is back.
    view.setMouseDragging(true);
    EXPECT_TRUE(colourIs(at(render(), QPointF(v.x() + 10, v.y() + 18)), kClear));
    view.setMouseDragging(false);
    EXPECT_TRUE(colourIs(at(render(), QPointF(v.x() + 10, v.y() + 18)), Qt::white));
}

TEST_F(Overlay, LayersPaintOverEachOtherInTheFixedOrder)
{
    std::vector<std::string> log;
    view.setGribLayer([&](QPainter&, NSChartAnnotateView&) { log.push_back("grib"); });
    prefs.positionIconColor = kIcon;
    prefs.positionIconSize = 2;  // the ship: a 40 x 56 triangle, a green dot of radius 8

    view.plotPosition(ship);
    const QPointF p = chart(ship);

    // A target 60 points east of the ship (20 x 52 at this icon size), its hull over the lower
    // edge of a chart extent.
    const QPointF t = p + QPointF(60, 0);
    addTarget(t);
    view.setShowExtents(true);
    QPainterPath outline;
    outline.addRect(QRectF(t.x() - 100, t.y() + 9, 200, 60));
    view.setS57ExtentsSource([&] {
        log.push_back("extents");
        return std::vector<NSChartAnnotateView::Extent>{{outline, false, QString(), {}}};
    });
    // The drag line through the ship, 12 points above its centre; the anchor on the ship.
    view.setBeginDragOnGPSPoint(position(p + QPointF(-100, 12)));
    view.setEndDragOnGPSPoint(position(p + QPointF(100, 12)));
    prefs.anchorDragDistance = 0.1f;
    view.setAnchorAlarm(ship);
    view.setShowScale(false);

    const QImage image = render();
    if (std::getenv("OVERLAY_DUMP") && *std::getenv("OVERLAY_DUMP"))
        image.save(QString::fromLocal8Bit(std::getenv("OVERLAY_DUMP")) + QStringLiteral("/overlay-order.png"));
    EXPECT_EQ(log, (std::vector<std::string>{"extents", "grib"}));
    // Extent (grey) under the target (icon colour).
    EXPECT_TRUE(colourIs(at(image, QPointF(t.x() + 80, t.y() + 9)), QColor(128, 128, 128)));
    EXPECT_TRUE(colourIs(at(image, QPointF(t.x() + 1.5, t.y() + 9)), kIcon));
    // Drag line (blue) under the ship, beside the ship the line shows.
    EXPECT_TRUE(colourIs(at(image, QPointF(p.x() + 40, p.y() + 12)), Qt::blue));
    EXPECT_TRUE(colourIs(at(image, QPointF(p.x() + 0.5, p.y() + 12)), kIcon));
    // The anchor cross (red) over the ship's green centre dot, which shows beside it.
    EXPECT_TRUE(colourIs(at(image, QPointF(p.x() + 5.5, p.y() + 5.5)), Qt::red));
    EXPECT_TRUE(colourIs(at(image, QPointF(p.x() + 5.5, p.y() + 0.5)), Qt::green));

    // The scale disc over the ship: move the view so the ship sits left of the disc centre.
    view.setVisibleRect(QRectF(p.x() - 10, p.y() - 18, kWidth, kHeight));
    view.setShowScale(true);
    EXPECT_TRUE(colourIs(at(render(), QPointF(p.x() + 0.5, p.y() + 12)), Qt::white));
}

// ---------------------------------------------------------------- own ship

TEST_F(Overlay, ShipPointsAlongCourseOnARotatedChart)
{
    prefs.positionIconColor = kIcon;
    prefs.positionIconSize = 2;  // a 40 x 56 triangle, its tip 28 points from the centre
    struct Case {
        float rotate;
        float cog;
        float heading;
        bool gpsSource;
        double screenDirection;  // degrees clockwise from the top of the screen
    } cases[] = {
        {0, 0, -1000, true, 0},      {0, 90, -1000, true, 90},   {30, 90, -1000, true, 60},
        {90, 0, -1000, true, 270},   {350, 10, -1000, true, 20}, {0, -1000, 200, false, 200},
        {45, 10, 135, false, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotate " << c.rotate << " cog " << c.cog << " heading " << c.heading);
        projection.setRotatePosition(NavPoint{ship.x(), ship.y()});
        projection.setRotate(c.rotate);
        prefs.positionIconGPSSource = c.gpsSource;
        RecordingOverlay fresh;
        fresh.setS57Controller(&projection);
        fresh.setOwnShipSettingsSource([this] { return prefs; });
        fresh.setTargetSource({[] { return std::vector<AISPosition*>{}; }, {}, {}});
        fresh.setShowScale(false);
        fresh.plotPosition(ship);
        fresh.setCog(c.cog);
        fresh.setHeading(c.heading);
        const QPointF p = fresh.chartPointForPosition(ship);
        fresh.setVisibleRect(QRectF(p.x() - kWidth / 2.0, p.y() - kHeight / 2.0, kWidth, kHeight));

        const QImage image = test::overlayPicture(fresh, QSize(kWidth, kHeight));
        const double a = c.screenDirection * M_PI / 180.0;
        const QPointF ahead(std::sin(a), std::cos(a));   // y up
        const QPointF beside(std::cos(a), -std::sin(a));
        const auto pixel = [&](const QPointF& q) {
            return image.pixelColor(int(std::floor(q.x() + kWidth / 2.0)), int(std::floor(kHeight / 2.0 - q.y())));
        };
        EXPECT_TRUE(colourIs(pixel(ahead * 14), kIcon));
        EXPECT_TRUE(colourIs(pixel(ahead * 38), kClear));
        EXPECT_TRUE(colourIs(pixel(beside * 14), kClear));
        EXPECT_TRUE(colourIs(pixel(-beside * 14), kClear));
        EXPECT_TRUE(colourIs(pixel(-ahead * 20), kIcon));
    }
}

TEST_F(Overlay, ShipWithoutCourseIsACircleAsWideAsTheTriangle)
{
    prefs.positionIconColor = kIcon;
    prefs.positionIconSize = 2;
    view.setShowScale(false);
    view.plotPosition(ship);
    const QPointF p = chart(ship);
    const QImage image = render();
    // Radius 20: filled 15 points to the side (outside the triangle), empty 25 points ahead.
    EXPECT_TRUE(colourIs(at(image, p + QPointF(15, 0.5)), kIcon));
    EXPECT_TRUE(colourIs(at(image, p + QPointF(-15, 0.5)), kIcon));
    EXPECT_TRUE(colourIs(at(image, p + QPointF(0.5, 25)), kClear));
    EXPECT_TRUE(colourIs(at(image, p + QPointF(0.5, 0.5)), Qt::green));
}

// The velocity vector's far end against GeographicLib's direct problem on the program's sphere
// (GeodSolve -e 6366707.02 0: one arc-minute of a great circle is one nautical mile, 1852 m).
TEST_F(Overlay, VelocityVectorEndsWhereGeodSolvePutsIt)
{
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    if (QStandardPaths::findExecutable("GeodSolve").isEmpty()) {
        if (ci)
            FAIL() << "GeodSolve (geographiclib-tools) missing";
        GTEST_SKIP() << "GeodSolve (geographiclib-tools) not installed";
    }
    struct Case {
        double lon, lat;
        float course, speed;
        unsigned minutes;
    } cases[] = {
        {-1.0, 50.0, 0, 6, 10},       // 1 NM due north
        {-1.0, 50.0, 90, 6, 10},
        {5.5, 60.2, 225, 20, 30},
        {151.2, -33.8, 10, 12, 60},
        {-70.0, 10.0, 300.5, 25.5, 45},
    };
    QByteArray input;
    for (const Case& c : cases)
        input += QByteArray::number(c.lat, 'f', 8) + ' ' + QByteArray::number(c.lon, 'f', 8) + ' ' +
                 QByteArray::number(c.course, 'f', 6) + ' ' +
                 QByteArray::number(double(c.minutes) / 60.0 * double(c.speed) * 1852.0, 'f', 6) + '\n';
    const ProcessResult r =
        Process::run(QStringLiteral("GeodSolve"), {QStringLiteral("-e"), QStringLiteral("6366707.02"), QStringLiteral("0")},
                     ProcessOptions{input, 30000});
    ASSERT_TRUE(r.started && !r.timedOut && r.exitCode == 0);
    const QList<QByteArray> lines = r.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        const QList<QByteArray> f = lines[qsizetype(i)].simplified().split(' ');
        ASSERT_GE(f.size(), 2);
        const double lat2 = f[0].toDouble();
        const double lon2 = f[1].toDouble();

        const OverlayPath vector = view.buildVelocityVectorPath(NavPoint{c.lon, c.lat}, c.course, c.speed, c.minutes);
        ASSERT_EQ(vector.path().elementCount(), 2);
        EXPECT_EQ(vector.lineWidth(), 3);
        const QPointF start = vector.path().elementAt(0);
        const QPointF end = vector.path().elementAt(1);
        EXPECT_NEAR(start.x(), view.chartPointForPosition(QPointF(c.lon, c.lat)).x(), 1e-6);
        const NavPoint endPosition = projection.pointToPosition(NavPoint{end.x(), end.y()});
        // NavMath's stated accuracy (3e-5 deg) plus the projection's single-precision round trip.
        EXPECT_NEAR(endPosition.y, lat2, 1e-4);
        EXPECT_NEAR(endPosition.x, lon2, 1e-4 / std::cos(lat2 * M_PI / 180.0));
        // And the end point itself within a point of the peer's position projected.
        const QPointF peer = view.chartPointForPosition(QPointF(lon2, lat2));
        EXPECT_NEAR(end.x(), peer.x(), 1.0);
        EXPECT_NEAR(end.y(), peer.y(), 1.0);
    }
}

TEST_F(Overlay, VelocityVectorIsEmptyWithoutCourseSpeedOrMinutes)
{
    const NavPoint at{-1.0, 50.0};
    EXPECT_TRUE(view.buildVelocityVectorPath(at, 90, 0, 10).isEmpty());
    EXPECT_TRUE(view.buildVelocityVectorPath(at, 90, -1000, 10).isEmpty());
    EXPECT_TRUE(view.buildVelocityVectorPath(at, -1000, 6, 10).isEmpty());
    EXPECT_TRUE(view.buildVelocityVectorPath(at, 90, 6, 0).isEmpty());
    EXPECT_TRUE(view.buildVelocityVectorPath(NavPoint{-10000, -10000}, 90, 6, 10).isEmpty());
    EXPECT_FALSE(view.buildVelocityVectorPath(at, 90, 6, 10).isEmpty());
}

// ---------------------------------------------------------------- targets

TEST_F(Overlay, TargetHitRectanglesFollowSizeDirectionAndKind)
{
    const QPointF p = chart(ship);
    struct Case {
        const char* what;
        std::int32_t mmsi;
        std::uint32_t length;
        float hdg, cog;
        QSizeF hit;
    } cases[] = {
        {"length 0: full size", 1, 0, 0, -1000, {10, 26}},
        {"length 150: half size", 2, 150, 0, -1000, {5, 13}},
        {"length 199: half size", 3, 199, 0, -1000, {5, 13}},
        {"length 200: full size", 4, 200, 0, -1000, {10, 26}},
        {"no heading: along the course", 5, 0, -1000, 90, {26, 10}},
        {"neither: a circle as wide as the hull", 6, 0, -1000, -1000, {10, 10}},
        {"the cursor: its ring", AISPosition::kCursorMMSI, 0, 0, 0, {24, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        targets.clear();
        AISPosition* t = addTarget(p, c.mmsi);
        t->setLength(c.length);
        t->setHdg(c.hdg);
        t->setCog(c.cog);
        render();
        EXPECT_NEAR(t->hitRect().width(), c.hit.width(), 1e-3);
        EXPECT_NEAR(t->hitRect().height(), c.hit.height(), 1e-3);
        EXPECT_NEAR(t->hitRect().center().x(), p.x(), 1e-3);
    }
}

TEST_F(Overlay, TargetFillsDotsAndVectors)
{
    prefs.positionIconColor = kIcon;
    prefs.velocityVector = 10;
    view.setShowScale(false);
    const QPointF p = chart(ship);
    const QPointF left = p + QPointF(-100, 40);   // the two one above the other: their
    const QPointF right = p + QPointF(-100, -40); // vectors point east, away from each other

    AISPosition* fresh = addTarget(left, 244000001);
    fresh->setEquipmentClass(1);
    AISPosition* old = addTarget(right, 244000002);
    old->setEquipmentClass(2);
    for (AISPosition* t : {fresh, old}) {
        t->setCog(90);
        t->setSog(10);
    }
    old->markDateAsTimedOut();
    prefs.positionIconTransparent = true;

    QImage image = render();
    // Transparent icons: the fresh hull is empty, the timed-out one is grey all the same.
    EXPECT_TRUE(colourIs(at(image, left + QPointF(0.5, 8)), kClear));
    EXPECT_TRUE(colourIs(at(image, right + QPointF(0.5, 8)), QColor(128, 128, 128)));
    // Class A black dot, class B magenta dot.
    EXPECT_TRUE(colourIs(at(image, left + QPointF(0.5, 0.5)), Qt::black));
    EXPECT_TRUE(colourIs(at(image, right + QPointF(0.5, 0.5)), Qt::magenta));
    // The vector (10 minutes at 10 knots, east) only for the fresh target.
    EXPECT_TRUE(colourIs(at(image, left + QPointF(30, 0.5)), kIcon));
    EXPECT_TRUE(colourIs(at(image, right + QPointF(30, 0.5)), kClear));

    prefs.positionIconTransparent = false;
    image = render();
    EXPECT_TRUE(colourIs(at(image, left + QPointF(0.5, 8)), kIcon));
    // The own vessel's report is filled green.
    fresh->setOwn(true);
    EXPECT_TRUE(colourIs(at(render(), left + QPointF(0.5, 8)), Qt::green));
}

TEST_F(Overlay, CursorTargetIsACrossWithAnOrangeDotAndRing)
{
    prefs.velocityVector = 10;
    view.setShowScale(false);
    names = true;
    const QPointF p = chart(ship);
    AISPosition* cursor = addTarget(p, AISPosition::kCursorMMSI);
    cursor->setName(QStringLiteral("CURSOR"));
    cursor->setCog(90);
    cursor->setSog(10);
    const QImage image = render();
    EXPECT_TRUE(tintIs(at(image, p + QPointF(18, 0.5)), Qt::black));          // cross arm
    EXPECT_TRUE(colourIs(at(image, p + QPointF(0.5, 0.5)), QColor(255, 128, 0)));  // dot
    EXPECT_TRUE(tintIs(at(image, p + QPointF(8.5, 8.5)), QColor(255, 128, 0)));    // ring
    EXPECT_TRUE(colourIs(at(image, p + QPointF(30, 0.5)), kClear));         // no vector
    EXPECT_EQ(cursor->hitRect(), QRectF(p.x() - 12, p.y() - 12, 24, 24));   // no name box
}

// A target that is no longer drawn must not stay pickable at its last place.
TEST_F(Overlay, TargetsNotDrawnLoseTheirHitRectangle)
{
    const QPointF p = chart(ship);
    AISPosition* hidden = addTarget(p + QPointF(-40, 0), 1);
    AISPosition* expired = addTarget(p + QPointF(40, 0), 2);
    AISPosition* outside = addTarget(p + QPointF(0, 40), 3);
    AISPosition* noPosition = addTarget(p, 4);
    render();
    for (AISPosition* t : {hidden, expired, outside})
        ASSERT_FALSE(t->hitRect().isNull());
    noPosition->setHitRect(QRectF(1, 2, 3, 4));
    noPosition->setPositionOnGPS(NavPoint{-10000, -10000});

    hidden->setShow(false);
    expired->markDateAsExpired();
    const QRectF before = outside->hitRect();
    // A pass that does not reach a shown target leaves its rectangle: it is still on screen.
    render(QRectF(p.x() - 60, p.y() - 10, 120, 20));
    EXPECT_TRUE(hidden->hitRect().isNull());
    EXPECT_TRUE(expired->hitRect().isNull());
    EXPECT_TRUE(noPosition->hitRect().isNull());
    EXPECT_EQ(outside->hitRect(), before);
}

TEST_F(Overlay, NamesGrowTheTargetsDirtyTestAndBecomeItsHitRectangle)
{
    const QPointF p = chart(ship);
    AISPosition* t = addTarget(p);
    t->setName(QStringLiteral("NORTHERN LIGHT"));
    const QRectF sentinel(1, 2, 3, 4);
    t->setHitRect(sentinel);
    // A dirty rect right of the symbol, which the name box reaches.
    const QRectF dirty(p.x() + 20, p.y() - 5, 30, 10);
    render(dirty);
    EXPECT_EQ(t->hitRect(), sentinel);  // without names the target is not drawn

    names = true;
    render(dirty);
    const QSizeF text = view.textSize(t->description());
    EXPECT_EQ(t->hitRect(), QRectF(p.x() + 20, p.y(), text.width(), text.height()));
    EXPECT_EQ(t->description(), QStringLiteral("NORTHERN L..."));
}

// A pass over a small area draws what a pass laying out every target draws there, whatever a
// target's kind, heading, vector or name: strip by strip, each cleared first as the window does,
// against the whole view drawn under the same clip. Each target the small pass reaches gets
// the hit rectangle the whole pass gives it, and a target it leaves out keeps the one it had.
TEST_F(Overlay, TargetsDrawnInSmallAreasAsWhenAllAreLaidOut)
{
    prefs.velocityVector = 10;
    prefs.positionIconColor = kIcon;
    view.setShowScale(false);
    names = true;
    const QPointF p = chart(ship);
    struct Kind {
        QPointF offset;
        std::int32_t mmsi;
        std::uint32_t length;
        float hdg, cog, sog;
        const char* name;
    } kinds[] = {
        {{-120.3, 60.6}, 1, 0, 0, 0, 6, "ALPHA"},
        {{-60.7, 55.2}, 2, 150, 37, 37, 12, "A NAME LONGER THAN TEN"},
        {{0.4, 70.1}, 3, 0, -1000, 90, 8, ""},            // along its course, east: a flat vector
        {{70.5, 50.5}, 4, 0, -1000, -1000, -1000, "ROUND"}, // no direction: a circle
        {{-100.2, -40.8}, 5, 300, 200, 315, 20, "W"},
        {{-20.9, -60.3}, AISPosition::kCursorMMSI, 0, 0, 0, 0, "CURSOR"},
        {{50.1, -30.6}, 7, 0, 271, 180, 1.5f, "SOUTHBOUND"}, // a vector straight down
        {{110.6, -70.4}, 8, 0, 123, 123, 5, "TIMED OUT"},
        {{10.2, 5.3}, 9, 0, 45, 45, 9, "CLOSE"},
    };
    for (const Kind& k : kinds) {
        AISPosition* t = addTarget(p + k.offset, k.mmsi);
        t->setLength(k.length);
        t->setHdg(k.hdg);
        t->setCog(k.cog);
        t->setSog(k.sog);
        t->setName(QString::fromLatin1(k.name));
        t->setEquipmentClass(k.mmsi % 2 ? 1 : 2);
    }
    targets[7]->markDateAsTimedOut();

    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const QRectF v = view.visibleRect();
        const QTransform toDevice(1, 0, 0, -1, -v.x(), v.y() + v.height());
        QImage small(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        QImage whole(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        whole.fill(Qt::transparent);
        const auto pass = [&](QImage& image, const QRect& tile, const QRectF& dirty) {
            QPainter painter(&image);
            painter.setClipRect(tile);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(tile, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setTransform(toDevice);
            view.drawRect(painter, dirty);
        };
        const QRectF unset(0, 0, -1, -1);
        std::vector<bool> reached(targets.size(), false);
        std::vector<QRectF> hits;
        render();
        for (const auto& t : targets)
            hits.push_back(t->hitRect());
        if (names) {
            EXPECT_EQ(hits[0].width(), view.textSize(targets[0]->description()).width());
        }
        // Strips one pixel wide and one high, down and across the view: a target that reaches a
        // strip by no more than its pen's edge must still be drawn there.
        std::vector<QRect> tiles;
        for (int x = 0; x < kWidth; ++x)
            tiles.emplace_back(x, 0, 1, kHeight);
        for (int y = 0; y < kHeight; ++y)
            tiles.emplace_back(0, y, kWidth, 1);
        for (const QRect& tile : tiles) {
            SCOPED_TRACE(testing::Message() << "strip at " << tile.x() << ", " << tile.y());
            // Odd targets start unset, to see which the pass reaches; even ones as drawn.
            for (std::size_t i = 0; i < targets.size(); ++i)
                targets[i]->setHitRect(i % 2 ? unset : hits[i]);
            pass(small, tile, toDevice.inverted().mapRect(QRectF(tile)));
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const QRectF hit = targets[i]->hitRect();
                if (hit != (i % 2 ? unset : hits[i]) || hit == hits[i]) {
                    ASSERT_EQ(hit, hits[i]) << "target " << i;
                }
                reached[i] = reached[i] || hit == hits[i];
            }
            pass(whole, tile, v);
            for (int y = tile.top(); y <= tile.bottom(); ++y)
                for (int x = tile.left(); x <= tile.right(); ++x)
                    ASSERT_EQ(small.pixel(x, y), whole.pixel(x, y)) << "at " << x << ", " << y;
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
            EXPECT_TRUE(reached[i]) << "target " << i;
    };
    check("names");
    // Names measured before are kept by name: a new name must be measured anew.
    targets[0]->setName(QStringLiteral("ALPHA BRAVO"));
    targets[4]->setName(QString());
    check("renamed");
    names = false;
    check("no names");
    prefs.positionIconSize = 2.0f;
    check("large icons");
}

// A ship symbol that moves or turns asks for its old and new places to be drawn again: each
// request must cover every pixel the symbol drew there, whatever its heading and icon size (a
// hull turned across its length reaches past its unturned bounds), or the old pixels stay on the
// chart. And a small pass touching only the own ship's outline must draw it there.
TEST_F(Overlay, ShipSymbolsRedrawRequestsCoverWhatTheyDrew)
{
    view.setShowScale(false);
    prefs.velocityVector = 0;
    prefs.positionIconColor = kIcon;
    const QRectF v = view.visibleRect();
    const QTransform toDevice(1, 0, 0, -1, -v.x(), v.y() + v.height());
    const auto uncovered = [&](const QImage& image) {
        QRegion asked;
        for (const QRectF& r : view.rects)
            asked += toDevice.mapRect(r).toAlignedRect();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0 && !asked.contains(QPoint(x, y)))
                    ++n;
        return n;
    };
    const float none = NSChartAnnotateView::kNoValue;
    const float headings[] = {none, 0, 30, 45, 90, 135, 180, 225, 270, 300};
    const float sizes[] = {0.25f, 1.0f, 2.0f, 3.0f};

    for (const bool withNames : {false, true})
        for (const float size : sizes)
            for (const float heading : headings) {
                SCOPED_TRACE(testing::Message() << "target, names " << withNames << ", size " << size
                                                << ", heading " << heading);
                prefs.positionIconSize = size;
                names = withNames;
                targets.clear();
                AISPosition* t = addTarget(chart(ship));
                t->setHdg(heading);
                t->setCog(heading);
                t->setName(QStringLiteral("WESTBOUND"));
                const QImage drawn = render();
                view.rects.clear();
                view.setNeedsDisplayForAISPosition(t);
                EXPECT_EQ(uncovered(drawn), 0);
            }
    targets.clear();

    view.plotPosition(ship);
    for (const float size : sizes)
        for (const float heading : headings) {
            SCOPED_TRACE(testing::Message() << "own ship, size " << size << ", heading " << heading);
            prefs.positionIconSize = size;
            // Turned by the course or the heading, as the preferences choose.
            view.setCog(heading);
            view.setHeading(heading);
            const QImage drawn = render();
            view.rects.clear();
            view.setNeedsDisplayForPosition(size);
            EXPECT_EQ(uncovered(drawn), 0);
            // One-pixel strips, down and then across the view, each drawn alone: after each sweep
            // the image equals the whole view's, but for a few levels at the edge of the wide
            // outline a strip strokes cut near itself. (Not the circle drawn without a heading: a
            // strip flattens a curve reaching far past it itself.)
            if (size != 3.0f || heading == none)
                continue;
            for (const bool across : {false, true}) {
                QImage strips(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
                strips.fill(Qt::transparent);
                for (int i = 0; i < (across ? kHeight : kWidth); ++i) {
                    const QRect tile = across ? QRect(0, i, kWidth, 1) : QRect(i, 0, 1, kHeight);
                    QPainter painter(&strips);
                    painter.setClipRect(tile);
                    painter.setTransform(toDevice);
                    view.drawRect(painter, toDevice.inverted().mapRect(QRectF(tile)));
                }
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        ASSERT_TRUE(near(strips.pixelColor(x, y), drawn.pixelColor(x, y), 12))
                            << (across ? "rows" : "columns") << " at " << x << ", " << y << ": "
                            << strips.pixelColor(x, y).name(QColor::HexArgb).toStdString() << ", whole "
                            << drawn.pixelColor(x, y).name(QColor::HexArgb).toStdString();
            }
        }
}

// ---------------------------------------------------------------- extents, anchor, scale, menu

TEST_F(Overlay, ExtentTitlesDependOnScaleAndFitTheExtent)
{
    view.setShowExtents(true);
    const QPointF p = chart(ship);
    QRectF hit;
    QPainterPath small;
    small.addRect(QRectF(p.x() - 20, p.y() - 4, 40, 8));
    const QString title = QStringLiteral("A title far wider than its little cell");
    view.setS57ExtentsSource([&] {
        return std::vector<NSChartAnnotateView::Extent>{{small, true, title, [&](const QRectF& r) { hit = r; }}};
    });
    int scale = 2500000;
    view.setDisplayScaleSource([&] { return scale; });
    render();
    EXPECT_TRUE(hit.isNull());
    scale = 2499999;
    render();
    ASSERT_FALSE(hit.isNull());
    EXPECT_LE(hit.width(), 40);
    EXPECT_LE(hit.height(), 8);
    // Centred by the text's size, cut to the extent's.
    EXPECT_NEAR(hit.y(), p.y() - view.textSize(title).height() / 2, 1e-6);
    EXPECT_GT(view.textSize(title).width(), 40);
}

// The extents come from the shared charts model by default: base cells only, labelled with their
// title, the label kept as the record's hit rectangle.
TEST_F(Overlay, ExtentsOfTheChartsModelsBaseCells)
{
    auto makeRecord = [&](const char* name, bool base) {
        auto r = std::make_shared<S57CatalogRecord>();
        r->setPath(std::string("ENC_ROOT/") + name);
        r->setDescription("Harbour");
        r->setNorthLatitude(float(ship.y() + 0.01));
        r->setSouthLatitude(float(ship.y() - 0.01));
        r->setWestLongitude(float(ship.x() - 0.02));
        r->setEastLongitude(float(ship.x() + 0.02));
        r->setBinaryPrimary(base);
        r->buildExtent(projection);
        return r;
    };
    auto base = makeRecord("GB5X01SW.000", true);
    auto update = makeRecord("GB5X01SW.001", false);
    auto records = std::make_shared<S57CatalogRecords>();
    records->addS57CatalogRecord(base);
    records->addS57CatalogRecord(update);
    auto set = S57Chart::s57Chart();
    set->setS57CatalogRecords(records);
    S57ChartsModel::s57Charts()->addS57Chart(set);

    view.setShowExtents(true);
    view.setDisplayScaleSource([] { return 50000; });
    render();
    S57ChartsModel::s57Charts()->removeS57Chart(set);

    ASSERT_NE(base->extentOnChart(), nullptr);
    const QRectF extent = base->extentOnChart()->boundingRect();
    const QSizeF text = view.textSize(QString::fromStdString(base->title()));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(base->hitRect().width, std::min(extent.width(), text.width()), 1e-6);
    EXPECT_NEAR(base->hitRect().x, extent.center().x() - text.width() / 2, 1e-6);
    EXPECT_EQ(update->hitRect().width, 0.0);
}

// The raster outlines and titles are kept between passes: after each change (the projection,
// a chart read, a folder leaving or joining) the kept overlay draws what an overlay asking the
// model anew draws, pixel for pixel, and leaves the same label rectangles, so a click on a
// title still picks its chart.
TEST_F(Overlay, KeptRasterOutlinesDrawAsOutlinesAskedAnew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"12205_12.KAP", "19347_2.KAP"})
        ASSERT_TRUE(QFile::copy(test::dataPath(QStringLiteral("kap/") + name), dir.filePath(name)));
    std::shared_ptr<BSBChartsFolder> folder = BSBChartsModel::readFolder(dir.path());
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->charts().size(), 2u);
    BSBChartsModel* model = BSBChartsModel::bsbCharts();
    model->addFolder(folder);
    const std::shared_ptr<BSBChart> shown = folder->charts().front();
    int scale = 1500000;
    const auto place = [&] {
        projection.setScale(scale);
        projection.chartSize();
        model->buildExtents(projection);
    };
    place();

    const auto setUp = [&](NSChartAnnotateView& overlay) {
        overlay.setS57Controller(&projection);
        overlay.setOwnShipSettingsSource([this] { return prefs; });
        overlay.setRasterChartSource([] { return true; });
        overlay.setDisplayScaleSource([&] { return scale; });
        overlay.setShowExtents(true);
        overlay.setShowScale(false);
    };
    setUp(view);
    const auto drawn = [&](NSChartAnnotateView& overlay, std::vector<QRectF>& hits) {
        const QRectF outline = shown->extentOnChart().value_or(QPainterPath()).boundingRect();
        overlay.setVisibleRect(QRectF(outline.center().x() - kWidth / 2.0, outline.center().y() - kHeight / 2.0,
                                      kWidth, kHeight));
        for (const auto& chart : folder->charts())
            chart->setHitRect(QRectF());
        QImage image = test::overlayPicture(overlay, QSize(kWidth, kHeight));
        hits.clear();
        for (const auto& chart : folder->charts())
            hits.push_back(chart->hitRect());
        return image;
    };

    std::vector<QRectF> keptHits, freshHits;
    QImage before = drawn(view, keptHits);
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"none", [] {}},
        {"the projection", [&] { scale = 2000000; place(); }},
        {"a chart read", [&] { shown->setLoaded(true); }},
        {"the folder leaves", [&] { model->removeFolder(folder); }},
        {"the folder joins", [&] { model->addFolder(folder); place(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.make();
        const QImage kept = drawn(view, keptHits);
        RecordingOverlay fresh;  // asks the model anew
        setUp(fresh);
        const QImage anew = drawn(fresh, freshHits);
        EXPECT_TRUE(kept == anew);
        EXPECT_EQ(keptHits, freshHits);
        if (std::string(c.change) != "none") {
            EXPECT_FALSE(kept == before) << "the change shows";
        }
        before = kept;
        if (std::string(c.change) == "the folder leaves") {
            EXPECT_TRUE(keptHits[0].isNull());
            continue;
        }
        ASSERT_FALSE(keptHits[0].isNull()) << "the shown chart's title is drawn";
        EXPECT_EQ(view.bsbChartAtPositionOnChart(keptHits[0].center()), shown);
    }
    model->removeFolder(folder);
}

// A cell loaded but not read whole is hatched and outlined in red over its whole area, also
// while the outlines are hidden: its blank parts never look like open water.
TEST_F(Overlay, DamagedCellIsMarkedEvenWithExtentsHidden)
{
    const QPointF p = chart(ship);
    QPainterPath area;
    area.addRect(QRectF(p.x() - 60, p.y() - 40, 120, 80));
    const auto redPixels = [&](const QImage& image) {
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        return red;
    };
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        view.setShowExtents(false);
        view.setShowScale(false);
        view.setS57ExtentsSource([&] {
            NSChartAnnotateView::Extent e{area, true, QString(), {}};
            e.damaged = damaged;
            return std::vector<NSChartAnnotateView::Extent>{e};
        });
        const QImage image = render();
        if (!damaged) {
            EXPECT_EQ(redPixels(image), 0);
            continue;
        }
        // The outline and a hatch inside, away from the outline.
        EXPECT_TRUE(colourIs(at(image, QPointF(p.x() - 60, p.y())), Qt::red));
        const QRectF v = view.visibleRect();
        const QPoint corner(int(std::floor(p.x() - 40 - v.x())), int(std::floor(v.y() + v.height() - (p.y() + 20))));
        const QImage inside = image.copy(QRect(corner, QSize(30, 30)));
        EXPECT_GT(redPixels(inside), 30);
        EXPECT_LT(redPixels(inside), 30 * 30 * 3 / 4);  // a hatch, not a fill
    }
}

TEST_F(Overlay, AnchorCircleSmallerThanTwoPointsDrawsNothing)
{
    view.setAnchorAlarm(ship);
    prefs.anchorDragDistance = 0.005f;  // under 1 point at 1:200,000
    projection.setScale(200000);
    projection.chartSize();
    EXPECT_TRUE(view.buildAnchorAlarmPerimeterPath().isEmpty());
    projection.setScale(50000);
    projection.chartSize();
    prefs.anchorDragDistance = 0.1f;
    const OverlayPath circle = view.buildAnchorAlarmPerimeterPath();
    ASSERT_FALSE(circle.isEmpty());
    EXPECT_EQ(circle.lineWidth(), 3);
    // The circle's radius is the projected distance due north; the cross reaches 10 points.
    const QPointF c = chart(ship);
    const NavPoint north = NavMath::positionAtDistance(NavPoint{ship.x(), ship.y()}, 0, 0.1);
    const double r = chart(QPointF(north.x, north.y)).y() - c.y();
    EXPECT_NEAR(circle.bounds().width(), 2 * std::max(r, 10.0), 0.05);
}

TEST(OverlayScaleBar, DistanceHalvesAtHighLatitudesAndTicksAreSpacedByAQuarter)
{
    EXPECT_EQ(NSChartAnnotateView::scaleBarDistance(1.0f, 60.0), 1.0f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarDistance(1.0f, 65.0), 0.5f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarDistance(1.0f, -65.0), 0.5f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarDistance(1.0f, 70.0), 0.5f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarDistance(1.0f, 75.0), 0.25f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarTicks(100.0f), (std::vector<long>{25, 51, 77}));
    EXPECT_EQ(NSChartAnnotateView::scaleBarTicks(100.9f), (std::vector<long>{25, 51, 77}));
    EXPECT_EQ(NSChartAnnotateView::scaleBarTicks(3.0f), (std::vector<long>{0, 1, 2}));
    EXPECT_TRUE(NSChartAnnotateView::scaleBarTicks(0.0f).empty());
}

// The bar and its label stay inside the view at any scale, latitude and view width, the bar true
// to the chart for the distance its label gives; the palette's distance is kept where it fits.
TEST_F(Overlay, ScaleBarStaysInTheViewAndLabelledAndTrueToTheChart)
{
    struct Case {
        int scale;
        double latitude;
        double width;
        bool paletteDistanceFits;
    };
    const Case cases[] = {
        {75000, 58.0, 1366, true},
        {75000, 58.0, 400, false},    // the palette's 8 miles would run past the view
        {75000, 10.0, 1920, true},
        {2500, 50.0, 800, false},
        {20000000, 0.0, 900, true},
        {500000, 65.0, 600, true},    // halved above 60 degrees
        {150000, 78.0, 300, false},
        {75000, 58.0, 60, false},     // too narrow for any labelled bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "1:" << c.scale << " at " << c.latitude << " in " << c.width);
        projection.setScale(c.scale);
        projection.chartSize();
        const QPointF centre = chart(QPointF(-1.0, c.latitude));
        const QRectF v(centre.x() - c.width / 2, centre.y() - 150, c.width, 300);
        view.setVisibleRect(v);
        std::size_t index = 0;
        while (ChartSettingsController::kScales[index] != c.scale)
            ++index;
        const float palette = ChartSettingsController::kScaleDistances[index];
        const NSChartAnnotateView::ScaleBar bar = view.scaleBar(palette);
        if (c.width < 100) {
            EXPECT_FALSE(bar.shown);
            continue;
        }
        ASSERT_TRUE(bar.shown);
        EXPECT_FALSE(bar.text.isEmpty());
        EXPECT_LE(bar.labelBox.right(), v.right());
        EXPECT_GE(bar.length, 10);
        EXPECT_NEAR(bar.labelBox.left(), v.x() + 44 + bar.length, 1e-3);
        const NavPoint left = projection.pointToPosition(NavPoint{v.x(), v.y()});
        const NavPoint right = projection.pointToPosition(NavPoint{v.x() + v.width() - 1, v.y()});
        const double ground = NavMath::distanceFromPoint(left, right);
        EXPECT_NEAR(bar.length, bar.distance / ground * v.width(), 1e-3 * bar.length);
        const float full = NSChartAnnotateView::scaleBarDistance(palette, left.y);
        if (c.paletteDistanceFits)
            EXPECT_EQ(bar.distance, full);
        else
            EXPECT_LT(bar.distance, full);
    }
    EXPECT_EQ(NSChartAnnotateView::scaleBarStepDown(8.0f), 5.0f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarStepDown(5.0f), 2.0f);
    EXPECT_FLOAT_EQ(NSChartAnnotateView::scaleBarStepDown(1.0f), 0.5f);
    EXPECT_EQ(NSChartAnnotateView::scaleBarStepDown(0.0f), 0.0f);
}

TEST_F(Overlay, RasterEntriesFollowTheMapsItem)
{
    QMenu menu;
    QAction* zoomIn = menu.addAction(QStringLiteral("Zoom In"));
    QAction* maps = menu.addAction(QStringLiteral("Maps"));
    view.setContextMenu(&menu, {{QStringLiteral("viewZoomInMenuItem"), QVariant::fromValue(zoomIn)},
                                {QStringLiteral("viewMapsMenuItem"), QVariant::fromValue(maps)}});
    auto a = BSBChart::bsbChart();
    auto b = BSBChart::bsbChart();
    view.setIntersectingBSBCharts({a, b});
    ASSERT_EQ(menu.actions().size(), 6);
    EXPECT_TRUE(menu.actions()[2]->isSeparator());
    EXPECT_EQ(menu.actions()[3]->text(), Bundle::localizedString(QStringLiteral("NSAutomatic")));

    // Picking the second chart, then the automatic entry.
    menu.actions()[5]->trigger();
    EXPECT_EQ(view.selectedIntersectingBSBChart(), b);
    EXPECT_FALSE(view.intersectingBSBChartAutomatic());
    menu.actions()[3]->trigger();
    EXPECT_TRUE(view.intersectingBSBChartAutomatic());

    // A picked chart that no longer intersects is not answered.
    view.setSelectedIntersectingBSBChart(a);
    view.setIntersectingBSBCharts({});
    EXPECT_EQ(view.selectedIntersectingBSBChart(), nullptr);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().back(), maps);
}

// ---------------------------------------------------------------- redraw requests

TEST_F(Overlay, FixInvalidatesTheShipAtOldAndNewPlacesOnlyWhenSomethingChanged)
{
    view.plotPosition(ship);
    const QPointF p = chart(ship);
    // The hull (20 x 28) turned any way, 15 points around: 29 points each side of the fix.
    EXPECT_EQ(view.rects, (std::vector<QRectF>{QRectF(p.x() - 29, p.y() - 29, 58, 58)}));

    view.rects.clear();
    view.plotPosition(ship);
    EXPECT_TRUE(view.rects.empty());

    const QPointF next(ship.x() + 0.001, ship.y());
    const QPointF q = chart(next);
    view.plotPosition(next);
    EXPECT_EQ(view.rects, (std::vector<QRectF>{QRectF(p.x() - 29, p.y() - 29, 58, 58),
                                               QRectF(q.x() - 29, q.y() - 29, 58, 58)}));

    // The same fix after a goto started redraws the ship and the line to the waypoint.
    FakeNavigation navigation;
    FakeWaypoint w{NavPoint{ship.x() + 0.01, ship.y() + 0.005}, QStringLiteral("WP1")};
    navigation.gotoWp = &w;
    navigation.waypoints = {&w};
    view.setNavigation(&navigation);
    view.rects.clear();
    view.plotPosition(next);
    ASSERT_GE(view.rects.size(), 3u);
    EXPECT_EQ(view.rects[0], QRectF(q.x() - 29, q.y() - 29, 58, 58));
    EXPECT_EQ(view.beginDragOnGPSPoint(), next);
    EXPECT_EQ(view.endDragOnGPSPoint(), QPointF(w.position.x, w.position.y));
    const QRectF line = QRectF(q, chart(QPointF(w.position.x, w.position.y))).normalized().adjusted(-20, -20, 20, 20);
    expectRectNear(view.rects.back(), line);
    EXPECT_GE(navigation.fromWaypointsCalls, 1);
}

TEST_F(Overlay, CourseAndHeadingChangesBelowTwoDegreesAreIgnored)
{
    view.plotPosition(ship);
    struct Case {
        float stored, next;
        bool taken;
    } cases[] = {
        {180.0f, 181.5f, false}, {180.0f, 182.0f, true},   {180.0f, 178.5f, false}, {180.0f, 178.0f, true},
        {180.0f, -1000.0f, true}, {-1000.0f, -1000.0f, true}, {180.0f, 180.0f, false}, {-1000.0f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.next);
        view.setCog(c.stored);
        view.setHeading(c.stored);
        if (c.stored == -1000.0f) {  // make sure -1000 is stored
            view.setCog(-1000.0f);
            view.setHeading(-1000.0f);
        }
        ASSERT_EQ(view.cog(), c.stored);
        view.rects.clear();
        view.setCog(c.next);
        EXPECT_EQ(view.cog(), c.taken ? c.next : c.stored);
        EXPECT_EQ(view.rects.size(), c.taken ? 2u : 0u);
        view.setHeading(c.next);
        EXPECT_EQ(view.heading(), c.taken ? c.next : c.stored);
    }

    // Speed has no threshold.
    view.setSog(6.0f);
    view.rects.clear();
    view.setSog(6.01f);
    EXPECT_EQ(view.sog(), 6.01f);
    EXPECT_EQ(view.rects.size(), 2u);
}

TEST_F(Overlay, FixesDuringADragOrLiveResizeAreDropped)
{
    view.plotPosition(ship);
    view.setCog(90);
    const QPointF next(ship.x() + 0.001, ship.y());
    for (int gesture = 0; gesture < 2; ++gesture) {
        SCOPED_TRACE(gesture == 0 ? "drag" : "live resize");
        if (gesture == 0)
            view.setMouseDragging(true);
        else
            view.setInLiveResize(true);
        view.rects.clear();
        view.plotPosition(next);
        view.setCog(120);
        view.setSog(5);
        view.setHeading(10);
        EXPECT_EQ(view.positionOnGPSPoint(), ship);
        EXPECT_EQ(view.cog(), 90.0f);
        EXPECT_EQ(view.sog(), -1000.0f);
        EXPECT_EQ(view.heading(), -1000.0f);
        EXPECT_TRUE(view.rects.empty());
        view.setMouseDragging(false);
        view.setInLiveResize(false);
    }
    view.plotPosition(next);
    EXPECT_EQ(view.positionOnGPSPoint(), next);
}

TEST_F(Overlay, VelocityVectorIsInvalidatedWithTheShip)
{
    prefs.velocityVector = 10;
    view.plotPosition(ship);
    view.setSog(6);
    view.rects.clear();
    view.setCog(0);
    // Old course (none): the ship only; new course: the ship and its vector, 1 NM north.
    const QPointF p = chart(ship);
    const NavPoint end = NavMath::positionAtDistance(NavPoint{ship.x(), ship.y()}, 0, 1.0);
    const QPointF e = chart(QPointF(end.x, end.y));
    ASSERT_EQ(view.rects.size(), 3u);
    expectRectNear(view.rects[2], QRectF(p, e).normalized().adjusted(-2, -2, 2, 2));
}

TEST_F(Overlay, ItemRequestsInvalidateTheirBoundsPlusTheirMargins)
{
    const QRectF v = view.visibleRect();
    FakeNavigation navigation;
    FakeWaypoint w{NavPoint{ship.x(), ship.y()}, QStringLiteral("HARBOUR")};
    FakeWaypoint stranger{NavPoint{ship.x(), ship.y()}, QStringLiteral("X")};
    std::vector<FakeWaypoint*> route{&w};
    navigation.waypoints = {&w};
    view.setNavigation(&navigation);
    const QPointF p = chart(ship);

    // A waypoint: 30 points around its point and name.
    const QSizeF text = view.textSize(QStringLiteral("HARBOUR"));
    const QRectF wr(p.x() - 30, p.y() - 30, text.width() + 60, text.height() + 60);
    EXPECT_EQ(view.setNeedsDisplayForWaypoint(&w), wr);
    EXPECT_EQ(view.rects, (std::vector<QRectF>{wr}));

    // Null: the whole visible rectangle, the zero rectangle returned.
    view.rects.clear();
    EXPECT_EQ(view.setNeedsDisplayForWaypoint(nullptr), QRectF());
    EXPECT_EQ(view.rects, (std::vector<QRectF>{v}));

    // A route asked for with a waypoint it does not hold: nothing; with its own: its waypoints.
    view.rects.clear();
    view.setNeedsDisplayForRoute(&route, &stranger);
    EXPECT_TRUE(view.rects.empty());
    view.setNeedsDisplayForRoute(&route, &w);
    EXPECT_EQ(view.rects, (std::vector<QRectF>{wr}));

    // A target: its symbol (10 x 26) turned any way, 25 points around, and its name, 70 points
    // more.
    view.rects.clear();
    AISPosition* t = addTarget(p);
    t->setName(QStringLiteral("EVA"));
    const QSizeF tt = view.textSize(QStringLiteral("EVA"));
    view.setNeedsDisplayForAISPosition(t);
    EXPECT_EQ(view.rects, (std::vector<QRectF>{QRectF(p.x() - 13 - 25, p.y() - 13 - 25, tt.width() + 26 + 50 + 70,
                                                      tt.height() + 26 + 50 + 70)}));

    // The scale strip only while the bar is shown; GRIB the whole view.
    view.rects.clear();
    view.setNeedsDisplayForScale();
    view.setShowScale(false);
    view.setNeedsDisplayForScale();
    view.setNeedsDisplayForGrib();
    EXPECT_EQ(view.rects, (std::vector<QRectF>{QRectF(v.x(), v.y(), v.width(), 36), v}));
}

TEST_F(Overlay, TrackPointRequestCoversThePointAndItsPredecessor)
{
    FakeNavigation navigation;
    FakeWaypoint first{NavPoint{ship.x(), ship.y()}, {}};
    FakeWaypoint second{NavPoint{ship.x() + 0.002, ship.y() + 0.001}, {}};
    navigation.track = {&first, &second};
    view.setNavigation(&navigation);
    const QPointF a = chart(ship);
    const QPointF b = chart(QPointF(second.position.x, second.position.y));

    view.setNeedsDisplayForTrack(&second);
    ASSERT_EQ(view.rects.size(), 1u);
    expectRectNear(view.rects[0], QRectF(a - QPointF(10, 10), QSizeF(20, 20)).united(QRectF(b - QPointF(10, 10), QSizeF(20, 20))), 1e-2);

    // The first point has no predecessor: its own square.
    view.rects.clear();
    view.setNeedsDisplayForTrack(&first);
    expectRectNear(view.rects.at(0), QRectF(a - QPointF(10, 10), QSizeF(20, 20)), 1e-2);

    // The selected point is drawn with the ship symbol: the squares grow by its size.
    prefs.positionIconSize = 1.5f;  // a 30 x 42 symbol
    navigation.selected = &first;
    view.rects.clear();
    view.setNeedsDisplayForTrack(&second);
    expectRectNear(view.rects.at(0), QRectF(a - QPointF(25, 31), QSizeF(50, 62)).united(QRectF(b - QPointF(25, 31), QSizeF(50, 62))), 1e-2);

    // Null: everything.
    view.rects.clear();
    view.setNeedsDisplayForTrack(nullptr);
    EXPECT_EQ(view.rects, (std::vector<QRectF>{view.visibleRect()}));
}

TEST_F(Overlay, WaypointFieldsAreClearedOnceWhenTheGotoEnds)
{
    CountingPalette palette;
    view.setChartSettingsController(&palette);
    FakeNavigation navigation;
    FakeWaypoint w{NavPoint{ship.x() + 0.01, ship.y()}, QStringLiteral("WP")};
    navigation.gotoWp = &w;
    view.setNavigation(&navigation);
    view.plotPosition(ship);
    EXPECT_EQ(palette.clears, 0);
    EXPECT_EQ(view.endDragOnGPSPoint(), QPointF(w.position.x, w.position.y));

    navigation.gotoWp = nullptr;
    view.plotPosition(QPointF(ship.x() + 0.001, ship.y()));
    EXPECT_EQ(palette.clears, 1);
    EXPECT_EQ(view.beginDragOnGPSPoint(), QPointF(-10000, -10000));
    view.plotPosition(QPointF(ship.x() + 0.002, ship.y()));
    EXPECT_EQ(palette.clears, 1);
}

// A new goto's figures come at once, from the last fix: before, the palette kept the old
// goto's distance and bearing until the next fix came in.
TEST_F(Overlay, ANewGotosFiguresAreWorkedOutAtOnceFromTheLastFix)
{
    ChartSettingsController palette;
    view.setChartSettingsController(&palette);
    FakeNavigation navigation;
    FakeWaypoint east{NavPoint{ship.x() + 0.01, ship.y()}, QStringLiteral("East")};
    FakeWaypoint north{NavPoint{ship.x(), ship.y() + 0.02}, QStringLiteral("North")};
    navigation.gotoWp = &east;
    navigation.waypoints = {&east, &north};
    view.setNavigation(&navigation);
    view.plotPosition(ship);
    const NavPoint own{ship.x(), ship.y()};
    EXPECT_FLOAT_EQ(palette.distanceToWaypoint(), NavMath::distanceFromPoint(own, east.position));

    // The goto moves on to North; no fix comes.
    navigation.gotoWp = &north;
    view.gotoChanged();
    EXPECT_FLOAT_EQ(palette.distanceToWaypoint(), NavMath::distanceFromPoint(own, north.position));
    EXPECT_FLOAT_EQ(palette.bearingToWaypoint(), NavMath::bearingFromPoint(own, north.position));
    EXPECT_EQ(view.endDragOnGPSPoint(), QPointF(north.position.x, north.position.y));
}

TEST_F(Overlay, AnchorChangeRedrawsTheWholeViewOnce)
{
    view.setAnchorAlarm(ship);
    view.setAnchorAlarm(ship);
    EXPECT_EQ(view.rects, (std::vector<QRectF>{view.visibleRect()}));
}

} // namespace
} // namespace marlix::ns_chart_annotate_view_test
