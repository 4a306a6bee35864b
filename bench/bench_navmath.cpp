// Cost of the navigation maths per call, against a plain double-precision haversine and atan2
// bearing in the same run (the baseline). The chart overlay calls distance and bearing for every
// visible waypoint, route leg and target on each redraw; the variation is asked for when the
// chart's position changes. Ratios are printed after the table: "x baseline" is time per call
// divided by the baseline's time per call.

#include "core/MagneticModel.h"
#include "core/NavMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using marlix::NavMath;
using marlix::NavPoint;

struct Leg {
    NavPoint from, to;
};

const std::vector<Leg>& legs()
{
    // Waypoint-sized legs (up to a few hundred NM) anywhere between 70 S and 70 N.
    static const std::vector<Leg> table = [] {
        std::mt19937 random(2005);
        std::uniform_real_distribution<double> lat(-70, 70), lon(-180, 180), step(-3, 3);
        std::vector<Leg> v(1024);
        for (Leg& leg : v) {
            leg.from = {lon(random), lat(random)};
            leg.to = {std::remainder(leg.from.x + step(random), 360.0), std::fmax(-89.0, std::fmin(89.0, leg.from.y + step(random)))};
        }
        return v;
    }();
    return table;
}

// The baseline: the same two answers in double precision, written the usual way.
void doubleDistanceBearing(const NavPoint& a, const NavPoint& b, double& nm, double& bearing)
{
    constexpr double kDeg = M_PI / 180.0;
    const double phi1 = a.y * kDeg, phi2 = b.y * kDeg, dlam = (b.x - a.x) * kDeg;
    const double sdphi = std::sin((phi2 - phi1) / 2), sdlam = std::sin(dlam / 2);
    const double h = sdphi * sdphi + std::cos(phi1) * std::cos(phi2) * sdlam * sdlam;
    nm = 2 * std::asin(std::sqrt(std::fmin(h, 1.0))) * (10800.0 / M_PI);
    bearing = std::atan2(std::sin(dlam) * std::cos(phi2),
                         std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dlam))
        / kDeg;
}

void BM_DoubleDistanceBearing(benchmark::State& state)
{
    const auto& v = legs();
    size_t i = 0;
    for (auto _ : state) {
        const Leg& leg = v[i++ & 1023];
        double nm, bearing;
        doubleDistanceBearing(leg.from, leg.to, nm, bearing);
        benchmark::DoNotOptimize(nm);
        benchmark::DoNotOptimize(bearing);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleDistanceBearing);

void BM_NavMathDistanceBearing(benchmark::State& state)
{
    const auto& v = legs();
    size_t i = 0;
    for (auto _ : state) {
        const Leg& leg = v[i++ & 1023];
        benchmark::DoNotOptimize(NavMath::distanceFromPoint(leg.from, leg.to));
        benchmark::DoNotOptimize(NavMath::bearingFromPoint(leg.from, leg.to));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NavMathDistanceBearing);

void BM_NavMathRhumbDistance(benchmark::State& state)
{
    const auto& v = legs();
    size_t i = 0;
    for (auto _ : state) {
        const Leg& leg = v[i++ & 1023];
        benchmark::DoNotOptimize(NavMath::distanceToPoint(leg.from, leg.to));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NavMathRhumbDistance);

// The field model alone (double precision, degree 13).
void BM_MagneticVariation(benchmark::State& state)
{
    const auto& v = legs();
    size_t i = 0;
    for (auto _ : state) {
        const NavPoint& p = v[i++ & 1023].from;
        benchmark::DoNotOptimize(
            marlix::MagneticModel::magneticVariation(2460677, p.y * M_PI / 180, p.x * M_PI / 180, 0.0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MagneticVariation);

// What the chart window pays: local date, then the field.
void BM_VariationForPoint(benchmark::State& state)
{
    const auto& v = legs();
    const std::time_t now = std::time(nullptr);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(NavMath::variationForPoint(v[i++ & 1023].from, now));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariationForPoint);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                perCall_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = perCall_.find("BM_DoubleDistanceBearing");
        if (base == perCall_.end() || base->second <= 0)
            return;
        std::printf("\nper call against the double-precision distance+bearing baseline:\n");
        for (const auto& [name, time] : perCall_)
            std::printf("  %-28s %8.2f x baseline\n", name.c_str(), time / base->second);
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
