// Main queue, serial and concurrent queues, registered threads: order, waiting without
// deadlock, delays, and stopping.
#include "platform/ConcurrentQueue.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace marlix;
using namespace std::chrono_literals;

namespace {

bool isLive(const std::string& name)
{
    const auto names = ThreadRegistry::shared().liveThreads();
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST(MainQueue, TasksFromWorkersRunOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            MainQueue::async([&, i] {
                if (!MainQueue::isMainThread())
                    offMain = true;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 50; }));
    EXPECT_FALSE(offMain);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(MainQueue, SyncReturnsTheValueAndRunsInlineOnTheMainThread)
{
    // On the main thread: inline, before the queued task.
    bool queuedRan = false;
    MainQueue::async([&] { queuedRan = true; });
    auto inlineResult = MainQueue::sync([&] { return queuedRan ? -1 : 7; });
    ASSERT_TRUE(inlineResult.has_value());
    EXPECT_EQ(*inlineResult, 7);

    std::optional<std::thread::id> ranOn;
    std::optional<std::string> value;
    std::optional<std::monostate> voidResult;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        value = MainQueue::sync([&] {
            ranOn = std::this_thread::get_id();
            return std::string("fix");
        });
        voidResult = MainQueue::sync([] {});
        done = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(value, "fix");
    EXPECT_TRUE(voidResult.has_value());
}

TEST(MainQueue, SyncRethrowsAndWaitServingTakesAFuture)
{
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            (void)MainQueue::sync([]() -> int { throw std::runtime_error("no chart"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    MainQueue::waitServing([&] { return caught.load(); }, test::kHangBound);
    worker.join();
    EXPECT_TRUE(caught);

    // A future works as well; the worker's own sync is served meanwhile.
    std::promise<int> promise;
    std::thread other([&] { promise.set_value(MainQueue::sync([] { return 5; }).value_or(-1)); });
    auto future = promise.get_future();
    EXPECT_TRUE(MainQueue::waitServing(future, test::kHangBound));
    EXPECT_EQ(future.get(), 5);
    other.join();
}

TEST(MainQueue, WaitServingKeepsTheOrderOfNestedTasks)
{
    // A task that waits serves the tasks queued after it, in order, and only those.
    std::vector<char> order;
    bool waited = false;
    MainQueue::async([&] {
        order.push_back('A');
        waited = MainQueue::waitServing([&] { return order.size() == 3; }, test::kHangBound);
    });
    MainQueue::async([&] { order.push_back('B'); });
    MainQueue::async([&] { order.push_back('C'); });
    MainQueue::drain();
    EXPECT_TRUE(waited);
    EXPECT_EQ(order, (std::vector<char>{'A', 'B', 'C'}));
}

TEST(MainQueue, APassOfTheLoopRunsOneTurnOfChainedTasksAfterADirectDrain)
{
    // Work spread over turns queues its next turn as it ends; a drain called directly while a
    // drain was posted (a task waiting, a watchdog) must not make later passes run two turns.
    const auto passOfTheLoop = [] { QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall); };
    MainQueue::drain();
    passOfTheLoop();
    MainQueue::async([] {});
    MainQueue::drain();
    int turns = 0;
    std::function<void()> turn = [&] {
        ++turns;
        if (turns < 4)
            MainQueue::async(turn);
    };
    MainQueue::async(turn);
    for (int pass = 1; pass <= 4; ++pass) {
        passOfTheLoop();
        EXPECT_EQ(turns, pass);
    }
    EXPECT_EQ(MainQueue::queued(), 0u);
}

TEST(MainQueue, AfterWaitsForTheDelayFromAnyThread)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<Clock::duration> fromMain;
    std::optional<Clock::duration> fromWorker;
    MainQueue::after(60ms, [&] { fromMain = Clock::now() - start; });
    std::thread([&] { MainQueue::after(60ms, [&] { fromWorker = Clock::now() - start; }); }).join();
    ASSERT_TRUE(test::spinUntil([&] { return fromMain && fromWorker; }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(*fromMain, 57ms);
    EXPECT_GE(*fromWorker, 57ms);
}

TEST(SerialQueue, RunsTasksInOrderOnOneThreadAndSyncsBack)
{
    SerialQueue queue("serial-order");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        }));
    // Runs after all of them; from the main thread the wait serves the main queue, so the
    // task may itself wait for the main thread.
    auto count = queue.sync([&] {
        auto onMain = MainQueue::sync([] { return MainQueue::isMainThread(); });
        EXPECT_EQ(onMain, true);
        return order.size();
    });
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInline)
{
    SerialQueue queue("serial-reentry");
    auto result = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        auto inner = queue.sync([] { return 42; });
        return inner.value_or(-1);
    });
    EXPECT_EQ(result, 42);

