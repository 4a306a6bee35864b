#pragma once
// Our code against a peer in the same run: a console reporter that also keeps each benchmark's
// adjusted real time, and the line that prints the ratio of the two at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

// Prints "<what> ratio <label>: x.xx (<note>)" from the two kept times of `ours` and `peer`, or
// "<what> ratio <label>: not measured" when either did not run.
inline void printRatio(const RatioReporter& reporter, const std::string& ours, const std::string& peer,
                       const char* what, const std::string& label, const char* note)
{
    const auto o = reporter.times.find(ours);
    const auto p = reporter.times.find(peer);
    if (o != reporter.times.end() && p != reporter.times.end() && p->second > 0.0)
        std::printf("%s ratio %s: %.2f (%s)\n", what, label.c_str(), o->second / p->second, note);
    else
        std::printf("%s ratio %s: not measured\n", what, label.c_str());
}

// Runs the benchmarks, then prints "<what> ratio <label>: x.xx (<note>)", or that the ratio was
// not measured (<missing>) when either side did not run.
inline int runWithRatio(int argc, char** argv, const char* ours, const char* peer, const char* what,
                        const char* label, const char* note, const char* missing)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto o = reporter.times.find(ours);
    const auto p = reporter.times.find(peer);
    if (o != reporter.times.end() && p != reporter.times.end() && p->second > 0.0)
        std::printf("%s ratio %s: %.2f (%s)\n", what, label, o->second / p->second, note);
    else
        std::printf("%s ratio: not measured (%s)\n", what, missing);
    return 0;
}

} // namespace marlix::bench
