#pragma once
// Every thread the program starts, by name. The quit path stops and joins them all, and
// tests check that none is left running.

#include "platform/RegisteredThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace marlix {

class ThreadRegistry {
public:
    static ThreadRegistry& shared();

    // Starts `body` on a new thread called `name` (also its system name, cut to 15 bytes).
    // The thread stays registered until it has been joined. A thread started while the
    // application is quitting is asked to stop at once. It runs below the main thread unless
    // `priority` says otherwise (ThreadPriority). Starting runs no main-queue task, so it may be
    // called under a lock that such a task takes.
    std::shared_ptr<RegisteredThread> start(std::string name, std::function<void(std::stop_token)> body,
                                            ThreadPriority priority = ThreadPriority::belowMain);

    // Names of the threads started and not yet joined. A thread whose owner dropped its
    // handle stays here until it is joined: by stopAll(), or by a later start() once it has
    // finished.
    std::vector<std::string> liveThreads() const;

    // Asks every registered thread to stop, then joins them all (serving the main queue when
    // on the main thread), including threads started meanwhile. Returns false when `timeout`
    // passed with some still running; they stay registered.
    bool stopAll(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    friend class RegisteredThread;
    ThreadRegistry() = default;
    void remove(const RegisteredThread* thread);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RegisteredThread>> threads_;
};

} // namespace marlix
