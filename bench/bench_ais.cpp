// AIS messages per second: our assembly and decoding (checksum test, fragment assembly, decoding
// of every complete message) against gpsdecode (gpsd-clients) on the same lines, in one run.
// The corpus is the recorded AIS logs of tests/data/ais repeated to about 100,000 lines.
// gpsdecode runs as a process on a file of the corpus (with manual timing, minus the time of a
// run on an empty file, so process start-up does not count); it decodes to JSON, so it also
// pays for writing. The ratio "x gpsdecode" after the table is our messages per second divided
// by gpsdecode's. Without gpsdecode the peer is skipped and said so.

#include "navinput/ais/AISAssembler.h"
#include "navinput/ais/AISMessage.h"
#include "navinput/nmea/NMEA.h"

#include "BenchTemp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using marlix::AISAssembler;
using marlix::AISMessage;
using marlix::NMEA;

constexpr std::size_t kCorpusLines = 100000;

// The logs that could not be read: a corpus without one of them measures something else.
std::string& missingLogs()
{
    static std::string missing;
    return missing;
}

const std::vector<std::string>& corpus()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> one;
        for (const char* name : {"sample.aivdm", "ait250.log", "nais400-merrimac.log"}) {
            const std::string path = std::string(MARLIX_SOURCE_DIR "/tests/data/ais/") + name;
            std::ifstream in(path);
            if (!in) {
                std::fprintf(stderr, "bench_ais: %s is missing\n", path.c_str());
                missingLogs() += (missingLogs().empty() ? "" : ", ") + path;
            }
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line[0] != '#')
                    one.push_back(line);
            }
        }
        std::vector<std::string> all;
        while (!one.empty() && all.size() < kCorpusLines)
            all.insert(all.end(), one.begin(), one.end());
        return all;
    }();
    return lines;
}

// Messages our decoder completes from the corpus (the reader's path: start, zero byte,
// checksum, assembly, decoding).
std::size_t decodeCorpus()
{
    AISAssembler assembler;
    std::size_t messages = 0;
    std::string buffer;
    for (const std::string& line : corpus()) {
        buffer.assign(NMEA::start(line));
        buffer.push_back('\0');
        if (!NMEA::checkSumValid(buffer, false))
            continue;
        if (const auto payload = assembler.processSentence(buffer)) {
            if (const auto message = AISMessage::decode(*payload)) {
                benchmark::DoNotOptimize(message->mmsi);
                ++messages;
            }
        }
    }
    return messages;
}

// False (and the benchmark skipped with the reason) when the corpus is not whole.
bool corpusComplete(benchmark::State& state)
{
    if (corpus().empty() || !missingLogs().empty()) {
        const std::string why = missingLogs().empty() ? "the AIS logs hold no line" : "missing: " + missingLogs();
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

void BM_AISDecode(benchmark::State& state)
{
    if (!corpusComplete(state))
        return;
    std::size_t messages = 0;
    for (auto _ : state)
        messages = decodeCorpus();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages));
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_AISDecode)->Unit(benchmark::kMillisecond);

// Writes the corpus (or nothing) to a temporary file; its path.
std::string writeCorpus(bool empty)
{
    std::string pattern = marlix::bench::temporaryPattern("bench_ais");
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    close(fd);
    const std::string path = pattern;
    std::ofstream out(path);
    if (!empty) {
        for (const std::string& line : corpus())
            out << line << '\n';
    }
    return path;
}

double runGpsdecode(const std::string& input)
{
    const std::string command = "gpsdecode -j < '" + input + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (rc != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void BM_Gpsdecode(benchmark::State& state)
{
    if (std::system("command -v gpsdecode > /dev/null 2>&1") != 0) {
        state.SkipWithError("gpsdecode is not installed (gpsd-clients): no peer");
        return;
    }
    if (!corpusComplete(state))
        return;
    const std::string full = writeCorpus(false), empty = writeCorpus(true);
    const std::size_t messages = decodeCorpus();  // gpsdecode completes the same messages (tools/ais-vs-gpsdecode)
    for (auto _ : state) {
        const double t = runGpsdecode(full), t0 = runGpsdecode(empty);
        if (t < 0 || t0 < 0) {
            state.SkipWithError("gpsdecode failed");
            break;
        }
        state.SetIterationTime(t > t0 ? t - t0 : t);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages));
    state.counters["messages"] = static_cast<double>(messages);
    std::remove(full.c_str());
    std::remove(empty.c_str());
}
BENCHMARK(BM_Gpsdecode)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && items != run.counters.end())
                rate_[run.benchmark_name()] = items->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto ours = std::find_if(rate_.begin(), rate_.end(), [](const auto& r) { return r.first.rfind("BM_AISDecode", 0) == 0; });
        const auto peer = std::find_if(rate_.begin(), rate_.end(), [](const auto& r) { return r.first.rfind("BM_Gpsdecode", 0) == 0; });
        if (ours == rate_.end() || peer == rate_.end() || peer->second <= 0) {
            std::printf("\nno ratio: gpsdecode did not run\n");
            return;
        }
        std::printf("\nmessages per second: ours %.0f, gpsdecode %.0f: %.2f x gpsdecode\n", ours->second, peer->second,
                    ours->second / peer->second);
    }

private:
    std::map<std::string, double> rate_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
