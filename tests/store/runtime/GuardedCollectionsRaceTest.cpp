// Many threads adding, removing and walking one container at once. Standard library and
// GoogleTest only: this file is also built in the ThreadSanitizer tree (tests/tsan/), which has
// no Qt. Each test checks an outcome that only a correct lock gives (every insert answered true
// exactly once, every walk a snapshot that was whole at some moment); ThreadSanitizer adds the
// check that no two threads touch the same memory unordered.

#include "store/runtime/SafeArray.h"
#include "store/runtime/SafeMap.h"
#include "store/runtime/SafeProfiler.h"
#include "store/runtime/SafeSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace marlix;

namespace {

constexpr int kThreads = 8;

// Runs body(index) on kThreads threads that start together, and joins them.
void together(const std::function<void(int)>& body)
{
    std::barrier start(kThreads);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            body(t);
        });
}

} // namespace

TEST(GuardedCollectionsRaceTest, ArrayWalksAreWholeSnapshotsWhileOthersAppend)
{
    // Half the threads append their own numbers in order, the other half walk. In any snapshot,
    // the elements of one appender are 0, 1, 2, ... without a gap, and later walks of one walker
    // never see fewer of them.
    constexpr int kAppends = 2000;
    SafeArray<std::pair<int, int>> array;
    std::atomic<int> badWalks{0};
    together([&](int t) {
        if (t % 2 == 0) {
            for (int i = 0; i < kAppends; ++i)
                array.append({t, i});
            return;
        }
        std::vector<int> lastSeen(kThreads, 0);
        for (int round = 0; round < 200; ++round) {
            std::vector<int> next(kThreads, 0);
            for (const auto& [owner, i] : array)
                if (i != next[owner]++)
                    ++badWalks;
            for (int o = 0; o < kThreads; ++o)
                if (next[o] < lastSeen[o])
                    ++badWalks;
            lastSeen = next;
            (void)array.count();
        }
    });
    EXPECT_EQ(badWalks, 0);
    EXPECT_EQ(array.count(), size_t(kThreads / 2 * kAppends));
}

TEST(GuardedCollectionsRaceTest, ArrayEmptiedWhileWalkedAndAppendedTo)
{
    SafeArray<std::string> array{"start"};
    std::atomic<long> walked{0};
    together([&](int t) {
        for (int i = 0; i < 500; ++i) {
            switch (t % 3) {
            case 0:
                array.append(std::to_string(i));
                break;
            case 1:
                for (const std::string& s : array)
                    walked += long(s.size());
                break;
            default:
                if (i % 50 == 0)
                    array.removeAll();
                array.append("x");
            }
        }
    });
    EXPECT_GT(array.count(), 0u);
}

TEST(GuardedCollectionsRaceTest, SetInsertsAndRemovesAreAnsweredOnce)
{
    // Every thread inserts the same elements, then every thread removes them: each element is
    // new to exactly one insert and handed back to exactly one remove. Walks run throughout.
    constexpr int kElements = 3000;
    SafeSet<int> set;
    std::atomic<int> inserted{0}, removed{0};
    std::barrier phase(kThreads);
    together([&](int t) {
        for (int i = 0; i < kElements; ++i)
            if (set.insert((i * (t + 1)) % kElements))
                ++inserted;
        if (t == 0) {
            long seen = 0;
            for (int member : set)
                seen += member >= 0;
            EXPECT_LE(seen, kElements);
        }
        phase.arrive_and_wait();
        EXPECT_EQ(set.count(), size_t(kElements));
        phase.arrive_and_wait();
        for (int i = 0; i < kElements; ++i) {
            if (set.remove((i + t * 97) % kElements))
                ++removed;
            if (i % 500 == 0) {
                for (int member : set)
                    EXPECT_GE(member, 0);
            }
        }
    });
    EXPECT_EQ(inserted, kElements);
    EXPECT_EQ(removed, kElements);
    EXPECT_EQ(set.count(), 0u);
}

TEST(GuardedCollectionsRaceTest, MapRemovesHandEachValueToOneThread)
{
    constexpr int kKeys = 2000;
    SafeMap<int, std::string> map;
    std::atomic<int> taken{0};
    std::barrier phase(kThreads);
    together([&](int t) {
        for (int k = 0; k < kKeys; ++k) {
            map[k] = std::to_string(t);
            const std::optional<std::string> read = map[k];
            EXPECT_TRUE(read.has_value());
        }
        phase.arrive_and_wait();
        for (int k = 0; k < kKeys; ++k) {
            if (map.remove((k + t * 131) % kKeys))
                ++taken;
            if (k % 400 == 0)
                (void)map.values();
        }
    });
    EXPECT_EQ(taken, kKeys);
    EXPECT_TRUE(map.values().empty());
}

TEST(GuardedCollectionsRaceTest, SafeProfilerCountsEveryCallAndPrintsWholeLines)
{
    constexpr int kRounds = 100;
    testing::internal::CaptureStdout();
    together([&](int t) {
        for (int i = 0; i < kRounds; ++i) {
            SafeProfiler::start("race", std::uint64_t(t));
            SafeProfiler::stop("race", std::uint64_t(t));
        }
    });
    const std::string printed = testing::internal::GetCapturedStdout();
    int starts = 0, stops = 0;
    size_t at = 0;
    while (at < printed.size()) {
        const size_t end = printed.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = printed.substr(at, end - at);
        starts += line.rfind("start [race][", 0) == 0;
        stops += line.rfind("stop [race][", 0) == 0;
        EXPECT_EQ(line.back(), ']') << line;
        at = end + 1;
    }
    EXPECT_EQ(starts, kThreads * kRounds);
    EXPECT_EQ(stops, kThreads * kRounds);
    EXPECT_NE(SafeProfiler::report().find("\nrace\t" + std::to_string(kThreads * kRounds) + ".0\t"),
              std::string::npos);
}

TEST(GuardedCollectionsRaceTest, SetTakeAllLosesAndRepeatsNothingWhileOthersInsert)
{
    // Half the threads insert their own numbers, the other half take everything there is, and
    // walk the set too. Every number ends in exactly one taker's hands or in the set.
    constexpr int kInserts = 3000;
    SafeSet<int> set;
    std::vector<std::vector<int>> taken(kThreads);
    together([&](int t) {
        if (t % 2 == 0) {
            for (int i = 0; i < kInserts; ++i)
                set.insert(t * kInserts + i);
            return;
        }
        for (int round = 0; round < 500; ++round) {
            for (const int element : set.takeAll())
                taken[t].push_back(element);
            for ([[maybe_unused]] const int element : set) {
            }
        }
    });
    std::multiset<int> all;
    for (const int element : set)
        all.insert(element);
    for (const auto& hands : taken)
        all.insert(hands.begin(), hands.end());
    ASSERT_EQ(all.size(), size_t(kThreads / 2 * kInserts));
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
}
