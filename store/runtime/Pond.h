#pragma once
// A small dependency graph of named steps. A `Pebble` is one step: a payload (the work, which
// reports success or failure through a completion callback, from any thread) and a ready rule
// (a predicate, usually over the states of other pebbles). A `Pond` launches every pebble whose
// rule holds, evaluates the rules of the pending pebbles again each time one finishes, and when
// none is running any more prints a report and runs the closures registered with whenDone().
//
// Threads: payloads and the run banners run on the main queue (MainQueue::async). Every state
// change of a run and every ready rule run on the pond's own serial queue "pond", so a rule sees
// a consistent set of states. The states are atomics, because start()'s refusal check and
// verify() read them off that queue. tasks and completed belong to the main thread.
//
// Each pebble is launched at most once per run, in `pebbles` order; a pebble launched earlier in
// a pass already counts as running for the rules of later ones. A payload must call its
// completion exactly once: one that never does leaves the graph unsettled for good (no report,
// no tasks, every later start() refused); one that calls it twice repeats the finish step.
//
// Output: one line per print on standard output (Pond::printLine), the texts fixed here:
//
//   start        "\n[ Pond Starting ] " and 36 "="
//   run banner   "\n", 8 spaces, d "-" (one more when the name's length n is odd), " [ name ] ",
//                d "-", with d = (32 - n) / 2 rounded toward zero, and 0 for names over 33
//                characters (code points)
//   report       "\n[ Pond Complete ] " 36 "=" "\n"; "\t Succeeded Pebbles " 11 "="; a
//                "\t\t - name" line per pebble; "\n\t Failed Pebbles " 14 "="; ...;
//                "\n\t Skipped Pebbles " 13 "="; ...; "\n " 23 "=" "\n"
//
// A pond must be owned by a std::shared_ptr (std::make_shared): a launched payload and its
// completion hold the pond and the pebble until the completion has been processed.

#include "platform/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class Pond;

class Pebble {
public:
    enum class State : int {
        pending = 0,   // not launched in the current run
        running = 1,   // launched; its payload has not reported yet
        succeeded = 2, // the payload reported success
        failed = 3,    // the payload reported failure
    };

    // Called once with true (succeeded) or false (failed), from any thread.
    using Completion = std::function<void(bool ok)>;
    using Payload = std::function<void(Completion completion)>;
    using Ready = std::function<bool()>;

    Pebble(std::string name, Payload payload);
    Pebble(const Pebble&) = delete;
    Pebble& operator=(const Pebble&) = delete;

    const std::string& name() const { return name_; }
    const Payload& payload() const { return payload_; }

    // The ready rule, evaluated on the pond's queue; by default it never holds. Set before the
    // pond starts (not synchronised).
    const Ready& ready() const { return ready_; }
    void setReady(Ready ready) { ready_ = std::move(ready); }

    State state() const { return state_.load(); }
    void setState(State state) { state_.store(state); }

    // The outcome verify() expects: succeeded, failed or none. Setting pending or running is a
    // programming error: the value is stored, then the process stops.
    std::optional<State> testState() const;
    void setTestState(std::optional<State> state);

    bool isSucceeded() const { return state() == State::succeeded; }
    bool isFailed() const { return state() == State::failed; }
    bool isFinished() const { return isSucceeded() || isFailed(); }
    bool isPending() const { return state() == State::pending; }

private:
    friend class Pond;
    // The rule, answering false when there is none.
    bool holds() const { return ready_ && ready_(); }

    const std::string name_;
    const Payload payload_;
    Ready ready_;
    std::atomic<State> state_ { State::pending };
    static constexpr int kNoTestState = -1;
    std::atomic<int> testState_ { kNoTestState };
};

class Pond : public std::enable_shared_from_this<Pond> {
public:
    using PebbleRef = std::shared_ptr<Pebble>;

    Pond();
    virtual ~Pond();
    Pond(const Pond&) = delete;
    Pond& operator=(const Pond&) = delete;

    // No pebble is running; at least one is not pending.
    bool allSettled() const;
    bool anyStarted() const;

    // The settle check (on the pond's queue): when nothing runs, the report, then the tasks
    // on the main queue.
    virtual void finishIfSettled();

    // A new pebble (rule never ready, pending, no expected state) at the end of `pebbles`.
    // The graph is built before the first start(); no queue is used.
    virtual PebbleRef addPebble(std::string name, Pebble::Payload payload);

    // Main thread only (checked: the process stops otherwise). Once the pond has completed,
    // `task` runs at once; before, it is kept and runs at every settle.
    virtual void whenDone(std::function<void()> task);

    // Starts a run: refused silently while a pebble is not pending and the pond has never
    // completed. Otherwise every pebble is reset (synchronously) and the launch pass queued.
    virtual void start();

    // Every pebble pending again, synchronously on the pond's queue.
    virtual void reset();

    // Every expected state none, directly.
    virtual void clearTestStates();

    // A dry run with expected outcomes (payloads are not called), printing the three headings
    // and every difference; true when the predictions hold. A pebble that becomes ready without
    // an expected state stops the process. For a pond that is not running.
    virtual bool verify(const std::vector<PebbleRef>& succeeded, const std::vector<PebbleRef>& failed);

    const std::vector<PebbleRef>& pebbles() const { return pebbles_; }
    // The first settle has run the tasks (never cleared).
    bool completed() const { return completed_.load(); }
    SerialQueue& queue() { return queue_; }

    // One line on standard output, flushed; lines of two threads never mix.
    static void printLine(std::string_view text);
    // The run banner of a pebble name.
    static std::string banner(std::string_view name);

protected:
    // The pending pebbles whose rule holds become running and their payloads are queued to
    // the main queue (on the pond's queue).
    void launchPass();
    // A pebble's report: its state, then a launch pass and the settle check (on the pond's
    // queue).
    void finish(const PebbleRef& pebble, bool ok);

private:
    void run(const PebbleRef& pebble);
    std::size_t pendingCount() const;

    std::vector<PebbleRef> pebbles_;
    SerialQueue queue_ { "pond" };
    std::vector<std::function<void()>> tasks_;
    std::atomic<bool> completed_ { false };
};

} // namespace marlix
