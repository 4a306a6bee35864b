// The chart overlay's waypoint layer with a large plan in view: 10,000 waypoints in 100 routes
// of 100, every passage across a 1920 x 1080 chart at 1:50,000 (every fifth waypoint with an
// icon), the first route selected and shown.
//
//   BM_WaypointsFrame     a whole chart frame of the overlay (a scroll by a page, a zoom, a
//                         rebuild), each from the event loop under the watchdog:
//                         "longest_gap_ms" is the longest main-thread turn of the run; goal
//                         under 50 ms ("longest_loop_turn_ms": the same with the loop turned
//                         as the program's own, see `Turns`). "text_images_MB": what the
//                         names' text images take after it.
//   BM_WaypointsFirstFrame the first frame after the names came in (every name new to the
//                         layer, as after a start or an import): the frame and the turns its
//                         names' layout takes up to the labels all drawn, from the event loop
//                         under the watchdog; the areas the layer asks to redraw meanwhile are
//                         painted as the window would. "longest_gap_ms" as above.
//   BM_WaypointsFrameNewPlaces the frame with every name's text image made again (as after a
//                         zoom, where each label lies elsewhere within its pixel): the time
//                         is the frame's; "longest_gap_ms" the longest turn of it and of the
//                         turns after it up to the last image made and the labels the frame
//                         left out for them redrawn ("to_labels_ms").
//   BM_NoWaypointsFrame   the baseline: the same frame of an overlay without the lists.
//   BM_WaypointsStrip     a scroll by 40 points: the 1920 x 40 strip that comes into view.
//   BM_WaypointsFix       a fix, course and speed handed to the overlay, then the area its
//                         requests invalidated painted.
//
// The ratios at the end compare each with the baseline from the same run.

#include "BenchOverlayLists.h"
#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "core/S57Controller.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include "platform/MainQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace marlix;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRoutes = 100;
constexpr int kRoutePoints = 100;

struct Scene : bench::ListsScene {
    std::vector<std::shared_ptr<Waypoint>> all;

    // Every waypoint renamed with names of `round`'s own, as long as the first ones.
    void rename(int round)
    {
        for (int i = 0; i < int(all.size()); ++i)
            all[i]->setName(QString::asprintf("R%03d%c%03d", (i / kRoutePoints + 7 * round) % 1000,
                                              'A' + round % 26, i % kRoutePoints));
    }

    Scene() : ListsScene(QSize(kWidth, kHeight))
    {
        // Each passage runs across the view from the left to the right, a little higher each
        // route, so the labels lie over each other as a dense plan's do.
        for (int r = 0; r < kRoutes; ++r) {
            auto route = Route::route();
            route->setName(QString::asprintf("Passage %03d", r));
            for (int p = 0; p < kRoutePoints; ++p) {
                auto w = Waypoint::waypoint();
                const int i = r * kRoutePoints + p;
                w->setName(QString::asprintf("R%03dP%03d", r, p));
                const double x = visible.left() + 10 + (visible.width() - 80) * p / kRoutePoints;
                const double y = visible.top() + 10 + (visible.height() - 40) * r / kRoutes + 0.3 * p;
                w->setPositionOnGPS(position(x, y));
                w->setIconIndex(i % 5 == 0 ? unsigned(1 + i % 60) : 0);
                waypoints.ChartMarkersModel::add(w);
                all.push_back(w);
                route->addWaypointReference(WaypointReference::withWaypoint(w));
            }
            routes.add(route);
        }
        showRoute(routes.route(0));
        useLists(true);
        overlay.plotPosition(fix);
    }
};

Scene& scene()
{
    static Scene* s = new Scene;
    return *s;
}

// The longest turns of a benchmark's iterations, taken in turn two ways. The watchdog's
// (bench::longestMainThreadGap, "longest_gap_ms") drains the main queue after each turn of the
// loop as well, which leaves another drain posted each time: a chain of queued turns (names laid
// out, text images made) then runs several to one of its turns, the frame's and the first after
// it together. Every other iteration turns the loop as the program's own loop does, the queue
// drained by its posted events alone ("longest_loop_turn_ms"): one queued turn a turn.
struct Turns {
    double watchdog = 0;
    double loop = 0;
    int runs = 0;

    double operator()(const std::function<void()>& start, const std::function<bool()>& done)
    {
        if (runs++ % 2 == 0) {
            const double gap = bench::longestMainThreadGap(start, done);
            watchdog = std::max(watchdog, gap);
            return gap;
        }
        // The drains the watchdog left posted, run before the timing.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        MainQueue::async(start);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        } while (!done() || MainQueue::queued() > 0);
        loop = std::max(loop, double(worst) / 1e6);
        return double(worst) / 1e6;
    }

    void report(benchmark::State& state) const
    {
        state.counters["longest_gap_ms"] = watchdog;
        state.counters["longest_loop_turn_ms"] = loop;
    }
};

