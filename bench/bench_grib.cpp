// GRIB edition 1 decoding: Marlix's decoder against the eccodes C API (bench/GribEccodesPeer.c)
// on the same file in memory, era5-levels-members.grib (160 messages of 120 x 61 points,
// 16 bits a value). Both decode every message's values and sum them. Reported as the ratio
// of Marlix's time to eccodes' time (below 1: faster than eccodes).

#include "weather/Grib1Decoder.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef MARLIX_HAVE_ECCODES
// C linkage matches the peer, which is a C source; results come back through the two pointers, and
// a negative return means the buffer could not be read.
extern "C" int gribEccodesPeerDecode(const unsigned char* data, std::size_t size, double* sum,
                                     std::size_t* points);
#endif

namespace {

// Loads the file on the first call and hands the same bytes to both benchmarks, so disk time stays
// out of the timed loops. The vector is deliberately never freed; callers test it for empty before
// decoding.
const std::vector<std::uint8_t>& sample()
{
    static const std::vector<std::uint8_t>* bytes = [] {
        auto* b = new std::vector<std::uint8_t>();
        std::string error;
        const std::string path = MARLIX_SHARED_TESTDATA "/grib/cfgrib/era5-levels-members.grib";
        if (!marlix::grib1LoadFile(path, *b, &error))
            std::fprintf(stderr, "bench_grib: %s is missing (%s)\n", path.c_str(), error.c_str());
        return b;
    }();
    return *bytes;
}

void BM_MarlixGrib1Decode(benchmark::State& state)
{
    const auto& bytes = sample();
    if (bytes.empty()) {
        state.SkipWithError("era5-levels-members.grib is missing");
        return;
    }
    std::size_t points = 0;
    for (auto _ : state) {
        // The input carries the read position from message to message, so each pass needs a fresh
        // one to start at the first message again.
        marlix::Grib1Input input(bytes);
        marlix::Grib1Message message;
        double sum = 0.0;
        // Reset per pass, so the counter reports one decode of the file, not a running total: 160
        // messages x 120 x 61 = 1,171,200 points.
        points = 0;
        while (marlix::grib1ReadMessage(input, message) == marlix::grib1MessageRead) {
            for (double v : message.values)
                sum += v;
            points += message.values.size();
        }
        // Keeps the compiler from dropping the summing loop, whose result is otherwise unused.
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = double(points);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_MarlixGrib1Decode)->Unit(benchmark::kMillisecond);

#ifdef MARLIX_HAVE_ECCODES
void BM_EccodesDecode(benchmark::State& state)
{
    const auto& bytes = sample();
    if (bytes.empty()) {
        state.SkipWithError("era5-levels-members.grib is missing");
        return;
    }
    std::size_t points = 0;
    for (auto _ : state) {
        double sum = 0.0;
        // The peer walks all messages in one call; after SkipWithError the loop must be left at
        // once.
        if (gribEccodesPeerDecode(bytes.data(), bytes.size(), &sum, &points) < 0) {
            state.SkipWithError("eccodes could not read the buffer");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = double(points);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_EccodesDecode)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    // The two names must match the registered functions, since the results are looked up by name;
    // without eccodes the second is never registered.
    return marlix::bench::runWithRatio(argc, argv, "BM_MarlixGrib1Decode", "BM_EccodesDecode",
                                       "grib decode", "marlix/eccodes", "below 1: faster than eccodes",
                                       "eccodes peer not built or sample missing");
}
