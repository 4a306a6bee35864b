/*
 * Repeats a task until a condition holds or time runs out. `start` queues `cycle`, which runs the
 * task and hands it a callback to `check`; that ends the repeat or schedules another `start` after
 * the interval. Each queued step holds a shared pointer to the repeat, and the mutex guards the
 * start time and loop reference.
 */
#include "store/runtime/AsyncRepeat.h"

#include "platform/SerialQueue.h"

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

class QueueScheduler : public AsyncRepeat::Scheduler {
public:
    std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }

    void async(std::function<void()> work) override { queue().async(std::move(work)); }

    void after(double seconds, std::function<void()> work) override
    {
        // Rounds up to whole milliseconds, so 0.0015 s waits 2 ms and a tiny positive delay never
        // becomes zero; negative delays become 0.
        const double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
        queue().after(std::chrono::milliseconds(static_cast<long long>(ms)), std::move(work));
    }

private:
    // One worker for every repeat of the process, made at the first cycle; the quit path
    // stops it with the other registered threads (delayed cycles are dropped then).
    static SerialQueue& queue()
    {
        static SerialQueue* const shared = new SerialQueue("asyncRepeat");
        return *shared;
    }
};

} // namespace

std::shared_ptr<AsyncRepeat::Scheduler> AsyncRepeat::defaultScheduler()
{
    static const std::shared_ptr<Scheduler> shared = std::make_shared<QueueScheduler>();
    return shared;
}

SafeArray<std::shared_ptr<AsyncRepeat>>& asyncRepeats()
{
    static auto* const repeats = new SafeArray<std::shared_ptr<AsyncRepeat>>();
    return *repeats;
}

AsyncRepeat::AsyncRepeat(double every, double timeout, Task task, std::function<bool()> until,
    std::function<void()> complete, std::function<void(double elapsed)> timedOut, std::shared_ptr<Scheduler> scheduler)
    : every_(every)
    , timeout_(timeout)
    , task_(std::move(task))
    , until_(std::move(until))
    , complete_(std::move(complete))
    , timedOut_(std::move(timedOut))
    , scheduler_(scheduler ? std::move(scheduler) : defaultScheduler())
{
}

void AsyncRepeat::start()
{
    // The object must already be owned by a shared_ptr, or shared_from_this throws.
    std::shared_ptr<AsyncRepeat> self = shared_from_this();
    scheduler_->async([self] { self->cycle(); });
}

std::optional<std::chrono::system_clock::time_point> AsyncRepeat::started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

bool AsyncRepeat::isLooping() const
{
    std::lock_guard lock(mutex_);
    return loop_ != nullptr;
}

void AsyncRepeat::cycle()
{
    std::shared_ptr<AsyncRepeat> self = shared_from_this();
    {
        std::lock_guard lock(mutex_);
        // Only the first round sets the start time, so the timeout spans all rounds.
        if (!started_) {
            started_ = scheduler_->now();
            loop_ = self;
        }
    }
    task_([self] { self->check(); });
}

void AsyncRepeat::check()
{
    std::shared_ptr<AsyncRepeat> self = shared_from_this();
    // Tested before the timeout, so a condition met late still completes.
    if (until_()) {
        // Runs before the lock is taken, so the callback can call `isLooping`, which still answers
        // true.
        complete_();
        std::lock_guard lock(mutex_);
        loop_.reset();
        return;
    }
    std::optional<std::chrono::system_clock::time_point> started = this->started();
    if (started) {
        const double elapsed = std::chrono::duration<double>(scheduler_->now() - *started).count();
        // With a timeout of 5, a check at exactly 5 s goes on; a task that never calls back is
        // never timed out.
        if (elapsed > timeout_) {
            timedOut_(elapsed);
            std::lock_guard lock(mutex_);
            loop_.reset();
            return;
        }
    }
    scheduler_->after(every_, [self] { self->start(); });
}

} // namespace marlix
