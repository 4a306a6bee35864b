// Loading and preparing S-57 cells as the chart library does (S57Chart::loadCell: the base cell
// and its updates read in sequence, readable objects made, look-up entries chosen from the shared
// presentation library, anchors, depth ranges, coverage and draw order), against the plain read
// of the same files into a cell (the reader alone, objects made) as the baseline, both in this
// run, one after the other.
//
// Cells: US1AK90M with its eight updates (tests/data), every cell of the ECDIS Chart 1 set
// (tests/data), and US4MD81M with three updates (../shared/testdata, when present).
//
// Reported per cell: "features", "read_ms_per_10k" and "load_ms_per_10k" (wall time per 10,000
// features of the loaded cell), and "ratio" = load / read: what preparation adds to reading.

#include "charts/s52/S52Model.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57Paths.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The base cell and its updates, as an exchange set's catalogue lists them.
std::shared_ptr<marlix::S57Chart> exchangeSet(const std::string& basePath)
{
    auto chart = marlix::S57Chart::s57Chart();
    auto base = std::make_shared<marlix::S57CatalogRecord>();
    base->setPath(basePath);
    base->setBinaryPrimary(true);
    chart->s57CatalogRecords()->addS57CatalogRecord(base);
    for (const std::string& update : marlix::S57Paths::updatePaths(basePath)) {
        auto record = std::make_shared<marlix::S57CatalogRecord>();
        record->setPath(update);
        chart->s57CatalogRecords()->addS57CatalogRecord(record);
    }
    return chart;
}

// The reader alone: every file in name order into one cell.
std::size_t readOnly(const std::string& basePath)
{
    marlix::S57CatalogRecord base;
    base.setPath(basePath);
    marlix::S57ChartItems cell;
    cell.load(base, base);
    for (const std::string& update : marlix::S57Paths::updatePaths(basePath)) {
        marlix::S57CatalogRecord record;
        record.setPath(update);
        cell.load(base, record);
    }
    cell.linkObjects();
    return cell.s57Features().size();
}

std::size_t loadAndPrepare(const std::string& basePath)
{
    const auto chart = exchangeSet(basePath);
    const auto base = chart->s57CatalogRecords()->recordForKey(std::filesystem::path(basePath).filename().string());
    const auto cell = chart->loadCell(base, marlix::S52Model::s52());
    return cell ? cell->s57Features().size() : 0;
}

void loadCell(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is missing").c_str());
        return;
    }
    double readSeconds = 0, loadSeconds = 0;
    std::size_t features = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readOnly(path));
        readSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        features = loadAndPrepare(path);
        loadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (features == 0) {
        state.SkipWithError("the cell did not load");
        return;
    }
    const double per10k = 1e3 * 1e4 / static_cast<double>(features) / static_cast<double>(state.iterations());
    state.counters["features"] = static_cast<double>(features);
    state.counters["read_ms_per_10k"] = readSeconds * per10k;
    state.counters["load_ms_per_10k"] = loadSeconds * per10k;
    state.counters["ratio"] = loadSeconds / readSeconds;
}

std::string testData(const std::string& relative) { return MARLIX_SOURCE_DIR "/tests/data/" + relative; }

} // namespace

int main(int argc, char** argv)
{
    // The presentation library and the vocabulary use Qt resources and strings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    marlix::S57ObjectsModel::install();
    marlix::S52Model::s52();

    std::vector<std::string> cells{testData("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.000"),
                                   MARLIX_SHARED_TESTDATA "/s57/US4MD81M/US4MD81M.000"};
    for (const auto& entry : std::filesystem::directory_iterator(testData("ecdis-chart1/ENC_ROOT"))) {
        if (entry.path().extension() == ".000")
            cells.push_back(entry.path().string());
    }
    std::sort(cells.begin() + 2, cells.end());
    for (const std::string& cell : cells) {
        benchmark::RegisterBenchmark(("load/" + std::filesystem::path(cell).stem().string()).c_str(),
                                     [cell](benchmark::State& state) { loadCell(state, cell); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
