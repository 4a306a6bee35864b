#pragma once
// One thread we started, as ThreadRegistry hands it out: its name, its stop request and its
// join. The thread body gets a std::stop_token; a body that blocks (on a condition variable,
// a read, a sleep) must wake when stop is requested: wait through
// std::condition_variable_any::wait(lock, token, ...) or install a std::stop_callback that
// unblocks it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace marlix {

// How a thread of ours is scheduled against the main thread when the cores are busy. The main
// thread draws every window and runs every handler: work it does not wait for must not take its
// core at start-up, when the library, the track and the store are read beside the first frames
// (on two cores the windows' first turn took twice its processor time while three readers ran).
enum class ThreadPriority {
    // Below the main thread (nice +10 from the main thread's): under load the kernel gives the
    // main thread about nine tenths of a core it shares with such a thread; alone, it runs at full
    // speed. Reads, imports, indexes, saves, downloads and the readers, whose sentences are handled
    // on the main thread anyway.
    belowMain,
    // The main thread's own level: workers it waits on while it draws a frame (the chart's band
    // pool), which would otherwise lag behind the main thread's own band. A thread made by a
    // thread below the main one stays below it where the process may not raise priorities.
    asMain,
};

class RegisteredThread {
public:
    // Requests stop and joins (serving the main queue when on the main thread); a thread
    // that drops its own last handle is detached instead, since it cannot join itself.
    ~RegisteredThread();
    RegisteredThread(const RegisteredThread&) = delete;
    RegisteredThread& operator=(const RegisteredThread&) = delete;

    const std::string& name() const { return name_; }

    void requestStop();
    bool stopRequested() const;
    std::stop_token stopToken() const;

    // The body has returned (the thread may not be joined yet).
    bool finished() const;

    // Waits for the body to return and joins the thread, then removes it from the registry.
    // On the main thread, main-queue tasks are served while waiting. Returns false when
    // `timeout` passed first, or when called on this thread itself. Joining twice is harmless.
    bool join(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    bool isCurrentThread() const;

private:
    friend class ThreadRegistry;

    // Joins a thread whose body has returned, without serving the main queue: nothing is left to
    // wait for (ThreadRegistry::start, which a caller may call under a lock of its own).
    void joinFinished();

    // Shared with the running thread, so a detached thread never touches a freed handle.
    struct State {
        std::stop_source stop;
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;
    };

    RegisteredThread(std::string name, std::function<void(std::stop_token)> body, ThreadPriority priority);

    std::string name_;
    std::shared_ptr<State> state_;
    std::mutex joinMutex_;
    std::thread thread_;
    std::thread::id id_;
};

} // namespace marlix
