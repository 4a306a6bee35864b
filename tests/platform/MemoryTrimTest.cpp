// Free memory given back once a burst of asks has settled: one trim for the whole burst.
#include "platform/MemoryTrim.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace marlix;
using namespace std::chrono_literals;

TEST(MemoryTrim, ABurstOfAsksTrimsOnce)
{
    const int before = MemoryTrim::trims();
    for (int i = 0; i < 5; ++i)
        MemoryTrim::soon(20ms);
    ASSERT_TRUE(test::spinUntil([&] { return MemoryTrim::trims() > before; }));
    // Nothing more comes of the burst (a wait that must see nothing happen has a short bound).
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(MemoryTrim::trims(), before + 1);
    MemoryTrim::soon(20ms);
    ASSERT_TRUE(test::spinUntil([&] { return MemoryTrim::trims() > before + 1; }));
}

// Asks that never stop (a frame every millisecond of a long drag) trim once in every settle
// interval: the wait runs from the first ask after a trim, no later ask puts it off. The clock is
// the test's, so no timer or scheduler decides the count.
TEST(MemoryTrim, AsksThatNeverStopTrimEverySettleInterval)
{
    auto at = std::chrono::steady_clock::now();
    MemoryTrim::setClock([&at] { return at; });
    // Whatever an earlier test left waiting is run first.
    const int earlier = MemoryTrim::trims();
    MemoryTrim::soon(20ms);
    at += 20ms;
    MemoryTrim::soon(20ms);
    ASSERT_TRUE(test::spinUntil([&] { return MemoryTrim::trims() > earlier; }));
    const int before = MemoryTrim::trims();
    // One second of asks, one a millisecond, with a settle of 20 ms: 50 intervals.
    for (int i = 0; i < 1000; ++i) {
        MemoryTrim::soon(20ms);
        at += 1ms;
    }
    MemoryTrim::setClock({});
    // At least one trim an interval (the last may still wait for its timer), and not one an ask.
    ASSERT_TRUE(test::spinUntil([&] { return MemoryTrim::trims() >= before + 45; }));
    test::spinUntil([] { return false; }, 200);
    EXPECT_LE(MemoryTrim::trims(), before + 51);
}
