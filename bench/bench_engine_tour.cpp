// A scripted pan and zoom tour of the second engine over US4MD81M, the way a long watch at the
// chart uses it: rounds of three scales (1:80,000, 1:40,000, 1:20,000), at each scale a walk of
// half-view pans along a square spiral out from the cell's centre that goes on where the last
// round's walk left off, every view's 256-point tiles of a 1920x1080 view rendered to the end.
//   Tour/budgets:1  the atlas with its budgets (Atlas::kTileBudgetBytes, kChartBudgetBytes,
//                   Feature::kProjectionKeysKept)
//   Tour/budgets:0  the same tour with every budget lifted: what the engine held before it had
//                   budgets (the baseline; run second, so what it keeps does not count for the
//                   first)
// Counters: rss_MB_start, rss_MB_end (resident at the start and the end of the tour), rss_MB_peak
// (the peak during the tour), on the baseline's run x_budgets_end / x_budgets_peak (the budgeted
// run's figures over the baseline's, the same tour), tiles_MB (the tile map's images at the end), charts (cached
// at the end), views, same_pictures (1 when the tour's first view, drawn again at the end, equals
// its first drawing pixel for pixel; with budgets its tiles and paths have been dropped and made
// again by then). Goal: rss_MB_end and rss_MB_peak <= 300 with the budgets.
//   taskset -c 0,1 build/bench/bench/bench_engine_tour
#include "core/S57Controller.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Feature.h"
#include "BenchEngineView.h"
#include "BenchMemory.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace marlix;

namespace {

const QSize kView(1920, 1080);
constexpr double kTile = 256;
const QPointF kCentre(-76.3, 38.7);
const int kScales[] = {80000, 40000, 20000};

// The spiral's n-th point, in half views: (0, 0), (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), ...
QPoint spiral(int n)
{
    int x = 0, y = 0, dx = 1, dy = 0, leg = 1, walked = 0, turns = 0;
    for (int i = 0; i < n; ++i) {
        x += dx;
        y += dy;
        if (++walked == leg) {
            walked = 0;
            std::swap(dx, dy);
            dx = -dx;
            if (++turns % 2 == 0)
                ++leg;
        }
    }
    return {x, y};
}

struct Figures {
    double end = 0;
    double peak = 0;
};
// The budgeted runs' figures by {rounds, steps}.
std::map<std::pair<int, int>, Figures>& budgetedRuns()
{
    static std::map<std::pair<int, int>, Figures> all;
    return all;
}

// The views' first drawing: every tile's final image (or quick image for an empty tile).
std::vector<QImage> viewImages(Atlas& atlas, const std::shared_ptr<const Map>& map, const QRectF& visible)
{
    std::vector<QImage> images;
    const auto tiles = atlas.tileScramMap();
    for (const QRectF& r : Atlas::tileGrid({visible.x(), visible.y(), kTile, kTile}, visible)) {
        const auto tile = tiles->tile(TileKey(map, r));
        const QImage image = tile->finalImage();
        images.push_back(image.isNull() ? tile->quickImage() : image);
    }
    return images;
}

void BM_Tour(benchmark::State& state)
{
    static bench::US4MD81MIndex* index = [] {
        S52::loadShared();
        return new bench::US4MD81MIndex;
    }();
    if (!index->error.isEmpty()) {
        state.SkipWithError(index->error.toStdString().c_str());
        return;
    }
    const bool budgets = state.range(0) != 0;
    const int rounds = static_cast<int>(state.range(1));
    const int steps = static_cast<int>(state.range(2));
    constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    auto controller = std::make_shared<S57Controller>();
    auto mapAt = [&](int scale) {
        controller->setScale(scale);
        controller->chartSize();
        return std::make_shared<const Map>(nullptr, controller);
    };
    auto visibleAt = [&](const Map& map, QPoint halfViews) {
        const QPointF c = map.pointOf(kCentre);
        return QRectF(std::round(c.x() - kView.width() / 2.0 + halfViews.x() * kView.width() / 2.0),
                      std::round(c.y() - kView.height() / 2.0 + halfViews.y() * kView.height() / 2.0),
                      double(kView.width()), double(kView.height()));
    };

    malloc_trim(0);
    // The peak from here on (the kernel's high-water mark set back to what is resident now).
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    const double start = bench::megabytes("VmRSS:");
    double end = 0, peak = 0, tilesMB = 0, charts = 0, views = 0, same = 0;
    for (auto _ : state) {
        Feature::setProjectionKeysKept(budgets ? 0 : unlimited);
        auto atlas = Atlas::make({nullptr, bench::keptReport(), nullptr, budgets ? Atlas::kTileBudgetBytes : unlimited,
                                  budgets ? Atlas::kChartBudgetBytes : unlimited});
        const auto firstMap = mapAt(kScales[0]);
        const QRectF firstView = visibleAt(*firstMap, spiral(0));
        bench::renderView(*atlas, firstMap, firstView, kTile);
        const std::vector<QImage> first = viewImages(*atlas, firstMap, firstView);
        views = 1;
        for (int round = 0; round < rounds; ++round)
            for (int scale : kScales) {
                const auto map = mapAt(scale);
                for (int step = 0; step < steps; ++step) {
                    bench::renderView(*atlas, map, visibleAt(*map, spiral(1 + round * steps + step)), kTile);
                    ++views;
                }
            }
        const auto again = mapAt(kScales[0]);
        bench::renderView(*atlas, again, firstView, kTile);
        same = viewImages(*atlas, again, firstView) == first ? 1 : 0;
        end = bench::megabytes("VmRSS:");
        peak = bench::megabytes("VmHWM:");
        tilesMB = double(atlas->tileScramMap()->cost()) / (1 << 20);
        charts = double(atlas->chartAsyncMap().count());
        Feature::setProjectionKeysKept(0);
    }
    malloc_trim(0);
    const auto tour = std::make_pair(rounds, steps);
    state.counters["rss_MB_start"] = start;
    state.counters["rss_MB_end"] = end;
    state.counters["rss_MB_peak"] = peak;
    state.counters["tiles_MB"] = tilesMB;
    state.counters["charts"] = charts;
    state.counters["views"] = views;
    state.counters["same_pictures"] = same;
    if (budgets) {
        budgetedRuns()[tour] = {end, peak};
    } else if (const auto found = budgetedRuns().find(tour); found != budgetedRuns().end()) {
        const Figures& bounded = found->second;
        state.counters["x_budgets_end"] = end > 0 ? bounded.end / end : 0;
        state.counters["x_budgets_peak"] = peak > 0 ? bounded.peak / peak : 0;
        std::fprintf(stderr, "tour of %d views: with budgets resident %.0f MB at the end, peak %.0f MB; lifted %.0f MB, "
                     "peak %.0f MB\n",
                     int(views), bounded.end, bounded.peak, end, peak);
    } else {
        std::fprintf(stderr, "tour: the ratio to the budgeted run is not measured (run it first)\n");
    }
}

} // namespace

// Budgets first, the baseline second. {budgets, rounds, steps a scale a round}.
BENCHMARK(BM_Tour)
    ->ArgNames({"budgets", "rounds", "steps"})
    ->Args({1, 4, 10})
    ->Args({0, 4, 10})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
