// Chart-service purchase rows into the account's subscriptions (Derovoz::updateWithCharts),
// all in one store transaction, leaving the documents a transaction per row leaves.

#include "AccountStore.h"

#include "account/Subscription.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace marlix::test {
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

// One transaction for all the rows leaves the document that a transaction per row left (the
// account's, with its subscriptions), after rows that add, repeat, skip and update.
TEST_F(Purchases, OneTransactionLeavesTheDocumentsOfATransactionPerRow)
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

    const auto documents = [&](bool perRow) {
        basket->wipe();
        Derovoz::resetForTests();
        const auto account = makeAccount();
        for (const QList<QJsonObject>& rows : {first, second}) {
            if (!perRow) {
                Derovoz::updateWithCharts(rows);
                continue;
            }
            for (const QJsonObject& row : rows)
                if (row.value("PRODUCT_SKU").isString())
                    basket->transaction([&] { Derovoz::updateSubscription(account, row.value("PRODUCT_SKU").toString(), row); });
        }
        basket->clearCache();
        const auto back = Derovoz::sailor();
        QHash<QString, QString> names{{*back->iden(), QStringLiteral("account")}};
        for (const auto& subscription : back->subscriptions())
            names.insert(*subscription->iden(), QStringLiteral("subscription ") + subscription->sku());
        EXPECT_EQ(back->subscriptions().size(), 31u);
        // The subscriptions are kept inside the account's document.
        return normalised(stored(*back), names);
    };
    const QJsonValue perRow = documents(true);
    const QJsonValue oneTransaction = documents(false);
    EXPECT_EQ(oneTransaction, perRow) << qPrintable(QJsonDocument(oneTransaction.toObject()).toJson());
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
} // namespace marlix::test
