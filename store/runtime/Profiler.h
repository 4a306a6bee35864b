#pragma once
// A development aid that times named stretches of code: `start` and `stop` a stopwatch under a
// key, the elapsed seconds add up per key, the starts are counted per key, and `report` lists
// calls and time per call. Standard library only.
//
// No lock: the operations must not run concurrently (SafeProfiler is the one that may).
// Stopwatches are never removed: a second start overwrites the start time, a second stop adds
// the time since the same start again, a stop without a start counts from 0 (1970).
//
// Times are seconds since 1 January 1970 as a double, read from a process-wide clock that tests
// replace with a stepped one.

#include "store/runtime/DoubleMap.h"
#include "store/runtime/TallyMap.h"

#include <functional>
#include <string>

namespace marlix {

class Profiler {
public:
    using Clock = std::function<double()>;

    // The shared profiler, made on first use; `reset` replaces it.
    static Profiler& shared();

    static void start(const std::string& key);
    static void stop(const std::string& key);
    // The accumulated seconds of the key, 0 when it was never stopped.
    static double total(const std::string& key);
    // The report text (ProfileText.h); nothing is printed.
    static std::string report();
    // Replaces the shared profiler by one with empty maps (the clock stays).
    static void reset();

    // Seconds since 1970 from the system clock.
    static double systemTime();
    // Replaces the clock (an empty one restores the system clock).
    static void setClock(Clock clock);

private:
    Profiler() = default;
    static Profiler*& sharedSlot();
    static Clock& clock();

    DoubleMap stopwatches_;
    TallyMap timekeeper_;
    TallyMap calls_;
};

} // namespace marlix
