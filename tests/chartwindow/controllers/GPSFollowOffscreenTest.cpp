// The main road end to end: a receiver on a pseudo-terminal sends fixes near the ECDIS Chart 1
// cells; the GPS reader, the sentence handlers and the chart window's fix road move the own
// ship across the chart, and follow mode keeps the view on it. With MARLIX_SCREENSHOT_DIR set,
// the window is saved there as gps-follow.png.

#include "ControllerFixtures.h"

#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "navinput/gps/GPSTestSupport.h"
#include "platform/Format.h"
#include "tests/support/TestSupport.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QDir>
#include <QLineF>
#include <QMainWindow>
#include <QPixmap>

#include <gtest/gtest.h>

namespace marlix {
namespace {

TEST(GPSFollow, FixesFromAReceiverMoveTheShipAndTheView)
{
    RenderChartScene scene;
    ASSERT_TRUE(test::loadChart1Cell(scene));

    test::OffscreenChartWindow window;
    ASSERT_TRUE(window.show());
    ChartController& chart = window.chart;
    ChartSettingsController& palette = window.palette;
    NSChartView* view = window.view();
    palette.selectScaleIndex(1); // 1:5,000
    palette.onZoom();
    chart.centerToGPS(QPointF(-5.06, 15.114));
    chart.onViewPositionCentered(); // follow mode
    // Fixes that arrive while the window is being resized are dropped by design: let the
    // first layout settle.
    ASSERT_TRUE(test::spinUntil([&] { return !view->inLiveResize(); }));

    test::Pty pty;
    test::GPSRig rig({ pty.path() });
    GPSLinks links;
    links.chartPlotPosition = [&chart](QPointF p) { chart.plotPosition(p); };
    links.setSog = [&chart](float knots) { chart.setSog(knots); };
    links.setCog = [&chart](float degrees) { chart.setCog(degrees); };
    rig.gps.setLinks(std::move(links));
    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());

    // Eastwards along 15.114 N at 6 knots, one fix a step of about 100 m.
    const QPointF start(-5.06, 15.114);
    QPointF last;
    for (int i = 0; i <= 10; ++i) {
        last = start + QPointF(0.002 * i, 0.0);
        const double west = -last.x();
        const int degrees = static_cast<int>(west);
        pty.send(test::sentence(format("$GPRMC,1200%02d,A,1506.840,N,%03d%07.4f,W,6.0,090.0,131226,,", i, degrees,
            (west - degrees) * 60.0)));
        rig.step();
        test::spinFor(20);
        ASSERT_TRUE(rig.gps.hasPosition()) << i;
        EXPECT_NEAR(rig.gps.positionOnGPS().x(), last.x(), 1e-5);
    }

    // The chart window holds the last fix and follow mode has kept the view on it.
    const NavPoint ship = chart.s57Controller().positionToPoint(NavPoint { last.x(), last.y() });
    ASSERT_TRUE(test::spinUntil([&] {
        return QLineF(view->visibleRect().center(), QPointF(ship.x, ship.y)).length() < 20.0;
    }));
    EXPECT_NEAR(chart.centerPointOnChart().x(), last.x(), 5e-4);
    // The overlay draws the ship there.
    ASSERT_NE(view->chartAnnotateView(), nullptr);
    EXPECT_NEAR(view->chartAnnotateView()->positionOnGPSPoint().x(), last.x(), 1e-5);
    EXPECT_NEAR(view->chartAnnotateView()->positionOnGPSPoint().y(), last.y(), 1e-5);

    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        test::spinFor(200);
        EXPECT_TRUE(chart.window()->grab().save(QDir(dir).filePath("gps-follow.png")));
    }
    rig.gps.closeConnection();
    rig.step();
    test::clearChartSettings();
}

} // namespace
} // namespace marlix
