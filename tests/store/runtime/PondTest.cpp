// The task graph: every printed text against golden output, the launch order, the refusal of a
// second start, completions from other threads, and the dry-run verification.

#include "store/runtime/Pond.h"

#include "platform/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marlix {
namespace {

using State = Pebble::State;

const std::string kStart = "\n[ Pond Starting ] ====================================\n";

std::string names(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& name : list)
        out += "\t\t - " + name + "\n";
    return out;
}

std::string report(const std::vector<std::string>& succeeded, const std::vector<std::string>& failed,
    const std::vector<std::string>& skipped)
{
    return "\n[ Pond Complete ] ====================================\n\n"
           "\t Succeeded Pebbles ===========\n"
        + names(succeeded) + "\n\t Failed Pebbles ==============\n" + names(failed)
        + "\n\t Skipped Pebbles =============\n" + names(skipped) + "\n =======================\n\n";
}

// A pond whose settles are counted by a whenDone task, with standard output captured.
struct PondRun {
    std::shared_ptr<Pond> pond = std::make_shared<Pond>();
    int settles = 0;

    PondRun()
    {
        pond->whenDone([this] { ++settles; });
    }

    // Starts (or not) and waits for the settle number `settle`; answers what was printed.
    std::string startAndSettle(int settle = 1)
    {
        ::testing::internal::CaptureStdout();
        pond->start();
        const bool settled = test::spinUntil([&] { return settles >= settle; });
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(settled);
        return out;
    }
};

Pebble::Payload succeeds(bool ok = true)
{
    return [ok](Pebble::Completion done) { done(ok); };
}

TEST(Pond, AnEmptyPondReportsThreeEmptyListsAndRunsItsTasks)
{
    PondRun run;
    EXPECT_EQ(run.startAndSettle(), kStart + report({}, {}, {}));
    EXPECT_TRUE(run.pond->completed());
}

// b waits for a's success, c for its failure; a reports before its payload returns, b from
// another thread.
TEST(Pond, RulesFollowTheOutcomeOfOtherPebbles)
{
    for (const bool aSucceeds : { true, false }) {
        PondRun run;
        std::vector<std::thread> threads;
        auto a = run.pond->addPebble("a", succeeds(aSucceeds));
        auto b = run.pond->addPebble("b", [&](Pebble::Completion done) { threads.emplace_back([done] { done(true); }); });
        auto c = run.pond->addPebble("c", succeeds());
        a->setReady([] { return true; });
        b->setReady([a] { return a->isSucceeded(); });
        c->setReady([a] { return a->isFailed(); });
        const std::string out = run.startAndSettle();
        for (std::thread& t : threads)
            t.join();
        if (aSucceeds) {
            EXPECT_EQ(out,
                kStart + "\n        ---------------- [ a ] ---------------\n"
                         "\n        ---------------- [ b ] ---------------\n"
                    + report({ "a", "b" }, {}, { "c" }));
        } else {
            EXPECT_EQ(out,
                kStart + "\n        ---------------- [ a ] ---------------\n"
                         "\n        ---------------- [ c ] ---------------\n"
                    + report({ "c" }, { "a" }, { "b" }));
        }
        EXPECT_TRUE(run.pond->anyStarted());
        EXPECT_TRUE(run.pond->allSettled());
    }
}

