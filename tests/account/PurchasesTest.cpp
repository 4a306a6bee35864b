// Chart-service purchase rows into the account's subscriptions (Derovoz::updateWithCharts),
// all in one store transaction, leaving the documents a transaction per row leaves. As the
// program runs it, the rows are applied on the backend client's queue while the account window
// follows the account from the main thread: the window hears of a sync once it is stored, and a
// window closed or a quit meanwhile loses none of it.

#include "AccountStore.h"

#include "account/KelvaraViewController.h"
#include "account/Subscription.h"
#include "account/SubscriptionListModel.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <atomic>
#include <memory>

namespace marlix::test::purchases_test {
namespace {

QDateTime utcDay(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc()); }

using Purchases = AccountTest;

TEST_F(Purchases, RowsBecomeOneSubscriptionPerSKUInOrder)
{
    const auto account = makeAccount();
    const QJsonObject full{{"PRODUCT_SKU", "A"},           {"PRODUCT_DISPLAY", "Bay - A"}, {"PRODUCT_PATH", "/p/a"},
                           {"CHART_FILE", "a.zip"},        {"STATUS", "P"},                {"S3_URL", "https://s3/a.zip"},
                           {"PROVISIONED_DATE", "2024-01-02"}, {"LAST_UPDATE", "2024-05-01"}, {"BEGIN_DATE", "2024-01-01"},
                           {"END_DATE", "2025-01-01"}};
    QJsonObject later = full;
    later["PRODUCT_DISPLAY"] = "Bay - A (new)";
    later["STATUS"] = "N";
    later["LAST_UPDATE"] = "2024-06-01";
    const QList<QJsonObject> rows{
        full,
        {{"PRODUCT_SKU", "B"}, {"STATUS", "n"}, {"PRODUCT_DISPLAY", 7}},
        {{"PRODUCT_SKU", "C"}, {"S3_URL", "https://s3/c.zip"}, {"LAST_UPDATE", "2024/05/01"}},
        {},
        {{"PRODUCT_DISPLAY", "no SKU"}},
        {{"PRODUCT_SKU", 12}},
        {{"PRODUCT_SKU", QJsonValue::Null}},
        later,
        {{"PRODUCT_SKU", "D"}, {"STATUS", "X"}, {"S3_URL", "<null>"}, {"END_DATE", "2024-13-01"}},
    };
    const int before = persist->transactions;
    Derovoz::updateWithCharts(rows);
    EXPECT_EQ(persist->transactions - before, 1) << "one store transaction for all the rows";
    EXPECT_EQ(notices().of("Sailor_added"), std::vector<std::shared_ptr<Domain>>(4, account)) << "one per new SKU";

    basket->clearCache();
    const auto back = Derovoz::sailor();
    ASSERT_TRUE(back);
    const auto& list = back->subscriptions();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->sku(), "A");
    EXPECT_EQ(list[1]->sku(), "B");
    EXPECT_EQ(list[2]->sku(), "C");
    EXPECT_EQ(list[3]->sku(), "D");

    const auto& a = *list[0];
    EXPECT_EQ(a.source(), 1);
    EXPECT_EQ(a.display(), "Bay - A (new)");
    EXPECT_EQ(a.path(), "/p/a");
    EXPECT_EQ(a.filename(), "a.zip");
    EXPECT_EQ(a.subStatus(), 0);
    EXPECT_EQ(a.s3URL(), "https://s3/a.zip");
    EXPECT_EQ(a.provisioned(), utcDay(2024, 1, 2));
    EXPECT_EQ(a.updated(), utcDay(2024, 6, 1));
    EXPECT_EQ(a.started(), utcDay(2024, 1, 1));
    EXPECT_EQ(a.expires(), utcDay(2025, 1, 1));
    EXPECT_EQ(a.parent(), back);

    const auto& b = *list[1];
    EXPECT_EQ(b.subStatus(), 2) << "\"n\" is not \"N\"";
    EXPECT_EQ(b.display(), "");
    EXPECT_FALSE(b.s3URL());
    EXPECT_EQ(list[2]->subStatus(), 0) << "no STATUS";
    EXPECT_FALSE(list[2]->updated()) << "slashes are not the pattern";
    EXPECT_EQ(list[3]->subStatus(), 2);
    EXPECT_FALSE(list[3]->s3URL());
    EXPECT_FALSE(list[3]->expires());

    // Rows for SKUs already held change no order and add nothing.
    notices().clear();
    Derovoz::updateWithCharts({{{"PRODUCT_SKU", "C"}}, {{"PRODUCT_SKU", "A"}}});
    EXPECT_TRUE(notices().of("Sailor_added").empty());
    ASSERT_EQ(back->subscriptions().size(), 4u);
    EXPECT_EQ(back->subscriptions()[0]->sku(), "A");
    EXPECT_EQ(back->subscriptions()[2]->sku(), "C");
}

