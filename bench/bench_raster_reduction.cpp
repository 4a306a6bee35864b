// A raster chart shown below its own scale: the chart window's way of drawing it (reduced by a
// whole factor to each block's mean colour, then scaled by Qt: NSChartImageView::drawRaster)
// against Qt's smooth scaling of the whole picture alone, in the same run. The largest shared
// chart (NOAA 19350_1, 12948 × 16596 pixels) drawn into a 1920 × 1080 view about its middle at
// 3, 12 and 50 picture pixels a device pixel (1:50,000, 1:150,000 and 1:500,000 of a 1:10,000
// chart, at about 1.6 picture pixels a device pixel at its own scale).
//
//   BM_Plain/s        baseline: the picture drawn with SmoothPixmapTransform
//   BM_FirstPaint/s   drawRaster with no reduction held: the reduction of the blocks in view made
//   BM_LaterPaint/s   drawRaster with the reduction held, as every paint but the first after a
//                     zoom or a long scroll
//
// Prints "raster reduction ratio first paint/plain at 12: x.xx" after the table.

#include "BenchRatio.h"
#include "charts/bsb/BSBChart.h"
#include "chartwindow/NSChartImageView.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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
void drawView(benchmark::State& state, Draw draw, bool warm = false)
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

void BM_FirstPaint(benchmark::State& state)
{
    drawView(state, [](QPainter& painter, const QImage& picture) {
        NSChartImageView::RasterReduction none;
        NSChartImageView::drawRaster(painter, picture, QRectF(0, 0, picture.width(), picture.height()), true, &none);
    });
}
BENCHMARK(BM_FirstPaint)->Arg(3)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LaterPaint(benchmark::State& state)
{
    NSChartImageView::RasterReduction held;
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
    return bench::runWithRatio(argc, argv, "BM_FirstPaint/12", "BM_Plain/12", "raster reduction",
                               "first paint/plain at 12", "the reduction made in the paint; below 1 is faster",
                               "19350_1.KAP missing");
}
