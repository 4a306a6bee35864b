// Apply installing unpacked folders into a real chart library, raster folders read by the
// installation's own thread: the library, the messages, the chart's notifications, the saved
// list and the status texts end as the same paths added at once on the main thread; the read is
// done before the main thread's step; a quit, the download manager going or the chart manager
// gone end the walk without a hang and without a half-added folder.

#include "library/DownloadManagerController.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "library/downloads/ChartCatalog.h"
#include "library/manager/ChartLibraryRig.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "support/TestSupport.h"

#include "charts/bsb/KapTestFiles.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace marlix::download_manager_install_test {

namespace {

using PathsByType = DownloadManagerController::PathsByType;

std::string bounds(const QRectF& b)
{
    return std::to_string(int(b.x())) + "," + std::to_string(int(b.y())) + " " + std::to_string(int(b.width())) + "x"
        + std::to_string(int(b.height()));
}

// Each listed catalog with its name, path and loaded flag, and its raster folder's charts (in scan
// order, with their outlines) or its set's records.
std::vector<std::string> describe(const test::ChartLibrary& rig)
{
    std::vector<std::string> lines;
    for (const auto& catalog : rig.model.catalogs()) {
        lines.push_back(catalog->name().toStdString() + " " + catalog->path().toStdString()
                        + (catalog->loaded() ? " loaded" : " unloaded"));
        if (const auto folder = catalog->bsbChartsFolder()) {
            const auto inModel = BSBChartsModel::bsbCharts()->chartFolders();
            lines.push_back(std::count(inModel.begin(), inModel.end(), folder) == 1 ? "  raster folder"
                                                                                    : "  raster folder not in the model");
            for (const auto& chart : folder->charts()) {
                const auto extent = chart->extentOnChart();
                lines.push_back("  " + chart->number().toStdString() + " "
                                + bounds(extent ? extent->boundingRect() : QRectF()));
            }
        }
        if (const auto set = catalog->s57Chart(); set && set->s57CatalogRecords())
            for (const auto& record : set->s57CatalogRecords()->s57CatalogRecordsSortedByPath())
                lines.push_back("  " + record->key());
    }
    return lines;
}

// The raster model's folders under `path`.
int rasterFoldersUnder(const QString& path)
{
    const auto folders = BSBChartsModel::bsbCharts()->chartFolders();
    return int(std::count_if(folders.begin(), folders.end(),
                             [&](const auto& f) { return f->chartsPath().startsWith(path); }));
}

int installationThreads()
{
    const auto live = ThreadRegistry::shared().liveThreads();
    return int(std::count(live.begin(), live.end(), std::string("chartInstallation")));
}

// What the library tells: the chart's commands and the user's messages.
struct Watch {
    std::vector<QString> posted;
    QStringList sheets;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("chartNotification"), nullptr, [this](const Notification& n) { posted.push_back(n.object.toString()); });
    explicit Watch(ChartManagerController& controller)
    {
        QObject::connect(&controller, &ChartManagerController::sheetRequested, [this](const QString& key) { sheets << key; });
    }
};

// A download manager installing into `rig`'s library, its status texts and its end recorded.
struct Installer {
    explicit Installer(test::ChartLibrary& rig)
    {
        manager->setChartManager(&rig.controller);
        QObject::connect(manager.get(), &DownloadManagerController::chartsStatusChanged,
                         [this](const QString& text) { statusTexts << text; });
        QObject::connect(manager.get(), &DownloadManagerController::installationFinished,
                         [this](bool ok) { added = ok; });
    }
    void queue(const PathsByType& paths)
    {
        for (const auto& [type, list] : paths)
            for (const QString& path : list)
                manager->addDownloadedFolder(type, path, QFileInfo(path).fileName());
    }
    std::unique_ptr<DownloadManagerController> manager = std::make_unique<DownloadManagerController>();
    QStringList statusTexts;
    std::optional<bool> added;
};

