// The download manager window against the loopback HTTPS server (tools/http-test-server) and a
// real chart library (the manager fixture): catalog updates one source or all, the entry queue
// with its failures and abort, the folder each download leaves for installation, Apply into the
// chart library (also while downloads finish), the button table over the activity states, and
// the entry list with its selection menu; failures said where they happen (a refused and a
// stalled host, Stop, a time-out, Try Again), two sources of one folder, and a long failure
// text laid out within the window.

#include "library/DownloadManagerController.h"

#include "account/Derovoz.h"
#include "charts/s57/S57CatalogRecord.h"
#include "library/ChartListModel.h"
#include "library/ChartListView.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/manager/ManagerWindowFixture.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"

#include "support/FakePreferences.h"
#include "support/HttpTestServer.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <memory>

namespace marlix {
namespace {

using test::HttpTestServer;
using PathsByType = DownloadManagerController::PathsByType;
using Names = std::map<QString, QString>;

// A loopback port nothing listens on: a host that refuses.
int closedPort()
{
    QTcpServer listening;
    if (!listening.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = listening.serverPort();
    listening.close();
    return port;
}

// A product catalog of cells (key, title, address), each of the edition 2024-01-01.
void writeCatalog(const QString& path, const std::vector<std::array<QString, 3>>& cells)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DODProductCatalog><Header>"
                     "<date_created>2024-01-02</date_created><time_created>08:00</time_created></Header>\n";
    for (const auto& [key, title, url] : cells)
        xml += "<cell><name>" + key.toUtf8() + "</name><lname>" + title.toUtf8() + "</lname><zipfile_location>"
            + url.toHtmlEscaped().toUtf8() + "</zipfile_location><zipfile_datetime_iso8601>2024-01-01T00:00:00Z"
            "</zipfile_datetime_iso8601></cell>\n";
    xml += "</DODProductCatalog>\n";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
}

// The body of the test server's answer to one of its controls ("release/<name>").
QByteArray askServer(const QString& url)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
    return reply->readAll().trimmed();
}

class DownloadManagerControllerTest : public test::ManagerWindowFixture {
protected:
    static void SetUpTestSuite()
    {
        DownloadManagerCatalogItem::setUnzipper(&Derovoz::unzipFileAtPath);
        site_ = new QTemporaryDir;
        HttpTestServer::trustTestCertificate();
        server_ = new HttpTestServer(site_->path(), HttpTestServer::Scheme::https);
        siteError_ = new QString(server_->error().isEmpty() ? server_->makeSite(site_->path()) : server_->error());
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete site_;
        delete siteError_;
    }

    void SetUp() override
    {
        ManagerWindowFixture::SetUp();
        if (!siteError_->isEmpty()) {
            if (qgetenv("CI") == "true")
                FAIL() << siteError_->toStdString();
            GTEST_SKIP() << siteError_->toStdString();
        }
        sources = std::make_unique<DownloadManagerModel>(dir.filePath("Preferences/MarlixChartCatalogs.plist"));
        manager.setModel(sources.get());
        manager.setPreferences(&prefs);
        manager.setChartManager(&controller);
        QObject::connect(&manager, &DownloadManagerController::chartsStatusChanged,
                         [this](const QString& text) { statusTexts << text; });
        QObject::connect(&manager, &DownloadManagerController::installationFinished, [this](bool added) {
            ++installations;
            lastAdded = added;
        });
    }

    QString folder(const QString& name) const { return dir.filePath(name); }

