// The chart window controller against a recording chart view: the fix road, follow mode,
// course-up, the rebuild, centring, the depth alarm, the settings and the command notification.

#include "ControllerFixtures.h"

#include "core/Alert.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMessageBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace marlix {
namespace {

using test::ChartWindowFixture;

const QPointF kNone{-10000.0, -10000.0};
const QPointF kHarbour{-122.45, 37.80};

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TEST(ChartController, EveryFixIsItsOwnIdleNotificationAfterTheCurrentPass)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.chart.plotPosition(QPointF(-122.40, 37.80));
    f.chart.plotPosition(QPointF(-122.41, 37.81));
    // The fix went to the other windows at once, in order; the chart work waits for the loop.
    EXPECT_EQ(f.peers.log.back(), "transponder fix");
    EXPECT_EQ(f.peers.count("waypoint fix"), 2);
    EXPECT_EQ(f.palette.positionOnGPSPoint(), QPointF(-122.41, 37.81));
    EXPECT_TRUE(f.view.plotted.empty());
    ASSERT_TRUE(test::spinUntil([&] { return f.view.plotted.size() == 2; }));
    EXPECT_EQ(f.view.plotted[0], QPointF(-122.40, 37.80));
    EXPECT_EQ(f.view.plotted[1], QPointF(-122.41, 37.81));
    EXPECT_EQ(f.chart.positionOnGPSPoint(), QPointF(-122.41, 37.81));
}

TEST(ChartController, AFixOlderThanFiveSecondsIsDroppedUnlessItIsNoPosition)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.fix(kHarbour);
    f.chart.setDepthAlarmChart(true);
    ASSERT_TRUE(f.chart.depthAlarmChart());

    auto idle = [&](const QPointF& p, int ageMs) {
        Notification n;
        n.name = ChartController::kIdleNotification;
        n.object = QVariant::fromValue(PointDateModel(QDateTime::currentDateTimeUtc().addMSecs(-ageMs), p));
        NotificationCenter::defaultCenter().post(n);
    };
    const size_t plotted = f.view.plotted.size();
    idle(QPointF(-122.46, 37.81), 5500);
    EXPECT_EQ(f.view.plotted.size(), plotted);
    EXPECT_EQ(f.chart.positionOnGPSPoint(), kHarbour);

    idle(QPointF(-122.46, 37.81), 4000);
    EXPECT_EQ(f.chart.positionOnGPSPoint(), QPointF(-122.46, 37.81));

    // An old loss of position still counts: the chart alarm goes off and follow mode re-arms.
    idle(kNone, 60000);
    EXPECT_EQ(f.chart.positionOnGPSPoint(), kNone);
    EXPECT_FALSE(f.chart.depthAlarmChart());
    EXPECT_EQ(f.chart.lastCenterToPositionOnChartPoint(), kNone);

    // A notification without a fix is no position.
    f.fix(kHarbour);
    NotificationCenter::defaultCenter().post(ChartController::kIdleNotification);
    EXPECT_EQ(f.chart.positionOnGPSPoint(), kNone);
}