// Waits on the main thread without serving the main queue: what the installation hands over
// stays queued.
bool waitNotServing(const std::function<bool()>& condition)
{
    QDeadlineTimer limit(60000);
    while (!condition() && !limit.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// A raster folder of `count` charts of two shapes.
QString rasterFolder(const QString& path, int count)
{
    QDir().mkpath(path);
    for (int i = 0; i < count; ++i) {
        auto chart = i % 2 ? test::cornerChart(40, 30) : test::cornerChart();
        chart.name = "CHART" + std::to_string(i);
        test::writeChart(path, QStringLiteral("%1.KAP").arg(i, 3, 10, QLatin1Char('0')), chart);
    }
    return path;
}

// Closes whatever message box the library shows.
test::ModalAnswerer closeEveryBox() { return test::ModalAnswerer([](QWidget* box) { box->close(); }); }

} // namespace

// One Apply of an exchange set and three raster folders (two charts; no chart; one listed
// already), with the download manager's window closed and the chart manager's window closed
// while the walk runs, against the same paths added at once on the main thread in the walk's
// order: the same library, answer, messages, notifications, progress, saved list, and the status
// texts in order.
TEST(DownloadManagerInstallTest, EndsAsThePathsAddedAtOnce)
{
    const auto answerer = closeEveryBox();
    QTemporaryDir packages;
    const QString set = QDir(packages.filePath("vector")).filePath("ENC_ROOT");
    ASSERT_TRUE(QDir().mkpath(set));
    for (const QString& name : QDir(test::dataPath("ecdis-chart1/ENC_ROOT")).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(test::dataPath("ecdis-chart1/ENC_ROOT/") + name, set + "/" + name));
    const QString charts = rasterFolder(packages.filePath("region"), 2);
    const QString none = packages.filePath("none");
    QDir().mkpath(none);
    const QString listed = rasterFolder(packages.filePath("listed"), 1);
    const PathsByType paths{{ChartCatalog::kDODType, {set}}, {ChartCatalog::kRNCType, {charts, none, listed}}};

    test::ChartLibrary atOnce;
    ASSERT_TRUE(atOnce.controller.addFolderWithPaths({listed}, "listed", false));
    Watch atOnceWatch(atOnce.controller);
    bool expectedAdded = atOnce.controller.addCatalogWithPath(set, "ENC_ROOT", false);
    for (const QString& path : paths.at(ChartCatalog::kRNCType))
        expectedAdded = atOnce.controller.addFolderWithPaths({path}, QFileInfo(path).fileName(), false) || expectedAdded;
    ASSERT_TRUE(expectedAdded);
    atOnceWatch.token.reset();  // the chart's notifications are the process's: the rig's are its own

    test::ChartLibrary rig;
    ASSERT_TRUE(rig.controller.addFolderWithPaths({listed}, "listed", false));
    Watch watch(rig.controller);
    Installer installer(rig);
    installer.queue(paths);
    installer.manager->open();
    installer.manager->onApply();
    installer.manager->onClose();
    rig.controller.open();
    rig.controller.chartManagerWindow()->close();
    ASSERT_TRUE(test::spinUntil([&] { return installer.added.has_value(); }));

    EXPECT_EQ(installer.added, std::optional<bool>(expectedAdded));
    EXPECT_EQ(installer.statusTexts,
              (QStringList{"Adding charts to chart manager...", "Added 1 of 1 DOD chart(s)...",
                           "Added 1 of 3 RNC chart(s)...", "Added 2 of 3 RNC chart(s)...",
                           "Added 3 of 3 RNC chart(s)...", "Finished adding charts to chart manager."}));
    const std::vector<std::string> expected = describe(atOnce);
    EXPECT_EQ(describe(rig), expected);
    const std::string regionLine = "region " + charts.toStdString() + " loaded";
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), regionLine) != expected.end());
    const auto rasterFolders = std::count_if(expected.begin(), expected.end(), [](const std::string& line) {
        return line.find("raster folder") != std::string::npos;
    });
    EXPECT_EQ(rasterFolders, 2) << "the listed folder and the one of charts; the folder without charts left the list";
    EXPECT_EQ(watch.sheets, atOnceWatch.sheets);
    EXPECT_EQ(watch.sheets, QStringList{"NSNoChartsFound"});
    EXPECT_EQ(watch.posted, atOnceWatch.posted);
    EXPECT_EQ(rig.view.progressStarts, atOnce.view.progressStarts);
    EXPECT_EQ(rig.view.progressStops, atOnce.view.progressStops);
    EXPECT_EQ(rasterFoldersUnder(packages.path()), 4) << "each listed folder of both libraries once in the raster model";
    EXPECT_TRUE(rig.controller.checkForCharts());
    EXPECT_TRUE(installer.manager->pathsForChartsDownloadedByType().empty());

    ASSERT_TRUE(atOnce.model.save());
    ASSERT_TRUE(rig.model.save());
    QFile expectedFile(atOnce.model.filePath()), savedFile(rig.model.filePath());
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(savedFile.readAll(), expectedFile.readAll());
}

