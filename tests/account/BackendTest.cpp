// The backend client, the account sync and the account linking against the loopback stand-in
// of the chart service's backend, over TLS.

#include "StandInTest.h"

#include "account/BackendClient.h"
#include "account/Nimbrel.h"
#include "account/SecretStore.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "store/ui/Text.h"
#include "support/AccountStandIn.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimeZone>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace marlix::test {
namespace {

// What a backend operation reported, set on the backend queue and read by the test.
struct Outcome {
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    QJsonObject row;
    QList<QJsonObject> rows;
    BackendFault fault;
    bool stale = false;
    QString why;
    int calls = 0;

    // Runs `fill` and sets `done` under one lock, so a test that sees `done` also sees the filled
    // fields. `fill` must not call finish() or finished() on the same outcome, because one thread
    // cannot lock a std::mutex twice.
    void finish(const std::function<void(Outcome&)>& fill)
    {
        std::lock_guard lock(mutex);
        fill(*this);
        done = true;
        ++calls;
    }
    bool finished()
    {
        std::lock_guard lock(mutex);
        return done;
    }
};

class Backend : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        if (!setUpGoesOn())
            return;
        BackendConfig config = standIn.config();
        // The client's clock is the fixed start plus `clockOffset` seconds, so a test moves a day
        // ahead by storing a number. The lambda holds `this`, so the clock must not be asked once
        // the fixture has gone.
        config.now = [this] { return kStart.addSecs(clockOffset.load()); };
        client = BackendClient::make(config);
        BackendClient::setShared(client);
    }
    // Waits for `outcome`, serving the event loop the requests need.
    static bool wait(const std::shared_ptr<Outcome>& outcome, int ms = 30000)
    {
        return spinUntil([&] { return outcome->finished(); }, ms);
    }

    std::shared_ptr<Outcome> findCustomer(const QString& id)
    {
        // The outcome is shared with both callbacks by value, so a reply that comes after the test
        // gave up waiting still writes into live memory. The helpers below do the same.
        auto outcome = std::make_shared<Outcome>();
        client->findById(
            "CUSTOMERS", id, [outcome](const QJsonObject& row) { outcome->finish([&](Outcome& o) { o.ok = true, o.row = row; }); },
            [outcome](const BackendFault& fault) { outcome->finish([&](Outcome& o) { o.fault = fault; }); });
        return outcome;
    }
    std::shared_ptr<Outcome> fetchPurchases()
    {
        auto outcome = std::make_shared<Outcome>();
        Nimbrel::fetchCustomerPurchases([outcome] { outcome->finish([](Outcome& o) { o.ok = true; }); },
                                        [outcome](const BackendFault& fault) { outcome->finish([&](Outcome& o) { o.fault = fault; }); });
        return outcome;
    }
    std::shared_ptr<Outcome> sync()
    {
        auto outcome = std::make_shared<Outcome>();
        Nimbrel::syncAccount([outcome](bool stale) { outcome->finish([&](Outcome& o) { o.ok = true, o.stale = stale; }); },
                             [outcome](const QString& why) { outcome->finish([&](Outcome& o) { o.why = why; }); });
        return outcome;
    }
    std::shared_ptr<Outcome> link(const QString& code)
    {
        auto outcome = std::make_shared<Outcome>();
        Derovoz::linkAccount(code, [outcome](bool linked, const QString& message) {
            EXPECT_TRUE(MainQueue::isMainThread());
            outcome->finish([&](Outcome& o) { o.ok = linked, o.why = message; });
        });
        return outcome;
    }

    void setCustomers(const QJsonObject& customers)
    {
        standIn.fixture()["customers"] = customers;
        standIn.writeFixture();
    }

    const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    std::atomic<qint64> clockOffset{0};
};

