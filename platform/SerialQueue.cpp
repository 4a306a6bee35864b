/*
 * Runs tasks on one worker thread, which shares a mutex-guarded State with the callers. Callers
 * append to a list of ready tasks or to a map ordered by due time, then notify; the worker moves
 * due entries to the list and runs its front task with the mutex released. A blocking call is an
 * ordinary queued task plus a flag its caller waits on. A stop request ends the loop only once the
 * ready list is empty.
 */
#include "platform/SerialQueue.h"

#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "platform/Log.h"

namespace marlix {

SerialQueue::SerialQueue(std::string name, ThreadPriority priority)
    : name_(std::move(name))
    , state_(std::make_shared<State>())
{
    // The worker gets its own copies of the state pointer and the name, never `this`: when the
    // queue is destroyed from one of its own tasks there is no join, and the loop goes on after
    // the object is gone.
    thread_ = ThreadRegistry::shared().start(
        name_, [state = state_, name = name_](std::stop_token stop) { run(state, name, std::move(stop)); }, priority);
}

SerialQueue::~SerialQueue() { stop(); }

void SerialQueue::run(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop)
{
    using Clock = std::chrono::steady_clock;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            for (;;) {
                // Once stopping, delayed tasks never run, even those falling due meanwhile.
                if (stop.stop_requested())
                    state->delayed.clear();
                // Delayed tasks that are due join the end of the list, as if queued now.
                const auto now = Clock::now();
                // The map is sorted by due time and keeps insertion order for equal times, so of
                // two tasks queued together with delays of 50 and 20 ms, the 20 ms one moves
                // first.
                while (!state->delayed.empty() && state->delayed.begin()->first <= now) {
                    state->tasks.push_back(std::move(state->delayed.begin()->second));
                    state->delayed.erase(state->delayed.begin());
                }
                if (!state->tasks.empty())
                    break;
                if (stop.stop_requested()) {
                    // Set under the same lock that saw the list empty, so no task can slip in
                    // between that check and the worker's exit.
                    state->closed = true;
                    return;
                }
                // A delayed task queued during the wait may fall due before the deadline the
                // wait began with (or be the first one): the wait then ends, and the loop waits
                // again for the earliest deadline.
                const std::optional<Clock::time_point> deadline = state->delayed.empty()
                    ? std::nullopt
                    : std::optional<Clock::time_point>(state->delayed.begin()->first);
                auto ready = [&] {
                    if (!state->tasks.empty())
                        return true;
                    if (state->delayed.empty())
                        return false;
                    const Clock::time_point first = state->delayed.begin()->first;
                    // With a deadline 500 ms away, a new task due in 100 ms makes `first <
                    // *deadline` true; the next pass then waits for 100 ms.
                    return !deadline || first < *deadline || first <= Clock::now();
                };
                if (!deadline)
                    state->changed.wait(lock, stop, ready);
                else
                    state->changed.wait_until(lock, stop, *deadline, ready);
            }
            // Moved out so that it runs unlocked: a task may itself call async or after, which
            // take this mutex.
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        // An exception leaving the thread function would end the program.
        try {
            task();
        } catch (const std::exception& e) {
            qCWarning(lcPlatform, "a task on queue [%s] threw: [%s]", name.c_str(), e.what());
        } catch (...) {
            qCWarning(lcPlatform, "a task on queue [%s] threw", name.c_str());
        }
    }
}

// True means the task will run, since the worker closes only on an empty list; runAndWait relies
// on this.
bool SerialQueue::async(std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed || thread_->stopRequested())
            return false;
        state_->tasks.push_back(std::move(task));
    }
    state_->changed.notify_one();
    return true;
}

bool SerialQueue::after(std::chrono::milliseconds delay, std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed || thread_->stopRequested())
            return false;
        // A zero or negative delay is due on the worker's next pass.
        state_->delayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    state_->changed.notify_one();
    return true;
}

bool SerialQueue::runAndWait(const std::function<void()>& call)
{
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::exception_ptr error;
    };
    // Shared with the task, because the worker still uses `changed` after the caller may have seen
    // `done` and returned.
    auto done = std::make_shared<Done>();
    // The task refers to `call` on the caller's stack; it is accepted only when it will run,
    // and the caller waits for it, so the reference stays valid.
    const bool queued = async([done, &call] {
        try {
            call();
        } catch (...) {
            // Written before `done` is set under the mutex, so the caller reads it without a race.
            done->error = std::current_exception();
        }
        {
            std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->changed.notify_all();
        MainQueue::wake();
    });
    if (!queued)
        return false;
    if (MainQueue::isMainThread()) {
        MainQueue::waitServing([&] {
            std::lock_guard lock(done->mutex);
            return done->done;
        });
    } else {
        std::unique_lock lock(done->mutex);
        done->changed.wait(lock, [&] { return done->done; });
    }
    if (done->error)
        std::rethrow_exception(done->error);
    return true;
}

void SerialQueue::stop()
{
    thread_->requestStop();
    if (!thread_->isCurrentThread())
        thread_->join();
}

bool SerialQueue::stopRequested() const { return thread_->stopRequested(); }

bool SerialQueue::isCurrent() const { return thread_->isCurrentThread(); }

} // namespace marlix
