// The account document and its subscriptions through the SQLite store and back, and the
// subscription's answers (download need, statuses, display name) as tables.

#include "AccountStore.h"

#include "account/Subscription.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "store/ui/Text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <set>

namespace marlix::test::account_documents_test {
namespace {

// Checks the account and its subscriptions on two levels. The AccountDocuments tests start over an
// emptied store, change objects inside a basket transaction and then look either at the stored
// JSON or, once the basket's cache is cleared, at objects rebuilt from it. Derovoz::sailor() finds
// the account through the memory "sailor.iden", so that has to be written before the account is
// read back. The AccountSubscription tests need no store: they fill a bare Subscription through
// its setters and compare its answers with a table.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

using AccountDocuments = AccountTest;

TEST_F(AccountDocuments, NewAccountHasTheDefaultsAndStoresExactlyItsKeys)
{
    const auto account = makeAccount();
    EXPECT_EQ(account->type(), "sailor");
    EXPECT_EQ(account->email(), "");
    EXPECT_TRUE(account->autoOn());
    EXPECT_EQ(account->accountStatusToken(), "ask");
    EXPECT_EQ(account->accountStatus(), Sailor::AccountStatus::ask);
    EXPECT_FALSE(account->lastDeepSync());
    EXPECT_TRUE(account->subscriptions().empty());
    // The list names lastDeepSync although it has no value here: persistedKeys tells what may be
    // stored, the document further down what is. Both the names and their order are compared.
    EXPECT_EQ(account->persistedKeys(), QStringList({"iden", "type", "modified", "fork", "vers", "email", "node", "autoOn",
                                                     "accountStatusToken", "lastDeepSync"}));
    // Subscriptions are reported apart from the plain keys, as children with documents nested in
    // the account's own.
    EXPECT_EQ(account->childKeyPaths(), QStringList({"subscriptions"}));
    // No lastDeepSync yet, no children yet: neither is written.
    const QStringList keys = stored(*account).keys();
    // Compared as sets, so the order of the keys in the JSON object does not matter.
    EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()),
              (std::set<QString>{"iden", "type", "modified", "fork", "vers", "email", "node", "autoOn", "accountStatusToken"}));

    // The same keys as SQLite's own JSON reader sees them in the stored row.
    const ProcessResult shell = Process::run(
        "sqlite3", {persist->path(), "SELECT key FROM Document, json_each(Document.JSON) WHERE Iden='" + *account->iden() +
                                         "' ORDER BY key"});
    // Where the sqlite3 program is missing this cross-check is passed over, and the test rests on
    // the checks above.
    if (!peerMissing(shell, "sqlite3")) {
        ASSERT_TRUE(shell.ok()) << shell.errorOutput.toStdString();
        // The expected names stand in alphabetical order because the query sorts them.
        // SkipEmptyParts drops the empty piece after the last newline.
        EXPECT_EQ(QString::fromUtf8(shell.output).split('\n', Qt::SkipEmptyParts),
                  QStringList({"accountStatusToken", "autoOn", "email", "fork", "iden", "modified", "node", "type", "vers"}));
    }

    const Subscription fresh;
    // The downloading flag has no key here, which is why the round trip in the next test must lose
    // it.
    EXPECT_EQ(fresh.persistedKeys(),
              QStringList({"iden", "type", "modified", "source", "display", "path", "filename", "sku", "subStatus", "s3URL",
                           "provisioned", "updated", "started", "expires", "downloaded", "installed", "hidden", "devicePath"}));
}

