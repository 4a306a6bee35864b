/*
 * Runs a graph of pebbles by passing control between two queues. start() resets the states and
 * queues a launch pass on the pond's queue; each ready pebble is marked running there and its
 * payload goes to the main queue through run(). The payload's completion comes back to the pond's
 * queue as finish(), which launches whatever became ready and then checks whether the graph has
 * settled. Settling prints the report and sends the registered tasks to the main queue. verify()
 * applies the same rules to predicted outcomes, without payloads.
 */
#include "store/runtime/Pond.h"

#include "platform/MainQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace marlix {

namespace {

// A programming error: said on standard error, then the process stops.
[[noreturn]] void fatalError(std::string_view message)
{
    std::fprintf(stderr, "Fatal error: %.*s\n", int(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

std::string repeated(char c, std::size_t n)
{
    return std::string(n, c);
}

// Characters as code points of the UTF-8 text.
std::size_t characterCount(std::string_view text)
{
    // Continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as one
    // character.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool contains(const std::vector<Pond::PebbleRef>& list, const Pebble* pebble)
{
    return std::any_of(list.begin(), list.end(), [pebble](const Pond::PebbleRef& p) { return p.get() == pebble; });
}

} // namespace

// ---- Pebble ----

Pebble::Pebble(std::string name, Payload payload)
    : name_(std::move(name))
    , payload_(std::move(payload))
{
}

std::optional<Pebble::State> Pebble::testState() const
{
    const int v = testState_.load();
    if (v == kNoTestState)
        return std::nullopt;
    return static_cast<State>(v);
}

void Pebble::setTestState(std::optional<State> state)
{
    testState_.store(state ? static_cast<int>(*state) : kNoTestState);
    if (state == State::pending || state == State::running)
        fatalError("a pebble's testState is succeeded, failed or none, never pending or running");
}

// ---- Pond ----

Pond::Pond() = default;

Pond::~Pond() = default;

void Pond::printLine(std::string_view text)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Pond::banner(std::string_view name)
{
    const std::size_t n = characterCount(name);
    // The names of the system's own graphs are at most 32 characters; a longer one simply
    // gets no dashes on either side.
    const std::size_t d = n <= 32 ? (32 - n) / 2 : 0;
    // Up to 32 characters, the name and its dashes add up to 32: a name of 5 gives d = 13, hence
    // 14 dashes before and 13 after, and the odd one goes in front.
    return "\n" + repeated(' ', 8) + repeated('-', d) + (n % 2 == 1 ? "-" : "") + " [ " + std::string(name) + " ] "
        + repeated('-', d);
}

bool Pond::allSettled() const
{
    // Pending pebbles do not prevent settling, since their rules may never hold; a pond without
    // pebbles is settled too.
    return std::none_of(pebbles_.begin(), pebbles_.end(),
        [](const PebbleRef& p) { return p->state() == Pebble::State::running; });
}

bool Pond::anyStarted() const
{
    return std::any_of(pebbles_.begin(), pebbles_.end(), [](const PebbleRef& p) { return !p->isPending(); });
}

Pond::PebbleRef Pond::addPebble(std::string name, Pebble::Payload payload)
{
    auto pebble = std::make_shared<Pebble>(std::move(name), std::move(payload));
    pebbles_.push_back(pebble);
    return pebble;
}

void Pond::whenDone(std::function<void()> task)
{
    if (!MainQueue::isMainThread())
        fatalError("Pond.whenDone must be called on the main queue");
    // completed_ is set on the main thread as well, so it cannot change between this test and the
    // append, and no task is missed.
    if (completed_.load()) {
        task();
        return;
    }
    tasks_.push_back(std::move(task));
}

void Pond::start()
{
    // Read without the queue: a run in flight (or one not yet settled) refuses the start until
    // the pond has completed once.
    for (const PebbleRef& p : pebbles_) {
        // One pebble that is not pending is enough to decide, because completed_ speaks for the
        // whole pond.
        if (!p->isPending()) {
            if (!completed_.load())
                return;
            break;
        }
    }
    reset();
    std::shared_ptr<Pond> self = shared_from_this();
    queue_.async([self] {
        printLine("\n[ Pond Starting ] " + repeated('=', 36));
        self->launchPass();
        // Needed when the first pass launches nothing: no finish() would follow, and the report
        // and tasks would never come.
        self->finishIfSettled();
    });
}

void Pond::reset()
{
    (void)queue_.sync([this] {
        for (const PebbleRef& p : pebbles_)
            p->setState(Pebble::State::pending);
    });
}

void Pond::clearTestStates()
{
    for (const PebbleRef& p : pebbles_)
        p->testState_.store(Pebble::kNoTestState);
}

void Pond::launchPass()
{
    for (const PebbleRef& p : pebbles_) {
        if (!p->isPending() || !p->holds())
            continue;
        // Marked before the payload is queued, so the settle check and later passes already see it
        // as running even if the main queue has not reached it.
        p->setState(Pebble::State::running);
        std::shared_ptr<Pond> self = shared_from_this();
        MainQueue::async([self, p] { self->run(p); });
    }
}

void Pond::run(const PebbleRef& pebble)
{
    printLine(banner(pebble->name()));
    std::shared_ptr<Pond> self = shared_from_this();
    pebble->payload()([self, pebble](bool ok) {
        // The completion may arrive on any thread; going back to the pond's queue keeps state
        // changes and rule evaluations one after another.
        self->queue_.async([self, pebble, ok] { self->finish(pebble, ok); });
    });
}

void Pond::finish(const PebbleRef& pebble, bool ok)
{
    // The order matters. With B waiting for A's success, A's state must be stored before B's rule
    // is evaluated, and B must be launched before the settle check, or the pond would report
    // completion with B still to run.
    pebble->setState(ok ? Pebble::State::succeeded : Pebble::State::failed);
    launchPass();
    finishIfSettled();
}

void Pond::finishIfSettled()
{
    if (!allSettled())
        return;
    auto list = [this](Pebble::State state) {
        for (const PebbleRef& p : pebbles_)
            if (p->state() == state)
                printLine("\t\t - " + p->name());
    };
    printLine("\n[ Pond Complete ] " + repeated('=', 36) + "\n");
    printLine("\t Succeeded Pebbles " + repeated('=', 11));
    list(Pebble::State::succeeded);
    printLine("\n\t Failed Pebbles " + repeated('=', 14));
    list(Pebble::State::failed);
    printLine("\n\t Skipped Pebbles " + repeated('=', 13));
    // Nothing is running at this point, so a pebble still pending is one whose rule did not hold
    // in the last pass: it was skipped.
    list(Pebble::State::pending);
    printLine("\n " + repeated('=', 23) + "\n");

    std::shared_ptr<Pond> self = shared_from_this();
    // Runs on the main thread, where whenDone() also works, so tasks_ needs no lock.
    MainQueue::async([self] {
        self->completed_.store(true);
        // By index: a task may register another, which then runs at once (completed is set).
        for (std::size_t i = 0; i < self->tasks_.size(); ++i) {
            const std::function<void()> task = self->tasks_[i];
            task();
        }
    });
}

std::size_t Pond::pendingCount() const
{
    return std::size_t(std::count_if(pebbles_.begin(), pebbles_.end(), [](const PebbleRef& p) { return p->isPending(); }));
}

// The simulated states stay in the pebbles afterwards and completed_ is not touched, so a pond
// that has never completed needs reset() before start() will accept it.
bool Pond::verify(const std::vector<PebbleRef>& succeeded, const std::vector<PebbleRef>& failed)
{
    reset();
    clearTestStates();
    for (const PebbleRef& p : succeeded)
        p->setTestState(Pebble::State::succeeded);
    // A pebble named in both lists ends up expecting failure, so the succeeded comparison reports
    // it as absent and the result is false.
    for (const PebbleRef& p : failed)
        p->setTestState(Pebble::State::failed);
    std::vector<PebbleRef> skipped;
    for (const PebbleRef& p : pebbles_)
        if (!p->testState())
            skipped.push_back(p);

    // Repeats passes until one moves no pebble. With B listed before A and depending on it, the
    // first pass settles A (2 pending to 1), the second B (1 to 0), and the third changes nothing
    // and ends the loop.
    std::size_t before = pendingCount();
    for (;;) {
        for (const PebbleRef& p : pebbles_) {
            if (!p->isPending() || !p->holds())
                continue;
            const std::optional<Pebble::State> expected = p->testState();
            if (!expected) {
                printLine("ERROR: Pebble [" + p->name() + "] not provided a testState");
                fatalError("a pebble became ready in Pond.verify without a testState");
            }
            // Takes effect at once, so pebbles later in the same pass can already become ready
            // through it.
            p->setState(*expected);
        }
        const std::size_t after = pendingCount();
        if (after == before)
            break;
        before = after;
    }

    // Checks both directions, missing and unexpected, and goes on after a difference so that each
    // one is printed. Pebbles are matched by address, so order and equal names do not matter.
    auto compare = [this](const std::vector<PebbleRef>& expected, Pebble::State state) {
        std::vector<PebbleRef> actual;
        for (const PebbleRef& p : pebbles_)
            if (p->state() == state)
                actual.push_back(p);
        bool same = true;
        for (const PebbleRef& p : expected) {
            if (!contains(actual, p.get())) {
                printLine("\tpebble [" + p->name() + "] should appear, but does not");
                same = false;
            }
        }
        for (const PebbleRef& p : actual) {
            if (!contains(expected, p.get())) {
                printLine("\tpebble [" + p->name() + "] does appear, but shouldn't");
                same = false;
            }
        }
        return same;
    };
    printLine("\nSucceeded Pebbles " + repeated('=', 25));
    const bool succeededSame = compare(succeeded, Pebble::State::succeeded);
    printLine("Failed Pebbles " + repeated('=', 28));
    const bool failedSame = compare(failed, Pebble::State::failed);
    printLine("Skipped Pebbles " + repeated('=', 27));
    const bool skippedSame = compare(skipped, Pebble::State::pending);
    // The three results are computed beforehand because && would stop at the first false and leave
    // out the later headings and differences.
    return succeededSame && failedSame && skippedSame;
}

} // namespace marlix
