/*
 * Measures time per key through static methods on one shared instance. start() stores a clock
 * reading and tallies the call, stop() adds the time since that reading to the key's total, and
 * report() combines totals and tallies.
 */
#include "store/runtime/Profiler.h"

#include "store/runtime/ProfileText.h"

#include <chrono>

namespace marlix {

double Profiler::systemTime()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Profiler*& Profiler::sharedSlot()
{
    static Profiler* profiler = new Profiler;
    return profiler;
}

Profiler::Clock& Profiler::clock()
{
    static Clock clock = &Profiler::systemTime;
    return clock;
}

Profiler& Profiler::shared()
{
    return *sharedSlot();
}

void Profiler::setClock(Clock replacement)
{
    // An empty replacement brings back the system clock. The clock lives outside the instance, so
    // reset() keeps it.
    clock() = replacement ? std::move(replacement) : Clock(&Profiler::systemTime);
}

void Profiler::start(const std::string& key)
{
    Profiler& p = shared();
    // Starting a key again overwrites its earlier reading.
    p.stopwatches_.map()[key] = clock()();
    p.calls_.tally(key);
}

void Profiler::stop(const std::string& key)
{
    Profiler& p = shared();
    const double now = clock()();
    const auto started = p.stopwatches_.map().find(key);
    p.timekeeper_.add(key, now - (started == p.stopwatches_.map().end() ? 0.0 : started->second));
}

double Profiler::total(const std::string& key)
{
    const auto& totals = shared().timekeeper_.map();
    const auto it = totals.find(key);
    return it == totals.end() ? 0.0 : it->second;
}

std::string Profiler::report()
{
    return profileReport(shared().timekeeper_, shared().calls_);
}

void Profiler::reset()
{
    // Held by reference so that shared() finds the new instance; references taken from shared()
    // earlier dangle after the delete.
    Profiler*& slot = sharedSlot();
    delete slot;
    slot = new Profiler;
}

} // namespace marlix
