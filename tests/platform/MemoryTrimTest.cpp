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