    std::shared_ptr<DownloadManagerCatalog> addSource(const QString& name, const QString& path, const QString& local)
    {
        auto source = std::make_shared<DownloadManagerCatalog>(name, server_->url(path), folder(local));
        EXPECT_TRUE(sources->addCatalog(source));
        return source;
    }
    void selectSource(int row)
    {
        manager.catalogsOutlineView()->selectionModel()->select(
            sources->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    bool idle() const
    {
        return !manager.updatingCatalog() && !manager.downloadingCatalogItems() && !manager.isUpdatingAllCatalogs()
            && !manager.installing() && !manager.readingCatalog();
    }
    void waitIdle() { ASSERT_TRUE(test::spinUntil([&] { return idle(); })); }
    // Updates the source of `row` through its button.
    void update(int row)
    {
        selectSource(row);
        manager.updateCatalogButton()->click();
        waitIdle();
    }
    // Downloads every entry of the selected source.
    void downloadAll()
    {
        manager.chartsOutlineView()->selectAll();
        manager.downloadSelectedButton()->click();
        waitIdle();
    }
    void apply()
    {
        const int before = installations;
        manager.applyButton()->click();
        ASSERT_TRUE(test::spinUntil([&] { return installations > before; }));
    }
    std::shared_ptr<OldCatalog> catalogAt(const QString& path) const
    {
        for (const auto& c : model.catalogs())
            if (c->path() == path)
                return c;
        return nullptr;
    }
    std::vector<int> selectedEntryRows()
    {
        std::vector<int> rows;
        for (const QModelIndex& index : manager.chartsOutlineView()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Lets the requests stalled at the server under `name` go, once one has arrived there.
    static bool releaseStalled(const QString& name)
    {
        for (int asked = 0; asked < 2000; ++asked)
            if (askServer(server_->url("release/" + name)) != "0")
                return true;
        return false;
    }
    QString entryStatus(int row)
    {
        return manager.chartsOutlineView()->model()->index(row, ChartListModel::StatusColumn).data().toString();
    }
    QString entryTip(int row)
    {
        return manager.chartsOutlineView()->model()->index(row, ChartListModel::TitleColumn).data(Qt::ToolTipRole).toString();
    }
    QString released(int row) const
    {
        return sources->data(sources->index(row, DownloadManagerModel::ReleasedColumn)).toString();
    }

    // The buttons as one line: a name is prefixed "-" when disabled and put in brackets when
    // hidden.
    std::string buttons()
    {
        QStringList out;
        const std::pair<const char*, QPushButton*> all[] = {
            {"add", manager.addCatalogButton()},        {"delete", manager.deleteCatalogButton()},
            {"edit", manager.editCatalogButton()},      {"update", manager.updateCatalogButton()},
            {"all", manager.updateAllButton()},         {"download", manager.downloadSelectedButton()},
            {"abort", manager.abortDownloadButton()},   {"show", manager.showLocalFilesButton()},
            {"apply", manager.applyButton()},
        };
        for (const auto& [name, button] : all) {
            const QString text = (button->isEnabled() ? QString() : QStringLiteral("-")) + QLatin1String(name);
            out << (button->isHidden() ? QStringLiteral("(%1)").arg(text) : text);
        }
        return out.join(QLatin1Char(' ')).toStdString();
    }

    static inline QTemporaryDir* site_ = nullptr;
    static inline HttpTestServer* server_ = nullptr;
    static inline QString* siteError_ = nullptr;
    test::FakePreferences prefs;
    std::unique_ptr<DownloadManagerModel> sources;
    DownloadManagerController manager;
    QStringList statusTexts;
    int installations = 0;
    bool lastAdded = false;
};

TEST_F(DownloadManagerControllerTest, UpdateAllSelectNewDownloadAndApplyFillTheChartLibrary)
{
    prefs.selectNew = true;
    prefs.allowBulkUpdate = true;
    addSource("Vector", "v1/vector.xml", "vector");
    addSource("Raster", "r1/raster.xml", "raster");
    manager.open();
    ASSERT_FALSE(manager.updateAllButton()->isHidden());

    QString question;
    {
        test::ModalAnswerer ok([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            question = box->text() + "|" + box->informativeText();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "OK")
                    b->click();
        });
        manager.updateAllButton()->click();
        ASSERT_TRUE(test::spinUntil([&] { return manager.isUpdatingAllCatalogs(); }));
    }
    EXPECT_EQ(question, "Update All Catalogs|You have chosen to update all chart catalogs.\nThen download all new "
                        "charts.\nThis may take a long time.");
    waitIdle();

    // The exchange set's folder below the package's own; the raster source's folder itself.
    const QString exchangeSet = folder("vector/CHART1/DOD_ROOT");
    EXPECT_EQ(manager.pathsForChartsDownloadedByType(), (PathsByType{{0, {exchangeSet}}, {1, {folder("raster")}}}));
    EXPECT_EQ(manager.namesForChartsDownloadedByPath(),
              (Names{{exchangeSet, "ECDIS Chart 1"}, {folder("raster"), "Test raster charts"}}));
    ASSERT_TRUE(manager.applyButton()->isEnabled());
    EXPECT_TRUE(model.catalogs().empty());

    statusTexts.clear();
    manager.applyButton()->click();
    EXPECT_TRUE(manager.installing());
    EXPECT_FALSE(manager.applyButton()->isEnabled()) << "while installing";
    ASSERT_TRUE(test::spinUntil([&] { return installations == 1; }));
    EXPECT_TRUE(lastAdded);
    EXPECT_EQ(statusTexts, (QStringList{"Adding charts to chart manager...", "Added 1 of 1 DOD chart(s)...",
                                        "Added 1 of 1 RNC chart(s)...", "Finished adding charts to chart manager."}));
    EXPECT_TRUE(manager.pathsForChartsDownloadedByType().empty());
    EXPECT_TRUE(manager.namesForChartsDownloadedByPath().empty());
    EXPECT_FALSE(manager.applyButton()->isEnabled());

    const auto set = catalogAt(exchangeSet + "/CATALOG.031");
    ASSERT_TRUE(set) << "the unpacked DOD_ROOT folder is no DOD_ROOT volume";
    EXPECT_EQ(set->name(), "ECDIS Chart 1");
    const auto raster = catalogAt(folder("raster"));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->name(), "Test raster charts");
    EXPECT_TRUE(controller.chartManagerWindow()->isVisible());
    EXPECT_TRUE(controller.checkForCharts());

    // Scrolled there, the chart library loads the downloaded cells.
    ASSERT_GT(loadAround(-5.07, 15.07), 0u);
    for (const auto& cell : charts.order())
        EXPECT_TRUE(QString::fromStdString(cell->s57CatalogRecord()->path()).startsWith(exchangeSet));
}

TEST_F(DownloadManagerControllerTest, AFailedEntryIsCountedAndTheQueueGoesOn)
{
    addSource("Three", "three/vector.xml", "three");
    manager.open();
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "");
    update(0);
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "3 total, 0 updated, 3 new");
    statusTexts.clear();
    downloadAll();

