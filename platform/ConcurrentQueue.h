#pragma once
// A small pool of worker threads taking tasks from one list, in no guaranteed order.
//
// Like SerialQueue, the workers are plain registered std::threads without a Qt event loop.
// Stopping refuses new work, lets the queued tasks run and joins every worker.

#include "platform/RegisteredThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class ConcurrentQueue {
public:
    // `threads` workers (at least one), registered as "<name>-1", "<name>-2", ..., scheduled as
    // `priority` says (ThreadPriority: below the main thread unless it waits on the pool).
    ConcurrentQueue(std::string name, int threads, ThreadPriority priority = ThreadPriority::belowMain);
    ~ConcurrentQueue();
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    const std::string& name() const { return name_; }
    int threadCount() const { return static_cast<int>(threads_.size()); }

    // Queues `task`; false (and the task is dropped) once the queue is stopping.
    bool async(std::function<void()> task);

    // Waits until no task is queued or running (serving the main queue when on the main
    // thread). False when `timeout` passed first, or when called from one of the workers.
    bool waitForAll(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Stops taking work, runs what is queued and joins the workers (those that are not the
    // calling thread). Safe to call more than once.
    void stop();

    bool stopRequested() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::condition_variable idle;
        std::deque<std::function<void()>> tasks;
        int running = 0;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop);
    bool isWorker() const;

    std::string name_;
    std::shared_ptr<State> state_;
    std::vector<std::shared_ptr<RegisteredThread>> threads_;
};

} // namespace marlix