// `value` with every "modified" date left out and each iden named after what it stands for.
QJsonValue normalised(const QJsonValue& value, const QHash<QString, QString>& names)
{
    if (value.isString())
        return names.value(value.toString(), value.toString());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(normalised(v, names));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String("modified"))
            out.insert(it.key(), normalised(it.value(), names));
    return out;
}

// The window's rows, one name a line.
std::string shownNames(const SubscriptionListModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row), Qt::DisplayRole).toString();
    return names.join(QLatin1Char('\n')).toStdString();
}

// Until the main queue holds nothing more from the store's earlier transactions: their window
// reloads are queued behind them on the store's queue.
void settleWindowReloads(Basket& basket)
{
    basket.transaction([] {});
    MainQueue::drain();
}

// Rows that add, repeat, skip and update, in two syncs.
QList<QList<QJsonObject>> twoSyncs()
{
    QList<QJsonObject> first;
    for (int i = 0; i < 40; ++i)
        first.append({{"PRODUCT_SKU", QStringLiteral("S%1").arg(i % 30)},
                      {"PRODUCT_DISPLAY", QStringLiteral("Chart %1").arg(i)},
                      {"STATUS", i % 3 ? "P" : "N"},
                      {"S3_URL", i % 7 ? QStringLiteral("https://s3/%1.zip").arg(i) : QStringLiteral("<null>")},
                      {"LAST_UPDATE", QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}});
    first.insert(5, QJsonObject{});
    first.insert(9, QJsonObject{{"PRODUCT_SKU", 12}});
    const QList<QJsonObject> second{{{"PRODUCT_SKU", "S3"}, {"STATUS", "X"}}, {{"PRODUCT_SKU", "NEW"}}, first[0]};
    return {first, second};
}

// The account's stored document, normalised (its subscriptions are kept inside it).
QJsonValue storedAccount(Basket& basket)
{
    basket.clearCache();
    const auto back = Derovoz::sailor();
    QHash<QString, QString> names{{*back->iden(), QStringLiteral("account")}};
    for (const auto& subscription : back->subscriptions())
        names.insert(*subscription->iden(), QStringLiteral("subscription ") + subscription->sku());
    return normalised(basket.persist().document(*back->iden()).value_or(QJsonObject()), names);
}

// One transaction for all the rows leaves the document that a transaction per row left (the
// account's, with its subscriptions) and the same notices in the same order; also when the
// rows are applied on the backend client's queue, as the program does, while the account
// window follows from the main thread and ends showing what the store holds.
TEST_F(Purchases, OneTransactionLeavesTheDocumentsOfATransactionPerRow)
{
    enum class Way { perRow, oneTransaction, onTheBackendQueue };
    struct Outcome {
        QJsonValue document;
        QStringList notices;
        std::string shown;
        std::string shownWhenReopened;
    };
    const QList<QList<QJsonObject>> syncs = twoSyncs();
    const auto outcome = [&](Way way) {
        basket->wipe();
        Derovoz::resetForTests();
        const auto account = makeAccount();
        settleWindowReloads(*basket);
        notices().clear();
        SubscriptionListModel window;
        SerialQueue backend("backend");
        for (const QList<QJsonObject>& rows : syncs) {
            switch (way) {
            case Way::perRow:
                for (const QJsonObject& row : rows)
                    if (row.value("PRODUCT_SKU").isString())
                        basket->transaction([&] { Derovoz::updateSubscription(account, row.value("PRODUCT_SKU").toString(), row); });
                break;
            case Way::oneTransaction:
                Derovoz::updateWithCharts(rows);
                break;
            case Way::onTheBackendQueue:
                EXPECT_TRUE(backend.sync([&] { Derovoz::updateWithCharts(rows); }));
                break;
            }
        }
        EXPECT_TRUE(spinUntil([&] { return window.rowCount() == 31; })) << window.rowCount();
        EXPECT_EQ(account->subscriptions().size(), 31u);
        SubscriptionListModel reopened;
        reopened.reload();
        return Outcome{storedAccount(*basket), notices().keys(), shownNames(window), shownNames(reopened)};
    };
    const Outcome perRow = outcome(Way::perRow);
    for (const Way way : {Way::oneTransaction, Way::onTheBackendQueue}) {
        SCOPED_TRACE(int(way));
        const Outcome batched = outcome(way);
        EXPECT_EQ(batched.document, perRow.document) << qPrintable(QJsonDocument(batched.document.toObject()).toJson());
        EXPECT_EQ(batched.notices, perRow.notices);
        // The window follows additions only: after a transaction per row it missed the last
        // rows' new names, which a sync in one transaction shows.
        EXPECT_EQ(batched.shown, batched.shownWhenReopened);
        EXPECT_EQ(batched.shownWhenReopened, perRow.shownWhenReopened);
    }
}