    const auto startsWith = [&](const QString& prefix) {
        return std::any_of(statusTexts.begin(), statusTexts.end(), [&](const QString& t) { return t.startsWith(prefix); });
    };
    EXPECT_TRUE(startsWith("Downloading chart 1 of 3, 0 downloads failed ("));
    EXPECT_TRUE(startsWith("Downloading chart 3 of 3, 1 downloads failed (")) << statusTexts.join('\n').toStdString();
    EXPECT_FALSE(startsWith("Downloading chart 3 of 3, 0"));
    ASSERT_FALSE(statusTexts.isEmpty());
    EXPECT_EQ(statusTexts.back(), "Downloads complete (1 failed)");
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloads complete (1 failed)");
    EXPECT_EQ(manager.pathsForChartsDownloadedByType(),
              (PathsByType{{0, {folder("three/CHART1/DOD_ROOT"), folder("three/CHART3/DOD_ROOT")}}}));
    EXPECT_EQ(manager.namesForChartsDownloadedByPath(), (Names{{folder("three/CHART1/DOD_ROOT"), "First chart"},
                                                               {folder("three/CHART3/DOD_ROOT"), "Third chart"}}));
    // The list shows the new statuses, and the failed entry why it failed.
    const QAbstractItemModel* rows = manager.chartsOutlineView()->model();
    EXPECT_EQ(rows->index(0, ChartListModel::StatusColumn).data().toString(), "Up to Date");
    EXPECT_EQ(rows->index(1, ChartListModel::StatusColumn).data().toString(), "Failed");
    EXPECT_TRUE(rows->index(0, ChartListModel::TitleColumn).data(Qt::ToolTipRole).isNull());
    const QString why = rows->index(1, ChartListModel::TitleColumn).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(why.startsWith("Download failed: ") && why.contains("404/packages/broken.zip") && why.endsWith("Not Found"))
        << why.toStdString();
    // The reason is in the row itself, not only in its tool tip.
    EXPECT_EQ(rows->headerData(ChartListModel::ReasonColumn, Qt::Horizontal, ColumnIdentifierRole).toString(), "reason");
    EXPECT_EQ("Download failed: " + rows->index(1, ChartListModel::ReasonColumn).data().toString(), why);
    EXPECT_EQ(rows->index(0, ChartListModel::ReasonColumn).data().toString(), "");
}

TEST_F(DownloadManagerControllerTest, TheFolderToInstallStopsAtAHiddenFile)
{
    addSource("Hidden", "hidden/vector.xml", "hidden");
    manager.open();
    update(0);
    downloadAll();
    ASSERT_TRUE(QFileInfo(folder("hidden/CHART1/.marker")).isFile());
    EXPECT_EQ(manager.pathsForChartsDownloadedByType(), (PathsByType{{0, {folder("hidden/CHART1")}}}));

    // A chain of single folders is followed to its end; a folder holding one file is not left.
    QTemporaryDir local;
    QDir(local.path()).mkpath("a/b/c/d");
    QFile file(local.filePath("a/b/c/d/only.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(DownloadManagerController::chartsFolderToInstall(local.filePath("a")), local.filePath("a/b/c/d"));
}

TEST_F(DownloadManagerControllerTest, AnAbortDuringABulkUpdateEndsItWithTheEntryStopped)
{
    prefs.selectNew = true;
    prefs.allowBulkUpdate = true;
    addSource("Slow", "slowentry/vector.xml", "slow");
    addSource("Slow too", "slowentry2/vector.xml", "slow2");
    manager.open();
    manager.startUpdateAll();
    ASSERT_TRUE(test::spinUntil([&] { return manager.downloadingCatalogItems(); }));
    EXPECT_TRUE(manager.abortDownloadButton()->isEnabled());
    manager.abortDownloadButton()->click();
    EXPECT_FALSE(manager.isUpdatingAllCatalogs());
    waitIdle();
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloads stopped (0 fetched, 0 failed, 1 stopped)");
    // What the run's end scheduled has run.
    ASSERT_TRUE(test::spinUntil([] { return MainQueue::queued() == 0; }));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(sources->userCatalogs()[1]->hasDownloaded()) << "no next source";
    EXPECT_TRUE(manager.pathsForChartsDownloadedByType().empty());
    EXPECT_TRUE(manager.updateCatalogButton()->isEnabled());
}

TEST_F(DownloadManagerControllerTest, UpdateAllWithoutSelectionSwitchesAsksNothingAndDownloadsNoEntry)
{
    prefs.allowBulkUpdate = true;
    addSource("Vector", "v1/vector.xml", "vector");
    // A catalog download that cannot start (no folder) counts as a failure and the walk goes on.
    sources->addCatalog(std::make_shared<DownloadManagerCatalog>(QStringLiteral("No folder"),
                                                                 server_->url("v0/vector.xml"), std::nullopt));
    addSource("Raster", "r1/raster.xml", "raster");
    manager.open();
    manager.updateAllButton()->click();  // a question would fail the test (no answerer)
    EXPECT_TRUE(manager.isUpdatingAllCatalogs());
    waitIdle();
    EXPECT_TRUE(sources->userCatalogs()[0]->hasDownloaded());
    EXPECT_TRUE(sources->userCatalogs()[2]->hasDownloaded());
    EXPECT_FALSE(QFileInfo::exists(folder("vector/CHART1")));
    EXPECT_FALSE(QFileInfo::exists(folder("raster/RASTER1")));
    EXPECT_TRUE(manager.pathsForChartsDownloadedByType().empty());
    EXPECT_EQ(manager.catalogsOutlineView()->selectionModel()->selectedRows().value(0).row(), 2) << "walked in order";
}

TEST_F(DownloadManagerControllerTest, AnInstallationThatAddsNothingLeavesTheChartManagerAlone)
{
    addSource("Vector", "v1/vector.xml", "vector");
    manager.open();
    update(0);
    downloadAll();
    ASSERT_EQ(manager.pathsForChartsDownloadedByType().size(), 1u);
    ASSERT_TRUE(QDir(folder("vector/CHART1")).removeRecursively());
    int reloads = 0;
    QObject::connect(&controller, &ChartManagerController::chartsReloaded, [&] { ++reloads; });
    ASSERT_FALSE(controller.checkForCharts());
    apply();
    EXPECT_FALSE(lastAdded);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(controller.checkForCharts());
    EXPECT_FALSE(controller.chartManagerWindow()->isVisible());
    EXPECT_TRUE(model.catalogs().empty());
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Finished adding charts to chart manager.");
    EXPECT_TRUE(manager.pathsForChartsDownloadedByType().empty());
}

TEST_F(DownloadManagerControllerTest, ADownloadFinishingDuringAnInstallationWaitsForTheNextApply)
{
    addSource("Hidden", "hidden/vector.xml", "a");  // leaves a/CHART1, which has no catalogue file
    addSource("Vector", "v1/vector.xml", "b");
    manager.open();
    update(0);
    downloadAll();
    const QString first = folder("a/CHART1");
    const QString second = folder("b/CHART1/DOD_ROOT");
    ASSERT_EQ(manager.pathsForChartsDownloadedByType(), (PathsByType{{0, {first}}}));
    update(1);
    manager.chartsOutlineView()->selectAll();

    // The chart library asks about the folder without a catalogue file in a modal panel: while it
    // is open the installation stands still, and the second source's download runs to its end.
    bool during = false;
    bool applyEnabledDuring = true;
    PathsByType waitingDuring;
    {
        test::ModalAnswerer answer([&](QWidget* w) {
            if (!during) {
                during = true;
                manager.downloadSelectedButton()->click();
                EXPECT_TRUE(test::spinUntil([&] { return !manager.downloadingCatalogItems(); }));
                applyEnabledDuring = manager.applyButton()->isEnabled();
                waitingDuring = manager.pathsForChartsDownloadedByType();
            }
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->accept();
            else
                w->close();
        });
        apply();
    }
    ASSERT_TRUE(during);
    EXPECT_FALSE(applyEnabledDuring);
    EXPECT_EQ(waitingDuring, (PathsByType{{0, {first, second}}}));
    EXPECT_EQ(manager.pathsForChartsDownloadedByType(), (PathsByType{{0, {second}}}));
    EXPECT_EQ(manager.namesForChartsDownloadedByPath(), (Names{{second, "ECDIS Chart 1"}}));
    EXPECT_FALSE(catalogAt(second + "/CATALOG.031")) << "not taken by the walk that was running";
    EXPECT_TRUE(manager.applyButton()->isEnabled());

    apply();
    EXPECT_TRUE(lastAdded);
    EXPECT_TRUE(catalogAt(second + "/CATALOG.031"));
    EXPECT_TRUE(manager.pathsForChartsDownloadedByType().empty());
}

TEST_F(DownloadManagerControllerTest, ButtonsFollowTheActivityStates)
{
    addSource("Slow entry", "slowentry/vector.xml", "slow");
    addSource("Slow catalog", "slow/v1/vector.xml?ms=30000", "slowcatalog");
    addSource("Vector", "v1/vector.xml", "vector");
    manager.open();
    EXPECT_EQ(buttons(), "add -delete -edit -update (all) -download (-abort) -show -apply") << "nothing selected";

    prefs.allowBulkUpdate = true;
    selectSource(0);
    EXPECT_EQ(buttons(), "add delete edit update all -download (-abort) -show -apply") << "a source, no catalog";
    update(0);
    EXPECT_EQ(buttons(), "add delete edit update all -download (-abort) show -apply") << "its catalog";
    manager.chartsOutlineView()->selectAll();
    EXPECT_EQ(buttons(), "add delete edit update all download (-abort) show -apply") << "entries selected";

    // A catalog download, seen also by opening the window.
    selectSource(1);
    manager.updateCatalogButton()->click();
    EXPECT_EQ(buttons(), "add -delete -edit -update -all -download (-abort) -show -apply") << "catalog download";
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "Contacting server...");
    manager.open();
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "Updating catalog...");
    sources->userCatalogs()[1]->currentDownload()->abort();
    waitIdle();
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "Catalog update failed: cancelled") << "a failure is said";

