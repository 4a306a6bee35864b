// The second engine's symbol images: every symbol of the shipped presentation library drawn
// straight at its final size (0.043 view units per symbol unit, at device pixel ratio 2), against
// the way of drawing it first on a full-size canvas (one pixel per symbol unit) and scaling that
// down into the same final image, in the same run. Tile threads render symbols on first use,
// several at once; the full-size canvas of a large symbol is some 18 MB each. Besides the time,
// each side reports the largest image it held while drawing.
//
//   BM_FullSizeCanvas   baseline: canvas at 1 pixel per unit, then drawn into the final image
//   BM_FinalSize        S52Symbol::paintImage at the final scale, what renderImage does
//
// Prints "symbol images ratio final/full-size canvas: x.xx" after the table (below 1 is faster).

#include "BenchRatio.h"
#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <sstream>

using namespace marlix;

namespace {

constexpr double kRatio = 2;
constexpr double kFinal = S52Symbol::kViewScale * kRatio;

const std::shared_ptr<const S52>& library()
{
    static const std::shared_ptr<const S52> shared = [] {
        S52::loadShared();
        return S52::shared();
    }();
    return shared;
}

void BM_FullSizeCanvas(benchmark::State& state)
{
    if (!library()) {
        state.SkipWithError("presentation library missing");
        return;
    }
    std::ostringstream out;
    double largest = 0;
    for (auto _ : state) {
        for (const auto& symbol : library()->symbols()) {
            const QImage canvas = symbol->paintImage(1, out);
            QImage image(int(std::ceil(canvas.width() * kFinal)), int(std::ceil(canvas.height() * kFinal)),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, canvas.width() * kFinal, canvas.height() * kFinal), canvas);
            painter.end();
            largest = std::max(largest, double(canvas.sizeInBytes()));
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    state.counters["largest_MB"] = largest / 1e6;
}
BENCHMARK(BM_FullSizeCanvas)->Unit(benchmark::kMillisecond);

void BM_FinalSize(benchmark::State& state)
{
    if (!library()) {
        state.SkipWithError("presentation library missing");
        return;
    }
    std::ostringstream out;
    double largest = 0;
    for (auto _ : state) {
        for (const auto& symbol : library()->symbols()) {
            const QImage image = symbol->paintImage(kFinal, out);
            largest = std::max(largest, double(image.sizeInBytes()));
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    state.counters["largest_MB"] = largest / 1e6;
}
BENCHMARK(BM_FinalSize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return bench::runWithRatio(argc, argv, "BM_FinalSize", "BM_FullSizeCanvas", "symbol images",
                               "final/full-size canvas", "532 symbols at device pixel ratio 2; below 1 is faster",
                               "presentation library missing");
}
