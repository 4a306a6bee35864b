/*
 * Keeps one process-wide set of stopwatches, time sums and start counts, which the static methods
 * reach through shared() and touch only while holding its mutex. A start stores the clock's time
 * under key and id and counts the call; the matching stop adds the time since then under the key
 * alone. report() turns the sums and counts into text.
 */
#include "store/runtime/SafeProfiler.h"

#include "store/runtime/ProfileText.h"
#include "store/runtime/Profiler.h"

#include <cstdio>

namespace marlix {

namespace {

std::string stopwatchKey(const std::string& key, std::uint64_t id)
{
    return key + ':' + std::to_string(id);
}

void printLine(const char* what, const std::string& key, std::uint64_t id, double now)
{
    const std::string line =
        std::string(what) + " [" + key + "][" + std::to_string(id) + "][" + profileNumber(now) + "]\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace

SafeProfiler::SafeProfiler() : clock_(&Profiler::systemTime) {}

SafeProfiler& SafeProfiler::shared()
{
    // Allocated once and not deleted, so timings made while static objects are destroyed at exit
    // still find a live mutex.
    static SafeProfiler* profiler = new SafeProfiler;
    return *profiler;
}

void SafeProfiler::setClock(Clock clock)
{
    SafeProfiler& p = shared();
    std::lock_guard lock(p.mutex_);
    p.clock_ = clock ? std::move(clock) : Clock(&Profiler::systemTime);
}

void SafeProfiler::start(const std::string& key, std::uint64_t id)
{
    SafeProfiler& p = shared();
    std::lock_guard lock(p.mutex_);
    // The clock runs under the lock, so a replacement clock must not call SafeProfiler: the mutex
    // is not recursive.
    const double now = p.clock_();
    p.stopwatches_.map()[stopwatchKey(key, id)] = now;
    p.calls_.tally(key);
    printLine("start", key, id, now);
}

void SafeProfiler::stop(const std::string& key, std::uint64_t id)
{
    SafeProfiler& p = shared();
    std::lock_guard lock(p.mutex_);
    const double now = p.clock_();
    const auto started = p.stopwatches_.map().find(stopwatchKey(key, id));
    // Started at 10 and stopped at 12.5, the key gains 2.5 whatever the id.
    p.timekeeper_.add(key, now - (started == p.stopwatches_.map().end() ? 0.0 : started->second));
    printLine("stop", key, id, now);
}

double SafeProfiler::total(const std::string& key)
{
    SafeProfiler& p = shared();
    std::lock_guard lock(p.mutex_);
    const auto it = p.timekeeper_.map().find(key);
    return it == p.timekeeper_.map().end() ? 0.0 : it->second;
}

std::string SafeProfiler::report()
{
    SafeProfiler& p = shared();
    std::lock_guard lock(p.mutex_);
    return profileReport(p.timekeeper_, p.calls_);
}

} // namespace marlix