TEST(ChartController, FollowModeRecentresOnlyAfterSixteenPointsAndNotWhileDragging)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.chart.onViewPositionCentered();
    ASSERT_TRUE(f.chart.centerToPosition());

    // The first fix after switching follow on always centres.
    f.fix(kHarbour);
    const QPointF p0 = f.chartPoint(kHarbour);
    EXPECT_LT(distance(f.view.centre(), p0), 1e-6);
    EXPECT_EQ(f.chart.lastCenterToPositionOnChartPoint(), p0);

    struct Case {
        double dx;
        bool recentres;
    };
    for (const Case c : {Case{15.8, false}, Case{-15.8, false}, Case{16.2, true}}) {
        const QPointF last = f.chart.lastCenterToPositionOnChartPoint();
        const QPointF position = f.position(last + QPointF(c.dx, 0.0));
        const QPointF target = f.chartPoint(position);
        ASSERT_NEAR(distance(target, last), std::fabs(c.dx), 0.1);
        const size_t scrolls = f.view.scrolls.size();
        f.fix(position);
        EXPECT_EQ(f.view.scrolls.size() > scrolls, c.recentres) << c.dx;
        if (c.recentres) {
            EXPECT_LT(distance(f.view.centre(), target), 1e-6);
        }
    }

    // Dragging: the own ship moves, the chart stays.
    f.view.dragging = true;
    const size_t scrolls = f.view.scrolls.size();
    const QPointF far = f.position(f.chart.lastCenterToPositionOnChartPoint() + QPointF(300.0, 0.0));
    f.fix(far);
    EXPECT_EQ(f.view.plotted.back(), far);
    EXPECT_EQ(f.view.scrolls.size(), scrolls);
    f.view.dragging = false;

    // Editing a waypoint holds the chart as well; follow mode off never moves it.
    f.view.editing = true;
    f.fix(kHarbour);
    EXPECT_EQ(f.view.scrolls.size(), scrolls);
    f.view.editing = false;
    f.chart.onViewPositionCentered();
    f.fix(far);
    EXPECT_EQ(f.view.scrolls.size(), scrolls);
}

TEST(ChartController, OffsetModeCentresAheadOfTheShip)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.chart.onViewPositionCentered();
    f.chart.onViewPositionOffset();
    f.chart.setSog(6.0f);

    struct Case {
        float cog;
        QPointF ahead;  // view centre minus own ship, in points
    };
    // The viewport is 800 x 600: ahead by up to 800/3.5 sideways and 600/3.5 up or down.
    for (const Case c : {Case{90.0f, {800.0 / 3.5, 0.0}}, Case{180.0f, {0.0, -600.0 / 3.5}}}) {
        ChartWindowFixture g;
        g.zoomTo(7);
        g.chart.onViewPositionCentered();
        g.chart.onViewPositionOffset();
        g.chart.setSog(6.0f);
        g.chart.setCog(c.cog);
        g.fix(kHarbour);
        const QPointF shift = g.view.centre() - g.chartPoint(kHarbour);
        EXPECT_NEAR(shift.x(), c.ahead.x(), 1e-3) << c.cog;
        EXPECT_NEAR(shift.y(), c.ahead.y(), 1e-3) << c.cog;
    }

    // Too slow, or no course: centred on the ship.
    f.chart.setSog(0.4f);
    f.chart.setCog(90.0f);
    EXPECT_EQ(f.chart.offset(), QPointF(0.0, 0.0));
    f.chart.setSog(6.0f);
    f.chart.setCog(-1000.0f);
    EXPECT_EQ(f.chart.offset(), QPointF(0.0, 0.0));
}

TEST(ChartController, CourseUpTurnsAtFifteenDegreesOfPlainDifference)
{
    struct Case {
        float rotation;
        float cog;
        bool turns;
    };
    for (const Case c : {Case{10.0f, 24.0f, false}, Case{10.0f, 25.0f, true}, Case{359.0f, 1.0f, true},
                         Case{20.0f, 5.0f, true}, Case{20.0f, 5.5f, false}}) {
        ChartWindowFixture f;
        f.zoomTo(7);
        f.fix(kHarbour);
        f.chart.startCourseUp();
        ASSERT_TRUE(f.chart.courseUp());
        EXPECT_TRUE(f.chart.centerToPosition());
        EXPECT_TRUE(f.chart.viewCourseUpMenuItem()->isChecked());
        f.chart.s57Controller().setRotate(c.rotation);
        const int rebuilds = f.peers.count("rebuild");
        f.chart.setCog(c.cog);
        EXPECT_EQ(f.chart.s57Controller().rotate(), c.turns ? c.cog : c.rotation) << c.rotation << " " << c.cog;
        EXPECT_EQ(f.peers.count("rebuild") > rebuilds, c.turns);
    }

    // The heading turns the chart instead when the own-ship icon follows the instruments.
    ChartWindowFixture f;
    f.zoomTo(7);
    f.fix(kHarbour);
    f.prefs.instrumentsButtonCell()->click();
    ASSERT_TRUE(f.prefs.positionIconInstrumentsSource());
    f.chart.startCourseUp();
    f.chart.setCog(90.0f);
    EXPECT_EQ(f.chart.s57Controller().rotate(), 0.0f);
    f.chart.setHeading(14.0f);
    EXPECT_EQ(f.chart.s57Controller().rotate(), 0.0f);
    EXPECT_EQ(f.chart.heading(), 0.0f);  // a small change keeps the stored heading
    f.chart.setHeading(30.0f);
    EXPECT_EQ(f.chart.s57Controller().rotate(), 30.0f);
    EXPECT_EQ(f.chart.heading(), 30.0f);
}