TEST(BackendRedaction, PrintedAddressesHoldNoKeyUserInfoOrQuery)
{
    const QStringList secrets{"KEY-1", "KEY-2", ""};
    // In the second case user info, query and fragment vanish while host and port stay. The third
    // finds a key inside a longer path segment, xKEY-1x becoming x…x. In the last, %2D is an
    // encoded hyphen, so KEY%2D1 must still be recognised as KEY-1.
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.org/APP/KEY-1/data/CUSTOMERS/x", "https://api.example.org/APP/…/data/CUSTOMERS/x"},
        {"https://user:pw@api.example.org:8443/APP/KEY-2/services/s?where=a&key=KEY-1#KEY-2",
         "https://api.example.org:8443/APP/…/services/s"},
        {"https://api.example.org/APP/xKEY-1x/data", "https://api.example.org/APP/x…x/data"},
        {"https://api.example.org/APP/KEY%2D1/data", "https://api.example.org/APP/…/data"},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(BackendReply::redact(QUrl(url), secrets), shown) << url;
    // Each quote inside the value is doubled and one is put at either end: the five inside become
    // ten, and the two outer ones make twelve. The text then reads as one literal in a where
    // clause.
    EXPECT_EQ(BackendReply::quoted("o'brien@x' OR '1'='1"), "'o''brien@x'' OR ''1''=''1'");
    // Beside line feed, carriage return and tab, the list has DEL, the next-line character U+0085
    // and the line separator U+2028, which a test for codes below 0x20 would miss.
    for (const char* bad : {"a@b\nc", "a@b\rc", "a@b\tc", "a\x7f", "a\u0085b", "a\u2028b"})
        EXPECT_TRUE(BackendReply::hasControlCharacter(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(BackendReply::hasControlCharacter("José.O'Brien+charts@example.org"));
}

struct FindCase {
    const char* name;
    QJsonObject fault;  // of the "customers" route
    const char* id;
    bool wrongKey;
    int timeoutMs;
    int status;          // of the fault; 0 for none or before any status
    const char* says;    // in the fault's description; empty for a found row
};

TEST_F(Backend, FindByIdAnswersTheRowOrAFaultThatNamesNoAddress)
{
    setCustomers({{"c1", QJsonObject{{"EMAIL", "sailor@example.org"}}}});
    // The status is kept even when the body is the problem: an HTML page or a cut body under 200
    // is a fault with status 200. A server that says nothing gives status 0, and its limit of 1000
    // ms is worded as "1 s".
    const FindCase cases[] = {
        {"found", {}, "c1", false, 0, 0, ""},
        {"unknown id", {}, "nobody", false, 0, 404, "HTTP 404: no object with that id"},
        {"wrong key", {}, "c1", true, 0, 401, "HTTP 401: invalid application id or key"},
        {"500 with a fault body", {{"status", 500}, {"body", R"({"code": 500, "message": "database down"})"}}, "c1", false, 0, 500,
         "HTTP 500: database down"},
        {"500 whose body is not JSON", {{"status", 500}, {"body", "<html>down</html>"}}, "c1", false, 0, 500, "HTTP 500"},
        {"200 whose body is not JSON", {{"status", 200}, {"body", "<html>hello</html>"}}, "c1", false, 0, 200, "not JSON"},
        {"body shorter than announced", {{"short", true}}, "c1", false, 0, 200, "HTTP 200"},
        {"silent server", {{"silent", true}}, "c1", false, 1000, 0, "no answer within 1 s"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.setFault("customers", c.fault);
        BackendConfig config = standIn.config();
        if (c.wrongKey)
            config.clientApiKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (c.timeoutMs)
            config.transferTimeoutMs = c.timeoutMs;
        // Key and timeout come from the config given to make(), so each case builds its own
        // client. The shared client stays as SetUp made it, which is enough because findCustomer()
        // uses the member.
        client = BackendClient::make(config);
        const auto outcome = findCustomer(c.id);
        ASSERT_TRUE(wait(outcome));
        if (!*c.says) {
            EXPECT_TRUE(outcome->ok);
            EXPECT_EQ(outcome->row.value("EMAIL").toString(), "sailor@example.org");
            continue;
        }
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->fault.status, c.status);
        const QString said = outcome->fault.description();
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << qPrintable(said);
        EXPECT_FALSE(said.contains("127.0.0.1")) << qPrintable(said);
    }
    // Eight cases, eight requests: a 500, a cut body or a timeout is reported as it is and not
    // tried again.
    EXPECT_EQ(requestsTo("CUSTOMERS"), int(std::size(cases)));
}

TEST_F(Backend, NothingIsSentWhenTheBackendIsNotConfigured)
{
    BackendConfig config = standIn.config();
    config.clientApiKey.clear();
    client = BackendClient::make(config);
    BackendConfig plain = standIn.config();
    plain.restBase.replace("https://", "http://");
    for (const auto& unconfigured : {client, BackendClient::make(plain)}) {
        client = unconfigured;
        const auto outcome = findCustomer("c1");
        ASSERT_TRUE(wait(outcome));
        EXPECT_EQ(outcome->fault.description(), "backend not configured");
    }
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(Backend, PurchasesAreReadPageByPageWithTheEmailAsAQuotedLiteral)
{
    makeAccount();
    const QString email = "o'brien@example.org";
    // 230 rows over 23 packages: each package's last row is on the third page, so its values
    // show that every page was read and applied in order (and the account's document stays
    // small: each row is its own store transaction).
    QJsonArray purchases;
    // `i % 23` deals the rows out in ten rounds: rows 0 and 23 both belong to SKU0, and rows 207
    // to 229 are the last round. At 100 rows a page, that round lies on the page with offset 200.
    for (int i = 0; i < 230; ++i)
        purchases.append(QJsonObject{{"CUSTOMER.EMAIL", email}, {"PRODUCT_SKU", QString("SKU%1").arg(i % 23)},
                                     {"PRODUCT_DISPLAY", QString("row %1").arg(i)}, {"STATUS", "P"}});
    purchases.append(QJsonObject{{"CUSTOMER.EMAIL", "other@example.org"}, {"PRODUCT_SKU", "NOT-MINE"}});
    standIn.fixture()["purchases"] = purchases;
    // Put between plain quotes, the crafted e-mail would give CUSTOMER.EMAIL='x' OR
    // CUSTOMER.EMAIL<>'', which fits the rows of other customers too. The linefeed and noemail
    // records end the fetch after the customer has been looked up.
    setCustomers({{"c1", QJsonObject{{"EMAIL", email}}},
                  {"crafted", QJsonObject{{"EMAIL", "x' OR CUSTOMER.EMAIL<>'"}}},
                  {"linefeed", QJsonObject{{"EMAIL", "a@example.org\nOR 1=1"}}},
                  {"noemail", QJsonObject{{"NAME", "Nobody"}}}});
    // An address crafted to widen the clause stays one literal: it matches nobody.
    secrets->write(SecretStore::kCustomerObjectId, "crafted");
    const auto crafted = fetchPurchases();
    ASSERT_TRUE(wait(crafted));
    EXPECT_TRUE(crafted->ok) << qPrintable(crafted->fault.description());
    EXPECT_TRUE(Derovoz::sailor()->subscriptions().empty());

    // A control character or no e-mail at all: failure, and no query is made.
    for (const char* id : {"linefeed", "noemail"}) {
        SCOPED_TRACE(id);
        secrets->write(SecretStore::kCustomerObjectId, id);
        const auto refused = fetchPurchases();
        ASSERT_TRUE(wait(refused));
        EXPECT_FALSE(refused->ok);
    }
    // One query, not three: it is the crafted customer's. The two refused fetches came as far as
    // their customer's record and no further.
    EXPECT_EQ(standIn.requests().filter("CHARTPURCHASES").size(), 1);

    // Every page read and applied; the rows of another customer's e-mail are not.
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    const auto outcome = fetchPurchases();
    ASSERT_TRUE(wait(outcome, 120000));
    ASSERT_TRUE(outcome->ok) << qPrintable(outcome->fault.description());
    // Drops the cached objects, so that the account read next comes from the store and shows what
    // was saved, not what was still in memory.
    basket->clearCache();
    const auto account = Derovoz::sailor();
    ASSERT_EQ(account->subscriptions().size(), 23u);
    for (int k = 0; k < 23; ++k) {
        EXPECT_EQ(account->subscriptions()[k]->sku(), QString("SKU%1").arg(k));
        // The last of the ten rows for SKU k is 9 * 23 + k = 207 + k, so SKU0 ends as "row 207"
        // and SKU22 as "row 229". Pages applied out of order would leave an earlier row's text
        // here.
        EXPECT_EQ(account->subscriptions()[k]->display(), QString("row %1").arg(207 + k));
    }
    EXPECT_FALSE(account->firstSubscription("NOT-MINE"));
    const QStringList pages = standIn.requests().filter("CHARTPURCHASES").mid(1);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString seen = QUrl::fromPercentEncoding(pages[i].toUtf8());
        EXPECT_TRUE(seen.contains("where=CUSTOMER.EMAIL='o''brien@example.org'")) << qPrintable(seen);
        EXPECT_TRUE(seen.contains(QString("offset=%1").arg(i * 100))) << qPrintable(seen);
    }
}

TEST_F(Backend, ThePingCountsStatus200Only)
{
    // A web site's HEAD answer announces the length of the page it does not send.
    for (const auto& [fault, reachable] : {std::pair{QJsonObject{}, true}, std::pair{QJsonObject{{"status", 204}}, false},
                                           std::pair{QJsonObject{{"status", 503}}, false},
                                           std::pair{QJsonObject{{"status", 200}, {"body", "<html>a site</html>"}}, true}}) {
        standIn.setFault("ping", fault);
        auto outcome = std::make_shared<Outcome>();
        client->ping([outcome](bool up) { outcome->finish([&](Outcome& o) { o.ok = up; }); });
        ASSERT_TRUE(wait(outcome));
        EXPECT_EQ(outcome->ok, reachable);
    }
    EXPECT_EQ(standIn.requests(), QStringList(4, "HEAD / HTTP/1.1"));
}

// Requests made while the network set-up (TLS back end, proxy look-up) works on its worker are
// parked, not sent: the main thread goes on (this test spins it) and nothing reaches the site;
// once the set-up is done they go and are answered. In a child: the set-up runs once per process.
TEST_F(Backend, RequestsDuringTheNetworkSetUpWaitForItOffTheMainThread)
{
    // The parent starts this same executable with the variable set, and the child, seeing it,
    // passes over this branch and runs the test proper. Without the variable each child would
    // start another one.
    if (qEnvironmentVariable("MARLIX_NETWORK_SET_UP_CHILD") != "1") {
        const ProcessResult child = Process::run(
            "/usr/bin/env", {"MARLIX_NETWORK_SET_UP_CHILD=1", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=Backend.RequestsDuringTheNetworkSetUp*"},
            {{}, 120000});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
        // The exit code alone is not enough: a GoogleTest run whose filter matches nothing also
        // ends with 0.
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
        return;
    }
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool released = false;
    };
    auto hold = std::make_shared<Hold>();
    // Must be in place before prepareNetwork() starts the set-up. wait_for gives up the mutex
    // while it waits, which lets the test lock it, and the 30 s bound lets the worker go on should
    // the test end early. `hold` is captured by value for the same reason.
    BackendClient::setNetworkSetUpSeam([hold] {
        std::unique_lock lock(hold->mutex);
        hold->reached = true;
        hold->changed.notify_all();
        hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->released; });
    });
    BackendClient::prepareNetwork();
    std::atomic<int> answered{0};
    client->ping([&](bool up) {
        EXPECT_TRUE(up);
        ++answered;
    });
    client->ping([&](bool up) {
        EXPECT_TRUE(up);
        ++answered;
    });
    {
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->reached; }));
    }
    // The set-up is held: the main thread serves the requests' tasks, and they stay parked.
    EXPECT_TRUE(spinUntil([] { return BackendClient::parkedRequests() == 2; }));
    EXPECT_TRUE(standIn.requests().isEmpty()) << qPrintable(standIn.requests().join('\n'));
    EXPECT_EQ(answered, 0);
    {
        // The flag changes under the mutex, so the worker cannot find it false and then miss the
        // notification.
        std::lock_guard lock(hold->mutex);
        hold->released = true;
    }
    hold->changed.notify_all();
    EXPECT_TRUE(spinUntil([&] { return answered == 2; }));
    EXPECT_EQ(standIn.requests(), QStringList(2, "HEAD / HTTP/1.1"));
    EXPECT_EQ(BackendClient::parkedRequests(), 0u);
    BackendClient::setNetworkSetUpSeam({});
}

