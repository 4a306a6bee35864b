// What the instruments cost the GPS input when they share its port: every line of a real
// instrument log, ../shared/testdata/nmea/signalk/plaka.log (116,000 lines of a sailing
// yacht's NMEA 0183 network, most of them instrument sentences), goes through
// GPSController::processRawSentence from a registered reader thread as the GPS reader feeds it,
// once with the instruments taking a copy of every line as the main interface wires them (the
// raw copy on the reader's thread, their handler inside the GPS input's own wait for the line)
// and once without them. The line printed after the table is the
// sharing road's rate against the plain road's; the goal is a cost under 10 % of the rate.

#include "navinput/GPSController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The shared test data beside the checkout, or where MARLIX_SHARED_TESTDATA says (a worktree
// whose parent folder holds no shared data).
QString logPath()
{
    return qEnvironmentVariable("MARLIX_SHARED_TESTDATA", QStringLiteral(MARLIX_SHARED_TESTDATA))
        + QStringLiteral("/nmea/signalk/plaka.log");
}

const std::vector<std::string>& logLines()
{
    static const std::vector<std::string>* lines = [] {
        auto* out = new std::vector<std::string>();
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_instruments: %s is missing\n", qPrintable(logPath()));
            return out;
        }
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out->push_back(line.toStdString() + "\n");
        return out;
    }();
    return *lines;
}

void BM_GPSRoad(benchmark::State& state)
{
    const std::vector<std::string>& lines = logLines();
    if (lines.empty()) {
        state.SkipWithError("plaka.log is missing");
        return;
    }
    const bool sharing = state.range(0) != 0;
    marlix::GPSController gps;
    marlix::InstrumentsSettingsController settings;
    marlix::InstrumentsController instruments;
    settings.fillLists({}); // no port of their own: they share the GPS port
    settings.getInstrumentsSettingsSelection();
    instruments.setInstrumentsSettingsController(&settings);
    if (sharing) {
        marlix::GPSLinks links = gps.links();
        links.instrumentsRawSentence = [&instruments](std::string_view raw) { instruments.takeRawCopyFromGPS(raw); };
        links.instrumentsSentence = [&instruments](std::string_view s) { instruments.handleSentenceFromGPS(s); };
        gps.setLinks(std::move(links));
    }
    for (auto _ : state) {
        std::atomic<bool> done { false };
        auto reader = marlix::ThreadRegistry::shared().start("bench reader", [&](std::stop_token) {
            for (const std::string& line : lines)
                gps.processRawSentence(line);
            done.store(true);
            marlix::MainQueue::wake();
        });
        marlix::MainQueue::waitServing([&] { return done.load(); });
        reader->join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
    // The log's headings are empty; its depth and wind are not.
    if (sharing && (instruments.lastDepth() == marlix::InstrumentsController::kMissing
                       || instruments.lastWindAngle() == marlix::InstrumentsController::kMissing))
        state.SkipWithError("the instruments took no depth or wind from the log");
}
BENCHMARK(BM_GPSRoad)->Arg(0)->Arg(1)->ArgName("instruments")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

class RateReporter : public benchmark::ConsoleReporter {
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
        const auto plain = rate_.find("BM_GPSRoad/instruments:0/iterations:3/real_time");
        const auto shared = rate_.find("BM_GPSRoad/instruments:1/iterations:3/real_time");
        if (plain == rate_.end() || shared == rate_.end() || plain->second <= 0) {
            std::printf("\nsharing cost: not measured\n");
            return;
        }
        const double cost = 1.0 - shared->second / plain->second;
        std::printf("\nsharing cost: %.1f %% of the GPS road's rate (%.0f against %.0f lines/s; goal under 10 %%)\n",
            100.0 * cost, shared->second, plain->second);
    }

private:
    std::map<std::string, double> rate_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
