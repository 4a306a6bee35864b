// A grab-move drag over the IHO ECDIS Chart 1 exchange set in a 1920 x 1080 chart container
// (NSChartView) at 1:25,000: mouse moves of 8 points go through the overlay's input (the drag
// scrolls the container) and each is painted, against the baseline of the container's plain
// scrollPoint to the same origins, painted the same way, in the same run.
//
//   events_per_s           drag events handled and painted per second
//   baseline_per_s         plain scrolls painted per second
//   drag_over_baseline     the input's cost over the plain scroll (time ratio)
//   longest_ms             the longest event, move to painted frame (goal: 16 ms, one frame)
//   over_16ms              events that took longer than that

#include "BenchChartWindow.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartAnnotateView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace marlix;

namespace {

const QSize kWindow = bench::kChartWindowSize;
constexpr int kSteps = 60;
constexpr double kStep = 8;
constexpr double kFrameMs = 16;

using bench::ms;

struct Window : bench::ChartWindowBench {
    ChartSettingsController palette; // grab move is its first mode
    NSChartAnnotateView overlay;
    QPointF start;

    bool open(int scale, std::string* error)
    {
        if (!ChartWindowBench::open(scale, error))
            return false;
        view->setChartAnnotateView(&overlay);
        overlay.setChartSettingsController(&palette);
        overlay.setS57Controller(&scene->projection());
        start = visible.topLeft();
        view->scrollPoint(start);
        return true;
    }
    ~Window()
    {
        if (view)
            view->setChartAnnotateView(nullptr);
    }

    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, at, at, Qt::LeftButton, buttons, {});
        QApplication::sendEvent(view, &event);
    }
};

void GrabMoveDrag(benchmark::State& state)
{
    Window window;
    std::string error;
    if (!window.open(static_cast<int>(state.range(0)), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    window.paint();
    double drag = 0, baseline = 0, longest = 0;
    int64_t events = 0, slow = 0;
    const QPointF from(kWindow.width() / 2.0, kWindow.height() / 2.0);
    for (auto _ : state) {
        // The drag: the press, the first move (it only records), then a painted frame per move.
        window.view->scrollPoint(window.start);
        window.paint();
        window.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        window.mouse(QEvent::MouseMove, from, Qt::LeftButton);
        for (int i = 1; i <= kSteps; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            window.mouse(QEvent::MouseMove, from + QPointF(i * kStep, 0), Qt::LeftButton);
            window.paint();
            const double one = ms(std::chrono::steady_clock::now() - t0);
            drag += one;
            longest = std::max(longest, one);
            slow += one > kFrameMs ? 1 : 0;
            ++events;
        }
        window.mouse(QEvent::MouseButtonRelease, from + QPointF(kSteps * kStep, 0), Qt::NoButton);
        // The baseline: the same origins through the container alone.
        window.view->scrollPoint(window.start);
        window.paint();
        for (int i = 1; i <= kSteps; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            window.view->scrollPoint(window.start - QPointF(i * kStep, 0));
            window.paint();
            baseline += ms(std::chrono::steady_clock::now() - t0);
        }
    }
    if (events == 0)
        return;
    state.counters["events_per_s"] = events / (drag / 1000.0);
    state.counters["baseline_per_s"] = events / (baseline / 1000.0);
    state.counters["drag_over_baseline"] = baseline > 0 ? drag / baseline : 0;
    state.counters["longest_ms"] = longest;
    state.counters["over_16ms"] = static_cast<double>(slow);
}

BENCHMARK(GrabMoveDrag)->Arg(25000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
