// Load time of the presentation library, which the program reads at start-up on the main
// thread. Measured against reading the file's bytes and splitting them into lines (the least any
// reader must do) in the same run; ratios are printed after the table.
//
//   BM_ReadAndSplitLines   baseline: the file's bytes, cut into lines
//   BM_DaiReader           the DAI text read into colour tables, look-up entries and items
//   BM_LoadModel           the whole library as the program builds it: the reader, the colour
//                          conversion of every colour, the tables and items
//   BM_BuildSymbolPaths    the drawing paths of every symbol and line style for one colour
//                          table (done at each colour-table change)
//   BM_EngineTwoPasses     the second engine's load: the file's bytes cut into records
//                          (StringToS52File) and turned into its model (S52FileToS52); its
//                          colours are converted on first use, not here
//
// Both loads run at start-up on the main thread: goal under 100 ms each on a 2-core machine.

#include "charts/s52/OldS52Color.h"
#include "charts/s52/S52DaiReader.h"
#include "charts/s52/S52Model.h"
#include "engine/data/S52.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace marlix;

namespace {

const std::string kLibrary = MARLIX_SOURCE_DIR "/resources/PresLib_e4.0.0.dai";
const QString kCalibration = QStringLiteral(MARLIX_SOURCE_DIR "/resources/CIE2RGB.ini");

std::string libraryBytes()
{
    std::string bytes;
    std::string error;
    if (!S52DaiReader::readFile(kLibrary, bytes, &error))
        std::fprintf(stderr, "bench_s52: %s\n", error.c_str());
    return bytes;
}

void BM_ReadAndSplitLines(benchmark::State& state)
{
    // One buffer for all rounds: a fresh one costs each round the same page faults twice.
    std::string bytes;
    for (auto _ : state) {
        if (!S52DaiReader::readFile(kLibrary, bytes, nullptr)) {
            state.SkipWithError("presentation library missing");
            return;
        }
        const auto lines = S52DaiReader::splitLines(bytes);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_ReadAndSplitLines)->Unit(benchmark::kMillisecond);

void BM_DaiReader(benchmark::State& state)
{
    // One buffer for all rounds: a fresh one costs each round the same page faults twice.
    std::string bytes;
    for (auto _ : state) {
        if (!S52DaiReader::readFile(kLibrary, bytes, nullptr)) {
            state.SkipWithError("presentation library missing");
            return;
        }
        const S52DaiLibrary library = S52DaiReader::read(bytes);
        benchmark::DoNotOptimize(library.items.data());
    }
}
BENCHMARK(BM_DaiReader)->Unit(benchmark::kMillisecond);

void BM_LoadModel(benchmark::State& state)
{
    for (auto _ : state) {
        const OldS52Color converter(kCalibration);
        S52Model model;
        if (!model.loadPresentationLibrary(QString::fromStdString(kLibrary), converter)) {
            state.SkipWithError("presentation library missing");
            return;
        }
        benchmark::DoNotOptimize(model.symb().size());
    }
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

void BM_BuildSymbolPaths(benchmark::State& state)
{
    const OldS52Color converter(kCalibration);
    S52Model model;
    model.loadPresentationLibrary(libraryBytes(), converter);
    const auto day = model.cols().value(QStringLiteral("DAY"));
    if (!day) {
        state.SkipWithError("presentation library missing");
        return;
    }
    for (auto _ : state)
        model.buildSymbolPaths(day->ccie());
}
BENCHMARK(BM_BuildSymbolPaths)->Unit(benchmark::kMillisecond);

void BM_EngineTwoPasses(benchmark::State& state)
{
    // One buffer for all rounds, as in the baseline.
    std::string bytes;
    for (auto _ : state) {
        if (!S52DaiReader::readFile(kLibrary, bytes, nullptr)) {
            state.SkipWithError("presentation library missing");
            return;
        }
        const std::shared_ptr<const S52> library = S52FileToS52::convert(StringToS52File::convert(bytes));
        benchmark::DoNotOptimize(library.get());
    }
}
BENCHMARK(BM_EngineTwoPasses)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                perCall_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = perCall_.find("BM_ReadAndSplitLines");
        if (base == perCall_.end() || base->second <= 0) {
            std::printf("\nno baseline (is resources/PresLib_e4.0.0.dai there?)\n");
            return;
        }
        std::printf("\nagainst reading the file and splitting its lines:\n");
        for (const auto& [name, time] : perCall_)
            std::printf("  %-24s %8.2f x baseline\n", name.c_str(), time / base->second);
    }

private:
    std::map<std::string, double> perCall_;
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
