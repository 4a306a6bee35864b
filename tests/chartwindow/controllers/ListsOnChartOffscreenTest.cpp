// The chart window over the ECDIS Chart 1 cell with the user's lists on it: waypoints with their
// labels, the route selected in the routes window and a track of two coloured segments, drawn by
// the overlay over the chart picture. With MARLIX_SCREENSHOT_DIR set, the window is saved there
// as chart-lists.png.

#include "ControllerFixtures.h"

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "tests/support/SampleLists.h"
#include "tests/support/TestSupport.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>

#include <gtest/gtest.h>


namespace marlix {
namespace {

int count(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) <= 12 && std::abs(c.green() - colour.green()) <= 12 &&
                    std::abs(c.blue() - colour.blue()) <= 12
                ? 1
                : 0;
        }
    return n;
}

TEST(ListsOnChart, TheChartWindowDrawsWaypointsTheSelectedRouteAndTheTrackOverTheChart)
{
    RenderChartScene scene;
    ASSERT_TRUE(test::loadChart1Cell(scene));

    test::OffscreenChartWindow window;
    ASSERT_TRUE(window.show());
    ChartController& chart = window.chart;
    ChartSettingsController& palette = window.palette;
    NSChartView* view = window.view();
    ASSERT_NE(view->chartAnnotateView(), nullptr);
    palette.selectScaleIndex(1);  // 1:5,000
    palette.onZoom();
    const QPointF centre(-5.0555, 15.1165);
    chart.centerToGPS(centre);
    ASSERT_TRUE(test::spinUntil([&] { return !view->inLiveResize(); }));
    test::spinFor(200);
    const QImage before = chart.window()->grab().toImage();

    // The lists, and the windows whose switches and selection the layers follow.
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    TracksModel tracks;
    WaypointController goTo{nullptr, &waypoints};
    RouteController routeController{nullptr, &routes, &waypoints};
    routeController.setWaypointController(&goTo);
    ChartOverlayNavigation navigation(&goTo, &waypoints, &tracks);
    navigation.setRoutes(&routes);
    navigation.setRouteController(&routeController);

    const test::SampleLists lists = test::addSampleLists(waypoints, routes, tracks, centre, {0, 1, 2, 3});
    const std::vector<std::shared_ptr<Waypoint>>& placed = lists.waypoints;
    routeController.selectRoute(lists.route);
    if (!routeController.showRoute())
        routeController.onRouteShowSelected();
    const QColor first = test::kSampleTrackFirst;
    const QColor second = test::kSampleTrackSecond;

    view->chartAnnotateView()->setNavigation(&navigation);
    view->buildTrackPaths();
    ASSERT_EQ(view->chartAnnotateView()->trackPathArray().size(), 2u);
    view->setChartAnnotateNeedsDisplay();
    test::spinFor(300);
    // The track is stroked off the main thread: the grab's paint puts it on once it is done.
    ASSERT_TRUE(OverlayPathLayer::waitForWorker());
    const QImage after = chart.window()->grab().toImage();

    // New pixels of the route's blue, both track colours, the labels' yellow and the dots' green.
    EXPECT_GT(count(after, QColor(0, 0, 255)) - count(before, QColor(0, 0, 255)), 100);
    EXPECT_GT(count(after, first) - count(before, first), 100);
    EXPECT_GT(count(after, second) - count(before, second), 100);
    EXPECT_GT(count(after, QColor(255, 217, 0)) - count(before, QColor(255, 217, 0)), 500);
    EXPECT_GT(count(after, QColor(0, 255, 0)) - count(before, QColor(0, 255, 0)), 50);
    // Every waypoint on the chart has its label box stored for the hit tests.
    for (const auto& w : placed)
        EXPECT_FALSE(navigation.waypointHitRect(w.get()).isEmpty()) << w->name().toStdString();

    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(after.save(QDir(dir).filePath("chart-lists.png")));
    }
    view->chartAnnotateView()->setNavigation(nullptr);
    test::clearChartSettings();
}

} // namespace
} // namespace marlix
