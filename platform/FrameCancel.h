#pragma once
// Whether a drawing pass goes on. A pass that may be abandoned asks stopped() between the
// things it draws (each bounded: see PathCut::strokeBounded), on every thread that draws for it;
// it stops when its owner cancels it, when its time is up, or when the program quits.
//
// The main thread never waits unboundedly for drawing threads: a pass past its budget stops at
// the next feature, its owner keeps the last whole picture, and the events that waited behind
// it (a newer zoom or pan, a quit) are handled next.

#include <atomic>
#include <chrono>

namespace marlix {

class FrameCancel {
public:
    using Clock = std::chrono::steady_clock;

    // A pass that ends only when cancelled.
    FrameCancel() = default;
    // A pass that stops `budget` from now.
    explicit FrameCancel(Clock::duration budget) : deadline_(Clock::now() + budget) {}
    FrameCancel(const FrameCancel&) = delete;
    FrameCancel& operator=(const FrameCancel&) = delete;

    // From any thread.
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool stopped() const noexcept
    {
        return cancelled_.load(std::memory_order_relaxed) || allCancelled()
               || (deadline_ != Clock::time_point::max() && Clock::now() >= deadline_);
    }

    // Every pass, running or to come, stops: the program is quitting. Safe in a signal handler
    // (a lock-free atomic store).
    static void cancelAll() noexcept { all().store(true, std::memory_order_relaxed); }
    static bool allCancelled() noexcept { return all().load(std::memory_order_relaxed); }
    // Tests share one process: passes go on again after a quit.
    static void resumeAll() noexcept { all().store(false, std::memory_order_relaxed); }

private:
    static std::atomic<bool>& all() noexcept
    {
        static std::atomic<bool> cancelled{false};
        static_assert(std::atomic<bool>::is_always_lock_free);
        return cancelled;
    }

    std::atomic<bool> cancelled_{false};
    Clock::time_point deadline_ = Clock::time_point::max();
};

} // namespace marlix
