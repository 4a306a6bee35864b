// A linked account's launch end to end: the start-up graph started through the facade, against
// the backend's stand-in over TLS, with the real download wait, installation and chart library.
// Only the wait's clock is the test's; its cycles run on a queue of their own, as in the program.

#include "DeliveryFixtures.h"
#include "StandInTest.h"

#include "account/BackendClient.h"
#include "account/ChartDelivery.h"
#include "account/SecretStore.h"
#include "account/SyncPond.h"
#include "core/OldSettings.h"
#include "library/OldCatalog.h"
#include "platform/Paths.h"
#include "support/AccountStandIn.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace marlix::test {
namespace {

class StartupDelivery : public StandInTest {
protected:
    StartupDelivery() : StandInTest(WithoutStandIn::skipUnlessCi) {}
    void SetUp() override
    {
        StandInTest::SetUp();
        if (!setUpGoesOn())
            return;
        HttpTestServer::trustTestCertificate();
        ChartDelivery::setRepeatScheduler(scheduler);
        OldSettings::setItem(NOAAChart::kHostSetting, standIn.baseUrl());
        // "start" makes it.
        dod = Paths::dodFolderPath();
        QDir(dod).removeRecursively();
    }
    void TearDown() override
    {
        SyncPond::shared()->setBackendConfig({});
        Derovoz::setChartCatalogAdder(nullptr);
        ChartDelivery::setRepeatScheduler(nullptr);
        OldSettings::removeItem(NOAAChart::kHostSetting);
        StandInTest::TearDown();
    }


    // District 05 on the stand-in, announced by its NOAA table and switched on in an earlier
    // session; answers the district's name.
    QString switchOnDistrict(const std::shared_ptr<Sailor>& account)
    {
        writeZip(site("ENCs/05CGD_ENCs.zip"), chart1("ENC_ROOT"));
        standIn.fixture()["noaa"] = QJsonArray{QJsonObject{{"SKU", "US05CGD"}, {"ZIPFILE_DATETIME", "2026-02-03 14:05:00"}}};
        standIn.writeFixture();
        basket->transaction(&NOAAChart::seed);
        basket->transaction([&] { EXPECT_TRUE(basket->find<NOAAChart>("US05CGD")->switchOn(account)); });
        return basket->find<NOAAChart>("US05CGD")->name();
    }
    // The one graph of the process on the stand-in, its installed catalogues added to `library`.
    void prepareLaunch(ChartLibrary& library)
    {
        Derovoz::setChartCatalogAdder([this, &library](const QString& catalogue, const QString& name) {
            added.emplace_back(catalogue, name);
            return library.controller.addCatalogWithPath(catalogue, name, false);
        });
        SyncPond::shared()->setBackendConfig([this] { return standIn.config(); });
    }
    // The catalogues the chart library lists, each loaded.
    static QStringList loaded(ChartLibrary& library)
    {
        QStringList listed;
        for (const auto& catalog : library.model.catalogs()) {
            listed.append(catalog->name());
            EXPECT_TRUE(catalog->loaded()) << catalog->name().toStdString();
        }
        listed.sort();
        return listed;
    }

