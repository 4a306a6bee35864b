// The world base chart's memory at a start with the world in view: a 1280 x 800 chart window
// and its 256 x 192 overview (at a sixteenth of the chart) drawn at one start scale, each as the
// first display pass draws it.
//
//   WholePicture  the baseline, what the program did: "world.jpg" decoded whole (8046 x 4446,
//                 143 MB) on the main thread at the first draw, and kept
//   Pyramid       BaseChartModel's pyramid: the tiles of the level each view needs, decoded on
//                 first use and kept within the cache's budget
//
// Counters: held_MB (resident growth once drawn: what the start keeps), peak_MB (resident peak
// growth while drawing), main_ms (the main thread's part: the whole decode and draw for the
// baseline; for the pyramid the first draw, which never decodes, as the window makes it).
// Start scales: 1:20,000,000 (the world whole), 1:10,000,000, 1:1,500,000 and 1:200,000.
// Goal: any start <= 100 MB resident with the world in view: the world's own part a few MB.
// Printed at the end: the ratio of the held memory, pyramid / whole picture, at 1:20,000,000.

#include "BenchMemory.h"

#include "chartwindow/BaseChartModel.h"
#include "chartwindow/WorldPyramid.h"
#include "core/S57Controller.h"
#include "platform/Bundle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>

#include <clocale>
#include <cstdio>
#include <map>
#include <memory>

using namespace marlix;

namespace {

const QSize kChart(1280, 800);
const QSize kOverview(256, 192);
constexpr double kOverviewScale = 1.0 / 16;

std::map<int, double> heldByScale[2];

// The kernel's peak resident count starts again from now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The world's chart-point rectangle at `scale`, and the view `size` centred on 20 N 10 W.
struct Start {
    QRectF world;
    QRectF chartView;
    QRectF overviewView;
};

Start startAt(int scale)
{
    S57Controller projection;
    projection.setScale(scale);
    projection.chartSize();
    const NavPoint low = projection.mercatorPositionToPoint(NavPoint{-180, -60});
    const NavPoint high = projection.mercatorPositionToPoint(NavPoint{180, 75});
    const NavPoint centre = projection.mercatorPositionToPoint(NavPoint{-10, 20});
    Start s;
    s.world = QRectF(low.x, low.y, high.x - low.x + 1, high.y - low.y + 1);
    s.chartView = QRectF(centre.x - kChart.width() / 2.0, centre.y - kChart.height() / 2.0, kChart.width(), kChart.height());
    const QPointF c = s.chartView.center() * kOverviewScale;
    s.overviewView = QRectF(c.x() - kOverview.width() / 2.0, c.y() - kOverview.height() / 2.0, kOverview.width(),
                            kOverview.height());
    return s;
}

// One view: `draw` paints the world rectangle `world` (chart points, y up) with the painter set
// to map `view` onto the image.
template <class Draw>
void drawView(const QSize& size, const QRectF& view, const QRectF& world, Draw&& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(QTransform(1, 0, 0, -1, -view.x(), view.y() + view.height()));
    painter.setClipRect(view);
    draw(painter, world);
}

void report(benchmark::State& state, int kind, double before, double main)
{
    const double held = bench::megabytes("VmRSS:") - before;
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = bench::megabytes("VmHWM:") - before;
    state.counters["main_ms"] = main;
    heldByScale[kind][int(state.range(0))] = held;
}

void BM_WholePicture(benchmark::State& state)
{
    const QString path = Bundle::pathForResource(QStringLiteral("world"), QStringLiteral("jpg"));
    const Start start = startAt(int(state.range(0)));
    const QRectF source(216, 0, 7830, 4176);
    for (auto _ : state) {
        resetPeak();
        const double before = bench::megabytes("VmRSS:");
        QElapsedTimer main;
        main.start();
        QImageReader reader(path);
        reader.setAllocationLimit(0);
        const QImage whole = reader.read();
        if (whole.isNull()) {
            state.SkipWithError("world.jpg not read");
            return;
        }
        const QRectF inImage(source.x(), whole.height() - 270 - source.height(), source.width(), source.height());
        const auto draw = [&](QPainter& painter, const QRectF& world) {
            painter.translate(world.left(), world.bottom());
            painter.scale(1, -1);
            painter.drawImage(QRectF(0, 0, world.width(), world.height()), whole, inImage);
        };
        drawView(kChart, start.chartView, start.world, draw);
        drawView(kOverview, start.overviewView,
                 QRectF(start.world.topLeft() * kOverviewScale, start.world.size() * kOverviewScale), draw);
        report(state, 0, before, double(main.nsecsElapsed()) / 1e6);
    }
}

void BM_Pyramid(benchmark::State& state)
{
    const Start start = startAt(int(state.range(0)));
    const QString path = Bundle::pathForResource(QStringLiteral("world"), QStringLiteral("jpg"));
    for (auto _ : state) {
        // The window's first pass: what it costs the main thread, decoding nothing. Its own
        // model, so the decodes it asks for do not mix with the memory counted below.
        double mainMs = 0;
        {
            BaseChartModel first(path);
            QElapsedTimer main;
            main.start();
            drawView(kChart, start.chartView, start.world,
                     [&](QPainter& painter, const QRectF& world) { first.draw(painter, world, [] {}); });
            mainMs = double(main.nsecsElapsed()) / 1e6;
        }
        resetPeak();
        const double before = bench::megabytes("VmRSS:");
        auto model = std::make_unique<BaseChartModel>(path);
        if (!model->isValid()) {
            state.SkipWithError("world.jpg not read");
            return;
        }
        // The passes once the tiles are in (decoded here, as "World decode" does).
        drawView(kChart, start.chartView, start.world,
                 [&](QPainter& painter, const QRectF& world) { model->draw(painter, world); });
        drawView(kOverview, start.overviewView,
                 QRectF(start.world.topLeft() * kOverviewScale, start.world.size() * kOverviewScale),
                 [&](QPainter& painter, const QRectF& world) { model->draw(painter, world); });
        state.counters["tiles"] = double(model->pyramid()->tileCount());
        report(state, 1, before, mainMs);
        model.reset();
    }
}

BENCHMARK(BM_WholePicture)->Arg(20000000)->Arg(10000000)->Arg(1500000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pyramid)->Arg(20000000)->Arg(10000000)->Arg(1500000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto whole = heldByScale[0].find(20000000);
    const auto pyramid = heldByScale[1].find(20000000);
    if (whole != heldByScale[0].end() && pyramid != heldByScale[1].end() && whole->second > 0)
        std::printf("world memory ratio pyramid / whole picture at 1:20,000,000: %.3f (%.1f MB against %.1f MB held)\n",
                    pyramid->second / whole->second, pyramid->second, whole->second);
    else
        std::printf("world memory ratio: not measured\n");
    return 0;
}