TEST_F(AccountDocuments, AccountAndChildrenComeBackFromTheStoreWithTheirParent)
{
    const auto account = makeAccount();
    basket->transaction([&] {
        account->setEmail("skipper@example.org");
        account->setAutoOn(false);
        account->setAccountStatusToken("dontAsk");
        account->setLastDeepSync(utc("2024-05-01T23:59:00Z"));
        for (const char* sku : {"ONE", "TWO"}) {
            auto subscription = Domain::makeNew<Subscription>();
            subscription->setSku(sku);
            subscription->setS3URL(QString("https://example.org/") + sku);
            subscription->setUpdated(utc("2024-05-01T12:30:00Z"));
            subscription->setHidden(true);
            // The auto variable is a copy of the list, so pushing to it leaves the account
            // unchanged until setSubscriptions hands the longer list back.
            auto list = account->subscriptions();
            list.push_back(subscription);
            account->setSubscriptions(list);
            account->addChild(subscription);
        }
        // Set inside the same transaction as the stored fields, so the flag would show up in the
        // JSON below if it were written at all.
        account->subscriptions()[0]->setDownloading(true);
    });
    EXPECT_EQ(stored(*account).value("subscriptions").toArray().size(), 2);
    EXPECT_FALSE(stored(*account).value("subscriptions").toArray()[0].toObject().contains("downloading"));

    // Without this the facade could answer the object still held in `account`, and the checks
    // would compare memory with itself. The ASSERT_NE below proves that a new object was built.
    basket->clearCache();
    const auto back = Derovoz::sailor();
    ASSERT_TRUE(back);
    ASSERT_NE(back, account);
    EXPECT_EQ(back->email(), "skipper@example.org");
    EXPECT_FALSE(back->autoOn());
    EXPECT_EQ(back->accountStatus(), Sailor::AccountStatus::dontAsk);
    EXPECT_EQ(back->lastDeepSync(), utc("2024-05-01T23:59:00Z"));
    // Fatal on a mismatch, because the next lines index the list.
    ASSERT_EQ(back->subscriptions().size(), 2u);
    EXPECT_EQ(back->subscriptions()[0]->sku(), "ONE");
    EXPECT_EQ(back->subscriptions()[1]->sku(), "TWO");
    for (const auto& subscription : back->subscriptions()) {
        EXPECT_EQ(subscription->parent(), back);
        EXPECT_EQ(subscription->updated(), utc("2024-05-01T12:30:00Z"));
        EXPECT_TRUE(subscription->hidden());
        EXPECT_FALSE(subscription->downloading());  // never stored
    }
}

TEST_F(AccountDocuments, StoredAccountWithoutAutoOnOrWithAnUnknownTokenReadsTheDefaults)
{
    struct Case {
        const char* token;
        Sailor::AccountStatus status;
    };
    // Tokens match by exact spelling: "Has" and the empty token both fall back to ask, as the
    // stored "ask" itself does.
    const Case cases[] = {{"has", Sailor::AccountStatus::has},
                          {"ask", Sailor::AccountStatus::ask},
                          {"dontAsk", Sailor::AccountStatus::dontAsk},
                          {"Has", Sailor::AccountStatus::ask},
                          {"", Sailor::AccountStatus::ask}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Each round inserts a document under the same iden, "ACCOUNT", so the previous one has to
        // go first.
        basket->wipe();
        const QJsonObject document{{"iden", "ACCOUNT"}, {"type", "sailor"}, {"fork", 1}, {"accountStatusToken", c.token}};
        // Written straight to the store, past the account's setters, which is how a document
        // without autoOn and with an unknown token can exist at all. The result of insertDocument
        // becomes the transaction's result, so a failed insert stops the test.
        ASSERT_TRUE(basket->persist().transaction([&] { return basket->persist().insertDocument("ACCOUNT", document); }));
        basket->writeMemory("sailor.iden", "ACCOUNT");
        const auto account = Derovoz::sailor();
        ASSERT_TRUE(account);
        EXPECT_TRUE(account->autoOn());
        EXPECT_EQ(account->accountStatus(), c.status);
        // Another change leaves the token as it was stored.
        basket->transaction([&] { account->setEmail("x@example.org"); });
        // The fallback is made on reading only: after the email change "Has" is still stored as
        // "Has", though accountStatus() answers ask.
        EXPECT_EQ(stored(*account).value("accountStatusToken"), c.token);
        // The inserted document had no autoOn; the first save writes the default out.
        EXPECT_EQ(stored(*account).value("autoOn"), true);
    }
}

