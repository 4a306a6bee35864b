// What the AIS input costs the main thread with a busy picture: 2,000 class A targets around
// the own ship (one position report each, made with the tests' AIS encoder), then
//   - BM_FixPass: one own fix as the GPS input hands it at 1 Hz (distances and bearings of all
//     targets, the proximity search with the alarm armed, the table's reload when idle);
//   - BM_InputRoad: the same 2,000 report lines through the input's whole road (checksum,
//     sentence table, handler, lamp, filter, deferred reload) on the main thread;
//   - BM_BareDecoding: the same lines through the decoder alone, into a table of its own.
// The lines printed after the table: the fix pass against its goal (under 5 ms), the main
// thread's share at 100 lines a second (goal under 10 %), and the road against bare decoding.

#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/ais/AISDecoder.h"
#include "navinput/ais/AISModel.h"
#include "navinput/nmea/NMEA.h"
#include "platform/NotificationCenter.h"
#include "tests/navinput/ais/AISTestEncoder.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTargets = 2000;
const QPointF kOwn(-70.0, 42.0);

// Reports from MMSI 200000000 on, spread over a 20-mile square around the own ship, moving.
const std::vector<std::string>& reportLines()
{
    static const std::vector<std::string>* lines = [] {
        auto* out = new std::vector<std::string>();
        for (int i = 0; i < kTargets; ++i) {
            const double lon = kOwn.x() + ((i % 50) - 25) * 0.01;
            const double lat = kOwn.y() + ((i / 50) - 20) * 0.008;
            const auto e = marlix::test::AISTestEncoder::positionA(1, 200000000u + std::uint32_t(i), 10 + i % 150,
                std::int64_t(lon * 600000.0), std::int64_t(lat * 600000.0), (i * 37) % 3600, (i * 7) % 360);
            out->push_back(marlix::NMEA::withChecksum("!AIVDM,1,1,,A," + e.payload() + "," + e.fillBits()));
        }
        return out;
    }();
    return *lines;
}

struct Input {
    marlix::AISSettingsController settings;
    marlix::AISController controller;
    Input()
    {
        settings.fillLists({}); // no port: AIS data from the GPS port
        settings.getAISSettingsSelection();
        controller.setAISSettingsController(&settings);
        controller.plotPosition(kOwn);
        controller.aisShowUnderwayMenuItem()->setChecked(true);
        controller.aisShowStationaryMenuItem()->setChecked(true);
    }
};

void BM_FixPass(benchmark::State& state)
{
    marlix::AISModel::ais()->removeAll();
    Input input;
    for (const std::string& line : reportLines())
        input.controller.setRawSentence(line);
    if (marlix::AISModel::ais()->count() != std::size_t(kTargets)) {
        state.SkipWithError("the reports did not make 2,000 targets");
        return;
    }
    for (auto _ : state) {
        input.controller.aisProximityAlarmMenuItem()->setChecked(true);
        input.controller.plotPosition(kOwn);
        input.controller.goneIdle();
    }
    marlix::AISModel::ais()->removeAll();
}
BENCHMARK(BM_FixPass)->Unit(benchmark::kMillisecond);

void BM_InputRoad(benchmark::State& state)
{
    marlix::AISModel::ais()->removeAll();
    Input input;
    const std::vector<std::string>& lines = reportLines();
    for (auto _ : state)
        for (const std::string& line : lines)
            input.controller.setRawSentence(line);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
    marlix::AISModel::ais()->removeAll();
}
BENCHMARK(BM_InputRoad)->Unit(benchmark::kMillisecond);

void BM_BareDecoding(benchmark::State& state)
{
    marlix::AISModel model;
    marlix::AISDecoder decoder(&model);
    const std::vector<std::string>& lines = reportLines();
    for (auto _ : state)
        for (const std::string& line : lines) {
            std::string buffer(line);
            buffer.push_back('\0');
            marlix::NMEA::checkSumValid(buffer, false);
            benchmark::DoNotOptimize(decoder.updateBinaryVDM(buffer));
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_BareDecoding)->Unit(benchmark::kMillisecond);

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0; // ms to s
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto fix = seconds_.find("BM_FixPass");
        const auto road = seconds_.find("BM_InputRoad");
        const auto bare = seconds_.find("BM_BareDecoding");
        if (fix != seconds_.end())
            std::printf("\nfix pass over %d targets: %.2f ms (goal under 5 ms)\n", kTargets, fix->second * 1000.0);
        if (road != seconds_.end()) {
            const double perLine = road->second / kTargets;
            std::printf("main thread at 100 lines/s: %.2f %% (goal under 10 %%)\n", 100.0 * perLine * 100.0);
            if (bare != seconds_.end() && bare->second > 0)
                std::printf("input road ratio against bare decoding: %.2f\n", road->second / bare->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
