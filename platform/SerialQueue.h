#pragma once
// One worker thread running tasks one after the other, in the order they were queued.
//
// The worker is a plain std::thread (registered with ThreadRegistry): it has no Qt event
// loop, so tasks must not use QTimer, deleteLater or any QObject that needs one.
// Stopping refuses new work, drops delayed tasks that are not due yet, runs the tasks
// already queued (they may carry data to be written) and joins the worker.

#include "platform/RegisteredThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace marlix {

class SerialQueue {
public:
    // The worker runs below the main thread unless `priority` says otherwise (ThreadPriority).
    explicit SerialQueue(std::string name, ThreadPriority priority = ThreadPriority::belowMain);
    // Stops and joins (serving the main queue when on the main thread).
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }

    // Queues `task`; false (and the task is dropped) once the queue is stopping.
    bool async(std::function<void()> task);

    // Queues `task` to run once `delay` has passed, after the tasks queued by then.
    bool after(std::chrono::milliseconds delay, std::function<void()> task);

    // Runs `f` on the worker and returns its result. Called from the worker itself (a task
    // that syncs onto its own queue) it runs inline instead of waiting for itself. On the
    // main thread the wait serves main-queue tasks, so `f` may use MainQueue::sync. Empty
    // when the queue is stopping and `f` was not run. An exception from `f` is rethrown here.
    template <class F>
    [[nodiscard]] auto sync(F&& f)
    {
        using R = std::invoke_result_t<F&>;
        using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
        std::optional<Value> result;
        auto call = [&] {
            if constexpr (std::is_void_v<R>) {
                f();
                result.emplace();
            } else {
                result.emplace(f());
            }
        };
        if (isCurrent()) {
            call();
            return result;
        }
        runAndWait(call);
        return result;
    }

    // Stops taking work, runs what is queued, joins the worker. Safe to call more than once;
    // called from a task on this queue it only requests the stop (a thread cannot join itself).
    void stop();

    // True once stop was requested; a long task may check it to cut its work short.
    bool stopRequested() const;

    // True on this queue's worker thread.
    bool isCurrent() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::deque<std::function<void()>> tasks;
        std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed;
        bool closed = false;
    };

    static void run(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop);
    bool runAndWait(const std::function<void()>& call);

    std::string name_;
    std::shared_ptr<State> state_;
    std::shared_ptr<RegisteredThread> thread_;
};

} // namespace marlix
