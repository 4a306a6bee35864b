// The secrets read once per start off the main thread: nothing ("not linked") until the store
// answers, one reading for all later reads, a store that never answers cut short at the
// time-out or when the program closes, and a link made meanwhile kept.

#include "SlowSecretStore.h"

#include "account/Nimbrel.h"
#include "account/PrefetchedSecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace marlix::test {
namespace {

const QString kId = QString::fromLatin1(SecretStore::kCustomerObjectId);
const QString kClient = QString::fromLatin1(SecretStore::kClientApiKey);

TEST(PrefetchedSecretStore, AnswersFromOneReadingOnceTheStoreAnswers)
{
    auto slow = std::make_shared<SlowSecretStore>();
    slow->write(kId, QStringLiteral("C-1"));
    slow->write(kClient, QStringLiteral("client key"));
    auto store = std::make_shared<PrefetchedSecretStore>(slow, std::chrono::minutes(1));
    SecretStore::setShared(store);

    // Asked on the main thread while the store says nothing: no wait, no id.
    QString why;
    EXPECT_EQ(store->read(kId, &why), std::nullopt);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(Nimbrel::customerObjectId(), std::nullopt);
    bool answered = false;
    store->whenAnswered([&] { answered = true; });
    ASSERT_TRUE(spinUntil([&] { return slow->reads() >= 1; }));
    EXPECT_FALSE(answered);

    slow->release();
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_EQ(Nimbrel::customerObjectId(), QStringLiteral("C-1"));
    EXPECT_EQ(store->read(kClient), QStringLiteral("client key"));
    EXPECT_EQ(store->read(QString::fromLatin1(SecretStore::kRestApiKey), &why), std::nullopt);
    // Three items, each asked once, however often they are read.
    EXPECT_EQ(slow->reads(), 3);
    bool again = false;
    store->whenAnswered([&] { again = true; });
    EXPECT_TRUE(again);
    SecretStore::setShared(std::make_shared<MemorySecretStore>());
}

TEST(PrefetchedSecretStore, AStoreThatNeverAnswersIsCutShort)
{
    {
        // At the time-out: the call is cancelled, nothing is linked and the waiting work goes on.
        auto slow = std::make_shared<SlowSecretStore>();
        slow->write(kId, QStringLiteral("C-1"));
        PrefetchedSecretStore store(slow, std::chrono::milliseconds(50));
        bool answered = false;
        store.whenAnswered([&] { answered = true; });
        ASSERT_TRUE(spinUntil([&] { return answered; }));
        EXPECT_TRUE(slow->cancelled());
        QString why;
        EXPECT_EQ(store.read(kId, &why), std::nullopt);
        EXPECT_EQ(why, QStringLiteral("no answer in time"));
    }
    {
        // Closing the program (the store goes) while the call waits: cancelled and joined, long
        // before the time-out.
        auto slow = std::make_shared<SlowSecretStore>();
        auto store = std::make_unique<PrefetchedSecretStore>(slow, std::chrono::minutes(1));
        store->prefetch();
        ASSERT_TRUE(spinUntil([&] { return slow->reads() >= 1; }));
        store.reset();
        EXPECT_TRUE(slow->cancelled());
    }
}

TEST(PrefetchedSecretStore, ALinkMadeWhileTheStoreIsSilentIsKept)
{
    auto slow = std::make_shared<SlowSecretStore>();
    slow->write(kId, QStringLiteral("OLD"));
    PrefetchedSecretStore store(slow, std::chrono::minutes(1));
    store.prefetch();
    ASSERT_TRUE(spinUntil([&] { return slow->reads() >= 1; }));
    ASSERT_TRUE(store.write(kId, QStringLiteral("NEW")));
    EXPECT_EQ(store.read(kId), QStringLiteral("NEW"));
    slow->release();
    ASSERT_TRUE(spinUntil([&] { return store.answered(); }));
    EXPECT_EQ(store.read(kId), QStringLiteral("NEW"));
    ASSERT_TRUE(store.remove(kId));
    EXPECT_EQ(store.read(kId), std::nullopt);
}

} // namespace
} // namespace marlix::test
