// Guarded collections against the same standard containers unguarded, in the same run.
//
// Creation: 100,000 containers of each kind; the counter "threads" is how many threads the
// process gained while they were made (the goal is 0: no thread per container, since the chart
// engine keeps one per feature cache). Operations: one thread, no contention, the loops the
// object store and the caches run: write and read back a map entry, append to a list and count
// it, insert into a set and remove again. The goal is an operation within 2x the unguarded one;
// the ratios are printed after the table.

#include "BenchRatio.h"

#include "store/runtime/SafeArray.h"
#include "store/runtime/SafeMap.h"
#include "store/runtime/SafeSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using marlix::SafeArray;
using marlix::SafeMap;
using marlix::SafeSet;

constexpr int kContainers = 100000;
constexpr int kKeys = 1024;

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

template <class Container>
void createMany(benchmark::State& state)
{
    int gained = 0;
    for (auto _ : state) {
        const int before = threadCount();
        std::vector<std::unique_ptr<Container>> made;
        made.reserve(kContainers);
        for (int i = 0; i < kContainers; ++i)
            made.push_back(std::make_unique<Container>());
        benchmark::DoNotOptimize(made.data());
        gained = std::max(gained, threadCount() - before);
    }
    state.counters["threads"] = gained;
    state.counters["containers"] = kContainers;
}

void BM_CreateSafeMap(benchmark::State& s) { createMany<SafeMap<int, int>>(s); }
void BM_CreateUnorderedMap(benchmark::State& s) { createMany<std::unordered_map<int, int>>(s); }
void BM_CreateSafeArray(benchmark::State& s) { createMany<SafeArray<int>>(s); }
void BM_CreateVector(benchmark::State& s) { createMany<std::vector<int>>(s); }
void BM_CreateSafeSet(benchmark::State& s) { createMany<SafeSet<int>>(s); }
void BM_CreateUnorderedSet(benchmark::State& s) { createMany<std::unordered_set<int>>(s); }

// One write and one read of an entry per key, keys already present.
void BM_SafeMapWriteRead(benchmark::State& state)
{
    SafeMap<int, int> map;
    for (int k = 0; k < kKeys; ++k)
        map[k] = k;
    const auto& reader = map;
    for (auto _ : state)
        for (int k = 0; k < kKeys; ++k) {
            map[k] = k + 1;
            benchmark::DoNotOptimize(reader[k]);
        }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

void BM_UnorderedMapWriteRead(benchmark::State& state)
{
    std::unordered_map<int, int> map;
    for (int k = 0; k < kKeys; ++k)
        map[k] = k;
    for (auto _ : state)
        for (int k = 0; k < kKeys; ++k) {
            map.insert_or_assign(k, k + 1);
            const auto it = map.find(k);
            std::optional<int> value = it == map.end() ? std::nullopt : std::optional<int>(it->second);
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

// Appends and counts, emptied after every kKeys appends.
void BM_SafeArrayAppendCount(benchmark::State& state)
{
    SafeArray<int> array;
    for (auto _ : state) {
        for (int k = 0; k < kKeys; ++k) {
            array.append(k);
            benchmark::DoNotOptimize(array.count());
        }
        array.removeAll();
    }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

void BM_VectorAppendCount(benchmark::State& state)
{
    std::vector<int> array;
    for (auto _ : state) {
        for (int k = 0; k < kKeys; ++k) {
            array.push_back(k);
            benchmark::DoNotOptimize(array.size());
        }
        std::vector<int>().swap(array);
    }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

// Inserts a new element and removes it again.
void BM_SafeSetInsertRemove(benchmark::State& state)
{
    SafeSet<int> set;
    for (int k = 0; k < kKeys; ++k)
        set.insert(k * 2);
    for (auto _ : state)
        for (int k = 0; k < kKeys; ++k) {
            benchmark::DoNotOptimize(set.insert(k * 2 + 1));
            benchmark::DoNotOptimize(set.remove(k * 2 + 1));
        }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

void BM_UnorderedSetInsertRemove(benchmark::State& state)
{
    std::unordered_set<int> set;
    for (int k = 0; k < kKeys; ++k)
        set.insert(k * 2);
    for (auto _ : state)
        for (int k = 0; k < kKeys; ++k) {
            benchmark::DoNotOptimize(set.insert(k * 2 + 1).second);
            auto node = set.extract(k * 2 + 1);
            std::optional<int> removed = node ? std::optional<int>(node.value()) : std::nullopt;
            benchmark::DoNotOptimize(removed);
        }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

// A walk of 1,024 elements: the snapshot is a reference count, not a copy.
void BM_SafeArrayWalk(benchmark::State& state)
{
    SafeArray<int> array;
    for (int k = 0; k < kKeys; ++k)
        array.append(k);
    for (auto _ : state) {
        long total = 0;
        for (int v : array)
            total += v;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_VectorWalk(benchmark::State& state)
{
    std::vector<int> array;
    for (int k = 0; k < kKeys; ++k)
        array.push_back(k);
    for (auto _ : state) {
        long total = 0;
        for (int v : array)
            total += v;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK(BM_CreateSafeMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateUnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateSafeArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateSafeSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateUnorderedSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SafeMapWriteRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapWriteRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeArrayAppendCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorAppendCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeSetInsertRemove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedSetInsertRemove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeArrayWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorWalk)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    const struct {
        const char* ours;
        const char* unguarded;
        const char* label;
    } pairs[] = {
        {"BM_CreateSafeMap", "BM_CreateUnorderedMap", "creating 100,000 maps"},
        {"BM_CreateSafeArray", "BM_CreateVector", "creating 100,000 arrays"},
        {"BM_CreateSafeSet", "BM_CreateUnorderedSet", "creating 100,000 sets"},
        {"BM_SafeMapWriteRead", "BM_UnorderedMapWriteRead", "map write and read (goal <= 2)"},
        {"BM_SafeArrayAppendCount", "BM_VectorAppendCount", "array append and count (goal <= 2)"},
        {"BM_SafeSetInsertRemove", "BM_UnorderedSetInsertRemove", "set insert and remove (goal <= 2)"},
        {"BM_SafeArrayWalk", "BM_VectorWalk", "walk of 1,024 elements"},
    };
    for (const auto& pair : pairs) {
        if (const auto r = marlix::bench::ratioOf(reporter, pair.ours, pair.unguarded))
            std::printf("guarded/unguarded ratio %s: %.2f\n", pair.label, *r);
        else
            std::printf("guarded/unguarded ratio %s: not measured (filtered out)\n", pair.label);
    }
    return 0;
}
