#pragma once
// Repeats an asynchronous task every `every` seconds until a condition holds or `timeout`
// seconds have passed since the first cycle began, then says which of the two ended it.
//
// A cycle calls the task on the repeats' queue with a done callback; the task calls it once,
// from any thread, when its work is finished. The check then runs on that thread: until()
// first (true: complete(), the end); then the time limit (elapsed wall-clock seconds since the
// first cycle strictly above `timeout`: timedOut(elapsed), the end); otherwise start() again
// `every` seconds later (a monotonic delay). So the task always runs at least once, a cycle that
// ends past the limit with the condition met completes, and a long cycle is never cut short.
// A task that never calls done ends the repeat silently (it stays alive).
//
// Every repeat's cycles run on one shared serial queue "asyncRepeat": repeats are kept for the
// life of the process (asyncRepeats()), so a thread each would never end; a cycle's task only
// starts work and returns. The clock and the delays go through a Scheduler, which tests step.
//
// Caller contract: make it with std::make_shared, append it to asyncRepeats(), call start()
// once. A second start() runs a second chain of cycles beside the first, sharing `started`.

#include "store/runtime/SafeArray.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace marlix {

class AsyncRepeat : public std::enable_shared_from_this<AsyncRepeat> {
public:
    using Done = std::function<void()>;
    using Task = std::function<void(Done done)>;

    // Where cycles run and how time passes.
    class Scheduler {
    public:
        virtual ~Scheduler() = default;
        // The wall clock (the time limit).
        virtual std::chrono::system_clock::time_point now() = 0;
        // Runs `work` on the repeats' queue, soon.
        virtual void async(std::function<void()> work) = 0;
        // Runs `work` on the repeats' queue `seconds` from now (monotonic clock).
        virtual void after(double seconds, std::function<void()> work) = 0;
    };
    // The shared queue "asyncRepeat" and the system clocks.
    static std::shared_ptr<Scheduler> defaultScheduler();

    AsyncRepeat(double every, double timeout, Task task, std::function<bool()> until, std::function<void()> complete,
        std::function<void(double elapsed)> timedOut, std::shared_ptr<Scheduler> scheduler = defaultScheduler());
    AsyncRepeat(const AsyncRepeat&) = delete;
    AsyncRepeat& operator=(const AsyncRepeat&) = delete;

    // Queues a cycle and returns at once.
    void start();

    double every() const { return every_; }
    double timeout() const { return timeout_; }
    // When the first cycle began; none before.
    std::optional<std::chrono::system_clock::time_point> started() const;
    // The repeat holds itself while it runs.
    bool isLooping() const;

private:
    void cycle();
    void check();

    const double every_;
    const double timeout_;
    const Task task_;
    const std::function<bool()> until_;
    const std::function<void()> complete_;
    const std::function<void(double)> timedOut_;
    const std::shared_ptr<Scheduler> scheduler_;

    mutable std::mutex mutex_;
    std::shared_ptr<AsyncRepeat> loop_;
    std::optional<std::chrono::system_clock::time_point> started_;
};

// Every started repeat, kept for the life of the process.
SafeArray<std::shared_ptr<AsyncRepeat>>& asyncRepeats();

} // namespace marlix
