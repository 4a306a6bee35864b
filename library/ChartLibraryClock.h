#pragma once
// Time for the chart library: the loading thread's sleeps, the own-ship check's dates and the
// delayed unload's one-shot timers. The default one is the steady clock, a stop-aware sleep
// and MainQueue::after; tests install a manual clock to step the thread.

#include <chrono>
#include <functional>
#include <stop_token>

namespace marlix {

class ChartLibraryClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ChartLibraryClock() = default;
    virtual Clock::time_point now() const;
    // Sleeps `duration` or until stop is requested; false when stopped.
    virtual bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop);
    // Runs `fn` once on the main thread `delay` from now.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> fn);

    // The shared default clock.
    static ChartLibraryClock* standard();
};

} // namespace marlix
