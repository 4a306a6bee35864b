// A raster chart shown below its own scale: the chart window's way of drawing it (reduced by a
// whole factor to each block's mean colour, then scaled by Qt: NSChartImageView::drawRaster)
// against Qt's smooth scaling of the whole picture alone, in the same run. The largest shared
// chart (NOAA 19350_1, 12948 × 16596 pixels) drawn into a 1920 × 1080 view about its middle at
// 3, 12 and 50 picture pixels a device pixel (1:50,000, 1:150,000 and 1:500,000 of a 1:10,000
// chart, at about 1.6 picture pixels a device pixel at its own scale).
//
//   BM_Plain/s        baseline: the picture drawn with SmoothPixmapTransform (the drawing before
//                     the reduction)
//   BM_Unfiltered/s   the picture drawn by Qt without its filter
//   BM_FirstPaint/s   the main thread's part of the first paint at a new factor, as the chart
//                     window makes it: Qt's unfiltered scaling drawn while the reduction of the
//                     blocks in view is made on its worker; `ready_ms` is how long after the
//                     paint the reduction was in (the time to the paint that replaces the first)
//   BM_InPaint/s      the reduction made in the paint, on the main thread (the drawing before
//                     the worker took it over; what a printed page still does)
//   BM_LaterPaint/s   drawRaster with the reduction held, as every paint but the first after a
//                     zoom or a long scroll
//
// Prints, per factor, the first paint's main-thread time beside the plain paint and the goal
// (16 ms), and "raster reduction ratio first paint/plain at 12: x.xx" after the table.

#include "BenchRatio.h"
#include "BenchSmoke.h"
#include "charts/bsb/BSBChart.h"
#include "chartwindow/NSChartImageView.h"
#include "chartwindow/RasterReduction.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace marlix;

namespace {

const QImage& chartImage()
{
    static const QImage image = [] {
        // MARLIX_SHARED_TESTDATA names the shared test data when it is not beside the tree.
        const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
        const QString path = (named.isEmpty() ? QStringLiteral(MARLIX_SHARED_TESTDATA) : named) +
                             QStringLiteral("/kap/noaa-19350/19350_1.KAP");
        auto chart = BSBChart::bsbChart();
        if (!QFile::exists(path) || !chart->loadHeader(path) || !chart->loadChart() || !chart->buildImageRefs())
            return QImage();
        // A deep copy: the chart's picture lives in the chart's own buffer.
        return chart->fullImageRef().copy();
    }();
    return image;
}

// The picture drawn into a 1920 × 1080 view at `shrink` picture pixels a device pixel, about its middle.
// `warm`: one paint before the timed ones.
template <typename Draw>
void drawView(benchmark::State& state, Draw draw, bool warm = false, const std::function<void()>& setUp = {})
{
    const QImage& picture = chartImage();
    if (picture.isNull()) {
        state.SkipWithError("19350_1.KAP missing");
        return;
    }
    const double shrink = double(state.range(0));
    QImage view(1920, 1080, QImage::Format_RGB32);
    const auto paint = [&] {
        QPainter painter(&view);
        painter.translate(view.width() / 2.0, view.height() / 2.0);
        painter.scale(1 / shrink, 1 / shrink);
        painter.translate(-picture.width() / 2.0, -picture.height() / 2.0);
        draw(painter, picture);
    };
    if (setUp)
        setUp();
    if (warm)
        paint();
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(view.constBits());
    }
}

void BM_Plain(benchmark::State& state)
{
    drawView(state, [](QPainter& painter, const QImage& picture) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
    });
}
BENCHMARK(BM_Plain)->Arg(3)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_Unfiltered(benchmark::State& state)
{
    drawView(state, [](QPainter& painter, const QImage& picture) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
    });
}
BENCHMARK(BM_Unfiltered)->Arg(3)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_FirstPaint(benchmark::State& state)
{
    std::unique_ptr<RasterReduction> reduction;
    bool ready = false;
    double readyMs = 0;
    int made = 0;
    std::chrono::steady_clock::time_point painted;
    drawView(state, [&](QPainter& painter, const QImage& picture) {
        NSChartImageView::drawRaster(painter, picture, QRectF(0, 0, picture.width(), picture.height()), true,
                                     reduction.get());
        painted = std::chrono::steady_clock::now();
        // Outside the time: the worker's reduction comes in, and the next paint starts afresh.
        state.PauseTiming();
        MainQueue::waitServing([&ready] { return ready; });
        readyMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - painted).count();
        ++made;
        ready = false;
        reduction = std::make_unique<RasterReduction>([&ready] { ready = true; });
        state.ResumeTiming();
    }, false, [&] {
        reduction = std::make_unique<RasterReduction>([&ready] { ready = true; });
    });
    if (made > 0)
        state.counters["ready_ms"] = readyMs / made;
}
// A fixed count: the wait for each reduction is outside the time, and the library would otherwise
// run the case for thousands of them. The count is part of the case's name.
const int kFirstPaints = bench::measuredOrSmoke(40, 1);
BENCHMARK(BM_FirstPaint)
    ->Arg(3)
    ->Arg(12)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFirstPaints);

void BM_InPaint(benchmark::State& state)
{
    drawView(state, [](QPainter& painter, const QImage& picture) {
        RasterReduction none;
        NSChartImageView::drawRaster(painter, picture, QRectF(0, 0, picture.width(), picture.height()), true, &none);
    });
}
BENCHMARK(BM_InPaint)->Arg(3)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LaterPaint(benchmark::State& state)
{
    RasterReduction held;
    drawView(state, [&held](QPainter& painter, const QImage& picture) {
        NSChartImageView::drawRaster(painter, picture, QRectF(0, 0, picture.width(), picture.height()), true, &held);
    }, true);
}
BENCHMARK(BM_LaterPaint)->Arg(3)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    bench::RatioReporter reporter;
    bench::runBenchmarks(argc, argv, reporter);
    constexpr double kGoalMs = 16;
    const std::string firstPaints = "/iterations:" + std::to_string(kFirstPaints);
    for (const char* factor : {"3", "12", "50"}) {
        const auto time = [&](const char* name) {
            std::string full = std::string(name) + "/" + factor;
            if (full.starts_with("BM_FirstPaint/"))
                full += firstPaints;
            const auto it = reporter.times.find(full);
            return it == reporter.times.end() ? -1.0 : it->second;
        };
        const double first = time("BM_FirstPaint"), plain = time("BM_Plain"), inPaint = time("BM_InPaint");
        if (first < 0 || plain < 0)
            continue;
        std::printf("raster first paint at %s: %.1f ms of the main thread (goal %.0f ms: %s), plain %.1f ms, "
                    "unfiltered %.1f ms, the reduction in the paint %.1f ms\n",
                    factor, first, kGoalMs, first <= kGoalMs ? "met" : "missed", plain, time("BM_Unfiltered"),
                    inPaint);
    }
    bench::printRatio(reporter, "BM_FirstPaint/12" + firstPaints, "BM_Plain/12", "raster reduction", "first paint/plain at 12",
                      "the main thread's part of the first paint; the reduction comes from its worker");
    return 0;
}