TEST_F(Backend, WithoutACustomerIdOrAccountTheOperationsFailAtOnce)
{
    const auto purchases = fetchPurchases();
    // There is no wait() here: the failure must be reported inside the call itself, and spinning
    // the event loop would hide a report that came later.
    EXPECT_TRUE(purchases->finished()) << "reported before returning";
    EXPECT_EQ(purchases->fault.description(), "no customer object id");
    const auto synced = sync();
    EXPECT_TRUE(synced->finished());
    EXPECT_EQ(synced->why, "no customer object id");
    // With the id present the sync gets as far as the account, which this test has not made. This
    // tells the two causes apart and shows that the id is checked first.
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    const auto noAccount = sync();
    EXPECT_TRUE(noAccount->finished());
    EXPECT_EQ(noAccount->why, "no account");
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(Backend, TheDeepSyncRunsAtMostOnceADay)
{
    const auto account = makeAccount();
    setCustomers({{"c1", QJsonObject{{"EMAIL", "sailor@example.org"}}}});
    standIn.fixture()["sync"] = QJsonObject{{"stale", true}};
    standIn.writeFixture();
    secrets->write(SecretStore::kCustomerObjectId, "c1");

    struct Step {
        qint64 offset;
        bool deep;
    };
    // The steps run in this order because each builds on the date stored by the last deep sync.
    // Exactly 86400 s later is still shallow and 86401 is deep, so the age must be more than a
    // day.
    const Step steps[] = {{0, true}, {3600, false}, {86400, false}, {86401, true}};
    int posts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.offset);
        clockOffset = step.offset;
        testing::internal::CaptureStdout();
        const auto outcome = sync();
        // The result is kept until the capture has ended, because an ASSERT here would leave the
        // test with it open, and GoogleTest aborts when a second capture starts meanwhile.
        const bool finished = wait(outcome);
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        ASSERT_TRUE(finished);
        ASSERT_TRUE(outcome->ok) << qPrintable(outcome->why);
        posts += step.deep ? 1 : 0;
        EXPECT_EQ(requestsTo("POST "), posts);
        if (step.deep) {
            EXPECT_TRUE(out.contains("Deep Syncing....\n")) << qPrintable(out);
            EXPECT_TRUE(out.contains("Nimbrel Sync (stale: true)\n")) << qPrintable(out);
            EXPECT_TRUE(outcome->stale);
            basket->clearCache();
            EXPECT_EQ(Derovoz::sailor()->lastDeepSync(), kStart.addSecs(step.offset));
        } else {
            EXPECT_TRUE(out.contains("Shallow Syncing....\n")) << qPrintable(out);
            EXPECT_FALSE(outcome->stale);
        }
    }
    basket->clearCache();
    EXPECT_EQ(Derovoz::sailor()->email(), "sailor@example.org");
    EXPECT_EQ(Derovoz::sailor()->lastDeepSync(), kStart.addSecs(86401));
    EXPECT_TRUE(standIn.log().contains("body {\n    \"email\": \"sailor@example.org\"\n}")) << qPrintable(standIn.log());
    (void)account;
}