// The raster folder's charts are read before the main thread's step: the step, held back until
// the chart files are gone, still lists every chart.
TEST(DownloadManagerInstallTest, TheRasterFolderIsReadBeforeTheMainThreadsStep)
{
    const auto answerer = closeEveryBox();
    test::ChartLibrary rig;
    Watch watch(rig.controller);
    const QString folder = rasterFolder(rig.dir.filePath("region"), 3);
    Installer installer(rig);
    installer.queue({{ChartCatalog::kRNCType, {folder}}});
    MainQueue::drain();
    installer.manager->onApply();
    // The walk hands its step over once it has read the folder; the step waits meanwhile.
    ASSERT_TRUE(waitNotServing([] { return MainQueue::queued() > 0; }));
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + "/" + name));
    ASSERT_TRUE(test::spinUntil([&] { return installer.added.has_value(); }));

    EXPECT_EQ(installer.added, std::optional<bool>(true));
    EXPECT_TRUE(watch.sheets.isEmpty());
    const auto catalogs = rig.model.catalogs();
    ASSERT_EQ(catalogs.size(), 1u);
    EXPECT_TRUE(catalogs.front()->loaded());
    ASSERT_TRUE(catalogs.front()->bsbChartsFolder());
    EXPECT_EQ(catalogs.front()->bsbChartsFolder()->charts().size(), 3u);
    EXPECT_EQ(rasterFoldersUnder(rig.dir.path()), 1);
}

// A quit (the main queue answers nothing) ends the walk after its read: nothing listed, nothing
// in the raster model, no end reported. The download manager going while the walk reads stops
// and joins it: the folder is listed whole or not at all. The chart manager gone: the read folder
// is dropped and the installation ends having added nothing.
TEST(DownloadManagerInstallTest, AStopEndsTheWalkWithoutAHangOrAHalfAddedFolder)
{
    const auto answerer = closeEveryBox();
    {
        SCOPED_TRACE("quitting");
        test::ChartLibrary rig;
        const QString folder = rasterFolder(rig.dir.filePath("region"), 2);
        Installer installer(rig);
        installer.queue({{ChartCatalog::kRNCType, {folder}}});
        MainQueue::setQuitting(true);
        const auto restore = qScopeGuard([] { MainQueue::setQuitting(false); });
        installer.manager->onApply();
        installer.manager.reset();
        EXPECT_EQ(installationThreads(), 0);
        MainQueue::drain();
        EXPECT_FALSE(installer.added.has_value());
        EXPECT_TRUE(rig.model.catalogs().empty());
        EXPECT_EQ(rasterFoldersUnder(rig.dir.path()), 0);
    }
    {
        SCOPED_TRACE("the download manager going");
        test::ChartLibrary rig;
        const QString folder = rasterFolder(rig.dir.filePath("region"), 200);
        Installer installer(rig);
        installer.queue({{ChartCatalog::kRNCType, {folder}}});
        installer.manager->onApply();
        installer.manager.reset();
        EXPECT_EQ(installationThreads(), 0);
        MainQueue::drain();
        const auto catalogs = rig.model.catalogs();
        ASSERT_LE(catalogs.size(), 1u);
        if (!catalogs.empty()) {
            ASSERT_TRUE(catalogs.front()->bsbChartsFolder());
            EXPECT_EQ(catalogs.front()->bsbChartsFolder()->charts().size(), 200u);
        }
        EXPECT_EQ(rasterFoldersUnder(rig.dir.path()), int(catalogs.size()));
    }
    {
        SCOPED_TRACE("the chart manager gone");
        test::ChartLibrary rig;
        const QString folder = rasterFolder(rig.dir.filePath("region"), 2);
        auto chartManager = std::make_unique<ChartManagerController>();
        chartManager->setModel(&rig.model);
        Installer installer(rig);
        installer.manager->setChartManager(chartManager.get());
        installer.queue({{ChartCatalog::kRNCType, {folder}}});
        chartManager.reset();
        installer.manager->onApply();
        ASSERT_TRUE(test::spinUntil([&] { return installer.added.has_value(); }));
        EXPECT_EQ(installer.added, std::optional<bool>(false));
        EXPECT_EQ(installer.statusTexts.back(), "Finished adding charts to chart manager.");
        EXPECT_TRUE(rig.model.catalogs().empty());
        EXPECT_EQ(rasterFoldersUnder(rig.dir.path()), 0);
    }
}

} // namespace marlix::download_manager_install_test
