#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace marlix {

namespace {

// The task list. Tasks are taken one at a time, so a task that waits (and so drains nested
// tasks) does not overtake the tasks queued before the ones it serves.
struct TaskList {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    // Drains posted to the loop and not run yet. Only a posted drain's own run takes its count
    // back: a drain called directly (waitServing, a bench's watchdog) while one is posted must
    // not let another be posted beside it, or every later pass of the loop runs two drains, and
    // work that spreads itself over turns runs two turns' worth in one.
    int drainsPosted = 0;
    std::uint64_t wakeGeneration = 0;
};

TaskList& taskList()
{
    static auto* list = new TaskList;
    return *list;
}

std::atomic<bool> quittingFlag{false};

// The state of every sync() call lives under one mutex; quitting wakes them all at once.
std::mutex& syncMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::condition_variable& syncChanged()
{
    static auto* cv = new std::condition_variable;
    return *cv;
}

struct SyncCall {
    enum class State { queued, running, done, abandoned };
    const std::function<void()>* call = nullptr;
    State state = State::queued;
    std::exception_ptr error;
};

// A posted drain's share of drainsPosted: given back when it runs, or when the loop lets the
// event go unrun (the application ending), so the list never waits for a drain that is gone.
class PostedDrain {
public:
    ~PostedDrain() { giveBack(); }
    void giveBack()
    {
        if (given_)
            return;
        given_ = true;
        TaskList& list = taskList();
        std::lock_guard lock(list.mutex);
        --list.drainsPosted;
    }

private:
    bool given_ = false;
};

// Posts a drain already counted in drainsPosted by the caller.
void postDrain()
{
    auto share = std::make_shared<PostedDrain>();
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [share] {
            share->giveBack();
            MainQueue::drain();
        }, Qt::QueuedConnection);
    }
}

} // namespace

void MainQueue::async(std::function<void()> task)
{
    if (!task)
        return;
    TaskList& list = taskList();
    bool post = false;
    {
        std::lock_guard lock(list.mutex);
        list.tasks.push_back(std::move(task));
        if (list.drainsPosted == 0) {
            ++list.drainsPosted;
            post = true;
        }
    }
    list.changed.notify_all();
    if (post)
        postDrain();
}

void MainQueue::after(std::chrono::milliseconds delay, std::function<void()> fn)
{
    if (!fn)
        return;
    delay = std::max(delay, std::chrono::milliseconds(0));
    if (isMainThread()) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fn));
        return;
    }
    const auto due = std::chrono::steady_clock::now() + delay;
    async([due, fn = std::move(fn)]() mutable {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), QCoreApplication::instance(),
            std::move(fn));
    });
}

int MainQueue::drain()
{
    if (!isMainThread())
        return 0;
    TaskList& list = taskList();
    std::size_t budget;
    {
        std::lock_guard lock(list.mutex);
        budget = list.tasks.size();
    }
    // Only the tasks present now: a task that queues another must not keep the loop from
    // painting and reading input.
    int ran = 0;
    for (; budget > 0; --budget) {
        std::function<void()> task;
        {
            std::lock_guard lock(list.mutex);
            if (list.tasks.empty())
                break;
            task = std::move(list.tasks.front());
            list.tasks.pop_front();
        }
        task();
        ++ran;
    }
    bool post = false;
    {
        std::lock_guard lock(list.mutex);
        if (!list.tasks.empty() && list.drainsPosted == 0) {
            ++list.drainsPosted;
            post = true;
        }
    }
    if (post)
        postDrain();
    return ran;
}

std::size_t MainQueue::queued()
{
    TaskList& list = taskList();
    std::lock_guard lock(list.mutex);
    return list.tasks.size();
}

bool MainQueue::waitServing(const std::function<bool()>& done, std::optional<std::chrono::milliseconds> timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    // A fallback poll for conditions nobody signals through wake().
    constexpr auto poll = std::chrono::milliseconds(2);
    const bool main = isMainThread();
    TaskList& list = taskList();
    for (;;) {
        std::uint64_t generation;
        {
            std::lock_guard lock(list.mutex);
            generation = list.wakeGeneration;
        }
        if (main)
            drain();
        if (done())
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return done();
        const auto until = deadline - now > poll ? now + poll : deadline;
        std::unique_lock lock(list.mutex);
        list.changed.wait_until(lock, until,
            [&] { return list.wakeGeneration != generation || (main && !list.tasks.empty()); });
    }
}

void MainQueue::wake()
{
    TaskList& list = taskList();
    {
        std::lock_guard lock(list.mutex);
        ++list.wakeGeneration;
    }
    list.changed.notify_all();
}

bool MainQueue::isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool MainQueue::isQuitting() { return quittingFlag.load(); }

void MainQueue::setQuitting(bool quitting)
{
    {
        std::lock_guard lock(syncMutex());
        quittingFlag.store(quitting);
    }
    syncChanged().notify_all();
    wake();
}

void MainQueue::runAndWait(const std::function<void()>& call)
{
    if (isQuitting() || !QCoreApplication::instance())
        return;
    auto state = std::make_shared<SyncCall>();
    state->call = &call;
    async([state] {
        {
            std::lock_guard lock(syncMutex());
            // Once quitting, a waiting caller returns empty: its task must not start after all.
            if (state->state == SyncCall::State::abandoned || quittingFlag.load()) {
                state->state = SyncCall::State::abandoned;
                return;
            }
            state->state = SyncCall::State::running;
        }
        try {
            (*state->call)();
        } catch (...) {
            state->error = std::current_exception();
        }
        {
            std::lock_guard lock(syncMutex());
            state->state = SyncCall::State::done;
        }
        syncChanged().notify_all();
    });
    std::unique_lock lock(syncMutex());
    syncChanged().wait(lock, [&] {
        return state->state == SyncCall::State::done || state->state == SyncCall::State::abandoned
            || (state->state == SyncCall::State::queued && quittingFlag.load());
    });
    if (state->state != SyncCall::State::done) {
        state->state = SyncCall::State::abandoned;
        return;
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace marlix
