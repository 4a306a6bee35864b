// The second engine's tiles of a 1920x1080 view over US4MD81M at 1:20,000 and 1:80,000, against
// the first engine's chart picture drawing the same view in the same run (bench_chart_render's
// scene, one full redraw with warm caches).
//   Cached:   every 256-point tile of the view requested at once from a fresh tile map with the
//             charts already in the chart cache, until the last is final. Counters: last_ms (the
//             last tile final after the request; goal <= 150 ms on 2 cores), x_picture (over the
//             picture's full redraw), tiles.
//   Uncached: the same from a fresh atlas (the cell not yet loaded): first_ms, the first final
//             tile after the request (goal <= 1 s on 2 cores).
//   ScrollKeys: the keys one 16-point scroll step requests (the dirty strip sets the tile size)
//             and how many of them the previous step had not asked for.
//   PanZoom:  resident memory over a scripted pan and zoom (tiles and charts are kept until the
//             tile map is replaced): rss_MB before, after and the growth.
// Goals measured on 2 cores: taskset -c 0,1 build/bench/bench/bench_engine_tiles
// The machine these run on is shared: compare ratios of one run, not times across runs.
#include "core/S57Controller.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Librarian.h"
#include "BenchEngineView.h"
#include "BenchMemory.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

using namespace marlix;

namespace {

const QSize kView(1920, 1080);
constexpr double kTile = 256;

struct Setup {
    bench::US4MD81MIndex index;
    std::shared_ptr<S57Controller> controller = std::make_shared<S57Controller>();
    std::shared_ptr<Atlas> atlas;
    QPointF centre;  // whole-view point of the cell's centre

    std::shared_ptr<const Map> map(int scale)
    {
        controller->setScale(scale);
        controller->chartSize();
        auto m = std::make_shared<const Map>(nullptr, controller);
        centre = m->pointOf(QPointF(-76.3, 38.7));
        return m;
    }
    QRectF visible() const
    {
        return {std::round(centre.x() - kView.width() / 2.0), std::round(centre.y() - kView.height() / 2.0),
                double(kView.width()), double(kView.height())};
    }
};

Setup& setup()
{
    static Setup* shared = [] {
        S52::loadShared();
        auto* s = new Setup;
        s->atlas = Atlas::make({nullptr, bench::keptReport(), nullptr});
        return s;
    }();
    return *shared;
}

using Clock = std::chrono::steady_clock;
using bench::renderView;

double pictureMs(int scale)
{
    static std::unique_ptr<RenderChartScene> scene;
    if (!scene) {
        scene = std::make_unique<RenderChartScene>();
        QString error;
        if (!scene->load(bench::us4md81mPath(), &error))
            return 0;
    }
    scene->setView(NavPoint{-76.3, 38.7}, scale, kView);
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    auto draw = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(scene->viewTransform());
        painter.setClipRect(scene->visibleRect());
        scene->draw(painter, scene->visibleRect());
    };
    draw();
    const auto start = Clock::now();
    draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_Cached(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.index.error.isEmpty()) {
        state.SkipWithError(s.index.error.toStdString().c_str());
        return;
    }
    const int scale = static_cast<int>(state.range(0));
    const auto map = s.map(scale);
    renderView(*s.atlas, map, s.visible());  // loads the chart
    double last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.atlas->resetTiles();
        state.ResumeTiming();
        last = renderView(*s.atlas, map, s.visible()).second;
        if (last < 0)
            return state.SkipWithError("the view's tiles did not all finish within five minutes");
    }
    const double picture = pictureMs(scale);
    state.counters["last_ms"] = last;
    state.counters["picture_ms"] = picture;
    state.counters["x_picture"] = picture > 0 ? last / picture : 0;
    const QRectF visible = s.visible();
    state.counters["tiles"] = double(Atlas::tileGrid({visible.x(), visible.y(), kTile, kTile}, visible).size());
}

void BM_Uncached(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.index.error.isEmpty()) {
        state.SkipWithError(s.index.error.toStdString().c_str());
        return;
    }
    const int scale = static_cast<int>(state.range(0));
    const auto map = s.map(scale);
    double first = 0, last = 0;
    for (auto _ : state) {
        const auto fresh = Atlas::make({nullptr, bench::keptReport(), nullptr});
        std::tie(first, last) = renderView(*fresh, map, s.visible());
        if (last < 0)
            return state.SkipWithError("the view's tiles did not all finish within five minutes");
    }
    state.counters["first_ms"] = first;
    state.counters["last_ms"] = last;
}

void BM_ScrollKeys(benchmark::State& state)
{
    Setup& s = setup();
    const auto map = s.map(20000);
    const QRectF visible = s.visible();
    std::size_t keys = 0, fresh = 0;
    for (auto _ : state) {
        // A 16-point scroll up redraws the strip it uncovers; the strip sets the tile size.
        const QRectF before(visible.x(), visible.bottom() - 32, visible.width(), 16);
        const QRectF after(visible.x(), visible.bottom() - 16, visible.width(), 16);
        const auto a = Atlas::tileGrid(before, visible.translated(0, -16));
        const auto b = Atlas::tileGrid(after, visible);
        keys = b.size();
        fresh = 0;
        for (const QRectF& r : b)
            fresh += std::find(a.begin(), a.end(), r) == a.end();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys_per_step"] = double(keys);
    state.counters["new_keys_per_step"] = double(fresh);
}

void BM_PanZoom(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.index.error.isEmpty()) {
        state.SkipWithError(s.index.error.toStdString().c_str());
        return;
    }
    const double before = bench::megabytes("VmRSS:");
    for (auto _ : state) {
        for (int scale : {80000, 40000, 20000}) {
            const auto map = s.map(scale);
            for (int step = 0; step < 4; ++step)
                renderView(*s.atlas, map, s.visible().translated(step * 480.0, 0));
        }
    }
    const double after = bench::megabytes("VmRSS:");
    state.counters["rss_MB_before"] = before;
    state.counters["rss_MB_after"] = after;
    state.counters["rss_MB_growth"] = after - before;
    s.atlas->resetTiles();
}

} // namespace

// The smoke pass requests each view once (beside a loaded machine three took minutes).
BENCHMARK(BM_Cached)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::measuredOrSmoke(3, 1));
BENCHMARK(BM_Uncached)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollKeys);
BENCHMARK(BM_PanZoom)->Unit(benchmark::kMillisecond)->Iterations(1);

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
