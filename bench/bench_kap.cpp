// BSB/KAP decoding: Marlix's reader against GDAL's BSB driver (bench/KapGdalPeer.c, GDAL's C
// API) on the same chart, 19350_1.KAP (12,948 x 16,596 pixels, 215 Mpixel, 3.3 MB) from
// ../shared/testdata/kap/noaa-19350. Both open the file and decode every row into one
// width x height buffer; ours also samples the 1/16 overview image in the same pass, as
// BSBChart::loadChart does. Reported as the ratio of Marlix's time to GDAL's time (below 1:
// faster than GDAL).

#include "charts/bsb/RasterChartInfo.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifdef MARLIX_HAVE_GDAL
// C linkage keeps the name unmangled so that it matches the definition in the C source. The caller
// takes any nonzero result as failure.
extern "C" int kapGdalPeerDecode(const char* path, unsigned long long* sum, int* width, int* height);
#endif

namespace {

const std::string& chartPath()
{
    // The static's initialiser runs once, so a missing chart is reported on stderr a single time;
    // afterwards the empty path is the signal both benchmarks test.
    static const std::string path = [] {
        std::string p = MARLIX_SHARED_TESTDATA "/kap/noaa-19350/19350_1.KAP";
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            std::fprintf(stderr, "bench_kap: %s is missing\n", p.c_str());
            p.clear();
        }
        return p;
    }();
    return path;
}

unsigned long long sampleSum(const std::uint8_t* image, std::size_t size)
{
    unsigned long long total = 0;
    // The stride is not a divisor of the chart's width, so the samples shift across columns.
    // 214,885,008 pixels give 52,501 reads, little beside the decoding.
    for (std::size_t i = 0; i < size; i += 4093)
        total += image[i];
    return total;
}

void BM_MarlixKapDecode(benchmark::State& state)
{
    if (chartPath().empty()) {
        state.SkipWithError("19350_1.KAP is missing");
        return;
    }
    std::size_t pixels = 0;
    for (auto _ : state) {
        std::unique_ptr<marlix::RasterChartInfo> info = marlix::rasterChartOpen(chartPath().c_str());
        if (!info) {
            state.SkipWithError("the chart did not open");
            return;
        }
        const std::size_t w = info->width, h = info->height;
        // This form of new leaves the pixels uninitialised, so no time goes into clearing them;
        // each row must be decoded before sampleSum reads the buffer.
        std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[w * h]);
        std::unique_ptr<std::uint8_t[]> small(new std::uint8_t[(w / 16) * (h / 16) + 1]);
        std::size_t r = 0;
        for (; r < h; ++r) {
            std::uint8_t* row = image.get() + r * w;
            if (!marlix::rasterChartReadRow(info.get(), std::uint32_t(r), row))
                break;
            // The second test drops a partial last block. With 16,596 rows the overview has 1,037;
            // row 16,592 is a multiple of 16 but would become overview row 1,037, past the end.
            if (r % 16 == 0 && r / 16 < h / 16) {
                std::uint8_t* out = small.get() + (r / 16) * (w / 16);
                for (std::size_t k = 0; k < w / 16; ++k)
                    out[k] = row[k * 16];
            }
        }
        // The loop leaves r below h when a row fails, so a partly decoded image is never timed as
        // a full one.
        if (r != h) {
            state.SkipWithError("a row could not be read");
            return;
        }
        pixels = w * h;
        benchmark::DoNotOptimize(sampleSum(image.get(), w * h));
    }
    state.counters["Mpixel"] = double(pixels) / 1e6;
}
BENCHMARK(BM_MarlixKapDecode)->Unit(benchmark::kMillisecond);

#ifdef MARLIX_HAVE_GDAL
void BM_GdalKapDecode(benchmark::State& state)
{
    if (chartPath().empty()) {
        state.SkipWithError("19350_1.KAP is missing");
        return;
    }
    // Declared outside the loop because the pixel counter needs the size after the last iteration.
    int w = 0, h = 0;
    for (auto _ : state) {
        unsigned long long sum = 0;
        if (kapGdalPeerDecode(chartPath().c_str(), &sum, &w, &h) != 0) {
            state.SkipWithError("GDAL could not read the chart");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["Mpixel"] = double(w) * double(h) / 1e6;
}
BENCHMARK(BM_GdalKapDecode)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// The two names must match the registered functions. Without MARLIX_HAVE_GDAL the second is not
// registered, the case the last text is worded for.
int main(int argc, char** argv)
{
    return marlix::bench::runWithRatio(argc, argv, "BM_MarlixKapDecode", "BM_GdalKapDecode",
                                       "kap decode", "marlix/gdal", "below 1: faster than GDAL",
                                       "GDAL peer not built or chart missing");
}