// A sync of many new rows reloads the account window once, after its transaction is stored:
// never a row at a time, never a list the store does not hold yet.
TEST_F(Purchases, TheWindowShowsASyncOnceItIsStored)
{
    const auto account = makeAccount();
    settleWindowReloads(*basket);
    SubscriptionListModel window;
    std::vector<qsizetype> storedAtReload;
    QObject::connect(&window, &QAbstractItemModel::modelAboutToBeReset, [&] {
        storedAtReload.push_back(stored(*account).value("subscriptions").toArray().size());
    });
    QList<QJsonObject> rows;
    for (int i = 0; i < 60; ++i)
        rows.append({{"PRODUCT_SKU", QStringLiteral("P%1").arg(i)},
                     {"PRODUCT_DISPLAY", QStringLiteral("Chart %1").arg(i)}});
    SerialQueue backend("backend");
    ASSERT_TRUE(backend.async([&] { Derovoz::updateWithCharts(rows); }));
    ASSERT_TRUE(spinUntil([&] { return window.rowCount() == 60; }));
    settleWindowReloads(*basket);
    EXPECT_EQ(storedAtReload, std::vector<qsizetype>{60});
}

// The account window closed while a sync is applied, then the program quitting while the
// next one waits on the backend queue (the quit path runs what is queued, with nothing waiting
// for the main thread): every row is stored, as by a sync left alone, and nothing uses the
// window that went.
TEST_F(Purchases, AWindowClosedOrAQuitDuringASyncLosesNothing)
{
    const QList<QList<QJsonObject>> syncs = twoSyncs();
    const auto account = makeAccount();
    for (const QList<QJsonObject>& rows : syncs)
        Derovoz::updateWithCharts(rows);
    const QJsonValue alone = storedAccount(*basket);

    basket->wipe();
    Derovoz::resetForTests();
    makeAccount();
    settleWindowReloads(*basket);
    auto window = std::make_unique<KelvaraViewController>();
    window->view()->show();
    window->reloadData();
    SerialQueue backend("backend");
    std::atomic<bool> firstApplied{false};
    ASSERT_TRUE(backend.async([&] {
        Derovoz::updateWithCharts(syncs[0]);
        firstApplied = true;
    }));
    window.reset();
    ASSERT_TRUE(backend.async([&] { Derovoz::updateWithCharts(syncs[1]); }));
    MainQueue::setQuitting(true);
    backend.stop();
    MainQueue::drain();
    MainQueue::setQuitting(false);
    settleWindowReloads(*basket);
    EXPECT_TRUE(firstApplied);
    EXPECT_EQ(storedAccount(*basket), alone);
}

TEST_F(Purchases, AMissingURLClearsTheInstalledEditionForGood)
{
    const auto account = makeAccount();
    Derovoz::updateWithCharts({{{"PRODUCT_SKU", "A"}, {"S3_URL", "https://s3/a.zip"}, {"LAST_UPDATE", "2024-05-01"}}});
    const auto a = account->firstSubscription("A");
    ASSERT_TRUE(a);
    basket->transaction([&] {
        a->setDownloaded(a->updated());
        a->setInstalled(QDateTime::currentDateTimeUtc());
    });
    EXPECT_EQ(a->downloaded(), utcDay(2024, 5, 1));

    for (const char* missing : {"<null>", ""}) {
        SCOPED_TRACE(missing);
        basket->transaction([&] { a->setDownloaded(a->updated()); });
        Derovoz::updateWithCharts({{{"PRODUCT_SKU", "A"}, {"S3_URL", missing}, {"LAST_UPDATE", "2024-05-01"}}});
        EXPECT_FALSE(a->s3URL());
        EXPECT_FALSE(a->downloaded());
        EXPECT_TRUE(a->installed()) << "only downloaded is cleared";
    }
    Derovoz::updateWithCharts({{{"PRODUCT_SKU", "A"}, {"S3_URL", "https://s3/a2.zip"}, {"LAST_UPDATE", "2024-05-01"}}});
    EXPECT_EQ(a->s3URL(), "https://s3/a2.zip");
    EXPECT_FALSE(a->downloaded()) << "a URL again does not bring the installed edition back";
    EXPECT_TRUE(a->needsDownload());
    basket->clearCache();
    EXPECT_FALSE(Derovoz::sailor()->firstSubscription("A")->downloaded());
}

} // namespace
} // namespace marlix::test::purchases_test
