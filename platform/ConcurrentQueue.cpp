/*
 * Runs tasks on a fixed set of threads that share one State: a task list, a count of running tasks
 * and a stopping flag, all guarded by one mutex. async() appends a task and wakes a worker; run()
 * takes it from the front, calls it outside the lock and announces when the pool falls idle.
 * stop() raises the flag, after which async() refuses work while the workers empty the list before
 * they return.
 */
#include "platform/ConcurrentQueue.h"

#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "platform/Log.h"

#include <algorithm>

namespace marlix {

ConcurrentQueue::ConcurrentQueue(std::string name, int threads, ThreadPriority priority)
    : name_(std::move(name))
    , state_(std::make_shared<State>())
{
    threads = std::max(threads, 1);
    for (int i = 1; i <= threads; ++i) {
        // The worker holds its own share of the state and a copy of the name: when stop() is
        // called from a worker, that thread is not joined and may still be in run() after the
        // queue object is gone.
        threads_.push_back(ThreadRegistry::shared().start(name_ + "-" + std::to_string(i),
            [state = state_, name = name_](std::stop_token stop) { run(state, name, std::move(stop)); }, priority));
    }
}

ConcurrentQueue::~ConcurrentQueue() { stop(); }

void ConcurrentQueue::run(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, stop, [&] { return !state->tasks.empty() || state->stopping; });
            if (stop.stop_requested() && !state->stopping) {
                // One worker asked to stop (the quit path asks each) stops the whole pool.
                state->stopping = true;
                state->changed.notify_all();
            }
            if (state->tasks.empty()) {
                if (state->stopping)
                    return;
                continue;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            // Counted under the same lock that removed the task, so a waiter can't find the list
            // empty and the count zero while a task is in hand.
            ++state->running;
        }
        try {
            task();
        } catch (const std::exception& e) {
            qCWarning(lcPlatform, "a task on queue [%s] threw: [%s]", name.c_str(), e.what());
        } catch (...) {
            qCWarning(lcPlatform, "a task on queue [%s] threw", name.c_str());
        }
        // Destroys what the task captured before it stops counting as running, and outside the
        // lock, so a destructor that calls async() doesn't deadlock.
        task = nullptr;
        bool idle;
        {
            std::lock_guard lock(state->mutex);
            --state->running;
            idle = state->running == 0 && state->tasks.empty();
        }
        if (idle) {
            state->idle.notify_all();
            MainQueue::wake();
        }
    }
}

bool ConcurrentQueue::async(std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping)
            return false;
        state_->tasks.push_back(std::move(task));
    }
    state_->changed.notify_one();
    return true;
}

bool ConcurrentQueue::waitForAll(std::optional<std::chrono::milliseconds> timeout)
{
    // A waiting worker's own task keeps the running count at one or more, so the wait could not
    // end.
    if (isWorker())
        return false;
    auto allDone = [this] { return state_->running == 0 && state_->tasks.empty(); };
    if (MainQueue::isMainThread()) {
        return MainQueue::waitServing([&] {
            std::lock_guard lock(state_->mutex);
            return allDone();
        }, timeout);
    }
    std::unique_lock lock(state_->mutex);
    if (timeout)
        return state_->idle.wait_for(lock, *timeout, allDone);
    state_->idle.wait(lock, allDone);
    return true;
}

void ConcurrentQueue::stop()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    for (const auto& thread : threads_) {
        thread->requestStop();
        // A thread can't join itself.
        if (!thread->isCurrentThread())
            thread->join();
    }
}

bool ConcurrentQueue::stopRequested() const
{
    std::lock_guard lock(state_->mutex);
    return state_->stopping;
}

bool ConcurrentQueue::isWorker() const
{
    return std::any_of(threads_.begin(), threads_.end(), [](const auto& t) { return t->isCurrentThread(); });
}

} // namespace marlix
