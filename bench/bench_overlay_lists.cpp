// Chart overlay with the user's lists: 2,000 waypoints, a selected 20-leg route and a
// 50,000-point track in two colours on a 1920 x 1080 chart at 1:50,000.
//
//   BM_ListsFix           a fix, course and speed handed to the overlay, then the area its
//                         requests invalidated painted (what the chart window pays per fix);
//                         goal: under 5 ms.
//   BM_NoListsFix         the baseline: the same with an overlay that has no lists.
//   BM_ListsFullRepaint   the whole overlay painted with the lists.
//   BM_NoListsFullRepaint the whole overlay painted without them.
//   BM_TrackRebuild       after a zoom: every track point's cached chart point dropped, then
//                         buildTrackPaths (projection, segments, drawing pieces); goal: under 50 ms.
//   BM_PlainTrackPath     the baseline: one plain path through the same points projected.
//   BM_WaypointHitTest    the waypoint under a point no label holds (every waypoint tried, as a
//                         double click or a drag start on empty chart does).
//   BM_WaypointItems      the baseline: the list read once as the waypoint layer reads it; a hit
//                         test that looked each waypoint up by a walk would be hundreds of times it.
//
// The ratios at the end compare each pair from the same run.

#include "BenchOverlayLists.h"
#include "BenchRatio.h"

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "core/S57Controller.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include <QApplication>
#include <QImage>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace marlix;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWaypoints = 2000;
constexpr int kLegs = 20;
constexpr int kTrackPoints = 50000;

struct Scene : bench::ListsScene {
    Scene() : ListsScene(QSize(kWidth, kHeight))
    {

        std::mt19937 random(11);
        std::uniform_real_distribution<double> x(visible.left(), visible.right());
        std::uniform_real_distribution<double> y(visible.top(), visible.bottom());
        std::vector<std::shared_ptr<Waypoint>> all;
        for (int i = 0; i < kWaypoints; ++i) {
            auto w = Waypoint::waypoint();
            w->setName(QStringLiteral("WP%1").arg(i, 4, 10, QLatin1Char('0')));
            w->setPositionOnGPS(position(x(random), y(random)));
            w->setIconIndex(i % 5 == 0 ? unsigned(1 + i % 60) : 0);
            waypoints.add(w, false);
            all.push_back(w);
        }
        auto route = Route::route();
        route->setName(QStringLiteral("Passage"));
        for (int i = 0; i <= kLegs; ++i)
            route->addWaypointReference(WaypointReference::withWaypoint(all[std::size_t(i * 7)]));
        routes.add(route);
        showRoute(route);

        addPassesTrack(kTrackPoints);
        useLists(true);
        overlay.buildTrackPaths();
        overlay.plotPosition(fix);
    }
};

Scene& scene()
{
    static Scene* s = new Scene;
    return *s;
}

void fixRoad(benchmark::State& state, bool lists)
{
    Scene& s = scene();
    s.useLists(lists);
    bench::timeFixRoad(state, s);
    s.useLists(true);
}

void BM_ListsFix(benchmark::State& state) { fixRoad(state, true); }
BENCHMARK(BM_ListsFix)->Unit(benchmark::kMicrosecond);

void BM_NoListsFix(benchmark::State& state) { fixRoad(state, false); }
BENCHMARK(BM_NoListsFix)->Unit(benchmark::kMicrosecond);

void fullRepaint(benchmark::State& state, bool lists)
{
    Scene& s = scene();
    s.useLists(lists);
    for (auto _ : state) {
        s.nextFix();
        s.paint(s.overlay.visibleRect());
    }
    s.useLists(true);
}

void BM_ListsFullRepaint(benchmark::State& state) { fullRepaint(state, true); }
BENCHMARK(BM_ListsFullRepaint)->Unit(benchmark::kMillisecond);

void BM_NoListsFullRepaint(benchmark::State& state) { fullRepaint(state, false); }
BENCHMARK(BM_NoListsFullRepaint)->Unit(benchmark::kMillisecond);

void BM_TrackRebuild(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.tracks.resetPositionOnChart();
        s.overlay.buildTrackPaths();
    }
    state.counters["segments"] = double(s.overlay.trackPathArray().size());
}
BENCHMARK(BM_TrackRebuild)->Unit(benchmark::kMillisecond);

void BM_PlainTrackPath(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        QPainterPath path = s.plainTrackPath();
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_PlainTrackPath)->Unit(benchmark::kMillisecond);

void BM_WaypointHitTest(benchmark::State& state)
{
    Scene& s = scene();
    // The labels' boxes are the ones the last full repaint drew.
    s.paint(s.overlay.visibleRect());
    const QPointF nowhere(s.visible.left() - 100, s.visible.top() - 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.overlay.waypointAtPositionOnChart(nowhere));
}
BENCHMARK(BM_WaypointHitTest)->Unit(benchmark::kMicrosecond);

void BM_WaypointItems(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.navigation.waypointItems());
}
BENCHMARK(BM_WaypointItems)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_ListsFix", "BM_NoListsFix", "fix repaint, lists to none");
    marlix::bench::printRatio(reporter, "BM_ListsFullRepaint", "BM_NoListsFullRepaint", "full repaint, lists to none");
    marlix::bench::printRatio(reporter, "BM_TrackRebuild", "BM_PlainTrackPath", "track rebuild to plain path");
    marlix::bench::printRatio(reporter, "BM_WaypointHitTest", "BM_WaypointItems", "waypoint hit test to one list read");
    return 0;
}
