/*
 * Forwards each question of time to the system and keeps no state between calls.
 */
#include "library/ChartLibraryClock.h"

#include "platform/MainQueue.h"

#include <condition_variable>
#include <mutex>

namespace marlix {

ChartLibraryClock::Clock::time_point ChartLibraryClock::now() const
{
    return Clock::now();
}

bool ChartLibraryClock::sleepFor(std::chrono::milliseconds duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is never true, so a spurious wake-up does not end the sleep; only the full
    // duration or a stop does.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

void ChartLibraryClock::after(std::chrono::milliseconds delay, std::function<void()> fn)
{
    MainQueue::after(delay, std::move(fn));
}

ChartLibraryClock* ChartLibraryClock::standard()
{
    // Never deleted, so it outlasts static destruction.
    static ChartLibraryClock* clock = new ChartLibraryClock;
    return clock;
}

} // namespace marlix
