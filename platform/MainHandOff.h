#pragma once
// A reader thread's hand-off of work to the main thread without waiting for it: each task is
// queued in order and the reader goes on with its next line, so a busy or stalled main thread
// never holds up what the reader writes meanwhile (repeat and autopilot output, the server's
// echo). Called on the main thread the task runs at once, as before.
//
// The queue is bounded: when `limit` tasks of this hand-off are still waiting (a main thread
// stalled for many seconds), the next post first waits for the main thread to catch up, so a
// frozen window costs bounded memory and loses no line. Once quitting, queued tasks no longer
// run (the program is closing; a handler would touch windows on their way out).

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace marlix {

class MainHandOff {
public:
    static constexpr std::size_t kDefaultLimit = 512;

    explicit MainHandOff(std::size_t limit = kDefaultLimit);

    // Runs `task` on the main thread: inline when called there, otherwise queued.
    void post(std::function<void()> task);

    // How many posted tasks have not run yet.
    std::size_t pending() const { return pending_->load(); }

private:
    std::size_t limit_;
    // Shared with the queued tasks, which may run after this object is gone.
    std::shared_ptr<std::atomic<std::size_t>> pending_;
};

} // namespace marlix
