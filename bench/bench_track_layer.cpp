// The chart overlay's track layer with a full track in view: 50,000 points in fifty passes across
// a 1920 x 1080 chart at 1:50,000, the second half in another colour (no waypoints, no route).
// Each case runs from the event loop under the watchdog; "longest_gap_ms" is the longest
// main-thread turn of the run (goal: under 50 ms).
//
//   BM_TrackRebuild       after a zoom: every point's chart point dropped, then the track paths
//                         built again (projection and segments), with the heap's free memory
//                         given back first as in a program that has not rebuilt yet;
//                         "page_faults" per rebuild (new memory touched).
//   BM_PlainTrackPath     the baseline: one plain path through the same points projected.
//   BM_TrackFrame         a whole frame of the overlay again at the same view (an expose, a
//                         redraw of the whole window).
//   BM_TrackScrollFrame   a whole frame after the view moved by 40 points (a scroll), up and
//                         down in turn.
//   BM_TrackPointAdded    the last point taken out and appended again (a captured point), the
//                         paths rebuilt and the whole frame drawn.
//   BM_NoTrackFrame       the baseline: the same whole frame with an empty track list.
//   BM_TrackFirstPaint    the first paint with the track (nothing kept, as at start), then the
//                         frames the overlay asks for until the track's pixels are kept;
//                         "frames" per run.
//   BM_TrackZoomFrames    a zoom (1:50,000 to 1:40,000 and back in turn: every chart point
//                         dropped, the paths built again, the view kept on the same place),
//                         then the frames it asks for until the track's pixels are kept.
//
// The ratios at the end compare each with its baseline from the same run.

#include "BenchOverlayLists.h"
#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/PictureBuffers.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QPainterPath>

#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace marlix;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTrackPoints = 50000;

struct Scene : bench::ListsScene {
    TracksModel noTracks;
    ChartOverlayNavigation empty{&goTo, &waypoints, &noTracks};

    Scene() : ListsScene(QSize(kWidth, kHeight))
    {
        addPassesTrack(kTrackPoints);
        useTrack(true);
        overlay.plotPosition(fix);
    }

    void useTrack(bool on)
    {
        overlay.setNavigation(on ? &navigation : &empty);
        overlay.buildTrackPaths();
    }
};

Scene& scene()
{
    static Scene* s = new Scene;
    return *s;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Runs `work` from the event loop once per iteration, after `prepare` (not timed), and the
// loop's turns after it until `until` holds (asked at each turn); the longest turn seen is kept.
void underWatchdog(benchmark::State& state, const std::function<void()>& work,
                   const std::function<void()>& prepare = {}, const std::function<bool()>& until = {})
{
    double longest = 0;
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        bool done = false;
        longest = std::max(longest, bench::longestMainThreadGap(
                                        [&] {
                                            work();
                                            done = true;
                                        },
                                        [&] { return done && (!until || until()); }));
    }
    state.counters["longest_gap_ms"] = longest;
}

// The window's answer to a repaint the overlay asked for (a track stroked off the main thread
// asks for one): the whole view painted on the loop's next turn, where the watchdog sees it.
// True once the track's pixels are kept and no paint waits.
bool paintIfAsked(Scene& s, int& frames)
{
    if (!s.overlay.dirty.isNull()) {
        s.overlay.dirty = QRectF();
        MainQueue::async([&s, &frames] {
            s.paint(s.overlay.visibleRect());
            ++frames;
        });
        return false;
    }
    return !s.overlay.trackLayer().kept().isEmpty() && MainQueue::queued() == 0;
}

// Paints until the track's pixels are kept, if there is a track (outside the timing).
void settle(Scene& s)
{
    int frames = 0;
    s.overlay.dirty = s.overlay.visibleRect();
    while (!paintIfAsked(s, frames) && !s.overlay.trackPathArray().empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        MainQueue::drain();
    }
    // Without a track the loop ends with its paint still queued, and the paint counts in `frames`.
    MainQueue::drain();
}