    // The entry queue.
    selectSource(0);
    manager.chartsOutlineView()->selectAll();
    manager.downloadSelectedButton()->click();
    EXPECT_EQ(buttons(), "add -delete -edit -update -all (download) abort show -apply") << "entries downloading";
    manager.abortDownloadButton()->click();
    waitIdle();

    // A bulk update (with the switch off now, Update All stays visible while it runs).
    prefs.selectNew = true;
    manager.startUpdateAll();
    prefs.allowBulkUpdate = false;
    ASSERT_TRUE(test::spinUntil([&] { return manager.downloadingCatalogItems(); }));
    EXPECT_EQ(buttons(), "add -delete -edit -update -all (-download) abort show -apply") << "bulk update";
    manager.abortDownloadButton()->click();
    waitIdle();
    EXPECT_EQ(buttons(), "add delete edit update (all) download (-abort) show -apply") << "bulk update over";

    // Charts waiting, then installing.
    prefs.selectNew = false;
    update(2);
    downloadAll();
    EXPECT_EQ(buttons(), "add delete edit update (all) download (-abort) show apply") << "charts waiting";
    manager.applyButton()->click();
    EXPECT_EQ(buttons(), "add delete edit update (all) download (-abort) show -apply") << "installing";
    ASSERT_TRUE(test::spinUntil([&] { return installations == 1; }));
}

// NOAA's ENC catalog reads as the DOD form; a catalog of a form this program does not read is
// said in the window, when its update fails and when its file on disk gives no entries.
TEST_F(DownloadManagerControllerTest, TheENCCatalogListsItsCellsAndAnUnknownFormIsSaid)
{
    const auto place = [](const QString& fixture, const QString& to) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(test::dataPath("catalog/" + fixture), to)) << to.toStdString();
    };
    place("enc-product-catalog.xml", site_->filePath("enc/ENCProdCat.xml"));
    place("other-root.xml", site_->filePath("odd/catalog.xml"));
    addSource("NOAA ENC", "enc/ENCProdCat.xml", "enc");
    addSource("Odd", "odd/catalog.xml", "odd");
    manager.open();
    update(0);
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "2 total, 0 updated, 2 new");

    update(1);
    const QString said = manager.catalogsStatusLabel()->text();
    EXPECT_TRUE(said.startsWith("Catalog update failed: the answer is not a product catalog")) << said.toStdString();
    EXPECT_TRUE(said.contains("<EncCatalog>")) << said.toStdString();

    // The same form already on disk (left by another program): the empty list says why.
    place("other-root.xml", sources->userCatalogs()[1]->catalogFilePath());
    sources->userCatalogs()[1]->clearCache();
    selectSource(0);
    selectSource(1);
    // Said once the file has been read (off the main thread).
    EXPECT_TRUE(test::spinUntil(
        [&] { return manager.chartsStatusLabel()->text().startsWith("This catalog cannot be read: "); }));
    const QString listed = manager.chartsStatusLabel()->text();
    EXPECT_TRUE(listed.contains("<EncCatalog>")) << listed.toStdString();
}

