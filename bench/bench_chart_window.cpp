// The chart window's repaint: the IHO ECDIS Chart 1 exchange set in a 1920 x 1080 chart
// container (NSChartView) at 1:25,000 and 1:150,000.
//
//   FullRepaint        the whole picture rendered into the container's buffer, the overlay
//                      painted over it (a rebuild, a zoom, a page scroll)
//   OverlayRepaint     the baseline: the same paint with the picture already in the buffer
//                      (what a fix costs the chart picture: a copy)
//   DirectDraw         the same chart drawn straight into an image, without the container
//
// Reported per benchmark: ms per repaint, and the ratios full / overlay-only and
// full / direct (the container's own cost on top of the renderers).

#include "BenchChartWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace marlix;

namespace {

const QSize kWindow = bench::kChartWindowSize;
using bench::ms;

struct Window : bench::ChartWindowBench {
    bool open(int scale, std::string* error)
    {
        if (!ChartWindowBench::open(scale, error))
            return false;
        view->scrollPoint(visible.topLeft());
        return true;
    }
};

void FullRepaint(benchmark::State& state)
{
    Window window;
    std::string error;
    if (!window.open(static_cast<int>(state.range(0)), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    window.paint(); // warm the renderers' cached paths
    // BENCH_CHART_WINDOW_PNG=prefix saves the window and the direct drawing for a look.
    const QByteArray dump = qgetenv("BENCH_CHART_WINDOW_PNG");
    if (!dump.isEmpty()) {
        const QString prefix = QString::fromLocal8Bit(dump) + QString::number(state.range(0));
        window.target.save(prefix + "-window.png");
        window.scene->render().save(prefix + "-direct.png");
    }
    double full = 0, overlay = 0, direct = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        window.view->setChartImageNeedsDisplay();
        window.paint();
        auto t1 = std::chrono::steady_clock::now();
        window.view->setChartAnnotateNeedsDisplay();
        window.paint();
        auto t2 = std::chrono::steady_clock::now();
        {
            QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setTransform(window.scene->viewTransform());
            window.scene->draw(painter, window.scene->visibleRect());
        }
        auto t3 = std::chrono::steady_clock::now();
        full += ms(t1 - t0);
        overlay += ms(t2 - t1);
        direct += ms(t3 - t2);
        ++rounds;
    }
    if (rounds == 0)
        return;
    state.counters["full_ms"] = full / rounds;
    state.counters["overlay_only_ms"] = overlay / rounds;
    state.counters["direct_ms"] = direct / rounds;
    state.counters["full_over_overlay_only"] = overlay > 0 ? full / overlay : 0;
    state.counters["full_over_direct"] = direct > 0 ? full / direct : 0;
    state.counters["picture_renders"] = static_cast<double>(window.view->pictureRenderCount());
}

BENCHMARK(FullRepaint)->Arg(25000)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