TEST_F(AccountDocuments, EnumerationsAreMadeOnlyFromIntegersInRange)
{
    // A number outside the range gives an empty answer, not a nearby value. Sources run from 0 to
    // 1 and statuses from 0 to 2, so 2 is a status but no source.
    EXPECT_FALSE(Subscription::sourceFrom(-1));
    EXPECT_EQ(Subscription::sourceFrom(0), Subscription::Source::noaaDistrict);
    EXPECT_EQ(Subscription::sourceFrom(1), Subscription::Source::purchase);
    EXPECT_FALSE(Subscription::sourceFrom(2));
    EXPECT_FALSE(Subscription::statusFrom(-1));
    EXPECT_EQ(Subscription::statusFrom(2), Subscription::Status::expired);
    EXPECT_FALSE(Subscription::statusFrom(3));

    Subscription s;
    const std::pair<qint64, const char*> texts[] = {
        {0, "SSPurchased"}, {1, "SSProvisioned"}, {2, "SSExpired"}, {3, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [status, key] : texts) {
        // The setter takes numbers that statusFrom refuses; statusText turns those into "Unknown".
        s.setSubStatus(status);
        EXPECT_EQ(s.statusText(), text::localized(key)) << status;
    }
}

TEST(AccountSubscription, DownloadNeedAndChartStatus)
{
    QTemporaryDir dir;
    const QString present = dir.filePath("01CGD_ENCs");
    // The installed chart is a folder here, so its being there is enough to count as on disk.
    ASSERT_TRUE(QDir().mkpath(present));
    const QString absent = dir.filePath("missing");
    // Ten hours west this instant reads 13:59 on the same day. QDateTime compares instants, so the
    // two are equal although their texts differ.
    const QDateTime edition = utc("2024-05-01T23:59:00Z");
    // The same instant written in another zone is the same edition.
    const QDateTime sameInstant = edition.toOffsetFromUtc(-10 * 3600);
    const QDateTime older = utc("2024-04-01T00:00:00Z");
    const std::optional<QDateTime> none;

    struct Case {
        const char* what;
        std::optional<QDateTime> updated, downloaded;
        std::optional<QString> url;
        QString path;
        bool provisioned;
        qint64 source;
        bool downloading;
        bool needs;
        const char* status;
    };
    // The rows fit one rule: a download is needed when the updated and downloaded dates differ, or
    // when they agree (both unset included) but there is a URL and nothing at the path. The status
    // is then chosen in order: no provisioned date gives Unprovisioned, even if a download is
    // needed; no need gives Installed; a district or a running download gives Downloading; what
    // remains is Provisioning. So an older edition of a purchase reads Provisioning, and the same
    // dates with source 0 read Downloading.
    const Case cases[] = {
        {"new subscription", none, none, std::nullopt, "", false, 0, false, false, "Unprovisioned"},
        {"edition, nothing installed, file there", edition, none, "u", present, true, 1, false, true, "Provisioning"},
        {"edition installed, file there", edition, sameInstant, "u", present, true, 1, false, false, "Installed"},
        {"edition installed, file gone", edition, edition, "u", absent, true, 1, false, true, "Provisioning"},
        {"edition installed, no path", edition, edition, "u", "", true, 1, false, true, "Provisioning"},
        {"older edition installed", edition, older, "u", present, true, 1, false, true, "Provisioning"},
        {"district needing a download", edition, older, "u", present, true, 0, false, true, "Downloading"},
        {"purchase while downloading", edition, older, "u", present, true, 1, true, true, "Downloading"},
        {"date cleared after install", none, edition, "u", present, true, 1, false, true, "Provisioning"},
        // The edition date is not known yet (offline): fetch when nothing is on disk.
        {"no date, URL, nothing on disk", none, none, "u", absent, true, 0, false, true, "Downloading"},
        {"no date, URL, installed", none, none, "u", present, true, 0, false, false, "Installed"},
        {"no date, no URL", none, none, std::nullopt, absent, true, 1, false, false, "Installed"},
        {"unprovisioned but needing", edition, none, "u", absent, false, 1, false, true, "Unprovisioned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Subscription s;
        s.setUpdated(c.updated);
        s.setDownloaded(c.downloaded);
        s.setS3URL(c.url);
        s.setDevicePath(c.path);
        // Only the presence of a provisioned date varies between the rows, since its value is the
        // same wherever it is set.
        if (c.provisioned)
            s.setProvisioned(older);
        s.setSource(c.source);
        s.setDownloading(c.downloading);
        EXPECT_EQ(s.needsDownload(), c.needs);
        EXPECT_EQ(s.chartStatusText(), text::localized(c.status));
    }
}

TEST(AccountSubscription, DisplayNameDropsTheSKU)
{
    struct Case {
        const char* display;
        const char* sku;
        const char* name;
    };
    // The SKU goes together with the " - " that joins it, at either end: "CB1 - Chesapeake - CB1"
    // leaves "Chesapeake". Other separators stay, and a display that is just the SKU leaves an
    // empty name, with no fallback to the SKU.
    const Case cases[] = {
        {"US - 01 - New England, eastern New York, and northern New Jersey - US01CGD", "US01CGD",
         "US - 01 - New England, eastern New York, and northern New Jersey"},
        {"US01CGD", "US01CGD", ""},
        {"Chesapeake Bay", "CB1", "Chesapeake Bay"},
        {"CB1 - Chesapeake - CB1", "CB1", "Chesapeake"},
        {"cb1 - Chesapeake", "CB1", "cb1 - Chesapeake"},  // case counts
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Subscription s;
        s.setDisplay(c.display);
        s.setSku(c.sku);
        EXPECT_EQ(s.displayName(), c.name) << c.display;
    }
}

TEST_F(AccountDocuments, SKULookUpAnswersTheFirstOfDuplicates)
{
    const auto account = makeAccount();
    std::vector<std::shared_ptr<Subscription>> list;
    for (const char* sku : {"A", "B", "A"}) {
        auto s = Domain::makeNew<Subscription>();
        s->setSku(sku);
        list.push_back(s);
    }
    basket->transaction([&] { account->setSubscriptions(list); });
    // Both list[0] and list[2] carry "A"; list order decides. The lookup minds case, and an
    // unknown or empty SKU gives null.
    EXPECT_EQ(account->subscriptionBySKU("A"), list[0]);
    EXPECT_EQ(account->subscriptionBySKU("B"), list[1]);
    EXPECT_EQ(account->subscriptionBySKU("a"), nullptr);
    EXPECT_EQ(account->subscriptionBySKU(""), nullptr);
}

TEST_F(AccountDocuments, RemovingASubscriptionGoesByIdentityAndAlwaysAnnounces)
{
    const auto account = makeAccount();
    std::vector<std::shared_ptr<Subscription>> list;
    basket->transaction([&] {
        for (const char* sku : {"A", "A"}) {
            auto s = Domain::makeNew<Subscription>();
            s->setSku(sku);
            list.push_back(s);
            // The list grows outside the account and is set whole each time, so `list` keeps both
            // subscriptions for the checks after one has been removed.
            account->setSubscriptions(list);
            account->addChild(s);
        }
    });
    // The order is part of the check: the delete notice comes before the removed one.
    const QStringList both{"Subscription_delete", "Subscription_removed"};
    // The recorder is shared by the whole test program and also takes the account's added notices,
    // so it is emptied before each removal whose notices are compared.
    notices().clear();

    // The second of two with the same SKU: the first stays.
    basket->transaction([&] { account->removeSubscription(list[1]); });
    ASSERT_EQ(account->subscriptions().size(), 1u);
    EXPECT_EQ(account->subscriptions()[0], list[0]);
    // The test's own pointer keeps the removed object alive, so its status can still be read.
    EXPECT_EQ(list[1]->status(), DomainStatus::deleted);
    EXPECT_EQ(notices().keys(), both);
    EXPECT_EQ(notices().of("Subscription_removed"), std::vector<std::shared_ptr<Domain>>{list[1]});
    EXPECT_EQ(stored(*account).value("subscriptions").toArray().size(), 1);

    // Not in the list (any more): the list stays, the subscription is still deleted and both
    // notices still run.
    notices().clear();
    basket->transaction([&] { account->removeSubscription(list[1]); });
    EXPECT_EQ(account->subscriptions().size(), 1u);
    EXPECT_EQ(notices().keys(), both);
    // Made with the account as argument but never put in its list, so the removal finds nothing to
    // take out.
    auto stranger = Domain::make<Subscription>(account);
    notices().clear();
    basket->transaction([&] { account->removeSubscription(stranger); });
    EXPECT_EQ(account->subscriptions().size(), 1u);
    EXPECT_EQ(stranger->status(), DomainStatus::deleted);
    EXPECT_EQ(notices().keys(), both);
    // Read back from the store, the account still has one subscription: the two later removals did
    // not disturb the stored list either.
    basket->clearCache();
    ASSERT_TRUE(Derovoz::sailor());
    EXPECT_EQ(Derovoz::sailor()->subscriptions().size(), 1u);
}

} // namespace
} // namespace marlix::test::account_documents_test