struct SyncCase {
    const char* name;
    QJsonObject fault;  // of the "sync" route
    bool ok;
    bool stale;
    const char* begins;
    const char* ends;
};

TEST_F(Backend, SyncRepliesWithoutAUsableStaleFail)
{
    const auto account = makeAccount();
    setCustomers({{"c1", QJsonObject{{"EMAIL", "sailor@example.org"}}}});
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    // A real truth value is needed: "yes" is refused, not read as true, while further fields
    // beside it do no harm. A body that is not JSON is shown as an empty object. An empty body,
    // bad UTF-8 and an HTTP fault have texts of their own.
    const SyncCase cases[] = {
        {"stale false", {{"body", R"({"stale": false, "more": 1})"}}, true, false, "", ""},
        {"stale missing", {{"body", R"({"other": 1})"}}, false, false, "Sync Error, Stale not extracted:\n{", "}\n)"},
        {"stale not a truth value", {{"body", R"({"stale": "yes"})"}}, false, false, "Sync Error, Stale not extracted:\n", ")"},
        {"not JSON", {{"body", "stale"}}, false, false, "Sync Error, Stale not extracted:\n{\n}", ")"},
        {"empty body", {{"empty", true}}, false, false, "Sync Error, Data Empty", "Empty"},
        {"not UTF-8", {{"bodyHex", "7b227374616c65223a20ff7d"}}, false, false, "Sync Error, Text Failed", "Failed"},
        {"server error", {{"status", 500}}, false, false, "Sync Error [HTTP 500: fault of sync", "]"},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = Derovoz::sailor();
        // Clears the date stored by the round before. The clock stands still in this test, so
        // without this the second round would be a shallow sync and would not reach the faulty
        // route.
        basket->transaction([&] { current->setLastDeepSync(std::nullopt); });
        standIn.setFault("sync", c.fault);
        testing::internal::CaptureStdout();
        const auto outcome = sync();
        const bool finished = wait(outcome);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(finished);
        EXPECT_EQ(outcome->ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(outcome->stale, c.stale);
            continue;
        }
        EXPECT_TRUE(outcome->why.startsWith(QLatin1String(c.begins))) << qPrintable(outcome->why);
        EXPECT_TRUE(outcome->why.endsWith(QLatin1String(c.ends))) << qPrintable(outcome->why);
        basket->clearCache();
        // The date is set although the reply was unusable, so a failing service is asked again
        // after a day and not at the next sync.
        EXPECT_TRUE(Derovoz::sailor()->lastDeepSync()) << "a failed deep sync still counts";
    }
}