// Two pebbles ready at start are launched in one pass in `pebbles` order (a third whose rule
// asks for the first to be running joins that pass), and their payloads run in that order on
// the main thread. They report in reverse order from other threads; the report keeps the order
// of the pond.
TEST(Pond, OnePassLaunchesEveryReadyPebbleInOrder)
{
    PondRun run;
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<Pebble::Completion> completions;
    auto payload = [&](const char* name) {
        return [&, name](Pebble::Completion done) {
            EXPECT_TRUE(MainQueue::isMainThread());
            std::lock_guard lock(mutex);
            order.push_back(name);
            completions.push_back(std::move(done));
        };
    };
    auto x = run.pond->addPebble("first", payload("first"));
    auto y = run.pond->addPebble("second", payload("second"));
    auto z = run.pond->addPebble("follower", payload("follower"));
    x->setReady([] { return true; });
    y->setReady([] { return true; });
    z->setReady([x] { return x->state() == State::running; });

    ::testing::internal::CaptureStdout();
    run.pond->start();
    ASSERT_TRUE(test::spinUntil([&] {
        std::lock_guard lock(mutex);
        return completions.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second", "follower" }));
    EXPECT_EQ(run.settles, 0);
    for (auto it = completions.rbegin(); it != completions.rend(); ++it)
        std::thread([done = *it] { done(true); }).join();
    ASSERT_TRUE(test::spinUntil([&] { return run.settles == 1; }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        kStart + "\n        -------------- [ first ] -------------\n"
                 "\n        ------------- [ second ] -------------\n"
                 "\n        ------------ [ follower ] ------------\n"
            + report({ "first", "second", "follower" }, {}, {}));
}

TEST(Pond, StartIsRefusedUntilTheFirstRunCompletes)
{
    PondRun run;
    std::vector<Pebble::Completion> pending;
    auto p = run.pond->addPebble("slow", [&](Pebble::Completion done) { pending.push_back(std::move(done)); });
    p->setReady([] { return true; });

    ::testing::internal::CaptureStdout();
    run.pond->start();
    ASSERT_TRUE(test::spinUntil([&] { return pending.size() == 1; }));
    run.pond->start(); // refused without a word
    test::spinFor(50);
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(p->state(), State::running);
    pending.back()(false);
    ASSERT_TRUE(test::spinUntil([&] { return run.settles == 1; }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        kStart + "\n        -------------- [ slow ] --------------\n" + report({}, { "slow" }, {}));

    // Completed: a new start resets and launches again, and the tasks run again at its settle;
    // a task registered now runs at once.
    int late = 0;
    ::testing::internal::CaptureStdout();
    run.pond->start();
    ASSERT_TRUE(test::spinUntil([&] { return pending.size() == 2; }));
    run.pond->whenDone([&] { ++late; });
    EXPECT_EQ(late, 1);
    pending.back()(true);
    ASSERT_TRUE(test::spinUntil([&] { return run.settles == 2; }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(report({ "slow" }, {}, {})) != std::string::npos, true) << out;
    EXPECT_EQ(late, 1);
}

TEST(Pond, RunBannersCentreTheName)
{
    struct Case {
        std::string name;
        std::string banner;
    };
    const Case cases[] = {
        { "abcde", "\n        -------------- [ abcde ] -------------" },
        { "abcdefg", "\n        ------------- [ abcdefg ] ------------" },
        { "abcdefghij", "\n        ----------- [ abcdefghij ] -----------" },
        { std::string(33, 'n'), "\n        - [ " + std::string(33, 'n') + " ] " },
        { std::string(40, 'n'), "\n         [ " + std::string(40, 'n') + " ] " },
        { "Pêche", "\n        -------------- [ Pêche ] -------------" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pond::banner(c.name), c.banner) << c.name;
}

struct Graph {
    std::shared_ptr<Pond> pond = std::make_shared<Pond>();
    Pond::PebbleRef a, b, c;

    Graph()
    {
        a = pond->addPebble("a", succeeds());
        b = pond->addPebble("b", succeeds());
        c = pond->addPebble("c", succeeds());
        a->setReady([] { return true; });
        b->setReady([this] { return a->isSucceeded(); });
        c->setReady([this] { return a->isFailed(); });
    }
};

const std::string kHeadings[] = { "\nSucceeded Pebbles =========================\n",
    "Failed Pebbles ============================\n", "Skipped Pebbles ===========================\n" };

TEST(Pond, VerifyComparesPredictionsWithoutRunningPayloads)
{
    Graph g;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(g.pond->verify({ g.a, g.b }, {}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kHeadings[0] + kHeadings[1] + kHeadings[2]);
    EXPECT_EQ(g.c->state(), State::pending);
    EXPECT_EQ(g.b->testState(), State::succeeded);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(g.pond->verify({ g.c }, { g.a }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kHeadings[0] + kHeadings[1] + kHeadings[2]);

    // c cannot succeed after a succeeded: it stays pending although none was expected to.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(g.pond->verify({ g.a, g.b, g.c }, {}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        kHeadings[0] + "\tpebble [c] should appear, but does not\n" + kHeadings[1] + kHeadings[2]
            + "\tpebble [c] does appear, but shouldn't\n");

    g.pond->clearTestStates();
    EXPECT_EQ(g.a->testState(), std::nullopt);
}

TEST(PondDeathTest, ProgrammingErrorsStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Graph g;
    // a fails as expected, and c becomes ready with no expected outcome.
    EXPECT_DEATH((void)g.pond->verify({}, { g.a }), "Fatal error");
    EXPECT_DEATH(g.a->setTestState(State::pending), "Fatal error");
    EXPECT_DEATH(g.a->setTestState(State::running), "Fatal error");
    EXPECT_DEATH(std::thread([&] { g.pond->whenDone([] {}); }).join(), "Fatal error: Pond.whenDone");
}

} // namespace
} // namespace marlix
