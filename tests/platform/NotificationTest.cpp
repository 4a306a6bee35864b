// Notification centre and queue: who hears what, unregistering (also in the middle of a
// post, and from another thread), and coalescing of queued notifications.
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace marlix;
using namespace std::chrono_literals;

namespace {

int chartWindow = 0;
int overview = 0;

struct Heard {
    QString observer;
    QString name;
    QVariant object;
};

} // namespace

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    std::vector<Heard> heard;
    auto listen = [&](const QString& who, const QString& name, const void* sender) {
        return center.addObserver(name, sender, [&, who](const Notification& n) {
            heard.push_back({who, n.name, n.object});
        });
    };
    ObserverToken any = listen("any", "chartNotification", nullptr);
    ObserverToken fromWindow = listen("window", "chartNotification", &chartWindow);
    ObserverToken everything = listen("all", QString(), nullptr);
    ObserverToken other = listen("light", "lightNotification", nullptr);

    center.post("chartNotification", 1, &chartWindow);
    center.post("chartNotification", 2, &overview);
    center.post(Notification{"unknownNotification", 3, nullptr, {}});

    struct Expected {
        const char* observer;
        const char* name;
        int object;
    };
    const Expected expected[] = {
        {"any", "chartNotification", 1},
        {"window", "chartNotification", 1},
        {"all", "chartNotification", 1},
        {"any", "chartNotification", 2},
        {"all", "chartNotification", 2},
        {"all", "unknownNotification", 3},
    };
    ASSERT_EQ(heard.size(), std::size(expected));
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].observer, expected[i].observer);
        EXPECT_EQ(heard[i].name, expected[i].name);
        EXPECT_EQ(heard[i].object.toInt(), expected[i].object);
    }
}

TEST(NotificationCenter, DeliversOnThePostingThread)
{
    NotificationCenter center;
    std::thread::id heardOn;
    ObserverToken token = center.addObserver("chartNotification", nullptr,
        [&](const Notification&) { heardOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("chartNotification");
    }).join();
    EXPECT_EQ(heardOn, poster);
}

