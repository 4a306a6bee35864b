#pragma once
// Where the second engine's background work runs: one pool of threads for the whole engine
// (`Executor::engine()`, one worker a core it may run on), and strands over it for the
// bookkeeping that must run one block at a time.
//
// A strand is a serial queue without a thread of its own: its blocks run in order, one at a
// time, on whichever pool thread takes them, so making and dropping one (a tile map at every
// settings save) starts and leaves behind no thread. `sync` runs its function on the calling
// thread once no other block of the strand is running, so a block waiting for a strand never
// needs a free pool thread (all of them may be the waiting renderers); the strand's blocks
// must therefore never wait on the pool's work. `sync` does not wait for blocks queued with
// `async` before it: callers only look values up with it.
//
// Tests hand the maps an executor of their own (a list run step by step on the test's thread).
//
// At quit (MainQueue::isQuitting) the engine pool drops what is still queued: renders and loads
// nobody will see.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace marlix {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs `task` some time later, on some thread; never inline.
    virtual void post(std::function<void()> task) = 0;

    // The engine-wide pool, made on first use with one worker a core (at least two) and kept
    // for the life of the process (the quit path joins its threads).
    static std::shared_ptr<Executor> engine();
};

class Strand {
public:
    // `executor`: none for the engine pool.
    Strand(std::string name, std::shared_ptr<Executor> executor = nullptr);
    Strand(const Strand&) = delete;
    Strand& operator=(const Strand&) = delete;

    const std::string& name() const { return state_->name; }
    // The executor given, or the engine pool (made at the first call, not before: a strand that
    // never runs anything starts no thread).
    std::shared_ptr<Executor> executor() const;

    // Queues `task` behind the strand's other blocks.
    void async(std::function<void()> task);

    // Runs `f` on this thread as a block of the strand (inline when already inside one of its
    // blocks) and returns its result.
    template <class F>
    auto sync(F&& f) -> std::invoke_result_t<F&>
    {
        if (isCurrent())
            return f();
        Exclusive hold(*state_);
        return f();
    }

    // True inside a block of this strand.
    bool isCurrent() const;

private:
    struct State {
        std::string name;
        std::shared_ptr<Executor> executor;
        std::mutex mutex;
        std::condition_variable free;
        std::deque<std::function<void()>> tasks;
        bool scheduled = false;
        bool busy = false;
    };
    // Holds the strand for one block on this thread.
    class Exclusive {
    public:
        explicit Exclusive(State& state);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        State& state_;
        const State* previous_;
    };

    static void drain(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace marlix