TEST_F(Backend, NOAARowsAreReadPastTheFirstPage)
{
    basket->transaction([] { NOAAChart::seed(); });
    QJsonArray rows;
    // The junk takes rows 0 to 103, so the real chart is row 104 and lies on the second page of
    // 100; the two requests checked below confirm it. SKUs that fit no chart must not stop the
    // read.
    for (int i = 0; i < 104; ++i)
        rows.append(QJsonObject{{"SKU", QString("JUNK%1").arg(i)}});
    rows.append(QJsonObject{{"SKU", "US05CGD"}, {"ZIPFILE_DATETIME", "2026-02-03 14:05:00"}, {"NAME", "Fifth"}});
    standIn.fixture()["noaa"] = rows;
    standIn.writeFixture();
    auto outcome = std::make_shared<Outcome>();
    Nimbrel::fetchNOAACharts([outcome] { outcome->finish([](Outcome& o) { o.ok = true; }); },
                             [outcome](const BackendFault& f) { outcome->finish([&](Outcome& o) { o.fault = f; }); });
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome->ok) << qPrintable(outcome->fault.description());
    EXPECT_EQ(requestsTo("NOAA_CHARTS"), 2);
    basket->clearCache();
    const auto district = basket->find<NOAAChart>("US05CGD");
    ASSERT_TRUE(district);
    EXPECT_EQ(district->name(), "Fifth");
    EXPECT_EQ(district->updated(), QDateTime(QDate(2026, 2, 3), QTime(14, 5), QTimeZone::utc()));
}

