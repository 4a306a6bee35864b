// The start-up task graph against the backend's stand-in over TLS: which steps succeed, fail
// and are skipped for the launches that matter, the ping's answers, the application font, and a
// second launch during a run (through the facade and the one graph of the process).

#include "DeliveryFixtures.h"
#include "SlowSecretStore.h"
#include "StandInTest.h"

#include "account/BackendClient.h"
#include "account/Nimbrel.h"
#include "account/PrefetchedSecretStore.h"
#include "account/SecretStore.h"
#include "account/SyncPond.h"
#include "support/AccountStandIn.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace marlix::test {
namespace {

// A port on the loopback where nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

class StartupGraph : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        if (!setUpGoesOn())
            return;
        config = standIn.config();
        standIn.fixture()["customers"] = QJsonObject{{"c1", QJsonObject{{"EMAIL", "sailor@example.org"}}}};
        standIn.fixture()["noaa"] = QJsonArray{QJsonObject{{"SKU", "US05CGD"}, {"ZIPFILE_DATETIME", "2026-02-03 14:05:00"}}};
        standIn.writeFixture();
        // As the engine start does on a first launch: the account document is made there.
        SyncPond::setEngineStart([this](std::function<void()> started) {
            ++engineStarts;
            if (!Derovoz::sailor())
                makeAccount();
            started();
        });
    }
    void TearDown() override
    {
        SyncPond::setEngineStart({});
        SyncPond::shared()->setDownload({});
        SyncPond::shared()->setBackendConfig({});
        Derovoz::kelvaraWindow()->hide();
        StandInTest::TearDown();
    }

    // The graph's seams: the stand-in's configuration (counted: once per "start") and a
    // download step that reports at once, or keeps its completions for the test to call.
    void watch(SyncPond& pond, bool hold)
    {
        pond.setBackendConfig([this] {
            ++configs;
            return config;
        });
        pond.setDownload([this, hold](std::function<void()> complete) {
            {
                std::lock_guard lock(mutex);
                downloads.push_back(complete);
            }
            if (!hold)
                complete();
        });
    }
    int downloadCount()
    {
        std::lock_guard lock(mutex);
        return int(downloads.size());
    }
    // Calls the download step's completion number `i`, as the download wait reports.
    void reportDownload(int i)
    {
        std::function<void()> complete;
        {
            std::lock_guard lock(mutex);
            complete = downloads.at(std::size_t(i));
        }
        complete();
    }
    static bool settle(SyncPond& pond) { return spinUntil([&] { return !pond.underway(); }); }

    BackendConfig config;
    int engineStarts = 0;
    std::atomic<int> configs{0};
    std::mutex mutex;
    std::vector<std::function<void()>> downloads;
};

struct GraphCase {
    const char* what;
    const char* status;  // of an account made before the launch; none: the engine start makes one
    bool linked;         // a customer object id stored
    bool autoOn;
    bool stale;          // the sync's answer
    QJsonObject pingFault;
    bool offline;
    std::vector<std::string> succeeded;
    std::vector<std::string> failed;
    const char* printed;  // a line the run prints, or none
};