TEST(ChartController, CourseUpEndsAboveOneToFiveHundredThousandAndWithoutAFix)
{
    ChartWindowFixture f;
    f.zoomTo(9);  // 1:500,000
    f.fix(kHarbour);
    f.chart.startCourseUp();
    f.chart.setCog(40.0f);
    ASSERT_EQ(f.chart.s57Controller().rotate(), 40.0f);
    f.palette.onViewZoomOut();  // 1:750,000
    EXPECT_FALSE(f.chart.courseUp());
    EXPECT_FALSE(f.chart.viewCourseUpMenuItem()->isChecked());
    EXPECT_EQ(f.chart.s57Controller().rotate(), 0.0f);

    f.palette.onViewZoomIn();
    f.chart.startCourseUp();
    ASSERT_TRUE(f.chart.courseUp());
    f.chart.plotPosition(kNone);
    EXPECT_FALSE(f.chart.courseUp());
}

TEST(ChartController, RebuildSizesTheDocumentAndRecentresOnTheSamePosition)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.chart.centerToPoint(f.chartPoint(kHarbour));
    f.palette.zoomSliderControl()->setValue(2);
    f.chart.showImage();

    const ChartSize size = ChartProjection::chartSizeFor(f.chart.s57Controller().dpi(), 150000);
    EXPECT_EQ(f.view.frame, QSizeF(size.width, size.height));
    EXPECT_EQ(f.peers.log.back(), "rebuild 150000 2");
    EXPECT_EQ(f.chart.lastCenterToPositionOnChartPoint(), kNone);

    // Zooming in keeps the same position in the middle of the window.
    f.zoomTo(2);
    EXPECT_EQ(f.chart.s57Controller().scale(), 10000);
    EXPECT_LT(distance(f.view.centre(), f.chartPoint(kHarbour)), 2.0);
    const QPointF centre = f.chart.centerPointOnChart();
    EXPECT_NEAR(centre.x(), kHarbour.x(), 1e-4);
    EXPECT_NEAR(centre.y(), kHarbour.y(), 1e-4);
}

TEST(ChartController, CentringOnTwoPositionsAndZoomingToThem)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    const QPointF a(-122.50, 37.85), b(-122.40, 37.75);
    f.chart.centerToGPS(a, b);
    const QPointF mid = (f.chartPoint(a) + f.chartPoint(b)) / 2.0;
    EXPECT_LT(distance(f.view.centre(), mid), 0.5);

    // 0.1 by 0.1 degrees near 38 N is some 193 x 244 points at 1:150,000: at 1:50,000 its
    // height (732) overflows the 600-point window, at 1:75,000 (488) it fits.
    f.chart.zoomToGPS(a, b);
    EXPECT_EQ(f.palette.scale(), 75000);

    // Either position off the chart: nothing moves.
    const size_t scrolls = f.view.scrolls.size();
    f.chart.centerToGPS(kNone, b);
    f.chart.zoomToGPS(a, kNone);
    EXPECT_EQ(f.view.scrolls.size(), scrolls);
    EXPECT_EQ(f.palette.scale(), 75000);
}

