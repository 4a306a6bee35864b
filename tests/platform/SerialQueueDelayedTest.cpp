// Delayed work queued while the serial queue's worker is already waiting: with nothing else
// queued, or with a later deadline to wait for. Each case is repeated, since the worker must be
// caught inside its wait (which a sync just before makes likely, never certain).

#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace marlix;
using namespace std::chrono_literals;

TEST(SerialQueueDelayed, WorkQueuedWhileTheWorkerWaitsStillFallsDue)
{
    SerialQueue queue("serial-delayed");
    for (int i = 0; i < 100; ++i) {
        (void)queue.sync([] {}); // the worker goes back to waiting with nothing delayed
        std::promise<void> ran;
        ASSERT_TRUE(queue.after(1ms, [&] { ran.set_value(); }));
        ASSERT_EQ(ran.get_future().wait_for(test::kHangBound), std::future_status::ready) << "round " << i;
    }
}

TEST(SerialQueueDelayed, AnEarlierDeadlineCutsALaterWaitShort)
{
    SerialQueue queue("serial-earlier");
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(queue.after(1h, [] {}));
        (void)queue.sync([] {}); // the worker goes back to waiting for the hour
        std::promise<void> ran;
        ASSERT_TRUE(queue.after(1ms, [&] { ran.set_value(); }));
        ASSERT_EQ(ran.get_future().wait_for(test::kHangBound), std::future_status::ready) << "round " << i;
    }
}