TEST(NotificationCenter, TokensUnregisterWhenDestroyedMovedOrResetDuringAPost)
{
    NotificationCenter center;
    int first = 0;
    int second = 0;
    int third = 0;
    ObserverToken secondToken;
    std::optional<ObserverToken> thirdToken;
    // The first observer drops the second (not called yet) and itself while the post runs.
    ObserverToken firstToken;
    firstToken = center.addObserver("n", nullptr, [&](const Notification&) {
        ++first;
        secondToken.reset();
        firstToken.reset();
    });
    secondToken = center.addObserver("n", nullptr, [&](const Notification&) { ++second; });
    thirdToken.emplace(center.addObserver("n", nullptr, [&](const Notification&) { ++third; }));

    center.post("n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
    EXPECT_FALSE(firstToken.isActive());

    // A moved token keeps the registration; the moved-from one has none to drop.
    ObserverToken moved = std::move(*thirdToken);
    thirdToken.reset();
    center.post("n");
    EXPECT_EQ(third, 2);
    moved = ObserverToken();
    center.post("n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(third, 2);
}

TEST(NotificationCenter, ResetWaitsForAHandlerRunningOnAnotherThread)
{
    // A handler capturing an object must not run after the object's destructor dropped the
    // token; the handler here also waits for the main thread, which resets meanwhile.
    NotificationCenter center;
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    ObserverToken token = center.addObserver("chartNotification", nullptr, [&](const Notification&) {
        inside = true;
        std::this_thread::sleep_for(30ms);
        (void)MainQueue::sync([] {});
        finished = true;
    });
    std::thread poster([&] { center.post("chartNotification"); });
    while (!inside)
        std::this_thread::yield();
    token.reset();
    EXPECT_TRUE(finished);
    poster.join();
}

TEST(NotificationCenter, TokenOutlivesItsCentre)
{
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("n", nullptr, [](const Notification&) {});
    }
    token.reset();
    EXPECT_FALSE(token.isActive());
}

// Queued posting: the cases share a queue on a private centre, a listener on "a" and "b",
// and a QEventLoop that really waits (so the loop goes idle), stopped after a short time.
class NotificationQueueTest : public ::testing::Test {
protected:
    NotificationCenter center;
    NotificationQueue queue{center};
    std::vector<Heard> heard;
    ObserverToken tokenA = center.addObserver(QString(), nullptr, [this](const Notification& n) {
        heard.push_back({QString(), n.name, n.object});
    });

    void runLoop(int ms = 60)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::vector<QString> heardText() const
    {
        std::vector<QString> out;
        for (const Heard& h : heard)
            out.push_back(h.name + QLatin1Char(':') + h.object.toString());
        return out;
    }
};

TEST_F(NotificationQueueTest, AsapPostsAfterTheCurrentCodeAndIdleAfterThat)
{
    queue.enqueue({"idle", 1, nullptr, {}}, PostingStyle::whenIdle);
    queue.enqueue({"asap", 2, nullptr, {}}, PostingStyle::asap);
    queue.enqueue({"now", 3, nullptr, {}}, PostingStyle::now);
    EXPECT_EQ(heardText(), std::vector<QString>{"now:3"});
    // Bounded by arrival, not by a time the queue "should" have met on a loaded machine.
    ASSERT_TRUE(test::spinUntil([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heardText(), (std::vector<QString>{"now:3", "asap:2", "idle:1"}));
}

TEST_F(NotificationQueueTest, CoalescesOnNameAndSender)
{
    struct Case {
        const char* what;
        PostingStyle style;
        Coalescing mask;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"name and sender", PostingStyle::asap, Coalescing::onName | Coalescing::onSender,
            {"b:2", "a:3", "a:4"}},
        {"name and sender, idle", PostingStyle::whenIdle, Coalescing::onName | Coalescing::onSender,
            {"b:2", "a:3", "a:4"}},
        {"name", PostingStyle::asap, Coalescing::onName, {"b:2", "a:4"}},
        {"sender", PostingStyle::whenIdle, Coalescing::onSender, {"a:3", "a:4"}},
        {"none", PostingStyle::asap, Coalescing::none, {"a:1", "b:2", "a:3", "a:4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        // "a" from the window twice (the later one stands), "b" from the window, "a" from the overview.
        queue.enqueue({"a", 1, &chartWindow, {}}, c.style, c.mask);
        queue.enqueue({"b", 2, &chartWindow, {}}, c.style, c.mask);
        queue.enqueue({"a", 3, &chartWindow, {}}, c.style, c.mask);
        queue.enqueue({"a", 4, &overview, {}}, c.style, c.mask);
        // Every notification of one style leaves in one flush: once the expected number arrived,
        // an uncoalesced extra would have come with them.
        ASSERT_TRUE(test::spinUntil([&] { return heard.size() >= c.expected.size(); }));
        EXPECT_EQ(heardText(), c.expected);
    }
}

TEST_F(NotificationQueueTest, IdlePostsWhileTheLoopSpinsWithoutWaitingAndFromWorkers)
{
    // Enqueued from a worker, delivered on this (the queue's) thread.
    std::thread([&] {
        queue.enqueue({"fromWorker", 1, nullptr, {}}, PostingStyle::whenIdle);
        queue.enqueue({"fromWorker", 2, nullptr, {}}, PostingStyle::whenIdle);
    }).join();
    // spinUntil never lets the loop wait: the idle notification still arrives.
    ASSERT_TRUE(test::spinUntil([&] { return !heard.empty(); }));
    test::runPending();  // the worker is joined: all it queued is on this thread now
    EXPECT_EQ(heardText(), std::vector<QString>{"fromWorker:2"});

    heard.clear();
    queue.enqueue({"gone", 1, nullptr, {}}, PostingStyle::asap);
    queue.dequeueNotifications({"gone", {}, nullptr, {}}, Coalescing::onName);
    runLoop(30);
    EXPECT_TRUE(heard.empty());
}