TEST(ChartController, DepthAlarmFiresOnceOnAnApproachToShallowWater)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.prefs.setWaterDepth(10.0f);  // feet
    // Shallow (2 m) east of -122.45, deep (20 m) west of it.
    const double edge = f.chartPoint(QPointF(-122.45, 37.8)).x();
    f.peers.depthAt = [edge](const NavPoint& p) -> std::optional<float> { return p.x >= edge ? 2.0f : 20.0f; };

    // Arming needs a fix.
    f.chart.setDepthAlarmChart(true);
    f.chart.setDepthAlarmInstruments(true);
    EXPECT_FALSE(f.chart.depthAlarmChart());
    EXPECT_FALSE(f.chart.depthAlarmInstruments());
    f.fix(QPointF(-122.50, 37.8));
    f.chart.setDepthAlarmChart(true);
    ASSERT_TRUE(f.chart.depthAlarmChart());

    QString text;
    test::ModalAnswerer answer([&text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            box->accept();
        }
    });
    for (double lon = -122.49; lon <= -122.43; lon += 0.01)
        f.fix(QPointF(lon, 37.8));
    ASSERT_TRUE(test::spinUntil([&] { return answer.count() > 0; }));
    EXPECT_EQ(f.peers.beeps, 1);
    EXPECT_EQ(answer.count(), 1);
    EXPECT_FALSE(f.chart.depthAlarmChart());
    EXPECT_FALSE(f.chart.depthAlarmInstruments());
    // 2 m is 6.56 feet, shown in the user's depth units.
    EXPECT_TRUE(text.startsWith(Alert::localizedStringWithKey(QStringLiteral("NSDepthAlarm")) + '\n')) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("6.6"))) << text.toStdString();
}

TEST(ChartController, DepthAlarmLooksAheadAlongTheVelocityVector)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.prefs.visualButton()->setChecked(false);
    f.prefs.velocityVectorStepper()->setValue(6);
    ASSERT_EQ(f.prefs.velocityVector(), 6);
    f.fix(kHarbour);
    f.chart.setSog(10.0f);
    f.chart.setCog(90.0f);
    f.chart.setDepthAlarmChart(true);
    f.peers.depthQueries.clear();
    f.fix(kHarbour);
    ASSERT_EQ(f.peers.depthQueries.size(), 1u);
    // Six minutes at 10 knots: one nautical mile east, one minute of longitude / cos(latitude).
    const QPointF ahead = f.position(QPointF(f.peers.depthQueries[0].x, f.peers.depthQueries[0].y));
    EXPECT_NEAR(ahead.x(), kHarbour.x() + 1.0 / 60.0 / std::cos(kHarbour.y() * M_PI / 180.0), 1e-4);
    EXPECT_NEAR(ahead.y(), kHarbour.y(), 1e-4);

    // Deeper than the alarm depth, or no cell there: silence.
    f.peers.depthAt = [](const NavPoint&) -> std::optional<float> { return 3.1f; };  // 10.17 ft > 10 ft
    f.fix(kHarbour);
    f.peers.depthAt = [](const NavPoint&) -> std::optional<float> { return std::nullopt; };
    f.fix(kHarbour);
    EXPECT_TRUE(f.chart.depthAlarmChart());
    EXPECT_EQ(f.peers.beeps, 0);

    // The instrument alarm checks the sounder's depth (feet) as it arrives.
    f.chart.setDepthAlarmInstruments(true);
    f.chart.setDepth(12.0f);
    EXPECT_EQ(f.peers.beeps, 0);
    f.chart.setDepth(9.5f);
    EXPECT_EQ(f.peers.beeps, 1);
    EXPECT_FALSE(f.chart.depthAlarmInstruments());
    EXPECT_FALSE(f.chart.depthAlarmChart());
}