TEST_F(StartupGraph, EachLaunchRunsTheStepsItsAccountAndNetworkAllow)
{
    const GraphCase cases[] = {
        {"a fresh machine", nullptr, false, true, true, {}, false,
         {"start", "ping", "isAskOn", "showKelvaraAccount", "updateNOAACharts", "updateWaitAndDownloadCharts"},
         {"isCustomerConnected"}, nullptr},
        {"linked, autoOn off", "has", true, false, true, {}, false,
         {"start", "ping", "isCustomerConnected", "dataIsStale", "updateNOAACharts"}, {"isAskOn", "autoOn"}, "Nimbrel Sync (stale: true)"},
        {"linked, autoOn on, data not stale", "has", true, true, false, {}, false,
         {"start", "ping", "isCustomerConnected", "autoOn", "updateNOAACharts", "updateWaitAndDownloadCharts"},
         {"isAskOn", "dataIsStale"}, "Nimbrel Sync (stale: false)"},
        {"ping answered 503", "ask", false, true, true, {{"status", 503}}, false,
         {"start", "isAskOn", "showKelvaraAccount"}, {"ping", "isCustomerConnected"}, "Ping Response [503]"},
        {"dontAsk without a customer id", "dontAsk", false, true, true, {}, false,
         {"start", "ping", "updateNOAACharts", "updateWaitAndDownloadCharts"}, {"isCustomerConnected", "isAskOn"}, nullptr},
        {"offline", "dontAsk", false, true, true, {}, true, {"start"}, {"ping", "isCustomerConnected", "isAskOn"}, "Ping Error ["},
        // Status has without a customer id: not connected, so the download step still runs.
        {"has without a customer id", "has", false, true, true, {}, false,
         {"start", "ping", "updateNOAACharts", "updateWaitAndDownloadCharts"}, {"isCustomerConnected", "isAskOn"}, nullptr},
    };
    const BackendConfig online = config;
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.what);
        basket->wipe();
        Derovoz::resetForTests();
        Derovoz::kelvaraWindow()->hide();
        secrets->remove(SecretStore::kCustomerObjectId);
        if (c.linked)
            secrets->write(SecretStore::kCustomerObjectId, "c1");
        if (c.status) {
            const auto account = makeAccount();
            basket->transaction([&] {
                account->setAccountStatusToken(c.status);
                account->setAutoOn(c.autoOn);
            });
        }
        standIn.fixture()["sync"] = QJsonObject{{"stale", c.stale}};
        standIn.writeFixture();
        standIn.setFault("ping", c.pingFault);
        config = online;
        if (c.offline) {
            const QString nowhere = QString("https://127.0.0.1:%1/").arg(closedPort());
            config.restBase = nowhere;
            config.siteURL = nowhere;
        }
        const int requestsBefore = int(standIn.requests().size());
        engineStarts = 0;
        {
            std::lock_guard lock(mutex);
            downloads.clear();
        }

        const auto pond = SyncPond::make();
        watch(*pond, false);
        testing::internal::CaptureStdout();
        pond->start();
        const bool settled = settle(*pond);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(settled) << out;

        const bool downloaded = std::find(c.succeeded.begin(), c.succeeded.end(), "updateWaitAndDownloadCharts") != c.succeeded.end();
        EXPECT_EQ(downloadCount(), downloaded ? 1 : 0);
        EXPECT_EQ(lastPondReport(out), pondReport(c.succeeded, c.failed)) << out;
        if (c.printed) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("[ Pond Complete ]"), out.rfind("[ Pond Complete ]")) << "one report";
        EXPECT_EQ(engineStarts, 1);
        EXPECT_EQ(Derovoz::kelvaraWindow()->isVisible(),
                  std::find(c.succeeded.begin(), c.succeeded.end(), "isAskOn") != c.succeeded.end());

        // "start": the nine districts written afresh, the client over the configuration.
        basket->clearCache();
        EXPECT_EQ(NOAAChart::all().size(), 9u);
        ASSERT_TRUE(BackendClient::shared());
        EXPECT_EQ(BackendClient::shared()->config().restBase, config.restBase);
        // The NOAA table is read exactly when its step ran, and its edition is applied.
        const QStringList requests = standIn.requests().mid(requestsBefore);
        const bool noaa = std::find(c.succeeded.begin(), c.succeeded.end(), "updateNOAACharts") != c.succeeded.end();
        EXPECT_EQ(requests.filter("NOAA_CHARTS").size(), noaa ? 1 : 0) << qPrintable(requests.join('\n'));
        EXPECT_EQ(requests.filter("HEAD / ").size(), c.offline ? 0 : 1);
        const auto fifth = basket->find<NOAAChart>("US05CGD");
        ASSERT_TRUE(fifth);
        EXPECT_EQ(fifth->updated().has_value(), noaa);
    }
}

