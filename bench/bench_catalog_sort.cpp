// The chart manager's search sort over 5,000 base cells with harbour-like descriptions (the
// models' part of one keystroke, no outline):
//   BM_SortBuildingKeysPerComparison  the baseline: the filter's walk, then the description and
//                                     the key made on every comparison, as the sort did before;
//   BM_SetDescriptionFilter           S57CatalogRecords::setDescriptionFilter, keys made once;
//   BM_SortedByPath                   s57CatalogRecordsSortedByPath, keys made once.
// Printed at the end: the filter against the baseline and its time against the 50 ms goal for
// a main-thread task (one keystroke should stay near a frame, 16 ms).

#include "BenchRatio.h"

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Strings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace marlix;

S57CatalogRecords& records()
{
    static S57CatalogRecords* made = [] {
        auto* out = new S57CatalogRecords;
        static const char* const places[] = {"Harbour", "Approach", "Coast", "Bay", "Sound", "Harbor Entrance", "Port"};
        for (int i = 0; i < 5000; ++i) {
            auto r = std::make_shared<S57CatalogRecord>();
            char name[16];
            std::snprintf(name, sizeof name, "XX5%05d", (i * 7919) % 5000);
            r->setPath(std::string("/charts/") + name + ".000");
            r->setDescription(std::string(places[i % 7]) + " " + std::to_string(i));
            r->setFormat("BIN");
            r->setBinaryPrimary(true);
            out->addS57CatalogRecord(r);
        }
        return out;
    }();
    return *made;
}

void BM_SortBuildingKeysPerComparison(benchmark::State& state)
{
    for (auto _ : state) {
        // The filter's own walk (no filter: every base cell with a description), then the sort.
        std::vector<std::shared_ptr<S57CatalogRecord>> list;
        for (const auto& record : records().s57CatalogRecords())
            if (record->binaryPrimary() && !record->description().empty())
                list.push_back(record);
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            const std::string da = a->description();
            const std::string db = b->description();
            const int order = S57Strings::caseInsensitiveCompare(da, db);
            return order != 0 ? order < 0 : a->key() < b->key();
        });
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_SetDescriptionFilter(benchmark::State& state)
{
    for (auto _ : state) {
        records().setDescriptionFilter("", true);
        benchmark::DoNotOptimize(records().s57CatalogRecordsWithDescription().data());
    }
    if (records().s57CatalogRecordsWithDescription().size() != 5000)
        state.SkipWithError("not every record was listed");
}

void BM_SortedByPath(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(records().s57CatalogRecordsSortedByPath().data());
}

BENCHMARK(BM_SortBuildingKeysPerComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetDescriptionFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedByPath)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_SortBuildingKeysPerComparison", "BM_SetDescriptionFilter",
                              "catalog sort", "5,000 cells", "keys per comparison / keys made once");
    const auto filter = reporter.times.find("BM_SetDescriptionFilter");
    if (filter != reporter.times.end())
        std::printf("longest main-thread task of a search keystroke's sort: %.2f ms (goal under 50 ms: %s)\n",
                    filter->second, filter->second < 50.0 ? "met" : "missed");
    return 0;
}