TEST(ChartController, LastChartPositionIsValidatedWhenLoaded)
{
    struct Case {
        std::optional<double> lat, lon;
        QPointF expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, QPointF(-115.0, 39.0)},
        {10.0, std::nullopt, QPointF(-115.0, 39.0)},
        {-33.5, 151.25, QPointF(151.25, -33.5)},
        {10.0, 180.0, kNone},
        {-90.0, 0.0, kNone},
    };
    for (const Case& c : cases) {
        ChartWindowFixture f;
        if (c.lat)
            OldSettings::setItem(QStringLiteral("lastChartPositionLatitude"), *c.lat);
        if (c.lon)
            OldSettings::setItem(QStringLiteral("lastChartPositionLongitude"), *c.lon);
        f.chart.loadSettings();
        EXPECT_EQ(f.chart.lastPositionOnGPSPoint(), c.expected) << c.lat.value_or(-1) << " " << c.lon.value_or(-1);
    }
}

TEST(ChartController, BaseChartEntryNeedsAValidBaseChart)
{
    struct Case {
        std::optional<bool> stored;
        bool valid;
        bool on;
    };
    for (const Case c : {Case{std::nullopt, true, true}, Case{std::nullopt, false, false}, Case{true, false, false},
                         Case{false, true, false}, Case{true, true, true}}) {
        ChartWindowFixture f;
        f.peers.baseValid = c.valid;
        if (c.stored)
            OldSettings::setItem(QStringLiteral("viewBaseChart"), *c.stored);
        f.peers.log.clear();
        f.chart.loadSettings();
        EXPECT_EQ(f.chart.viewBaseChartMenuItem()->isChecked(), c.on);
        EXPECT_EQ(f.peers.log.front(), c.on ? "baseShow 1" : "baseShow 0");
    }
}

// The scale bar shows from the first start with its entry ticked; hidden, it stays hidden
// after a restart, and shown again it comes back.
TEST(ChartController, TheScaleEntrySaysWhatTheBarDoesAcrossRestarts)
{
    ChartWindowFixture first;  // a fresh store
    first.chart.loadSettings();
    EXPECT_TRUE(first.chart.viewScaleMenuItem()->isChecked());
    EXPECT_EQ(first.view.scaleShown, true);
    for (const bool shown : {false, true}) {
        first.chart.viewScaleMenuItem()->trigger();
        ASSERT_EQ(first.chart.viewScaleMenuItem()->isChecked(), shown);
        ChartWindowFixture restarted;  // clears the store first: written again below
        first.chart.saveSettings();
        restarted.chart.loadSettings();
        EXPECT_EQ(restarted.chart.viewScaleMenuItem()->isChecked(), shown);
        EXPECT_EQ(restarted.view.scaleShown, shown);
    }
}

TEST(ChartController, SettingsRoundTripThroughTheStore)
{
    {
        ChartWindowFixture f;
        f.zoomTo(7);
        f.chart.onViewPositionCentered();
        f.chart.viewScaleMenuItem()->setChecked(true);
        f.chart.viewObjectsMenuItem(QStringLiteral("viewObjectsSoundings"))->setChecked(false);
        f.fix(kHarbour);
        f.chart.saveSettings();
        // Single precision, as stored.
        EXPECT_EQ(OldSettings::doubleItem(QStringLiteral("lastChartPositionLatitude"), 0), double(float(kHarbour.y())));
        EXPECT_EQ(OldSettings::item(QStringLiteral("viewObjectsSoundings"), SettingClass::Number).toLongLong(), 0);

        ChartWindowFixture g;  // clears the store first: write again and load into a fresh window
        f.chart.saveSettings();
        g.chart.loadSettings();
        EXPECT_TRUE(g.chart.centerToPosition());
        EXPECT_TRUE(g.chart.viewScaleMenuItem()->isChecked());
        EXPECT_FALSE(g.chart.viewObjectsMenuItem(QStringLiteral("viewObjectsSoundings"))->isChecked());
        EXPECT_NEAR(g.chart.lastPositionOnGPSPoint().x(), kHarbour.x(), 1e-5);
    }
    // Without a position (no fix, nothing visible) nothing is written.
    ChartWindowFixture f;
    f.view.viewport = QSizeF();
    f.chart.saveSettings();
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("lastChartPositionLatitude")));
}