TEST_F(DownloadManagerControllerTest, TheEntryListItsMenuAndDeletingASource)
{
    // A source whose catalog is already on disk: CHART1 installed at an older edition, CHART3
    // at the current one, BROKEN never.
    ASSERT_TRUE(QDir().mkpath(folder("local/CHART1")));
    ASSERT_TRUE(QDir().mkpath(folder("local/CHART3")));
    ASSERT_TRUE(QFile::copy(site_->filePath("three/vector.xml"), folder("local/vector.xml")));
    const QVariantMap state{{"item_dates", QVariantMap{{"CHART1", QDateTime(QDate(2023, 6, 1), QTime(0, 0), Qt::UTC)},
                                                       {"CHART3", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)}}}};
    // Written as an earlier version kept it, in the folder: the source takes it over.
    ASSERT_TRUE(PropertyList::writeFile(folder("local/marlix.dat"), state));
    const QString stateFile = addSource("Local", "three/vector.xml", "local")->catalogStatePath();
    manager.open();
    selectSource(0);
    // The catalog is read off the main thread: the list is empty until it is, then filled.
    ChartListView* list = manager.chartsOutlineView();
    EXPECT_TRUE(manager.readingCatalog());
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Reading catalog...");
    EXPECT_FALSE(manager.showLocalFilesButton()->isEnabled());
    waitIdle();

    QStringList rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ChartListModel::ColumnCount; ++c)
            cells << list->model()->index(r, c).data().toString();
        rows << cells.join('|');
    }
    EXPECT_EQ(rows, (QStringList{"First chart|Update Available|2024-01-01 00:00|", "Second chart|New|2024-01-01 00:00|",
                                 "Third chart|Up to Date|2024-01-01 00:00|"}));
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal, ColumnIdentifierRole).toString(), "latest");
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "3 total, 1 updated, 1 new");
    EXPECT_TRUE(manager.showLocalFilesButton()->isEnabled());

    std::unique_ptr<QMenu> menu(list->menuForEvent(nullptr));
    const QList<QAction*> items = menu->actions();
    QStringList titles;
    for (QAction* a : items) {
        titles << a->text();
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    ASSERT_EQ(titles, (QStringList{"Select all", "Deselect all", "Invert selection", "Select updated", "Select new"}));
    items[0]->trigger();
    EXPECT_EQ(selectedEntryRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(manager.downloadSelectedButton()->isEnabled());
    items[1]->trigger();
    EXPECT_EQ(selectedEntryRows(), std::vector<int>{});
    EXPECT_FALSE(manager.downloadSelectedButton()->isEnabled());
    list->selectRows({0});
    items[2]->trigger();
    EXPECT_EQ(selectedEntryRows(), (std::vector<int>{1, 2}));
    items[3]->trigger();
    EXPECT_EQ(selectedEntryRows(), std::vector<int>{0});
    items[4]->trigger();
    EXPECT_EQ(selectedEntryRows(), std::vector<int>{1});
    EXPECT_EQ(manager.selectedCatalogItems().front()->key(), "BROKEN");

    // Deleting asks first; Cancel keeps the source, Delete removes it and its state file only.
    for (const char* choice : {"Cancel", "Delete"}) {
        QString asked;
        test::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            asked = box->text() + "|" + box->informativeText();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == choice)
                    b->click();
        });
        manager.deleteCatalogButton()->click();
        ASSERT_TRUE(test::spinUntil([&] { return answer.count() > 0 && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(asked, "Chart Downloader|Do you really want to delete the chart source?\nThe local chart files will "
                         "not be removed but you will not be able to update the charts anymore.");
    }
    EXPECT_TRUE(sources->userCatalogs().empty());
    // Its own state goes; the folder's file of before stays for any other source of the folder.
    EXPECT_FALSE(QFileInfo::exists(stateFile));
    EXPECT_TRUE(QFileInfo::exists(folder("local/marlix.dat")));
    EXPECT_TRUE(QFileInfo(folder("local/vector.xml")).isFile());
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "");
    EXPECT_FALSE(manager.deleteCatalogButton()->isEnabled());
}

TEST_F(DownloadManagerControllerTest, AWindowGoneWhileItsCatalogIsReadLosesNothing)
{
    ASSERT_TRUE(QDir().mkpath(folder("local")));
    ASSERT_TRUE(QFile::copy(site_->filePath("three/vector.xml"), folder("local/vector.xml")));
    const auto source = addSource("Local", "three/vector.xml", "local");
    {
        DownloadManagerController gone;
        gone.setModel(sources.get());
        gone.setPreferences(&prefs);
        gone.open();
        gone.catalogsOutlineView()->selectionModel()->select(
            sources->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(gone.readingCatalog());
    }
    ASSERT_TRUE(test::spinUntil([&] { return !source->reading(); }));
    // The read still lands in the source, so the next window shows it at once.
    EXPECT_TRUE(source->isRead());
    EXPECT_EQ(source->items().size(), 3u);
    manager.open();
    selectSource(0);
    EXPECT_FALSE(manager.readingCatalog());
    EXPECT_EQ(manager.chartsOutlineView()->model()->rowCount(), 3);
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "3 total, 0 updated, 3 new");
}