    bool caught = false;
    try {
        (void)queue.sync([]() -> int { throw std::runtime_error("bad cell"); });
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    // A throwing task does not take the worker down.
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, AfterRunsDelayedTasksInDueOrder)
{
    using Clock = std::chrono::steady_clock;
    SerialQueue queue("serial-after");
    std::mutex mutex;
    std::vector<std::pair<int, Clock::duration>> runs;
    const auto start = Clock::now();
    auto record = [&](int id) {
        return [&, id] {
            std::lock_guard lock(mutex);
            runs.emplace_back(id, Clock::now() - start);
        };
    };
    ASSERT_TRUE(queue.after(80ms, record(2)));
    ASSERT_TRUE(queue.after(30ms, record(1)));
    ASSERT_TRUE(queue.async(record(0)));
    ASSERT_TRUE(test::spinUntil([&] {
        std::lock_guard lock(mutex);
        return runs.size() == 3;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[1].first, 1);
    EXPECT_EQ(runs[2].first, 2);
    EXPECT_GE(runs[1].second, 30ms);
    EXPECT_GE(runs[2].second, 80ms);
}

TEST(SerialQueue, StopRunsQueuedWorkDropsDelayedAndRefusesNew)
{
    SerialQueue queue("serial-stop");
    std::atomic<int> ran{0};
    std::atomic<bool> delayedRan{false};
    std::atomic<bool> release{false};
    ASSERT_TRUE(queue.async([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
        ++ran;
    }));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(queue.async([&] { ++ran; }));
    ASSERT_TRUE(queue.after(10ms, [&] { delayedRan = true; }));
    EXPECT_TRUE(isLive("serial-stop"));

    // The first task is let go only once the stop has begun (new work is refused), so the
    // delayed task is due while the queue stops, however the threads are scheduled.
    std::thread releaser([&] {
        while (queue.async([] {}))
            std::this_thread::sleep_for(1ms);
        release = true;
    });
    queue.stop();
    releaser.join();

    EXPECT_EQ(ran, 6);
    EXPECT_FALSE(delayedRan);
    EXPECT_FALSE(isLive("serial-stop"));
    EXPECT_FALSE(queue.async([&] { ++ran; }));
    EXPECT_FALSE(queue.sync([] { return 1; }).has_value());
    queue.stop();
}

TEST(ConcurrentQueue, CompletesEveryTaskOnSeveralThreads)
{
    ConcurrentQueue pool("pool", 3);
    EXPECT_TRUE(isLive("pool-1") && isLive("pool-3"));
    // Three tasks that each wait until all three are inside: only three threads at once
    // let them meet (a serial pool would keep them apart until the bound runs out).
    std::atomic<int> inside{0};
    std::atomic<int> met{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool.async([&] {
            ++inside;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (inside.load() < 3 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            if (inside.load() == 3)
                ++met;
        }));
    std::atomic<int> done{0};
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pool.async([&] { ++done; }));
    ASSERT_TRUE(pool.waitForAll(60s));
    EXPECT_EQ(met, 3);
    EXPECT_EQ(done, 200);

    // Tasks queued before the stop still run.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pool.async([&] { ++done; }));
    pool.stop();
    EXPECT_EQ(done, 210);
    EXPECT_FALSE(pool.async([] {}));
    EXPECT_FALSE(isLive("pool-1") || isLive("pool-2") || isLive("pool-3"));
}

TEST(ThreadRegistry, StopAllWakesWaitingThreadsAndJoinsThem)
{
    std::mutex mutex;
    std::condition_variable_any cv;
    auto waiter = ThreadRegistry::shared().start("waiter", [&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        cv.wait(lock, stop, [] { return false; });
    });
    // A thread that ignores its stop flag for a while: the deadline is reported.
    std::atomic<bool> release{false};
    auto stubborn = ThreadRegistry::shared().start("stubborn", [&](std::stop_token) {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(isLive("waiter") && isLive("stubborn"));

    // The deadline is long enough for any scheduler to wake and join the waiter.
    EXPECT_FALSE(ThreadRegistry::shared().stopAll(1s));
    EXPECT_TRUE(waiter->finished());
    EXPECT_FALSE(isLive("waiter"));
    EXPECT_TRUE(isLive("stubborn"));
    EXPECT_TRUE(stubborn->stopRequested());

    release = true;
    EXPECT_TRUE(ThreadRegistry::shared().stopAll(5s));
    EXPECT_FALSE(isLive("stubborn"));
    EXPECT_TRUE(stubborn->join());
}

TEST(ThreadRegistry, AFinishedThreadWhoseOwnerLetGoIsJoinedByTheNextStart)
{
    std::weak_ptr<RegisteredThread> dropped = ThreadRegistry::shared().start("short-lived", [](std::stop_token) {});
    ASSERT_TRUE(test::spinUntil([&] {
        auto thread = dropped.lock();
        return thread && thread->finished();
    }));
    EXPECT_TRUE(isLive("short-lived"));
    // The join runs no main-queue task: a start made under a lock that a queued task takes would
    // otherwise wait on itself.
    bool starting = false, ranDuringTheStart = false, ran = false;
    MainQueue::async([&] {
        ranDuringTheStart = starting;
        ran = true;
    });
    starting = true;
    auto next = ThreadRegistry::shared().start("next", [](std::stop_token) {});
    starting = false;
    EXPECT_TRUE(dropped.expired());
    EXPECT_FALSE(isLive("short-lived"));
    MainQueue::drain();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranDuringTheStart);
    EXPECT_TRUE(next->join());
}

// Our threads give way to the main thread when the cores are busy: a thread runs ten nice levels
// below it unless it is one the main thread waits on while it draws, which runs at its level.
TEST(ThreadRegistry, ThreadsRunBelowTheMainThreadUnlessTheyServeItsFrames)
{
    const auto niceOf = [](pid_t thread) {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
        return errno == 0 ? nice : 100;
    };
    const int mainNice = niceOf(getpid());
    ASSERT_NE(mainNice, 100);
    const int below = std::min(mainNice + 10, 19);
    // The nice value a body sees on the thread `start` runs it on (`start` returns whether it did).
    const auto niceIn = [&](auto&& start) {
        std::promise<int> seen;
        if (!start([&] { seen.set_value(niceOf(gettid())); }))
            return -100;
        return seen.get_future().get();
    };
    const auto registered = [](ThreadPriority priority) {
        return [priority](const std::function<void()>& body) {
            return ThreadRegistry::shared().start("nice", [&](std::stop_token) { body(); }, priority)->join();
        };
    };
    EXPECT_EQ(niceIn(registered(ThreadPriority::belowMain)), below);
    EXPECT_EQ(niceIn(registered(ThreadPriority::asMain)), mainNice);
    EXPECT_EQ(niceIn([](const std::function<void()>& body) { return SerialQueue("reader").async(body); }), below);
    EXPECT_EQ(niceIn([](const std::function<void()>& body) {
                  return ConcurrentQueue("bands", 2, ThreadPriority::asMain).async(body);
              }),
              mainNice);
    // The main thread itself is left as it was.
    EXPECT_EQ(niceOf(getpid()), mainNice);
}