TEST_F(Backend, TheKeysAppearInNoOutputLogOrRequestLog)
{
    makeAccount();
    setCustomers({{"c1", QJsonObject{{"EMAIL", "sailor@example.org"}}}});
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    LogCapture logs;
    testing::internal::CaptureStdout();
    standIn.setFault("sync", {{"status", 503}});
    const auto synced = sync();
    bool finished = wait(synced);
    // The service's own message repeats a key here. Redacting addresses is therefore not enough:
    // the text taken from the body must have the key replaced by … as well.
    standIn.setFault("customers", {{"status", 500}, {"body", "{\"message\": \"no " + standIn.keys().first() + "\"}"}});
    const auto found = findCustomer("c1");
    // wait() stands first, so it runs even when the earlier wait failed, and the capture is still
    // closed before the ASSERT.
    finished = wait(found) && finished;
    BackendConfig wrong = standIn.config();
    wrong.restApiKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    client = BackendClient::make(wrong);
    // syncAccount() takes the shared client, so replacing the member alone would leave the right
    // key in use.
    BackendClient::setShared(client);
    standIn.setFault("customers", {});
    // The 503 above has already counted as the day's deep sync. Without clearing the date this one
    // would be shallow and would not meet the 401.
    basket->transaction([] { Derovoz::sailor()->setLastDeepSync(std::nullopt); });
    const auto refused = sync();
    finished = wait(refused) && finished;
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(finished);
    EXPECT_TRUE(refused->why.contains("HTTP 401")) << qPrintable(refused->why);
    EXPECT_TRUE(found->fault.description().contains("…")) << qPrintable(found->fault.description());
    const QString everything = out + logs.lines().join('\n') + standIn.log() + synced->why + found->fault.description() + refused->why;
    // The mark must be there: it shows that the log had keys to replace, so that finding none
    // below is not due to an empty log.
    EXPECT_TRUE(standIn.log().contains("…"));
    for (const QString& key : standIn.keys() + QStringList{wrong.restApiKey})
        EXPECT_FALSE(everything.contains(key)) << qPrintable(everything);
}