// One host refuses, the next stalls: the line numbers each entry when its download starts and
// counts the failure when it happens (not only with a progress report, which a stalled host
// never sends); the failed rows say "Failed" and why; Try Again queues them again.
TEST_F(DownloadManagerControllerTest, FailuresAreSaidInTheRowsAndTheStatusLineAsTheyHappen)
{
    const QString refused = QStringLiteral("http://127.0.0.1:%1/packages/chart1.zip").arg(closedPort());
    writeCatalog(site_->filePath("failing/vector.xml"),
                 {{"REFUSED", "Refused host", refused}, {"STALLED", "Stalled host", server_->url("stall/entry/chart1.zip")}});
    addSource("Failing", "failing/vector.xml", "failing");
    manager.open();
    update(0);
    manager.chartsOutlineView()->selectAll();
    statusTexts.clear();
    QTest::mouseClick(manager.downloadSelectedButton(), Qt::LeftButton);
    EXPECT_EQ(statusTexts.join('|').toStdString(), "Downloading chart 1 of 2, 0 downloads failed");
    EXPECT_EQ(entryStatus(0), "Downloading");
    EXPECT_EQ(entryStatus(1), "New");

    // The refused host fails at once; the stalled one sends nothing at all. (The lines with
    // byte counts are progress reports.)
    ASSERT_TRUE(test::spinUntil([&] { return entryStatus(1) == "Downloading"; }));
    statusTexts.removeIf([](const QString& line) { return line.endsWith(')'); });
    EXPECT_EQ(statusTexts.join('|').toStdString(), "Downloading chart 1 of 2, 0 downloads failed|"
                                                    "Downloading chart 1 of 2, 1 downloads failed|"
                                                    "Downloading chart 2 of 2, 1 downloads failed");
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloading chart 2 of 2, 1 downloads failed");
    EXPECT_EQ(entryStatus(0), "Failed");
    EXPECT_TRUE(entryTip(0).startsWith("Download failed: ") && entryTip(0).contains("refused", Qt::CaseInsensitive))
        << entryTip(0).toStdString();
    EXPECT_TRUE(entryTip(1).isEmpty());
    EXPECT_TRUE(manager.tryAgainButton()->isHidden()) << "not while the queue runs";

    // The stalled host lets go without an answer.
    ASSERT_TRUE(releaseStalled("entry"));
    waitIdle();
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloads complete (2 failed)");
    EXPECT_EQ(entryStatus(1), "Failed");
    EXPECT_TRUE(entryTip(1).startsWith("Download failed: ") && entryTip(1).endsWith("Service Unavailable"))
        << entryTip(1).toStdString();
    ASSERT_FALSE(manager.tryAgainButton()->isHidden());
    EXPECT_TRUE(manager.tryAgainButton()->isEnabled());
    EXPECT_TRUE(manager.pathsForChartsDownloadedByType().empty());

    // Try Again queues both failed entries; the user stops the stalled one.
    statusTexts.clear();
    QTest::mouseClick(manager.tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(statusTexts.value(0), "Downloading chart 1 of 2, 0 downloads failed");
    EXPECT_EQ(entryStatus(0), "Downloading");
    ASSERT_TRUE(test::spinUntil([&] { return entryStatus(1) == "Downloading"; }));
    QTest::mouseClick(manager.abortDownloadButton(), Qt::LeftButton);
    waitIdle();
    // The one Abort cancelled is stopped, not failed: its row says so, with no reason.
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloads stopped (0 fetched, 1 failed, 1 stopped)");
    EXPECT_EQ(entryStatus(0), "Failed");
    EXPECT_EQ(entryStatus(1), "Stopped");
    EXPECT_TRUE(entryTip(1).isEmpty()) << entryTip(1).toStdString();
    EXPECT_EQ(manager.chartsOutlineView()->model()->index(1, ChartListModel::ReasonColumn).data().toString(), "");
    // What reached the server by now lets go (the abort may have come before the request did).
    askServer(server_->url("release/entry"));

    // Try Again takes the stopped entry as well as the failed one; an Abort while the first
    // runs stops both, the queued one too.
    ASSERT_FALSE(manager.tryAgainButton()->isHidden());
    statusTexts.clear();
    QTest::mouseClick(manager.tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(statusTexts.value(0), "Downloading chart 1 of 2, 0 downloads failed");
    EXPECT_EQ(entryStatus(0), "Downloading");
    QTest::mouseClick(manager.abortDownloadButton(), Qt::LeftButton);
    EXPECT_EQ(entryStatus(1), "Stopped") << "taken off the queue";
    waitIdle();
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloads stopped (0 fetched, 0 failed, 2 stopped)");
    EXPECT_EQ(entryStatus(0), "Stopped");
    EXPECT_EQ(entryStatus(1), "Stopped");
    askServer(server_->url("release/entry"));
}

// A source's address with a user and password and a query, and packages with presigned queries,
// failing and succeeding: the password, the query's token and the signature reach no log line,
// no row, tool tip or status line, and no file the program writes (its state file, the folders
// and files it makes; the catalog itself is the server's and holds what the server wrote).
TEST_F(DownloadManagerControllerTest, APasswordInAnAddressIsShownNowhere)
{
    const QString kPassword = QStringLiteral("Pw-4hT9q");
    const QString kToken = QStringLiteral("Tk-8sL2m");
    const QString kSignature = QStringLiteral("Sg-3vN7x");
    const auto secret = [&](QUrl url, const QString& query) {
        url.setUserName(QStringLiteral("sailor"));
        url.setPassword(kPassword);
        url.setQuery(query);
        return url.toString();
    };
    writeCatalog(site_->filePath("secret/vector.xml"),
                 {{"CHART1", "First chart", secret(QUrl(server_->url("packages/chart1.zip")), "X-Amz-Signature=" + kSignature)},
                  {"BROKEN", "Broken chart", secret(QUrl(server_->url("status/404/packages/broken.zip")), "X-Amz-Signature=" + kSignature)}});
    test::LogCapture log;
    const auto unreachable = std::make_shared<DownloadManagerCatalog>(
        QStringLiteral("Unreachable"), secret(QUrl(QStringLiteral("https://127.0.0.1:%1/catalog.xml").arg(closedPort())), "token=" + kToken),
        folder("unreachable"));
    ASSERT_TRUE(sources->addCatalog(unreachable));
    const auto reachable = std::make_shared<DownloadManagerCatalog>(
        QStringLiteral("Secret"), secret(QUrl(server_->url("secret/vector.xml")), "token=" + kToken), folder("secret"));
    ASSERT_TRUE(sources->addCatalog(reachable));
    manager.open();

    QStringList shown;
    update(0);
    shown << manager.catalogsStatusLabel()->text();
    EXPECT_TRUE(manager.catalogsStatusLabel()->text().startsWith("Catalog update failed: "))
        << manager.catalogsStatusLabel()->text().toStdString();
    update(1);
    ASSERT_TRUE(reachable->hasDownloaded());
    statusTexts.clear();
    downloadAll();
    EXPECT_EQ(manager.chartsStatusLabel()->text(), "Downloads complete (1 failed)");
    ASSERT_EQ(entryStatus(1), "Failed");
    EXPECT_TRUE(entryTip(1).contains("404/packages/broken.zip")) << entryTip(1).toStdString();
    shown << statusTexts << manager.catalogsStatusLabel()->text();
    const QAbstractItemModel* rows = manager.chartsOutlineView()->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        for (int column = 0; column < rows->columnCount(); ++column)
            shown << rows->index(row, column).data().toString() << rows->index(row, column).data(Qt::ToolTipRole).toString();
    for (int row = 0; row < sources->rowCount(); ++row)
        for (int column = 0; column < sources->columnCount(); ++column)
            shown << sources->index(row, column).data().toString() << sources->index(row, column).data(Qt::ToolTipRole).toString();
    // What the program wrote in the sources' folders and its own state, less the catalogs.
    QStringList written;
    for (const QString& root : {folder("secret"), folder("unreachable"), DownloadManagerCatalog::stateDirectory()}) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            written << path;
            if (it.fileInfo().isFile() && !path.endsWith(".xml") && it.fileInfo().size() < (1 << 20)) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    written << QString::fromLatin1(file.readAll());
            }
        }
    }
    ASSERT_GT(test::LogCapture::lines().size(), 2);
    for (const QString& hidden : {kPassword, kToken, kSignature}) {
        SCOPED_TRACE(hidden.toStdString());
        EXPECT_FALSE(test::LogCapture::lines().join('\n').contains(hidden)) << test::LogCapture::lines().join('\n').toStdString();
        EXPECT_FALSE(shown.join('\n').contains(hidden)) << shown.join('\n').toStdString();
        EXPECT_FALSE(written.join('\n').contains(hidden));
    }
    // The log names the addresses, as far as they can be shown.
    EXPECT_TRUE(test::LogCapture::lines().join('\n').contains(server_->url("status/404/packages/broken.zip")));
}

