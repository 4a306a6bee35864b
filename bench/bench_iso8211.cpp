// ISO 8211 reading speed in MB/s, each case measured against a plain read of the same file bytes
// in the same run (counter "x_plain_read": ISO 8211 time / plain read time).
//   records: open + every data record (directory and fields located, nothing decoded)
//   decode:  records + every subfield of every occurrence read as an integer or text
// Files: the NOAA cell US4MD81M.000 (3.6 MB, from ../shared/testdata when present) and the 15
// files of the IHO ECDIS Chart 1 set in tests/data.

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace marlix;

namespace {

// Set 0 yields at most one path, any other value the .000 and .031 files of the chart folder. An
// empty result tells the benchmark that the test data is absent.
std::vector<std::string> benchFiles(int which)
{
    std::vector<std::string> files;
    if (which == 0) {
        const std::string cell = std::string(MARLIX_SHARED_TESTDATA) + "/s57/US4MD81M/US4MD81M.000";
        if (std::filesystem::exists(cell))
            files.push_back(cell);
    } else {
        const std::filesystem::path root = std::string(MARLIX_SOURCE_DIR) + "/tests/data/ecdis-chart1/ENC_ROOT";
        // directory_iterator throws on a missing folder, so existence is tested first. Its order
        // is unspecified, which does no harm because the set is timed as a whole.
        if (std::filesystem::exists(root))
            for (const auto& entry : std::filesystem::directory_iterator(root))
                if (entry.path().extension() == ".000" || entry.path().extension() == ".031")
                    files.push_back(entry.path().string());
    }
    return files;
}

std::size_t plainRead(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::fseek(file, 0, SEEK_END);
    // The vector zero-fills its bytes before fread overwrites them, so the baseline includes that
    // pass and the allocation as well as the read.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    benchmark::DoNotOptimize(bytes.data());
    return n;
}

// Opens the file anew on each call, so opening is part of the time in both modes. The result is a
// sum over the work done, with 0 standing for failure.
std::size_t readISO8211(const std::string& path, bool decode)
{
    ISO8211File file;
    if (!file.open(path))
        return 0;
    std::size_t values = 0;
    while (const ISO8211Record* record = file.nextRecord()) {
        if (!decode) {
            values += static_cast<std::size_t>(record->fieldCount());
            continue;
        }
        for (int i = 0; i < record->fieldCount(); ++i) {
            const ISO8211Field& field = *record->fieldAt(i);
            const ISO8211FieldDescriptor& descriptor = *field.descriptor();
            const int count = field.occurrenceCount();
            for (int k = 0; k < count; ++k) {
                for (int s = 0; s < descriptor.subfieldCount(); ++s) {
                    const ISO8211SubfieldDescriptor* subfield = descriptor.subfieldAt(s);
                    // A subfield with no bytes in this occurrence is skipped, since both readers
                    // below need the dereferenced bytes.
                    const auto bytes = field.subfieldBytes(subfield, k);
                    if (!bytes)
                        continue;
                    if (subfield->valueType() == ISO8211ValueType::text)
                        values += subfield->readText(*bytes).size();
                    else
                        values += static_cast<std::size_t>(subfield->readInteger(*bytes));
                }
            }
        }
    }
    // A null record ends the loop whatever the cause, so the status decides: only endOfFile counts
    // as success. The added 1 tells a file that summed to nothing from a failed one: a sum of 0
    // returns 1.
    return file.status() == ISO8211Status::endOfFile ? values + 1 : 0;
}

void BM_ISO8211(benchmark::State& state)
{
    const std::vector<std::string> files = benchFiles(static_cast<int>(state.range(0)));
    const bool decode = state.range(1) != 0;
    if (files.empty()) {
        state.SkipWithError(state.range(0) == 0 ? "US4MD81M.000 is missing (../shared/testdata/s57/US4MD81M)"
                                                : "tests/data/ecdis-chart1/ENC_ROOT is missing");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double plainSeconds = 0, isoSeconds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The plain reads come first in each iteration, so the parse that follows usually finds
        // the bytes in the system's file cache and the ratio reflects processing more than disk
        // access.
        auto t0 = Clock::now();
        for (const std::string& path : files)
            bytes += plainRead(path);
        auto t1 = Clock::now();
        for (const std::string& path : files) {
            if (readISO8211(path, decode) == 0) {
                state.SkipWithError(("cannot read " + path).c_str());
                return;
            }
        }
        auto t2 = Clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        const double iso = std::chrono::duration<double>(t2 - t1).count();
        isoSeconds += iso;
        // Only the parse time is handed over, as UseManualTime expects; the MB/s figure therefore
        // leaves out the plain reads.
        state.SetIterationTime(iso);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Totals over all iterations are divided: 0.030 s of parsing against 0.010 s of plain reading
    // gives 3.
    state.counters["x_plain_read"] = plainSeconds > 0 ? isoSeconds / plainSeconds : 0;
    state.SetLabel(std::to_string(files.size()) + " file(s)");
}

} // namespace

// Arguments: {file set (0 US4MD81M, 1 ECDIS Chart 1), decode (0 records only, 1 every subfield)}
BENCHMARK(BM_ISO8211)
    ->ArgNames({"set", "decode"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
