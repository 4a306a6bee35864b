// The account's documents are written on the store's queue (a sync's purchase rows, an
// installation's record) while the windows read them on the main thread. A repaint that walks
// the subscriptions while a sync replaces the list, or reads a text while a sync rewrites it,
// must meet whole values: the sanitizer trees (ASan here, ThreadSanitizer in tests/tsan) judge.

#include "AccountStore.h"

#include "account/AccountManagerController.h"
#include "account/SubscriptionListModel.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <atomic>
#include <thread>

namespace marlix::test {
namespace {

class AccountRace : public AccountTest {};

QJsonObject purchaseRow(int sku, int round)
{
    return {{"PRODUCT_SKU", QStringLiteral("SKU%1").arg(sku)},
            {"PRODUCT_DISPLAY", QStringLiteral("Bay %1 - round %2").arg(sku).arg(round)},
            {"CHART_FILE", QStringLiteral("bay%1.zip").arg(sku)},
            {"STATUS", round % 2 ? "P" : "N"},
            {"S3_URL", QStringLiteral("https://s3.example/bay%1_%2.zip").arg(sku).arg(round)},
            {"LAST_UPDATE", QStringLiteral("2024-05-%1").arg(1 + round % 28, 2, 10, QLatin1Char('0'))}};
}

TEST_F(AccountRace, SyncAndInstallWhileTheWindowsRepaint)
{
    const auto account = makeAccount();
    Derovoz::updateWithCharts({purchaseRow(0, 0), purchaseRow(1, 0)});

    AccountManagerController controller(account);
    SubscriptionListModel list;
    constexpr int kRounds = 60;
    std::atomic<int> running{2};
    // The sync: every row rewritten, and a new package each round, so the list is replaced.
    std::thread sync([&] {
        for (int round = 1; round <= kRounds; ++round)
            Derovoz::updateWithCharts({purchaseRow(0, round), purchaseRow(1, round), purchaseRow(1 + round, round)});
        --running;
    });
    // The installation's record of each package it installed.
    std::thread install([&] {
        for (int round = 1; round <= kRounds; ++round) {
            Derovoz::transactWithClosure([&] {
                for (const auto& s : account->subscriptions()) {
                    s->setDownloaded(s->updated());
                    s->setInstalled(QDateTime::currentDateTimeUtc());
                    s->setDevicePath(QStringLiteral("/charts/") + s->filename());
                }
            });
        }
        --running;
    });

    // The windows: the account window's rows and the chart-account list, over and over.
    int repaints = 0;
    const QStringList columns{"name", "sku", "subEnd", "subStatus", "statusDate", "installed", "chartStatus"};
    while (running.load() > 0 || repaints == 0) {
        const int rows = controller.numberOfChildrenOfItem(nullptr);
        for (int row = 0; row < rows; ++row) {
            const auto s = controller.child(row, nullptr);
            for (const QString& column : columns)
                (void)controller.objectValue(column, s);
            if (s)
                (void)s->needsDownload();
        }
        list.reload();
        for (int row = 0; row < list.rowCount(); ++row)
            (void)list.data(list.index(row, 0), Qt::DisplayRole);
        MainQueue::drain();
        ++repaints;
    }
    sync.join();
    install.join();
    MainQueue::drain();

    // Every package of every round is there once, with the last round's values.
    const auto subscriptions = account->subscriptions();
    ASSERT_EQ(subscriptions.size(), size_t(kRounds + 2));
    EXPECT_EQ(account->firstSubscription("SKU1")->display(), QStringLiteral("Bay 1 - round %1").arg(kRounds));
    EXPECT_GT(repaints, 0);
}

} // namespace
} // namespace marlix::test
