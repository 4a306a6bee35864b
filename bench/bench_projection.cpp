// Cost of the chart projection over 1,000,000 positions (every drawn vertex of a chart goes
// through it), against a plain double-precision Mercator in the same run (the baseline).
//   scalar     S57Controller::positionToPoint per position (loads the published state each call)
//   snapshot   one projection() taken, then ChartProjection::positionToPoint per position
//   batch      S57Controller::positionsToPoints over the whole span
// with and without rotation, and the inverse. Ratios are printed after the table: time per
// million positions divided by the baseline's.

#include "core/S57Controller.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using marlix::ChartProjection;
using marlix::ChartSize;
using marlix::NavPoint;
using marlix::S57Controller;

// Measures how long projecting a shared table of random positions takes through the different
// entry points of S57Controller, and compares each with a hand-written Mercator loop. Every
// benchmark fetches the table and prepares its own controller with setUp() before its timed loop,
// so neither is measured. RatioReporter collects the times as the runs are reported and prints the
// ratios once all have finished. The baseline has to be among the benchmarks run, or there is
// nothing to divide by and no ratios appear.
constexpr std::size_t kPositions = 1000000;

const std::vector<NavPoint>& positions()
{
    static const std::vector<NavPoint> table = [] {
        // The fixed seed gives every benchmark and every run of the program the same positions,
        // which keeps the times comparable.
        std::mt19937 random(1105);
        // Latitudes stop at 80 degrees, inside the 85 that the baseline scales by and well away
        // from the poles, where the Mercator northing grows without bound.
        std::uniform_real_distribution<double> lat(-80, 80), lon(-180, 180);
        std::vector<NavPoint> v(kPositions);
        for (NavPoint& p : v)
            p = {lon(random), lat(random)};
        return v;
    }();
    return table;
}

void setUp(S57Controller& projection, bool rotated)
{
    projection.setScale(50000);
    projection.chartSize();
    if (rotated) {
        projection.setRotatePosition({-70.9, 42.3});
        projection.setRotate(37.0f);
    }
}

// The baseline: the same plane in double precision, written the usual way.
void BM_DoubleMercator(benchmark::State& state)
{
    const auto& in = positions();
    std::vector<NavPoint> out(in.size());
    S57Controller projection;
    setUp(projection, false);
    // The baseline takes its plane size from a controller set up like the others, so it fills a
    // chart of the same scale.
    const ChartSize size = projection.currentChartSize();
    const double northing85 = std::log(std::tan(M_PI / 4 + 85.0 * M_PI / 360.0));
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            // M_PI / 360 turns degrees into half the angle in radians. Latitude 0 gives
            // log(tan(45°)) = 0 and so half the height below; latitude 85 gives northing85, about
            // 3.13, and so the full height.
            const double y = std::log(std::tan(M_PI / 4 + in[i].y * (M_PI / 360.0)));
            out[i] = {(in[i].x + 180.0) / 360.0 * size.width, (y / northing85 + 1.0) * size.height * 0.5};
        }
        // These two calls make the compiler treat the output as used, so it cannot drop the loop
        // whose results nobody reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(BM_DoubleMercator)->Unit(benchmark::kMillisecond);

void scalar(benchmark::State& state, bool rotated)
{
    const auto& in = positions();
    std::vector<NavPoint> out(in.size());
    S57Controller projection;
    setUp(projection, rotated);
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = projection.positionToPoint(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

void snapshot(benchmark::State& state, bool rotated)
{
    const auto& in = positions();
    std::vector<NavPoint> out(in.size());
    S57Controller projection;
    setUp(projection, rotated);
    for (auto _ : state) {
        // Taken inside the timed loop, so its cost counts once per pass and is spread over the
        // million positions.
        const auto p = projection.projection();
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = p->positionToPoint(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

void batch(benchmark::State& state, bool rotated)
{
    const auto& in = positions();
    // The output is sized beforehand, one element for each input position.
    std::vector<NavPoint> out(in.size());
    S57Controller projection;
    setUp(projection, rotated);
    for (auto _ : state) {
        projection.positionsToPoints(in, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

void inverseBatch(benchmark::State& state, bool rotated)
{
    S57Controller projection;
    setUp(projection, rotated);
    std::vector<NavPoint> points(positions().size());
    // The input for the inverse comes from the same controller with the same rotation, so the
    // points are real chart points of these positions. This forward pass is not timed.
    projection.positionsToPoints(positions(), points);
    std::vector<NavPoint> out(points.size());
    for (auto _ : state) {
        projection.pointsToPositions(points, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}

BENCHMARK_CAPTURE(scalar, north_up, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(snapshot, north_up, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(batch, north_up, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scalar, rotated, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(batch, rotated, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inverseBatch, north_up, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inverseBatch, rotated, true)->Unit(benchmark::kMillisecond);

// Shows the normal console table and keeps one time per benchmark for the ratio list that follows
// it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregate rows such as mean or median are left out, as are runs without iterations. The
        // time kept is CPU time per iteration, that is per pass over the table; with repetitions
        // the last one replaces the earlier ones.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                perRun_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = perRun_.find("BM_DoubleMercator");
        // A --benchmark_filter that leaves out the baseline ends here, with the normal table but
        // no ratios.
        if (base == perRun_.end() || base->second <= 0)
            return;
        std::printf("\nper 1,000,000 positions against the double-precision Mercator baseline:\n");
        // The map lists the names in sorted order, not in the order run, and includes the baseline
        // itself as 1.00. A pass of 30 ms against a baseline of 20 ms prints 1.50. The division
        // holds because all the benchmarks report in milliseconds.
        for (const auto& [name, time] : perRun_)
            std::printf("  %-28s %8.2f x baseline\n", name.c_str(), time / base->second);
    }

private:
    std::map<std::string, double> perRun_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize() has already removed the flags it knows, so whatever is left is a mistyped or
    // unsupported argument, and the program stops before spending time on the runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