    std::shared_ptr<SteppedScheduler> scheduler = std::make_shared<SteppedScheduler>(true);
    QString dod;
    std::vector<std::pair<QString, QString>> added;
};

TEST_F(StartupDelivery, ALaunchInstallsTheLinkedAccountsPurchasesAndDistrictIntoTheChartLibrary)
{
    writeZip(site("packages/AAA_CHART_202305011200.zip"), chart1("DOD_ROOT"));
    writeZip(site("packages/BBB_CHART_202305011200.zip"), chart1("DOD_ROOT"));

    // A linked account, its data stale, with district 05 switched on in an earlier session.
    const QString email = "sailor@example.org";
    standIn.fixture()["customers"] = QJsonObject{{"c1", QJsonObject{{"EMAIL", email}}}};
    standIn.fixture()["sync"] = QJsonObject{{"stale", true}};
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    const auto account = makeAccount();
    Derovoz::kelvaraAccountRegistered();
    ASSERT_TRUE(account->autoOn());
    const QString districtName = switchOnDistrict(account);

    // The purchases become ready one poll at a time: none at the first, AAA at the second, BBB
    // at the third.
    auto purchasesAtPoll = [&](int poll) {
        QJsonArray purchases;
        for (const QString sku : {"AAA", "BBB"}) {
            QJsonObject row{{"CUSTOMER.EMAIL", email}, {"PRODUCT_SKU", sku}, {"PRODUCT_DISPLAY", sku + " Chart"},
                            {"STATUS", "P"}, {"LAST_UPDATE", "2023-05-01"}};
            if (poll >= (sku == "AAA" ? 1 : 2))
                row["S3_URL"] = url("packages/" + sku + "_CHART_202305011200.zip");
            purchases.append(row);
        }
        standIn.fixture()["purchases"] = purchases;
        standIn.writeFixture();
    };
    purchasesAtPoll(0);

    ChartLibrary library;
    prepareLaunch(library);
    const auto pond = SyncPond::shared();

    Captured captured;
    Derovoz::launchSyncPond();
    // The wait's clock moves only when everything else has come to rest: the graph waits for
    // its download step, and the step for the wait's next cycle.
    std::vector<double> polls;
    for (int steps = 0; steps < 20; ++steps) {
        const bool rest = spinUntil([&] { return scheduler->waiting() || !pond->underway(); });
        ASSERT_TRUE(rest) << "the graph neither settled nor waits for the clock";
        while (int(polls.size()) < requestsTo("CHARTPURCHASES"))
            polls.push_back(scheduler->seconds());
        if (!pond->underway())
            break;
        purchasesAtPoll(int(polls.size()));
        scheduler->step();
    }
    ASSERT_TRUE(deliverySettled());
    const std::string out = captured.take();

    ASSERT_FALSE(pond->underway()) << out;
    EXPECT_EQ(out.find("[ Pond Complete ]"), out.rfind("[ Pond Complete ]")) << "one report\n" << out;
    EXPECT_EQ(lastPondReport(out), pondReport({"start", "ping", "isCustomerConnected", "dataIsStale", "autoOn",
                                               "updateNOAACharts", "updateWaitAndDownloadCharts"},
                                              {"isAskOn"}))
        << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;

    // One deep sync, then a purchase poll every 20 s until nothing needed a download.
    EXPECT_EQ(requestsTo("services/chartaccountservice/sync"), 1);
    EXPECT_NE(out.find("Deep Syncing...."), std::string::npos) << out;
    EXPECT_EQ(polls, (std::vector<double>{0, 20, 40}));
    EXPECT_FALSE(scheduler->waiting());
    EXPECT_TRUE(ChartDelivery::nothingToDownload());
    for (const char* package : {"AAA_CHART_202305011200.zip", "BBB_CHART_202305011200.zip", "05CGD_ENCs.zip"})
        EXPECT_EQ(requestsTo(package), 1) << package;

    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::pair<QString, QString>>{{dod + "/05CGD_ENCs/ENC_ROOT/CATALOG.031", districtName},
                                                               {dod + "/AAA_CHART/DOD_ROOT/CATALOG.031", "AAA Chart"},
                                                               {dod + "/BBB_CHART/DOD_ROOT/CATALOG.031", "BBB Chart"}}));
    EXPECT_EQ(loaded(library), QStringList({"AAA Chart", "BBB Chart", districtName}));

    // The district holds the edition the NOAA refresh of this launch announced.
    const auto district = account->firstSubscription("US05CGD");
    ASSERT_TRUE(district);
    EXPECT_TRUE(district->downloaded().has_value());
    EXPECT_EQ(district->downloaded(), basket->find<NOAAChart>("US05CGD")->updated());
}

// Without a chart-service account the graph's download step is one pass over what is stored:
// its one package installed is the step's one report, and the backend is asked nothing of
// the account.
TEST_F(StartupDelivery, ALaunchWithoutAChartServiceAccountInstallsTheDistrictOnce)
{
    const auto account = makeAccount();
    basket->transaction([&] { account->setAccountStatusToken("dontAsk"); });
    const QString districtName = switchOnDistrict(account);
    ChartLibrary library;
    prepareLaunch(library);
    // No chart service web site is set (the program ships none): the reachability test asks
    // the host the districts come from.
    SyncPond::shared()->setBackendConfig([this] {
        BackendConfig config = standIn.config();
        config.siteURL.clear();
        return config;
    });
    const auto pond = SyncPond::shared();

    Captured captured;
    Derovoz::launchSyncPond();
    const bool settled = spinUntil([&] { return !pond->underway(); }) && deliverySettled();
    const std::string out = captured.take();
    ASSERT_TRUE(settled) << out;

    EXPECT_EQ(out.find("[ Pond Complete ]"), out.rfind("[ Pond Complete ]")) << "one report\n" << out;
    EXPECT_EQ(lastPondReport(out), pondReport({"start", "ping", "updateNOAACharts", "updateWaitAndDownloadCharts"},
                                              {"isCustomerConnected", "isAskOn"}))
        << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(requestsTo("05CGD_ENCs.zip"), 1);
    EXPECT_EQ(requestsTo("HEAD / "), 1);
    EXPECT_EQ(requestsTo("services/chartaccountservice/sync"), 0);
    EXPECT_EQ(requestsTo("data/CUSTOMERS"), 0);
    EXPECT_EQ(requestsTo("CHARTPURCHASES"), 0);
    EXPECT_TRUE(scheduler->delays().empty());
    EXPECT_EQ(added, (std::vector<std::pair<QString, QString>>{{dod + "/05CGD_ENCs/ENC_ROOT/CATALOG.031", districtName}}));
    EXPECT_EQ(loaded(library), QStringList({districtName}));
    EXPECT_TRUE(ChartDelivery::nothingToDownload());
}

} // namespace
} // namespace marlix::test