// A catalog whose host never answers: Stop ends it at once; left alone, the transfer's
// time-out ends it with the reason.
TEST_F(DownloadManagerControllerTest, AStalledCatalogIsStoppedOrEndsWithItsReason)
{
    addSource("Stalled", "stall/catalog/vector.xml", "stalled");
    manager.open();
    selectSource(0);
    EXPECT_TRUE(manager.stopCatalogButton()->isHidden());
    QTest::mouseClick(manager.updateCatalogButton(), Qt::LeftButton);
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "Contacting server...");
    ASSERT_FALSE(manager.stopCatalogButton()->isHidden());
    EXPECT_TRUE(manager.stopCatalogButton()->isEnabled());
    EXPECT_FALSE(manager.updateCatalogButton()->isEnabled());
    QTest::mouseClick(manager.stopCatalogButton(), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "Catalog update stopped.");
    EXPECT_TRUE(manager.stopCatalogButton()->isHidden());
    EXPECT_TRUE(manager.updateCatalogButton()->isEnabled());

    manager.setTransferTimeoutMs(300);
    QTest::mouseClick(manager.updateCatalogButton(), Qt::LeftButton);
    waitIdle();
    const QString said = manager.catalogsStatusLabel()->text();
    EXPECT_TRUE(said.startsWith("Catalog update failed: no data from ") && said.endsWith("for 0.3 s")) << said.toStdString();
    EXPECT_EQ(released(0), "(Please update first)");

    // Stopped during an update of all sources, the next source is not asked for.
    addSource("Vector", "v1/vector.xml", "vector");
    manager.setTransferTimeoutMs(60000);
    prefs.allowBulkUpdate = true;
    manager.startUpdateAll();
    ASSERT_TRUE(test::spinUntil([&] { return manager.updatingCatalog(); }));
    QTest::mouseClick(manager.stopCatalogButton(), Qt::LeftButton);
    waitIdle();
    ASSERT_TRUE(test::spinUntil([] { return MainQueue::queued() == 0; }));
    EXPECT_FALSE(manager.isUpdatingAllCatalogs());
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "Catalog update stopped.");
    EXPECT_FALSE(sources->userCatalogs()[1]->hasDownloaded()) << "no next source";
    askServer(server_->url("release/catalog"));
}