TEST_F(Backend, LinkingStoresTheIdAndMarksTheAccountOnlyForARecordWithAnEmail)
{
    makeAccount();
    setCustomers({{"0A1B-c2d3", QJsonObject{{"EMAIL", "sailor@example.org"}}}, {"noemail", QJsonObject{{"NAME", "x"}}}});

    // Refused by their form, before any request: an empty code, a space, a slash, a quote, a line
    // feed and a code of 65 characters.
    for (const QString& bad : {QString(), QString("has space"), QString("a/b"), QString("c1'"), QString("c1\n"), QString(65, 'a')}) {
        SCOPED_TRACE(qPrintable(bad));
        const auto outcome = link(bad);
        ASSERT_TRUE(wait(outcome));
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->why, text::localized("AccountLinkBadCode"));
    }
    EXPECT_TRUE(standIn.requests().isEmpty());

    // Both codes pass the check of form and fail at the look-up, one for want of an e-mail, the
    // other for want of a record. Nothing may be half done: no id stored, the status still "ask",
    // the e-mail still empty.
    for (const char* code : {"noemail", "unknown"}) {
        SCOPED_TRACE(code);
        const auto outcome = link(code);
        ASSERT_TRUE(wait(outcome));
        EXPECT_FALSE(outcome->ok);
        EXPECT_FALSE(outcome->why.isEmpty());
        EXPECT_FALSE(secrets->read(SecretStore::kCustomerObjectId));
        EXPECT_FALSE(Derovoz::hasCustomerObjectId());
        basket->clearCache();
        EXPECT_EQ(Derovoz::sailor()->accountStatusToken(), "ask");
        EXPECT_EQ(Derovoz::sailor()->email(), "");
    }

    // Digits, letters of both cases and a hyphen pass, and the id must be stored exactly as given.
    const auto outcome = link("0A1B-c2d3");
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->ok) << qPrintable(outcome->why);
    EXPECT_EQ(outcome->why, "");
    EXPECT_EQ(secrets->read(SecretStore::kCustomerObjectId), "0A1B-c2d3");
    EXPECT_TRUE(Derovoz::hasCustomerObjectId());
    basket->clearCache();
    EXPECT_EQ(Derovoz::sailor()->accountStatusToken(), "has");
    EXPECT_EQ(Derovoz::sailor()->email(), "sailor@example.org");
}

} // namespace
} // namespace marlix::test
