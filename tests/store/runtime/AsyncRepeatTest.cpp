// The repeating check on a stepped clock (its condition, its time limit, a done callback inside
// the task, two chains), and once on the shared "asyncRepeat" queue with done from another thread.

#include "store/runtime/AsyncRepeat.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>
#include <vector>

namespace marlix {
namespace {

using namespace std::chrono;

// Runs the repeats' work one item at a time; the wall clock and the delays move together.
class SteppedScheduler : public AsyncRepeat::Scheduler {
public:
    double seconds = 0.0; // since the start of the test
    system_clock::time_point now() override
    {
        return system_clock::time_point(hours(500000)) + duration_cast<system_clock::duration>(duration<double>(seconds));
    }
    void async(std::function<void()> work) override { work_.emplace(seconds, std::move(work)); }
    void after(double delay, std::function<void()> work) override { work_.emplace(seconds + delay, std::move(work)); }

    std::size_t waiting() const { return work_.size(); }
    // The earliest item (in the order queued among equals), the clock moved to its time.
    bool step()
    {
        if (work_.empty())
            return false;
        auto first = work_.begin();
        seconds = std::max(seconds, first->first);
        std::function<void()> work = std::move(first->second);
        work_.erase(first);
        work();
        return true;
    }
    void runAll()
    {
        for (int i = 0; i < 100000 && step(); ++i) {
        }
    }

private:
    std::multimap<double, std::function<void()>> work_;
};

struct Outcome {
    int cycles = 0;
    int checks = 0;
    int completed = 0;
    std::vector<double> timedOut;
};

std::shared_ptr<AsyncRepeat> makeRepeat(Outcome& o, const std::shared_ptr<SteppedScheduler>& clock, double every,
    double timeout, std::function<bool(int checks)> until, double taskSeconds = 0.0)
{
    auto repeat = std::make_shared<AsyncRepeat>(
        every, timeout,
        [&o, clock, taskSeconds](AsyncRepeat::Done done) {
            ++o.cycles;
            clock->seconds += taskSeconds; // the cycle's own work
            done();
        },
        [&o, until] { return until(++o.checks); }, [&o] { ++o.completed; },
        [&o](double elapsed) { o.timedOut.push_back(elapsed); }, clock);
    asyncRepeats().append(repeat);
    return repeat;
}

TEST(AsyncRepeat, TheConditionMetAfterTheFirstCycleCompletes)
{
    auto clock = std::make_shared<SteppedScheduler>();
    Outcome o;
    auto repeat = makeRepeat(o, clock, 20, 600, [](int) { return true; });
    repeat->start();
    EXPECT_EQ(o.cycles, 0) << "start only queues";
    EXPECT_FALSE(repeat->started());
    clock->runAll();
    EXPECT_EQ(o.cycles, 1);
    EXPECT_EQ(o.completed, 1);
    EXPECT_TRUE(o.timedOut.empty());
    EXPECT_FALSE(repeat->isLooping());
    EXPECT_EQ(clock->waiting(), 0u);
}

TEST(AsyncRepeat, TheTimeLimitEndsAtTheFirstCheckPastIt)
{
    struct Case {
        const char* what;
        double every, timeout, taskSeconds;
        int cycles;
        double elapsed;
    };
    const Case cases[] = {
        // Checks at 0, 20, ..., 600 (not past the limit), 620.
        { "every 20 s for 600 s", 20, 600, 0, 32, 620 },
        // The cycles' own time adds to the wait: checks at 5, 30, 55, ..., 605.
        { "cycles of 5 s", 20, 600, 5, 25, 605 },
        { "no time at all", 20, 0, 1, 1, 1 },
    };
    for (const Case& c : cases) {
        auto clock = std::make_shared<SteppedScheduler>();
        Outcome o;
        auto repeat = makeRepeat(o, clock, c.every, c.timeout, [](int) { return false; }, c.taskSeconds);
        repeat->start();
        clock->runAll();
        EXPECT_EQ(o.cycles, c.cycles) << c.what;
        ASSERT_EQ(o.timedOut.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(o.timedOut[0], c.elapsed) << c.what;
        EXPECT_EQ(o.completed, 0) << c.what;
        EXPECT_EQ(clock->waiting(), 0u) << c.what << ": no cycle follows";
        EXPECT_FALSE(repeat->isLooping()) << c.what;
    }
}

TEST(AsyncRepeat, TheConditionIsAskedBeforeTheTimeLimit)
{
    // The check past the limit finds the condition met: it completes.
    auto clock = std::make_shared<SteppedScheduler>();
    Outcome o;
    auto repeat = makeRepeat(o, clock, 20, 600, [](int checks) { return checks == 32; });
    repeat->start();
    clock->runAll();
    EXPECT_EQ(o.completed, 1);
    EXPECT_TRUE(o.timedOut.empty());
}

TEST(AsyncRepeat, ADoneInsideTheTaskStillWaitsForTheNextCycle)
{
    auto clock = std::make_shared<SteppedScheduler>();
    Outcome o;
    auto repeat = makeRepeat(o, clock, 20, 600, [](int checks) { return checks == 3; });
    repeat->start();
    ASSERT_TRUE(clock->step()); // the first cycle, its check inside it
    EXPECT_EQ(o.cycles, 1);
    EXPECT_EQ(o.checks, 1);
    EXPECT_TRUE(repeat->isLooping());
    ASSERT_EQ(clock->waiting(), 1u); // start() in 20 s, nothing sooner
    ASSERT_TRUE(clock->step());
    EXPECT_EQ(clock->seconds, 20.0);
    EXPECT_EQ(o.cycles, 1) << "start() queues the cycle";
    ASSERT_TRUE(clock->step());
    EXPECT_EQ(o.cycles, 2);
    clock->runAll();
    EXPECT_EQ(o.cycles, 3);
    EXPECT_EQ(o.completed, 1);
}

TEST(AsyncRepeat, TwoStartsRunTwoChainsSharingTheirStart)
{
    auto clock = std::make_shared<SteppedScheduler>();
    Outcome o;
    auto repeat = makeRepeat(o, clock, 20, 50, [](int) { return false; });
    repeat->start();
    repeat->start();
    clock->runAll();
    // Each chain: cycles at 0, 20, 40, 60; the checks at 60 are past 50 s since the first.
    EXPECT_EQ(o.cycles, 8);
    EXPECT_EQ(o.timedOut, (std::vector<double> { 60, 60 }));
    ASSERT_TRUE(repeat->started());
    EXPECT_EQ(*repeat->started(), clock->now() - seconds(60));
}

TEST(AsyncRepeat, OnTheSharedQueueDoneMayComeFromAnyThread)
{
    std::promise<std::thread::id> completed;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::thread::id cycleThread;
    int checks = 0;
    auto repeat = std::make_shared<AsyncRepeat>(
        0.001, 60,
        [&](AsyncRepeat::Done done) {
            std::lock_guard lock(mutex);
            cycleThread = std::this_thread::get_id();
            workers.emplace_back([done] { done(); });
        },
        [&] { return ++checks == 2; }, [&] { completed.set_value(std::this_thread::get_id()); },
        [](double) { ADD_FAILURE() << "timed out"; });
    asyncRepeats().append(repeat);
    const std::size_t kept = asyncRepeats().count();
    repeat->start();
    std::future<std::thread::id> done = completed.get_future();
    ASSERT_EQ(done.wait_for(seconds(30)), std::future_status::ready);
    const std::thread::id checkedOn = done.get();
    {
        std::lock_guard lock(mutex);
        EXPECT_NE(cycleThread, std::this_thread::get_id());
        EXPECT_NE(checkedOn, cycleThread) << "the check runs where done was called";
    }
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(asyncRepeats().count(), kept);
}

} // namespace
} // namespace marlix
