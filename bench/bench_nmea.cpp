// The GPS input's road for one sentence: codec (start, checksum, address, table) and dispatch of
// the handler to the main thread with a wait, for every line of a real instrument log,
// ../shared/testdata/nmea/signalk/plaka.log (116,000 lines of a sailing yacht's NMEA 0183
// network). A registered reader thread feeds GPSController::processRawSentence as the GPS
// reader does; the main thread either only serves the main queue or is also busy painting
// (a synthetic 50 ms paint every 100 ms, as a chart window redrawing at 10 frames a second
// would be); a third run stays on the main thread, the codec without the hop. The peer is gpsdecode (gpsd-clients) decoding the same log into JSON; the ratio
// printed after the table is our sentences per second divided by gpsdecode's (above 1: faster).

#include "BenchPeer.h"
#include "navinput/GPSController.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "platform/ThreadRegistry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const QString kLogPath = QStringLiteral(MARLIX_SHARED_TESTDATA "/nmea/signalk/plaka.log");

const std::vector<std::string>& logLines()
{
    static const std::vector<std::string>* lines = [] {
        auto* out = new std::vector<std::string>();
        QFile file(kLogPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_nmea: %s is missing\n", qPrintable(kLogPath));
            return out;
        }
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out->push_back(line.toStdString() + "\n"); // as read from the port: with its line end
        return out;
    }();
    return *lines;
}

// Busy for `ms` on the main thread, as a long paint is.
void paint(std::chrono::milliseconds ms)
{
    const auto end = std::chrono::steady_clock::now() + ms;
    volatile double x = 1.0;
    while (std::chrono::steady_clock::now() < end)
        x = x * 1.0000001 + 0.5;
}

void BM_GPSDispatch(benchmark::State& state)
{
    const std::vector<std::string>& lines = logLines();
    if (lines.empty()) {
        state.SkipWithError("plaka.log is missing");
        return;
    }
    const std::chrono::milliseconds paintTime(state.range(0));
    marlix::GPSController gps;
    for (auto _ : state) {
        std::atomic<bool> done { false };
        auto reader = marlix::ThreadRegistry::shared().start("bench reader", [&](std::stop_token) {
            for (const std::string& line : lines)
                gps.processRawSentence(line);
            done.store(true);
            marlix::MainQueue::wake();
        });
        while (!done.load()) {
            if (paintTime.count() > 0) {
                paint(paintTime);
                marlix::MainQueue::waitServing([&] { return done.load(); }, std::chrono::milliseconds(100) - paintTime);
            } else {
                marlix::MainQueue::waitServing([&] { return done.load(); });
            }
        }
        reader->join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_GPSDispatch)->Arg(0)->Arg(50)->ArgName("paint_ms")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same road without the hop: on the main thread the handler is a direct call, so this is
// the codec and table alone (and what TCP/IP input costs).
void BM_GPSCodecOnMainThread(benchmark::State& state)
{
    const std::vector<std::string>& lines = logLines();
    if (lines.empty()) {
        state.SkipWithError("plaka.log is missing");
        return;
    }
    marlix::GPSController gps;
    for (auto _ : state)
        for (const std::string& line : lines)
            gps.processRawSentence(line);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_GPSCodecOnMainThread)->Unit(benchmark::kMillisecond);

void BM_Gpsdecode(benchmark::State& state)
{
    const QString program = marlix::Process::findExecutable(QStringLiteral("gpsdecode"));
    if (program.isEmpty()) {
        state.SkipWithError("gpsdecode is not installed (gpsd-clients): no peer");
        return;
    }
    QFile file(kLogPath);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("plaka.log is missing");
        return;
    }
    const QByteArray log = file.readAll();
    for (auto _ : state) {
        // The program's start-up, timed on an empty input, is not the decoding.
        const auto t0 = std::chrono::steady_clock::now();
        const marlix::ProcessResult idle = marlix::bench::runPeer(program, {});
        const auto t1 = std::chrono::steady_clock::now();
        const marlix::ProcessResult run = marlix::bench::runPeer(program, {}, log);
        const auto t2 = std::chrono::steady_clock::now();
        if (!idle.ok() || !run.ok()) {
            state.SkipWithError(marlix::bench::peerFailure(program, idle.ok() ? run : idle).c_str());
            break;
        }
        const double startUp = std::chrono::duration<double>(t1 - t0).count();
        const double total = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(total > startUp ? total - startUp : total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * logLines().size()));
}
BENCHMARK(BM_Gpsdecode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
        double peer = 0;
        for (const auto& [name, rate] : rate_)
            if (name.rfind("BM_Gpsdecode", 0) == 0)
                peer = rate;
        if (peer <= 0) {
            std::printf("\nno ratio: gpsdecode did not run\n");
            return;
        }
        for (const auto& [name, rate] : rate_)
            if (name.rfind("BM_GPS", 0) == 0)
                std::printf("%s: %.0f sentences/s, gpsdecode %.0f: %.2f x gpsdecode\n", name.c_str(), rate, peer,
                    rate / peer);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
