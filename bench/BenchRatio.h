#pragma once
// Our code against a peer in the same run: a console reporter that also keeps each benchmark's
// adjusted real time, and the line that prints the ratio of the two at the end.

#include "platform/ThreadRegistry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marlix::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs the benchmarks named on the command line (all by default) through `reporter`.
inline void runBenchmarks(int& argc, char** argv, RatioReporter& reporter)
{
    // A line at a time into a pipe too: a smoke pass that ctest stops shows the last case done.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // What the cases left working on threads (a track still stroked for the overlay, a reader)
    // stops here, while the application exists, as the program's quit stops it: not among the
    // exit's destructors, where such a thread used Qt's torn-down state.
    ThreadRegistry::shared().stopAll(std::chrono::seconds(30));
}

// The kept time of `ours` over that of `peer`; none when either did not run.
inline std::optional<double> ratioOf(const RatioReporter& reporter, const std::string& ours, const std::string& peer)
{
    const auto o = reporter.times.find(ours);
    const auto p = reporter.times.find(peer);
    if (o == reporter.times.end() || p == reporter.times.end() || p->second <= 0.0)
        return std::nullopt;
    return o->second / p->second;
}

// Prints "<what> ratio <label>: x.xx (<note>)" from the two kept times of `ours` and `peer`, or
// "<what> ratio <label>: not measured" when either did not run.
inline void printRatio(const RatioReporter& reporter, const std::string& ours, const std::string& peer,
                       const char* what, const std::string& label, const char* note)
{
    if (const auto r = ratioOf(reporter, ours, peer))
        std::printf("%s ratio %s: %.2f (%s)\n", what, label.c_str(), *r, note);
    else
        std::printf("%s ratio %s: not measured\n", what, label.c_str());
}

// Prints "<what> ratio: x.xx", or "<what> ratio: not measured" when either did not run.
inline void printRatio(const RatioReporter& reporter, const std::string& ours, const std::string& peer,
                       const char* what)
{
    if (const auto r = ratioOf(reporter, ours, peer))
        std::printf("%s ratio: %.2f\n", what, *r);
    else
        std::printf("%s ratio: not measured\n", what);
}

// Runs the benchmarks, then prints "<what> ratio <label>: x.xx (<note>)", or that the ratio was
// not measured (<missing>) when either side did not run.
inline int runWithRatio(int argc, char** argv, const char* ours, const char* peer, const char* what,
                        const char* label, const char* note, const char* missing)
{
    RatioReporter reporter;
    runBenchmarks(argc, argv, reporter);
    if (const auto r = ratioOf(reporter, ours, peer))
        std::printf("%s ratio %s: %.2f (%s)\n", what, label, *r, note);
    else
        std::printf("%s ratio: not measured (%s)\n", what, missing);
    return 0;
}

} // namespace marlix::bench
