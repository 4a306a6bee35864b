// Reading an S-57 cell with its updates: Marlix's reader into the record model against GDAL's
// S-57 driver read through its C API (bench/S57GdalPeer.c), on US4MD81M (3.6 MB, 7,335 features)
// with updates .001-.003. Ours reads the base cell and the updates into a cell; GDAL opens the
// cell with UPDATES=APPLY and reads every feature of every layer, primitives included. Both run
// in this process, one after the other.
//
// Reported: the time of each, the ratio ours/GDAL (the goal: 0.5 or less), and the heap each
// holds once the cell is read (ours: the loaded cell; GDAL: the open dataset after the read),
// measured with mallinfo2 in counters "heap_MB".

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Paths.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef MARLIX_HAVE_GDAL
extern "C" long s57GdalPeerRead(const char* path, long* fieldSum, int keepOpen, void** dataset);
extern "C" void s57GdalPeerClose(void* dataset);
#endif

namespace {

const std::string& cellPath()
{
    static const std::string* path = [] {
        auto* p = new std::string(MARLIX_SHARED_TESTDATA "/s57/US4MD81M/US4MD81M.000");
        if (!std::filesystem::exists(*p))
            std::fprintf(stderr, "bench_s57: %s is missing\n", p->c_str());
        return p;
    }();
    return *path;
}

double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

std::unique_ptr<marlix::S57ChartItems> readCell(marlix::S57CatalogRecord& base)
{
    auto cell = std::make_unique<marlix::S57ChartItems>();
    base.setPath(cellPath());
    cell->load(base, base);
    for (const std::string& update : marlix::S57Paths::updatePaths(cellPath())) {
        marlix::S57CatalogRecord record;
        record.setPath(update);
        cell->load(base, record);
    }
    return cell;
}

void BM_MarlixReadCellWithUpdates(benchmark::State& state)
{
    if (!std::filesystem::exists(cellPath())) {
        state.SkipWithError("US4MD81M is missing");
        return;
    }
    std::size_t features = 0;
    for (auto _ : state) {
        marlix::S57CatalogRecord base;
        const auto cell = readCell(base);
        features = cell->s57Features().size();
        benchmark::DoNotOptimize(features);
    }
    const double before = heapMegabytes();
    marlix::S57CatalogRecord base;
    const auto held = readCell(base);
    state.counters["heap_MB"] = heapMegabytes() - before;
    state.counters["features"] = static_cast<double>(features);
}
BENCHMARK(BM_MarlixReadCellWithUpdates)->Unit(benchmark::kMillisecond);

#ifdef MARLIX_HAVE_GDAL
void BM_GdalReadCellWithUpdates(benchmark::State& state)
{
    if (!std::filesystem::exists(cellPath())) {
        state.SkipWithError("US4MD81M is missing");
        return;
    }
    long features = 0;
    for (auto _ : state) {
        long sum = 0;
        features = s57GdalPeerRead(cellPath().c_str(), &sum, 0, nullptr);
        if (features < 0) {
            state.SkipWithError("GDAL could not open the cell");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    const double before = heapMegabytes();
    long sum = 0;
    void* dataset = nullptr;
    s57GdalPeerRead(cellPath().c_str(), &sum, 1, &dataset);
    state.counters["heap_MB"] = heapMegabytes() - before;
    s57GdalPeerClose(dataset);
    state.counters["features"] = static_cast<double>(features);
}
BENCHMARK(BM_GdalReadCellWithUpdates)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    return marlix::bench::runWithRatio(argc, argv, "BM_MarlixReadCellWithUpdates", "BM_GdalReadCellWithUpdates",
                                       "S-57 read", "marlix/GDAL", "goal: 0.5 or less",
                                       "GDAL peer not built or US4MD81M missing");
}