// A launch while a run is under way does nothing; a report of an earlier run never settles a
// step of the next one; the download step reporting again prints the report again.
TEST_F(StartupGraph, ASecondLaunchDuringARunLaunchesNothing)
{
    // Made here: the one graph starts the engine only at its first run in this program.
    makeAccount();
    const auto pond = SyncPond::shared();
    watch(*pond, true);
    testing::internal::CaptureStdout();
    Derovoz::launchSyncPond();
    const bool downloading = spinUntil([&] { return downloadCount() == 1; });
    Derovoz::launchSyncPond();
    // The refusal is decided before launchSyncPond returns; serve what it could have queued.
    (void)pond->queue().sync([] {});
    QCoreApplication::processEvents();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(downloading) << out;
    EXPECT_TRUE(pond->underway());
    EXPECT_EQ(configs, 1);
    EXPECT_EQ(out.find("[ Pond Starting ]"), out.rfind("[ Pond Starting ]")) << out;
    EXPECT_EQ(out.find("[ Pond Complete ]"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    reportDownload(0);
    ASSERT_TRUE(settle(*pond));
    // Completed: the next launch runs every task again.
    Derovoz::launchSyncPond();
    ASSERT_TRUE(spinUntil([&] { return downloadCount() == 2; }));
    EXPECT_EQ(configs, 2);
    // The first run's wait reports again: dropped, the second run's download step keeps running.
    reportDownload(0);
    (void)pond->queue().sync([] {});
    EXPECT_EQ(pond->updateWaitAndDownloadCharts()->state(), Pebble::State::running);
    EXPECT_TRUE(pond->underway());
    reportDownload(1);
    ASSERT_TRUE(settle(*pond));
    reportDownload(1);
    (void)pond->queue().sync([] {});
    out = testing::internal::GetCapturedStdout();
    const std::string expected = pondReport({"start", "ping", "isAskOn", "showKelvaraAccount", "updateNOAACharts", "updateWaitAndDownloadCharts"},
                                        {"isCustomerConnected"});
    std::size_t reports = 0;
    for (std::size_t at = out.find(expected); at != std::string::npos; at = out.find(expected, at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << "one per settle of each run, and one for the report again:\n" << out;
}

// A keyring that has not answered yet: "start" waits for it without holding the main thread
// (this test spins it all along), the account counts as not linked meanwhile and no step that
// needs the backend runs; once the id comes, the run goes on as for a linked account.
TEST_F(StartupGraph, AKeyringThatHasNotAnsweredHoldsBackTheStepsNotTheWindow)
{
    const auto account = makeAccount();
    basket->transaction([&] {
        account->setAccountStatusToken("has");
        account->setAutoOn(false);
    });
    standIn.fixture()["sync"] = QJsonObject{{"stale", true}};
    standIn.writeFixture();
    auto keyring = std::make_shared<SlowSecretStore>();
    keyring->write(SecretStore::kCustomerObjectId, "c1");
    SecretStore::setShared(std::make_shared<PrefetchedSecretStore>(keyring, std::chrono::minutes(1)));

    const auto pond = SyncPond::make();
    watch(*pond, false);
    testing::internal::CaptureStdout();
    pond->start();
    const bool asked = spinUntil([&] { return keyring->reads() >= 1; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(pond->underway());
    EXPECT_FALSE(Derovoz::hasCustomerObjectId());
    EXPECT_EQ(requestsTo("HEAD / "), 0);

    keyring->release();
    const bool settled = settle(*pond);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(asked) << out;
    ASSERT_TRUE(settled) << out;
    EXPECT_EQ(lastPondReport(out), pondReport({"start", "ping", "isCustomerConnected", "dataIsStale", "updateNOAACharts"},
                                              {"isAskOn", "autoOn"}))
        << out;
    EXPECT_TRUE(Derovoz::hasCustomerObjectId());
}

// An engine start that works off the main thread: until it says it is up, "start" waits
// without holding the main thread (this test spins it) and no step after it runs; then the
// account steps see the account the engine start made, as on a start that did it at once.
TEST_F(StartupGraph, AnEngineStartUnderWayHoldsBackTheStepsNotTheWindow)
{
    std::function<void()> started;
    SyncPond::setEngineStart([&](std::function<void()> whenUp) {
        ++engineStarts;
        started = std::move(whenUp);
    });
    const auto pond = SyncPond::make();
    watch(*pond, false);
    testing::internal::CaptureStdout();
    pond->start();
    const bool asked = spinUntil([&] { return bool(started); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(pond->underway());
    EXPECT_EQ(requestsTo("HEAD / "), 0);
    EXPECT_FALSE(Derovoz::kelvaraWindow()->isVisible());

    if (asked) {
        makeAccount();
        started();
    }
    const bool settled = settle(*pond);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(asked) << out;
    ASSERT_TRUE(settled) << out;
    EXPECT_EQ(engineStarts, 1);
    EXPECT_EQ(lastPondReport(out), pondReport({"start", "ping", "isAskOn", "showKelvaraAccount", "updateNOAACharts",
                                               "updateWaitAndDownloadCharts"},
                                              {"isCustomerConnected"}))
        << out;
}

// "start" hands the districts' seed to the store's queue: while another transaction holds the
// store, the main thread goes on (this test spins it) and no step after "start" runs; the steps
// come once the seed is written (the NOAA table's edition then lands on the new documents). A
// quit meanwhile still writes the nine and starts nothing after "start".
TEST_F(StartupGraph, TheStepsAfterStartWaitForTheQueuedSeedNotTheMainThread)
{
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool timedOut = false;
    };
    const auto text = [](const QList<QJsonObject>& documents) {
        QJsonArray all;
        for (const QJsonObject& d : documents)
            all.append(d);
        return QJsonDocument(all).toJson().toStdString();
    };
    basket->wipe();
    basket->transaction([] { NOAAChart::seed(); });
    QList<QJsonObject> seeded = basket->persist().documents("nOAAChart");
    // What the seed decides: its documents apart from their idens and the moment they were written.
    const auto decided = [](QJsonObject& d) {
        for (const char* key : {"iden", "created", "modified"})
            d.remove(key);
    };
    for (QJsonObject& d : seeded)
        decided(d);

    // The engine start, on its own thread in the program, finds the account made here.
    SyncPond::setEngineStart([](std::function<void()> started) { started(); });
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "a quit while the seed waits" : "the seed written");
        basket->wipe();
        Derovoz::resetForTests();
        makeAccount();
        // An earlier launch's districts, one with an edition: the seed replaces them.
        basket->transaction([] {
            NOAAChart::seed();
            Nimbrel::applyNOAAChartRow({{"SKU", "US01CGD"}, {"ZIPFILE_DATETIME", "2020-01-01 00:00:00"}});
        });
        auto hold = std::make_shared<Hold>();
        basket->transactionLater([hold] {
            std::unique_lock lock(hold->mutex);
            hold->timedOut = !hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->released; });
        });
        const int requestsBefore = requestsTo("HEAD / ");
        configs = 0;

        const int mainThreadReads = persist->mainThreadReads;
        const auto pond = SyncPond::make();
        watch(*pond, false);
        testing::internal::CaptureStdout();
        pond->start();
        const bool configured = spinUntil([&] { return configs == 1; });
        QCoreApplication::processEvents();
        EXPECT_EQ(pond->startPebble()->state(), Pebble::State::running);
        EXPECT_EQ(pond->ping()->state(), Pebble::State::pending);
        if (quit)
            MainQueue::setQuitting(true);
        {
            std::lock_guard lock(hold->mutex);
            hold->released = true;
        }
        hold->changed.notify_all();
        std::atomic<bool> written{false};
        basket->afterTransactions([&] { written = true; });
        const bool drained = spinUntil([&] { return written.load(); });
        bool settled = false;
        if (quit) {
            MainQueue::drain();
            MainQueue::setQuitting(false);
            (void)pond->queue().sync([] {});
            EXPECT_EQ(pond->startPebble()->state(), Pebble::State::running);
            EXPECT_EQ(pond->ping()->state(), Pebble::State::pending);
        } else {
            settled = settle(*pond);
        }
        const int mainThreadReadsAfter = persist->mainThreadReads;
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(configured) << out;
        EXPECT_FALSE(hold->timedOut) << "the main thread waited for the store";
        ASSERT_TRUE(drained);

        basket->clearCache();
        QList<QJsonObject> districts = basket->persist().documents("nOAAChart");
        for (QJsonObject& d : districts)
            decided(d);
        if (quit) {
            EXPECT_EQ(text(districts), text(seeded));
            EXPECT_EQ(requestsTo("HEAD / "), requestsBefore);
            continue;
        }
        ASSERT_TRUE(settled) << out;
        EXPECT_EQ(lastPondReport(out), pondReport({"start", "ping", "isAskOn", "showKelvaraAccount", "updateNOAACharts",
                                                   "updateWaitAndDownloadCharts"},
                                                  {"isCustomerConnected"}))
            << out;
        EXPECT_EQ(mainThreadReadsAfter, mainThreadReads) << "a step read the store on the main thread";
        EXPECT_FALSE(basket->find<NOAAChart>("US01CGD")->updated());
        EXPECT_TRUE(basket->find<NOAAChart>("US05CGD")->updated()) << "the NOAA table read before the seed was written";
        EXPECT_EQ(districts.size(), 9);
    }
}

TEST(StartupGraphPing, OnlyStatus200Succeeds)
{
    using R = BackendClient::Response;
    const struct {
        R response;
        bool ok;
        std::string printed;
    } cases[] = {
        {R{200, std::nullopt, std::nullopt}, true, ""},
        {R{503, QByteArray("{}"), BackendFault{503, "down"}}, false, "Ping Response [503]\n"},
        {R{204, std::nullopt, std::nullopt}, false, "Ping Response [204]\n"},
        {R{0, std::nullopt, BackendFault{0, "ConnectionRefusedError"}}, false, "Ping Error [ConnectionRefusedError]\n"},
        {R{200, std::nullopt, BackendFault{200, "the reply ended after 1 of 9 bytes"}}, false,
         "Ping Error [HTTP 200: the reply ended after 1 of 9 bytes]\n"},
        {R{0, std::nullopt, std::nullopt}, false, "Ping Response is null\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(SyncPond::pingOutcome(c.response), c.ok) << c.printed;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(StartupGraphFont, AMissingFontIsSkippedSilentlyAndARefusedOneSaysSo)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath("Kodchasan-Regular.ttf");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font at all");
    file.close();
    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const struct {
        QString file;
        bool ok;
        std::string printed;
    } cases[] = {
        {dir.filePath("missing.ttf"), false, ""},
        {dir.path(), false, ""},
        {garbage, false, "Error registering font: " + garbage.toStdString() + "\n"},
        {dejavu, true, ""},
    };
    for (const auto& c : cases) {
        if (c.file == dejavu && !QFileInfo::exists(dejavu)) {
            if (qEnvironmentVariable("CI") == "true")
                ADD_FAILURE() << "fonts-dejavu-core is not installed";
            continue;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(SyncPond::registerFont(c.file), c.ok) << qPrintable(c.file);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

} // namespace
} // namespace marlix::test
