// What a repaint of the overlay costs as the waypoint list grows while what is in view stays the
// same: 100 waypoints in a 1920 x 1080 view at 1:50,000, and 1,000 / 10,000 / 100,000 /
// 1,000,000 stored (the rest over the seas around it, 20 degrees a side), each size in a child
// process of its own (a fresh heap, as the program's).
//
//   BM_Store/stored:N     "fix_ms": the median repaint of the area a fix's
//                         requests invalidate (a fix, course and speed handed to the overlay),
//                         "fix_worst_ms" its slowest; "redraw_ms": the median whole-view redraw;
//                         "zoom_frame_ms": the median first frame after a zoom (every chart point
//                         worked out again); "faults": minor page faults per fix repaint. The
//                         time kept is fix_ms.
//
// The ratio at the end: the fix repaint at 1,000,000 stored to that at 1,000 (goal at most 3).

#include "BenchOverlayLists.h"
#include "BenchRatio.h"

#include "navdata/Waypoint.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace marlix;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kInView = 100;

struct Figures {
    double fix = 0;
    double fixWorst = 0;
    double redraw = 0;
    double zoomFrame = 0;
    double faults = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The child's work: the scene at `stored` waypoints, then the timings.
Figures measure(int stored)
{
    bench::ListsScene s{QSize(kWidth, kHeight)};
    std::mt19937 random(134);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::shared_ptr<Waypoint>> all;
    all.reserve(std::size_t(stored));
    const QRectF view = s.visible;
    const NavPoint sw = s.projection.pointToPosition(NavPoint{view.left(), view.top()});
    const NavPoint ne = s.projection.pointToPosition(NavPoint{view.right(), view.bottom()});
    for (int i = 0; i < stored; ++i) {
        auto w = Waypoint::waypoint();
        w->setName(QString::asprintf("WP%07d", i));
        if (i < kInView) {
            // In a band across the view's middle, where the fixes are.
            w->setPositionOnGPS(s.position(view.left() + 20 + unit(random) * (view.width() - 200),
                                           view.top() + 40 + unit(random) * (view.height() - 80)));
        } else {
            // Anywhere 20 degrees around it but in view.
            QPointF p;
            do {
                p = QPointF(s.fix.x() - 10 + 20 * unit(random), s.fix.y() - 10 + 20 * unit(random));
            } while (p.x() >= sw.x && p.x() <= ne.x && p.y() >= sw.y && p.y() <= ne.y);
            w->setPositionOnGPS(p);
        }
        w->setIconIndex(i % 5 == 0 ? unsigned(1 + i % 60) : 0);
        all.push_back(std::move(w));
    }
    s.waypoints.addAll(std::move(all));
    s.useLists(true);
    s.overlay.plotPosition(s.fix);
    // The chart points worked out and the names laid out, as the frames after a start do.
    for (int i = 0; i < 3; ++i) {
        s.paint(view);
        while (MainQueue::queued() > 0)
            MainQueue::drain();
    }

    Figures f;
    std::vector<double> fixes;
    const long faultsBefore = minorFaults();
    constexpr int kFixes = 300;
    for (int i = 0; i < kFixes; ++i) {
        s.nextFix();
        QElapsedTimer clock;
        clock.start();
        s.paint(s.overlay.dirty);
        fixes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    f.faults = double(minorFaults() - faultsBefore) / kFixes;
    f.fix = median(fixes);
    f.fixWorst = *std::max_element(fixes.begin(), fixes.end());

    std::vector<double> redraws;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        s.paint(view);
        redraws.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    f.redraw = median(redraws);

    // A zoom in and back: every cached chart point dropped, the frame works them out again.
    std::vector<double> zooms;
    for (int i = 0; i < 10; ++i) {
        s.projection.setScale(i % 2 ? 50000 : 49000);
        s.projection.chartSize();
        s.waypoints.resetPositionOnChart();
        s.overlay.setVisibleRect(view);
        QElapsedTimer clock;
        clock.start();
        s.paint(view);
        zooms.push_back(double(clock.nsecsElapsed()) / 1e6);
        while (MainQueue::queued() > 0)
            MainQueue::drain();
    }
    f.zoomFrame = median(zooms);
    return f;
}

int child(int argc, char** argv, int stored)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Figures f = measure(stored);
    std::printf("%.6f %.6f %.6f %.6f %.3f\n", f.fix, f.fixWorst, f.redraw, f.zoomFrame, f.faults);
    std::fflush(stdout);
    // The scene's threads end with the process: nothing of it is needed after the figures.
    std::_Exit(0);
}

std::string self;

bool runChild(int stored, Figures& f)
{
    const std::string command = "'" + self + "' --child " + std::to_string(stored);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    const int got = std::fscanf(pipe, "%lf %lf %lf %lf %lf", &f.fix, &f.fixWorst, &f.redraw, &f.zoomFrame, &f.faults);
    const int status = pclose(pipe);
    return got == 5 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Store(benchmark::State& state)
{
    const int stored = int(state.range(0));
    Figures f;
    for (auto _ : state) {
        if (!runChild(stored, f)) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        state.SetIterationTime(f.fix / 1e3);
    }
    state.counters["fix_ms"] = f.fix;
    state.counters["fix_worst_ms"] = f.fixWorst;
    state.counters["redraw_ms"] = f.redraw;
    state.counters["zoom_frame_ms"] = f.zoomFrame;
    state.counters["faults"] = f.faults;
}

std::vector<long> sizes()
{
    // The smoke pass stops at 10,000 (a million waypoints take a minute in the sanitizer tree).
    if (std::getenv("MARLIX_BENCH_SMOKE"))
        return {1000, 10000};
    return {1000, 10000, 100000, 1000000};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, std::atoi(argv[2]));
    self = argv[0];
    for (const long stored : sizes())
        benchmark::RegisterBenchmark("BM_Store", BM_Store)
            ->Arg(stored)
            ->ArgName("stored")
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter;
    bench::runBenchmarks(argc, argv, reporter);
    const auto name = [](long stored) {
        return "BM_Store/stored:" + std::to_string(stored) + "/iterations:1/manual_time";
    };
    const long most = sizes().back();
    bench::printRatio(reporter, name(most), name(1000), "fix repaint", std::to_string(most) + " to 1000 stored",
                      "goal at most 3");
    return 0;
}
