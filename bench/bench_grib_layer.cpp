// The chart's GRIB layer: a global 0.5-degree wind grid (720 x 361 points, built in memory; the
// shared test data has no such file) at 1:20,000,000 in a 1920 x 1080 window.
//
//   BM_GribFullRepaint        the whole window painted with the layer shown.
//   BM_PlainPathsFullRepaint  the baseline: stroking as many plain barb paths, already in chart
//                             points, as the full repaint draws markers.
//   BM_GribFixRepaint         a fix's small repaint (the own-ship rectangle) with the layer shown.
//   BM_NoGribFixRepaint       the baseline: the same repaint of the overlay without the layer.
//
// Goal: a fix's repaint under 16 ms with the layer shown. The ratios are printed at the end.

#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/grib/GribLayer.h"
#include "core/S57Controller.h"
#include "weather/GribModel.h"

#include "BenchRatio.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace marlix;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr unsigned kColumns = 720;
constexpr unsigned kRows = 361;

struct Scene {
    S57Controller projection;
    NSChartAnnotateView overlay;
    GribDisplay display;
    GribLayer layer{GribModel::grib(), [this] { return display; }};
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    QPointF fix{-30.0, 35.0};

    Scene()
    {
        projection.setScale(20000000);
        projection.chartSize();
        overlay.setS57Controller(&projection);
        overlay.setGribLayer([this](QPainter& p, NSChartAnnotateView& v) { layer.draw(p, v); });
        display.showGrib = true;
        display.markerColor = QColor(255, 128, 0);
        auto g = GribPoints::gribPoints();
        g->setPositionOnGPS(QPointF(0.0, 90.0));
        g->setIncrement(-0.5f, 0.5f);
        g->setCount(kRows, kColumns);
        const QDateTime date(QDate(2024, 1, 15), QTime(6, 0), QTimeZone::utc());
        g->setForecastDate(date);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> component(-15.0f, 15.0f);
        for (unsigned i = 0; i < kRows * kColumns; ++i) {
            g->adduWindComponent(component(random));
            g->addvWindComponent(component(random));
        }
        GribModel::grib()->setGribPoints({g});
        GribModel::grib()->setViewForecastDate(date);
        const QPointF c = overlay.chartPointForPosition(fix);
        overlay.setVisibleRect(QRectF(c.x() - kWidth / 2.0, c.y() - kHeight / 2.0, kWidth, kHeight));
    }

    void paint(const QRectF& dirty)
    {
        const QRectF v = overlay.visibleRect();
        QPainter painter(&image);
        painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
        painter.setClipRect(dirty);
        overlay.drawRect(painter, dirty);
    }

    // The own-ship repaint of a fix: the ship symbol's rectangle and a little margin.
    QRectF fixRect() const
    {
        const QPointF c = overlay.chartPointForPosition(fix);
        return QRectF(c.x() - 40, c.y() - 40, 80, 80);
    }
};

Scene& scene()
{
    static Scene* s = new Scene;
    return *s;
}

void BM_GribFullRepaint(benchmark::State& state)
{
    Scene& s = scene();
    s.display.showGrib = true;
    for (auto _ : state)
        s.paint(s.overlay.visibleRect());
}
BENCHMARK(BM_GribFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PlainPathsFullRepaint(benchmark::State& state)
{
    Scene& s = scene();
    // As many markers as the grid has points in the window, each a staff and two barbs.
    std::vector<QPainterPath> paths;
    const QRectF v = s.overlay.visibleRect();
    for (double lat = -90; lat <= 90; lat += 0.5)
        for (double lon = -180; lon < 180; lon += 0.5) {
            const QPointF p = s.overlay.chartPointForPosition(QPointF(lon, lat));
            if (!isKnown(p) || !v.adjusted(-40, -40, 40, 40).contains(p))
                continue;
            QPainterPath path(p);
            path.lineTo(p + QPointF(0, 30));
            path.moveTo(p + QPointF(0, 30));
            path.lineTo(p + QPointF(10, 30));
            path.moveTo(p + QPointF(0, 27));
            path.lineTo(p + QPointF(5, 27));
            paths.push_back(path);
        }
    const QPen pen(QColor(255, 128, 0), 1.25, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (auto _ : state) {
        QPainter painter(&s.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
        painter.setPen(pen);
        for (const QPainterPath& p : paths)
            painter.drawPath(p);
    }
    state.counters["paths"] = double(paths.size());
}
BENCHMARK(BM_PlainPathsFullRepaint)->Unit(benchmark::kMillisecond);

void BM_GribFixRepaint(benchmark::State& state)
{
    Scene& s = scene();
    s.display.showGrib = true;
    for (auto _ : state)
        s.paint(s.fixRect());
}
BENCHMARK(BM_GribFixRepaint)->Unit(benchmark::kMillisecond);

void BM_NoGribFixRepaint(benchmark::State& state)
{
    Scene& s = scene();
    s.display.showGrib = false;
    for (auto _ : state)
        s.paint(s.fixRect());
    s.display.showGrib = true;
}
BENCHMARK(BM_NoGribFixRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_GribFullRepaint", "BM_PlainPathsFullRepaint", "GRIB layer",
                              "full repaint to plain paths", "the layer's walk, projection and tests over stroking alone");
    marlix::bench::printRatio(reporter, "BM_GribFixRepaint", "BM_NoGribFixRepaint", "GRIB layer",
                              "fix repaint to no layer", "goal: the fix's repaint under 16 ms");
    return 0;
}