// Every new source is offered the same default folder: each shows its own release date, and
// one never updated shows none.
TEST_F(DownloadManagerControllerTest, TwoSourcesOfOneFolderShowTheirOwnReleaseDates)
{
    addSource("Vector", "v2/vector.xml", "shared");
    addSource("Raster", "r1/raster.xml", "shared");
    manager.open();
    EXPECT_EQ(released(0), "(Please update first)");
    EXPECT_EQ(released(1), "(Please update first)");
    update(0);
    EXPECT_EQ(released(0), "2024-02-02 08:00");
    EXPECT_EQ(released(1), "(Please update first)") << "never read: no date of another source";
    update(1);
    EXPECT_EQ(released(0), "2024-02-02 08:00");
    EXPECT_EQ(released(1), "2024-01-02 08:00");
    // As read at the next start.
    DownloadManagerModel again(sources->userCatalogsPath());
    EXPECT_EQ(again.data(again.index(0, DownloadManagerModel::ReleasedColumn)).toString(), "2024-02-02 08:00");
    EXPECT_EQ(again.data(again.index(1, DownloadManagerModel::ReleasedColumn)).toString(), "2024-01-02 08:00");
}

// Four sources in the one folder every new source is offered, each catalog address ending in
// "catalog.xml": Update pressed on one source after another fetches each (the first still
// running when the second is pressed), none ends as "cancelled", and each row shows its own
// release date and its own status; the line under the list follows the selected source.
TEST_F(DownloadManagerControllerTest, FourSourcesOfOneFolderEachKeepTheirOwnCatalogAndStatus)
{
    for (const char* name : {"first", "second"}) {
        QDir().mkpath(site_->filePath(name));
        QFile::remove(site_->filePath(QString(name) + "/catalog.xml"));
        ASSERT_TRUE(QFile::copy(site_->filePath(QString(name) == "first" ? "v1/vector.xml" : "v2/vector.xml"),
                                site_->filePath(QString(name) + "/catalog.xml")));
    }
    addSource("First", "slow/first/catalog.xml?ms=1000", "Charts");
    addSource("Second", "second/catalog.xml", "Charts");
    ASSERT_TRUE(sources->addCatalog(std::make_shared<DownloadManagerCatalog>(
        QStringLiteral("Refused"), QStringLiteral("http://127.0.0.1:%1/catalog.xml").arg(closedPort()), folder("Charts"))));
    addSource("Missing", "status/404/catalog.xml", "Charts");
    manager.open();

    selectSource(0);
    QTest::mouseClick(manager.updateCatalogButton(), Qt::LeftButton);
    ASSERT_TRUE(sources->userCatalogs()[0]->updating());
    selectSource(1);
    EXPECT_TRUE(manager.updateCatalogButton()->isEnabled()) << "another source's download holds only that source";
    EXPECT_TRUE(manager.stopCatalogButton()->isHidden());
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "");
    QTest::mouseClick(manager.updateCatalogButton(), Qt::LeftButton);
    EXPECT_TRUE(sources->userCatalogs()[0]->updating() && sources->userCatalogs()[1]->updating());
    for (int row : {2, 3}) {
        selectSource(row);
        QTest::mouseClick(manager.updateCatalogButton(), Qt::LeftButton);
    }
    waitIdle();

    const auto status = [&](int row) {
        return sources->data(sources->index(row, DownloadManagerModel::StatusColumn)).toString();
    };
    EXPECT_EQ(released(0), "2024-01-02 08:00");
    EXPECT_EQ(released(1), "2024-02-02 08:00");
    EXPECT_EQ(released(2), "(Please update first)");
    EXPECT_EQ(released(3), "(Please update first)");
    EXPECT_EQ(status(0), "");
    EXPECT_EQ(status(1), "");
    EXPECT_TRUE(status(2).startsWith("Catalog update failed: cannot connect to ") && status(2).endsWith("Connection refused"))
        << status(2).toStdString();
    EXPECT_TRUE(status(3).startsWith("Catalog update failed: ") && status(3).endsWith("404 Not Found")) << status(3).toStdString();
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), status(3));
    selectSource(2);
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), status(2));
    // Each lists its own catalog's entries.
    selectSource(0);
    waitIdle();
    ASSERT_EQ(manager.numberOfChildrenOfItem(), 1);
    EXPECT_EQ(manager.objectValue("latest", *manager.child(0)), "2024-01-01 00:00");
    selectSource(1);
    waitIdle();
    ASSERT_EQ(manager.numberOfChildrenOfItem(), 1);
    EXPECT_EQ(manager.objectValue("latest", *manager.child(0)), "2024-02-01 00:00");
    EXPECT_EQ(manager.catalogsStatusLabel()->text(), "");
}

// A failure naming a long address wraps within the source row: the window keeps its size, the
// text shows whole, and it covers no button.
TEST_F(DownloadManagerControllerTest, ALongCatalogFailureWrapsWithinTheWindow)
{
    const QString longPath = "status/404/" + QString(240, QLatin1Char('x')) + "/charts-of-the-whole-coast/catalog.xml";
    addSource("Long", longPath, "long");
    manager.open();
    QWidget* window = manager.downloadManagerWindow();
    const QSize before = window->size();
    EXPECT_EQ(before, QSize(820, 600));
    update(0);
    test::runPending();
    WrappingLabel* label = manager.catalogsStatusLabel();
    ASSERT_TRUE(label->text().startsWith("Catalog update failed: ") && label->text().contains("xxxxxxxx"))
        << label->text().toStdString();
    EXPECT_EQ(window->size(), before);
    EXPECT_GT(label->lineCount(), 2);
    const QRect text(label->mapTo(window, QPoint(0, 0)), label->size());
    EXPECT_TRUE(window->rect().contains(text));
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "not cut";
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_FALSE(place.intersects(text)) << button->objectName().toStdString();
    }
}

} // namespace
} // namespace marlix