// The whole view painted once from the event loop.
void wholeView(Scene& s, Turns& turns)
{
    bool painted = false;
    turns(
        [&] {
            s.paint(s.overlay.visibleRect());
            painted = true;
        },
        [&] { return painted; });
}

// Each frame painted from the event loop; the longest turns are kept.
void frame(benchmark::State& state, bool lists)
{
    Scene& s = scene();
    s.useLists(lists);
    s.paint(s.overlay.visibleRect()); // the chart points worked out once, as after a zoom's first frame
    // The names' text images made, as the frames after a zoom (or the turns after it) make
    // them a few milliseconds' worth at a time (BM_WaypointsFrameNewPlaces).
    for (qint64 was = -1; lists && was != s.overlay.waypointTextBytes();) {
        was = s.overlay.waypointTextBytes();
        s.paint(s.overlay.visibleRect());
        while (MainQueue::queued() > 0)
            MainQueue::drain();
    }
    Turns turns;
    for (auto _ : state) {
        wholeView(s, turns);
    }
    turns.report(state);
    if (lists)
        state.counters["text_images_MB"] = double(s.overlay.waypointTextBytes()) / (1 << 20);
    s.useLists(true);
}

void BM_WaypointsFrame(benchmark::State& state) { frame(state, true); }
BENCHMARK(BM_WaypointsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A name is new to the layer in each round; the time is from the frame's start to the last
// label drawn.
void BM_WaypointsFirstFrame(benchmark::State& state)
{
    Scene& s = scene();
    s.paint(s.overlay.visibleRect());
    Turns turns;
    static int round = 0;
    for (auto _ : state) {
        s.rename(++round);
        QCoreApplication::processEvents();
        MainQueue::drain();
        s.overlay.dirty = QRectF();
        bool painted = false;
        QElapsedTimer clock;
        clock.start();
        turns(
            [&] {
                s.paint(s.overlay.visibleRect());
                painted = true;
            },
            [&] {
                if (s.overlay.dirty.isEmpty())
                    return painted;
                const QRectF area = s.overlay.dirty;
                s.overlay.dirty = QRectF();
                MainQueue::async([&s, area] { s.paint(area); });
                return false;
            });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    turns.report(state);
}
BENCHMARK(BM_WaypointsFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Every name's text at a new place within a pixel, as after a zoom: the text images are all
// made again in the frame.
void BM_WaypointsFrameNewPlaces(benchmark::State& state)
{
    Scene& s = scene();
    s.paint(s.overlay.visibleRect());
    Turns turns;
    double toImages = 0;
    for (auto _ : state) {
        s.overlay.setWaypointTextBudget(WaypointTextImages::kDefaultBudget);  // lets every image go
        s.overlay.dirty = QRectF();
        QElapsedTimer clock;
        clock.start();
        qint64 frameNs = 0;
        turns(
            [&] {
                QElapsedTimer frame;
                frame.start();
                s.paint(s.overlay.visibleRect());
                frameNs = std::max<qint64>(frame.nsecsElapsed(), 1);
            },
            // The labels the frame left out for their images are drawn by the redraw it asks for.
            [&] {
                if (s.overlay.dirty.isEmpty())
                    return frameNs > 0;
                const QRectF area = s.overlay.dirty;
                s.overlay.dirty = QRectF();
                MainQueue::async([&s, area] { s.paint(area); });
                return false;
            });
        toImages += double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(frameNs) / 1e9);
    }
    turns.report(state);
    state.counters["to_labels_ms"] = toImages / double(state.iterations());
}
BENCHMARK(BM_WaypointsFrameNewPlaces)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NoWaypointsFrame(benchmark::State& state) { frame(state, false); }
BENCHMARK(BM_NoWaypointsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaypointsStrip(benchmark::State& state)
{
    Scene& s = scene();
    const QRectF v = s.overlay.visibleRect();
    int k = 0;
    for (auto _ : state) {
        // The strip along the top edge and then the bottom one, as a scroll up and down brings in.
        const QRectF strip(v.left(), (k++ % 2) ? v.top() : v.bottom() - 40, v.width(), 40);
        s.paint(strip);
    }
}
BENCHMARK(BM_WaypointsStrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaypointsFix(benchmark::State& state)
{
    Scene& s = scene();
    bench::timeFixRoad(state, s);
}
BENCHMARK(BM_WaypointsFix)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_WaypointsFrame/real_time", "BM_NoWaypointsFrame/real_time",
                              "whole frame, 10,000 waypoints to none");
    marlix::bench::printRatio(reporter, "BM_WaypointsFirstFrame/iterations:10/manual_time",
                              "BM_WaypointsFrame/real_time", "first frame with new names to a frame with them laid out");
    marlix::bench::printRatio(reporter, "BM_WaypointsStrip/real_time", "BM_NoWaypointsFrame/real_time",
                              "40-point strip with 10,000 waypoints to a whole frame without");
    return 0;
}