// A zoom to 1:`scale` as the chart window makes it: every chart point dropped, the paths built
// again, the view centred on the same place, the whole view to be painted.
void zoomTo(Scene& s, int scale)
{
    const QPointF centre = s.overlay.visibleRect().center();
    const NavPoint place = s.projection.pointToPosition(NavPoint{centre.x(), centre.y()});
    s.projection.setScale(scale);
    s.projection.chartSize();
    s.tracks.resetPositionOnChart();
    s.overlay.buildTrackPaths();
    const NavPoint c = s.projection.positionToPoint(place);
    s.overlay.setVisibleRect(QRectF(c.x - kWidth / 2.0, c.y - kHeight / 2.0, kWidth, kHeight));
    s.overlay.dirty = s.overlay.visibleRect();
}

void BM_TrackRebuild(benchmark::State& state)
{
    Scene& s = scene();
    long faults = 0;
    underWatchdog(
        state,
        [&] {
            const long before = minorFaults();
            s.overlay.buildTrackPaths();
            faults += minorFaults() - before;
        },
        [&] {
            s.tracks.resetPositionOnChart();
            malloc_trim(0);
        });
    state.counters["segments"] = double(s.overlay.trackPathArray().size());
    state.counters["page_faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TrackRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTrackPath(benchmark::State& state)
{
    Scene& s = scene();
    underWatchdog(state, [&] {
        QPainterPath path = s.plainTrackPath();
        benchmark::DoNotOptimize(path);
    });
}
BENCHMARK(BM_PlainTrackPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void frame(benchmark::State& state, bool track)
{
    Scene& s = scene();
    s.useTrack(track);
    settle(s);
    underWatchdog(state, [&] { s.paint(s.overlay.visibleRect()); });
    s.useTrack(true);
}

void BM_TrackFrame(benchmark::State& state) { frame(state, true); }
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoTrackFrame(benchmark::State& state) { frame(state, false); }
BENCHMARK(BM_NoTrackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrackScrollFrame(benchmark::State& state)
{
    Scene& s = scene();
    const QRectF home = s.overlay.visibleRect();
    settle(s);
    int k = 0;
    underWatchdog(state, [&] {
        s.overlay.setVisibleRect(home.translated(0, (k++ % 2) ? 0 : 40));
        s.paint(s.overlay.visibleRect());
    });
    s.overlay.setVisibleRect(home);
}
BENCHMARK(BM_TrackScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrackPointAdded(benchmark::State& state)
{
    Scene& s = scene();
    settle(s);
    underWatchdog(state, [&] {
        const std::shared_ptr<Track> last = s.tracks.lastTrack();
        s.tracks.remove(s.tracks.count() - 1, false);
        s.tracks.addNext();
        s.tracks.add(last, 1);
        s.overlay.buildTrackPaths();
        s.paint(s.overlay.visibleRect());
    });
}
BENCHMARK(BM_TrackPointAdded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrackFirstPaint(benchmark::State& state)
{
    Scene& s = scene();
    int frames = 0;
    underWatchdog(
        state,
        [&] {
            s.paint(s.overlay.visibleRect());
            ++frames;
        },
        [&] {
            // Nothing kept, as before the first paint at start, where the paths were built a
            // turn before (and what is made ahead for that paint is made).
            s.overlay.setKeepsTrackPixels(true);
            s.overlay.buildTrackPaths();
            PictureBuffers::waitForWorker();
            s.overlay.dirty = QRectF();
        },
        [&] { return paintIfAsked(s, frames); });
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TrackFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrackZoomFrames(benchmark::State& state)
{
    Scene& s = scene();
    settle(s);
    int k = 0;
    int frames = 0;
    underWatchdog(
        state, [&] { zoomTo(s, (k++ % 2) ? 50000 : 40000); }, {}, [&] { return paintIfAsked(s, frames); });
    if (k % 2) {
        zoomTo(s, 50000);
        settle(s);
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TrackZoomFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_TrackRebuild/real_time", "BM_PlainTrackPath/real_time",
                              "track rebuild to a plain path");
    marlix::bench::printRatio(reporter, "BM_TrackFrame/real_time", "BM_NoTrackFrame/real_time",
                              "whole frame, 50,000-point track to none");
    marlix::bench::printRatio(reporter, "BM_TrackScrollFrame/real_time", "BM_NoTrackFrame/real_time",
                              "frame after a scroll to a frame without the track");
    marlix::bench::printRatio(reporter, "BM_TrackPointAdded/real_time", "BM_NoTrackFrame/real_time",
                              "captured point and its frame to a frame without the track");
    return 0;
}
