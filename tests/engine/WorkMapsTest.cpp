// The keyed work maps: requests, batches and chains run step by step through an executor of the
// test's own (the edge cases in one table per map), and a stress run on the engine pool.

#include "SteppedExecutor.h"
#include "engine/render/Executor.h"
#include "engine/render/WorkMaps.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace marlix::test {
namespace {

struct IntKeys {
    static std::size_t hash(int k) { return std::hash<int>()(k); }
    static bool equal(int a, int b) { return a == b; }
    static QString text(int k) { return QString::number(k); }
};

std::vector<std::string> lines(const std::ostringstream& out)
{
    std::vector<std::string> result;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// An AsyncMap over ints whose worker halves even keys and gives nothing for odd ones.
struct Loads {
    std::shared_ptr<SteppedExecutor> executor = std::make_shared<SteppedExecutor>();
    std::ostringstream out;
    std::map<int, int> worked;
    std::vector<int> completed;
    AsyncMap<int, int, IntKeys> map{QStringLiteral("m"), true,
                                    [this](const int& k) -> std::optional<int> {
                                        ++worked[k];
                                        if (k % 2)
                                            return std::nullopt;
                                        return k / 2;
                                    },
                                    [this](const int& k) { completed.push_back(k); }, executor, &out};
};

TEST(AsyncMap, EdgeCases)
{
    struct Case {
        const char* name;
        std::function<void(Loads&)> act;
        std::map<int, int> worked;
        std::vector<int> completed;
        std::vector<std::string> report;  // sorted
    };
    const std::vector<Case> cases = {
        {"an empty request submits nothing",
         [](Loads& l) {
             l.map.request({});
             EXPECT_EQ(l.executor->queued(), 0u);
         },
         {}, {}, {}},
        {"a key asked twice while in work has one work item",
         [](Loads& l) {
             l.map.request({2});
             l.executor->step();  // the chain starts and the key goes to work
             l.executor->step();  // the work item runs; its completion waits on the strand
             EXPECT_TRUE(l.map.isRequested(2));
             l.map.request({2, 2});
             l.executor->runAll();
         },
         {{2, 1}}, {2},
         {"[ m ] complete [ 2 ]", "[ m ] concurrent completed", "[ m ] concurrent starting", "[ m ] request [ 2 ]"}},
        {"keys asked during a batch go into the next batch of the same chain",
         [](Loads& l) {
             l.map.request({2});
             l.executor->step();  // the chain starts and key 2 goes to work
             l.executor->step();  // its work item runs; the batch is not over yet
             l.map.request({4});
             l.executor->runAll();
         },
         {{2, 1}, {4, 1}}, {2, 4},
         {"[ m ] complete [ 2 ]", "[ m ] complete [ 4 ]", "[ m ] concurrent completed", "[ m ] concurrent starting",
          "[ m ] request [ 2 ]", "[ m ] request [ 4 ]"}},
        {"a key that gives nothing is completed, announced, not cached and not loaded again",
         [](Loads& l) {
             l.map.request({3, 4});
             l.executor->runAll();
             EXPECT_TRUE(l.map.isCompleted(3));
             EXPECT_FALSE(l.map.value(3));
             EXPECT_EQ(l.map.settled(3), std::optional<std::optional<int>>(std::optional<int>()));
             EXPECT_EQ(l.map.value(4), 2);
             l.out.str({});
             l.map.request({3, 4});
             EXPECT_EQ(l.executor->runAll(), 1);  // the request block only
         },
         {{3, 1}, {4, 1}}, {3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loads l;
        c.act(l);
        EXPECT_EQ(l.worked, c.worked);
        std::vector<int> completed = l.completed;
        std::sort(completed.begin(), completed.end());
        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(sorted(lines(l.out)), c.report);
    }
}

TEST(AsyncMap, ReportLinesComeInChainOrder)
{
    Loads l;
    l.map.request({1});
    l.executor->runAll();
    EXPECT_EQ(lines(l.out), (std::vector<std::string>{"[ m ] concurrent starting", "[ m ] request [ 1 ]",
                                                      "[ m ] concurrent completed"}));
    // A wipe asked for while idle empties the map; the key loads again.
    l.map.setNeedsWipe();
    l.executor->runAll();
    EXPECT_FALSE(l.map.isCompleted(1));
    l.map.request({1});
    l.executor->runAll();
    EXPECT_EQ(l.worked[1], 2);
}

// A value that finishes after a number of passes and reports each pass as progress.
struct Refined {
    explicit Refined(int key) : key(key) {}
    int key;
    int passes = 0;
    bool progress = false;
};

TEST(ScramMap, UnfinishedKeysWorkAgainOnTheirNextRequestAndFinishedOnesNever)
{
    auto executor = std::make_shared<SteppedExecutor>();
    std::vector<int> progressed;
    std::map<int, int> scraped;
    ScramMap<int, std::shared_ptr<Refined>, IntKeys> map(
        QStringLiteral("t"), false,
        [&](const int& k, const std::shared_ptr<Refined>& v) {
            ++scraped[k];
            ++v->passes;
            v->progress = k != 9;  // key 9 never improves
        },
        [&](const int& k) { progressed.push_back(k); },
        {[](const int& k) { return std::make_shared<Refined>(k); },
         [](const std::shared_ptr<Refined>& v) { return v->passes >= 2 && v->key != 9; },
         [](const std::shared_ptr<Refined>& v) { return v->progress; }},
        executor);

    map.request({1, 9});
    executor->runAll();
    EXPECT_EQ(scraped, (std::map<int, int>{{1, 1}, {9, 1}}));
    EXPECT_FALSE(map.isCompleted(1));
    EXPECT_FALSE(map.isRequested(1));  // no longer requested: nothing runs by itself
    EXPECT_EQ(executor->runAll(), 0);
    EXPECT_EQ(progressed, std::vector<int>{1});

    map.request({1, 9});
    executor->runAll();
    EXPECT_TRUE(map.isCompleted(1));
    EXPECT_EQ(map.tile(1)->passes, 2);
    map.request({1});
    executor->runAll();
    EXPECT_EQ(scraped[1], 2);
    EXPECT_EQ(scraped[9], 2);
    EXPECT_EQ(progressed, (std::vector<int>{1, 1}));
    // tile() makes a value for a key nobody asked for, and keeps it.
    EXPECT_EQ(map.tile(5), map.tile(5));
}

// A budget of 25 over values costing 10 each: the least recently used value that nothing holds
// leaves once the total is over, its key loads again when asked for, a value held outside or used
// in the running or the previous batch stays, and what leaves is released on the executor.
TEST(AsyncMap, ABudgetDropsTheLeastRecentlyUsedThatNothingHolds)
{
    auto executor = std::make_shared<SteppedExecutor>();
    std::map<int, int> worked;
    AsyncMap<int, std::shared_ptr<const int>, IntKeys> map(
        QStringLiteral("b"), false,
        [&](const int& k) -> std::optional<std::shared_ptr<const int>> {
            ++worked[k];
            return std::make_shared<const int>(k);
        },
        nullptr, executor);
    map.setBudget({25, [](const int&, const std::shared_ptr<const int>&) { return std::size_t{10}; },
                   [](const std::shared_ptr<const int>& v) { return v.use_count() > 1; }});
    auto load = [&](int k) {
        map.request({k});
        executor->runAll();
    };
    load(2);
    load(4);
    std::shared_ptr<const int> held = *map.value(2);
    const std::weak_ptr<const int> four = *map.value(4);
    load(6);
    // 4 is the least recently used, but was used in the previous batch: nothing leaves yet.
    EXPECT_EQ(map.count(), 3u);
    load(8);
    // 4 leaves; 2 is held; 6 and 8 are of the last two batches.
    EXPECT_FALSE(map.value(4));
    EXPECT_FALSE(map.isCompleted(4));
    EXPECT_TRUE(four.expired());
    EXPECT_TRUE(map.isCompleted(2)); // (a look-up would count as a use)
    EXPECT_EQ(map.count(), 3u);
    EXPECT_EQ(map.cost(), 30u);
    held.reset();
    load(10);
    EXPECT_FALSE(map.value(2));
    EXPECT_FALSE(map.value(6));
    EXPECT_EQ(map.count(), 2u);
    EXPECT_EQ(map.cost(), 20u);
    load(4);
    EXPECT_EQ(worked[4], 2);
    EXPECT_EQ(**map.value(4), 4);
}

TEST(ScramMap, ABudgetDropsTheLeastRecentlyUsedAndItsKeyIsWorkedOnAgain)
{
    auto executor = std::make_shared<SteppedExecutor>();
    std::map<int, int> scraped;
    ScramMap<int, std::shared_ptr<Refined>, IntKeys> map(
        QStringLiteral("t"), false,
        [&](const int& k, const std::shared_ptr<Refined>& v) {
            ++scraped[k];
            ++v->passes;
        },
        nullptr,
        {[](const int& k) { return std::make_shared<Refined>(k); },
         [](const std::shared_ptr<Refined>& v) { return v->passes >= 1; },
         [](const std::shared_ptr<Refined>&) { return false; }},
        executor);
    map.setBudget({25, [](const std::shared_ptr<Refined>&) { return std::size_t{10}; },
                   [](const std::shared_ptr<Refined>& v) { return v.use_count() > 1; }});
    auto work = [&](int k) {
        map.request({k});
        executor->runAll();
    };
    work(1);
    std::shared_ptr<Refined> held = map.tile(1);
    work(2);
    work(3);
    // 1 is the least recently used but held: 2 leaves, and is no longer counted as finished.
    EXPECT_TRUE(map.contains(1));
    EXPECT_FALSE(map.contains(2));
    EXPECT_TRUE(map.contains(3));
    EXPECT_FALSE(map.isCompleted(2));
    EXPECT_EQ(map.cost(), 20u);
    held.reset();
    // Asked for again, 2 is worked on again (a key left completed without a value would never
    // be drawn again); 1 leaves now, 2 being the latest request.
    work(2);
    EXPECT_EQ(scraped[2], 2);
    EXPECT_TRUE(map.isCompleted(2));
    EXPECT_FALSE(map.contains(1));
    EXPECT_TRUE(map.contains(3));
    EXPECT_EQ(scraped[1], 1);
}

// Many threads ask for overlapping keys on the engine pool: every key is worked on once and
// completed once, and a dropped map lets its work finish.
TEST(AsyncMap, StressOnTheEnginePool)
{
    constexpr int kKeys = 400;
    std::vector<std::atomic<int>> worked(kKeys);
    std::vector<std::atomic<int>> completed(kKeys);
    auto map = std::make_unique<AsyncMap<int, int, IntKeys>>(
        QStringLiteral("stress"), false,
        [&](const int& k) -> std::optional<int> {
            worked[k].fetch_add(1);
            return k;
        },
        [&](const int& k) { completed[k].fetch_add(1); });
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t)
        askers.emplace_back([&, t] {
            for (int i = 0; i < kKeys; i += 7) {
                std::vector<int> keys;
                for (int j = 0; j < 9; ++j)
                    keys.push_back((i + j * (t + 1)) % kKeys);
                map->request(keys);
            }
        });
    for (auto& t : askers)
        t.join();
    map->request([] {
        std::vector<int> all(kKeys);
        std::iota(all.begin(), all.end(), 0);
        return all;
    }());
    ASSERT_TRUE(MainQueue::waitServing(
        [&] {
            for (int k = 0; k < kKeys; ++k)
                if (completed[k].load() == 0)
                    return false;
            return true;
        },
        std::chrono::seconds(60)));
    for (int k = 0; k < kKeys; ++k) {
        EXPECT_EQ(worked[k].load(), 1) << k;
        EXPECT_EQ(completed[k].load(), 1) << k;
        EXPECT_EQ(map->value(k), k);
    }
    map.reset();
}

// A strand runs one block at a time and a sync never needs a free pool thread.
TEST(Strand, SyncRunsInlineWhileEveryPoolThreadWaitsOnTheStrand)
{
    Strand strand("s");
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    constexpr int kBlocks = 64;
    for (int i = 0; i < kBlocks; ++i) {
        Executor::engine()->post([&] {
            // Every pool thread syncs onto the strand at once.
            strand.sync([&] {
                const int now = inside.fetch_add(1) + 1;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                inside.fetch_sub(1);
            });
            strand.async([&] { done.fetch_add(1); });
        });
    }
    ASSERT_TRUE(MainQueue::waitServing([&] { return done.load() == kBlocks; }, std::chrono::seconds(60)));
    EXPECT_EQ(most.load(), 1);
}

} // namespace
} // namespace marlix::test