TEST(ChartController, CommandsOfTheChartNotification)
{
    ChartWindowFixture f;
    auto post = [](const QVariant& command) {
        NotificationCenter::defaultCenter().post(ChartController::kChartNotification, command);
    };
    post(QStringLiteral("raster off"));  // already off
    post(QStringLiteral("raster start"));
    post(QStringLiteral("raster start"));  // already on
    EXPECT_TRUE(f.chart.rasterChart());
    post(QStringLiteral("raster off"));
    EXPECT_FALSE(f.chart.rasterChart());
    ASSERT_EQ(f.peers.options.size(), 2u);
    EXPECT_EQ(f.peers.options[0], std::make_pair(14, true));
    EXPECT_EQ(f.peers.options[1], std::make_pair(14, false));
    // Raster switching redraws nothing.
    EXPECT_EQ(f.peers.count("rebuild"), 0);

    post(QStringLiteral("no such command"));
    post(QVariant());
    f.fix(kHarbour);
    f.chart.onViewPositionCentered();
    post(QStringLiteral("setLastPosition"));
    EXPECT_EQ(f.chart.lastPositionOnGPSPoint(), kHarbour);
    f.chart.onViewPositionCentered();
    post(QStringLiteral("lastPosition"));
    EXPECT_LT(distance(f.view.centre(), f.chartPoint(kHarbour)), 1e-6);

    // From the chart-loading thread: run on the main thread, finished when post returns.
    std::atomic<bool> returned{false};
    bool onWhenReturned = false;
    std::thread loader([&] {
        post(QStringLiteral("raster start"));
        onWhenReturned = f.chart.rasterChart();
        returned = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return returned.load(); }));
    loader.join();
    EXPECT_TRUE(onWhenReturned);
    ASSERT_EQ(f.peers.optionOnMainThread.size(), 3u);
    EXPECT_TRUE(f.peers.optionOnMainThread[2]);

    // "showImage" opens and rebuilds; "title" follows the raster view.
    f.peers.rasterShown = std::make_pair(QStringLiteral("Golden Gate"), QStringLiteral("Fathoms"));
    post(QStringLiteral("title"));
    // Each part set apart by one " - ", never a double space.
    EXPECT_EQ(f.chart.window()->windowTitle(), QStringLiteral("Chart - Golden Gate - Soundings: Fathoms"));
    post(QStringLiteral("raster off"));
    post(QStringLiteral("showImage"));
    EXPECT_EQ(f.peers.count("rebuild"), 1);
    EXPECT_EQ(f.chart.window()->windowTitle(), QStringLiteral("Chart - Soundings: ") + f.prefs.depthUnits());
    EXPECT_FALSE(f.chart.window()->windowTitle().contains(QStringLiteral("  ")));
}

TEST(ChartController, VariationCommandHandsTheFieldAtTheCentreToThePreferences)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.prefs.variationButton()->setChecked(false);  // not the user's own variation
    f.fix(kHarbour);
    f.chart.onViewPositionCentered();
    NotificationCenter::defaultCenter().post(ChartController::kChartNotification, QStringLiteral("variation"));
    const float v = NavMath::variationForPoint(NavPoint{kHarbour.x(), kHarbour.y()});
    EXPECT_EQ(f.chart.variation(), v);
    EXPECT_NEAR(f.prefs.compassVariation(true), v, 0.051);
}

} // namespace
} // namespace marlix
