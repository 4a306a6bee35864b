#pragma once
// The profiler that any thread may use: Profiler's bookkeeping under one lock, with stopwatches
// keyed by the key and a numeric id ("key:id"), so overlapping timings of one key stay apart
// while their times add up under the key. Every start and stop prints one line on standard
// output with the current time: "start [key][id][time]", "stop [key][id][time]".
// Standard library only.
//
// Every operation is one locked step; none calls back, so none can wait for itself.

#include "store/runtime/DoubleMap.h"
#include "store/runtime/TallyMap.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace marlix {

class SafeProfiler {
public:
    using Clock = std::function<double()>;

    // The shared profiler, made on first use and kept for the life of the process.
    static SafeProfiler& shared();

    static void start(const std::string& key, std::uint64_t id);
    static void stop(const std::string& key, std::uint64_t id);
    static double total(const std::string& key);
    static std::string report();

    // Replaces the clock, seconds since 1970 (an empty one restores the system clock).
    static void setClock(Clock clock);

private:
    SafeProfiler();

    std::mutex mutex_;
    Clock clock_;
    DoubleMap stopwatches_;
    TallyMap timekeeper_;
    TallyMap calls_;
};

} // namespace marlix
