// The chart picture on US4MD81M (with its updates): a full redraw of a 1920x1080 view at two
// scales with warm caches, the first frame after a zoom (outlines rebuilt for the new scale), and
// a pan (only a 1920x64 strip dirty). Each is set against an unstyled QPainter fill of the same
// polygons (every area outline of the cell, one flat colour, no culling) in the same run: the
// counter "x_unstyled" is the picture's time over that baseline's.
//
// Target: a full view under 60 ms on a 2-core machine.
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace marlix;

namespace {

const QSize kView(1920, 1080);

struct Fixture {
    std::unique_ptr<RenderChartScene> scene;
    NavPoint centre;
    QString error;
};

Fixture& fixture()
{
    static Fixture* shared = [] {
        auto* f = new Fixture;
        f->scene = std::make_unique<RenderChartScene>();
        const QString path = QStringLiteral(MARLIX_SHARED_TESTDATA "/s57/US4MD81M/US4MD81M.000");
        if (!f->scene->load(path, &f->error))
            return f;
        f->scene->setView(NavPoint{}, 40000, kView);
        f->centre = f->scene->dataCentre();
        return f;
    }();
    return *shared;
}

bool ready(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(("US4MD81M not available: " + f.error.toStdString()).c_str());
        return false;
    }
    return true;
}

void resetOutlines()
{
    for (const std::shared_ptr<S57Chart>& chart : S57ChartsModel::s57Charts()->s57ChartsArray())
        chart->resetPaths();
}

void drawPicture(QImage& image, const QRectF& rect)
{
    RenderChartScene& scene = *fixture().scene;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(scene.viewTransform());
    painter.setClipRect(rect);
    scene.draw(painter, rect);
}

// Every area outline of the loaded cells, filled in one colour.
double unstyledFillSeconds(int scale)
{
    RenderChartScene& scene = *fixture().scene;
    scene.setView(fixture().centre, scale, kView);
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPainterPath> paths;
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order())
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features())
            if (feature->geometry() == S57Feature::area)
                paths.push_back(feature->edgePath(*cell, scene.projection()));
    const int rounds = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(scene.viewTransform());
        for (const QPainterPath& path : paths)
            painter.fillPath(path, QColor(200, 200, 160));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void setRatio(benchmark::State& state, double baselineSeconds, double totalSeconds)
{
    if (state.iterations() > 0 && baselineSeconds > 0)
        state.counters["x_unstyled"] = totalSeconds / state.iterations() / baselineSeconds;
}

void BM_FullRedraw(benchmark::State& state)
{
    if (!ready(state))
        return;
    const int scale = static_cast<int>(state.range(0));
    const double baseline = unstyledFillSeconds(scale);
    RenderChartScene& scene = *fixture().scene;
    scene.setView(fixture().centre, scale, kView);
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    drawPicture(image, scene.visibleRect()); // warm the outlines
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        drawPicture(image, scene.visibleRect());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    setRatio(state, baseline, total);
}
BENCHMARK(BM_FullRedraw)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_FirstFrameAfterZoom(benchmark::State& state)
{
    if (!ready(state))
        return;
    const int scale = static_cast<int>(state.range(0));
    const double baseline = unstyledFillSeconds(scale);
    RenderChartScene& scene = *fixture().scene;
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetOutlines();
        scene.setView(fixture().centre, scale, kView);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        drawPicture(image, scene.visibleRect());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    setRatio(state, baseline, total);
}
BENCHMARK(BM_FirstFrameAfterZoom)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_PanStrip(benchmark::State& state)
{
    if (!ready(state))
        return;
    const int scale = static_cast<int>(state.range(0));
    const double baseline = unstyledFillSeconds(scale);
    RenderChartScene& scene = *fixture().scene;
    scene.setView(fixture().centre, scale, kView);
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    drawPicture(image, scene.visibleRect());
    const QRectF view = scene.visibleRect();
    // The strip a 64-point pan uncovers at the top of the view.
    const QRectF strip(view.x(), view.y() + view.height() - 64, view.width(), 64);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawPicture(image, strip);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    setRatio(state, baseline, total);
}
BENCHMARK(BM_PanStrip)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
