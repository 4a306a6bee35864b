// The second engine's cell-to-chart step and its tile query.
//
// "convert/<cell>": the base cell read into its object tree and record model ("records_ms",
// ISO8211Wrap + ISO8211toIHOS57), then converted into engine features ("features_ms",
// IHOS57toDrellow::convert), both in this run; per 10,000 features ("records_ms_per_10k",
// "features_ms_per_10k"), "ratio" = features / records: what the feature step adds to the record
// model, and "file_to_chart_ms" for the whole road. Goal: US4MD81M from file to chart in under
// 1 s on a 2-core machine.
//
// "tile/US4MD81M": Chart::features(scale, rect) for the 256-point tiles of a 1:20,000 view over
// the cell's centre ("query_us"), against the bare walk over every feature's extent that any
// selection costs at least ("walk_us"), both in this run; "ratio" = query / walk.

#include "core/S57Controller.h"
#include "charts/s57/ISO8211Wrap.h"
#include "engine/data/IHOChart.h"
#include "engine/data/ISO8211toIHOS57.h"
#include "engine/data/S52.h"
#include "engine/render/Chart.h"
#include "engine/render/IHOS57toDrellow.h"
#include "engine/render/Map.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string testData(const std::string& relative) { return MARLIX_SOURCE_DIR "/tests/data/" + relative; }

std::string sharedData(const std::string& relative)
{
    if (const char* named = std::getenv("MARLIX_SHARED_TESTDATA"); named && *named)
        return std::string(named) + "/" + relative;
    const std::string beside = MARLIX_SHARED_TESTDATA;
    if (std::filesystem::exists(beside))
        return beside + "/" + relative;
    return std::string(MARLIX_SOURCE_DIR "/../../shared/testdata/") + relative;
}

std::shared_ptr<const marlix::IHOChart> records(const std::string& path)
{
    const std::shared_ptr<marlix::ISOFile> tree = marlix::ISO8211Wrap::pathToISOFile(path);
    std::ostringstream log;
    return tree ? marlix::ISO8211toIHOS57::convertChartFrom(*tree, path, log) : nullptr;
}

void convertCell(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is missing").c_str());
        return;
    }
    double recordSeconds = 0, featureSeconds = 0;
    std::size_t features = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::shared_ptr<const marlix::IHOChart> model = records(path);
        const Clock::time_point read = Clock::now();
        if (!model) {
            state.SkipWithError("the cell did not convert");
            return;
        }
        std::ostringstream log;
        const std::shared_ptr<marlix::Chart> chart = marlix::IHOS57toDrellow::convert(*model, log);
        const Clock::time_point converted = Clock::now();
        recordSeconds += std::chrono::duration<double>(read - start).count();
        featureSeconds += std::chrono::duration<double>(converted - read).count();
        features = chart->features().size();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double per10k = 1e3 * 1e4 / static_cast<double>(std::max<std::size_t>(features, 1)) / iterations;
    state.counters["features"] = static_cast<double>(features);
    state.counters["records_ms_per_10k"] = recordSeconds * per10k;
    state.counters["features_ms_per_10k"] = featureSeconds * per10k;
    state.counters["ratio"] = featureSeconds / recordSeconds;
    state.counters["file_to_chart_ms"] = 1e3 * (recordSeconds + featureSeconds) / iterations;
}

void tileQuery(benchmark::State& state, const std::string& path)
{
    const std::shared_ptr<const marlix::IHOChart> model = std::filesystem::exists(path) ? records(path) : nullptr;
    if (!model) {
        state.SkipWithError((path + " is missing or did not convert").c_str());
        return;
    }
    std::ostringstream log;
    const std::shared_ptr<marlix::Chart> chart = marlix::IHOS57toDrellow::convert(*model, log);
    auto controller = std::make_shared<marlix::S57Controller>();
    controller->setScale(20000);
    controller->chartSize();
    const marlix::Map map(nullptr, controller);
    const QPointF centre = map.pointOf(chart->extent().center());
    // A 4 × 4 block of tiles about the centre, in degrees.
    std::vector<marlix::GeoRect> tiles;
    for (int i = -2; i < 2; ++i)
        for (int j = -2; j < 2; ++j) {
            const QPointF low(centre.x() + 256 * i, centre.y() + 256 * j);
            const marlix::NavPoint a = map.projection().mercatorPointToPosition({low.x(), low.y()});
            const marlix::NavPoint b = map.projection().mercatorPointToPosition({low.x() + 256, low.y() + 256});
            tiles.push_back({a.x, a.y, b.x - a.x, b.y - a.y});
        }
    double querySeconds = 0, walkSeconds = 0;
    std::size_t selected = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const marlix::GeoRect& tile : tiles)
            selected = chart->features(20000, tile).size();
        querySeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (const marlix::GeoRect& tile : tiles) {
            std::size_t meeting = 0;
            for (const auto& feature : chart->features())
                meeting += tile.intersects(feature->extent());
            benchmark::DoNotOptimize(meeting);
        }
        walkSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(tiles.size());
    state.counters["features"] = static_cast<double>(chart->features().size());
    state.counters["selected_last"] = static_cast<double>(selected);
    state.counters["query_us"] = 1e6 * querySeconds / calls;
    state.counters["walk_us"] = 1e6 * walkSeconds / calls;
    state.counters["ratio"] = querySeconds / walkSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    marlix::S52::loadShared(); // conditions are kept against the library, as at engine start

    const std::string maryland = sharedData("s57/US4MD81M/US4MD81M.000");
    for (const std::string& cell : {maryland, testData("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.000")}) {
        benchmark::RegisterBenchmark(("convert/" + std::filesystem::path(cell).stem().string()).c_str(),
                                     [cell](benchmark::State& state) { convertCell(state, cell); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("tile/US4MD81M", [maryland](benchmark::State& state) { tileQuery(state, maryland); })
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
