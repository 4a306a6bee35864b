// The shown catalogs loaded with their catalogues read off the main thread: the library ends as
// loadCatalog leaves it (the same sets, records, outlines, refusals and consolidation, the same
// notifications), a list changed while the read runs is taken as it stands then, and a
// controller gone meanwhile is not touched. Several paths added in one go, or one raster folder
// whose answer is taken later, end as the same paths added one by one, after a read running
// then, and a quit during their read keeps them listed.

#include "ChartLibraryRig.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "library/ChartManagerOutlineModel.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "support/SyntheticCatalogue.h"
#include "support/TestSupport.h"

#include "charts/bsb/KapTestFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace marlix::library_background_read_test {

namespace {

std::string bounds(const QRectF& b)
{
    return std::to_string(int(b.x())) + "," + std::to_string(int(b.y())) + " " + std::to_string(int(b.width())) + "x"
        + std::to_string(int(b.height()));
}

// The library as the tests compare it: each listed catalog with its loaded flag and its set's
// records by path, or its raster folder's charts in scan order, each with its outline's bounds.
std::vector<std::string> describe(test::ChartLibrary& rig)
{
    std::vector<std::string> lines;
    for (const auto& catalog : rig.model.catalogs()) {
        lines.push_back(catalog->name().toStdString() + (catalog->loaded() ? " loaded" : " unloaded"));
        if (const auto folder = catalog->bsbChartsFolder()) {
            const auto inModel = BSBChartsModel::bsbCharts()->chartFolders();
            const bool once = std::count(inModel.begin(), inModel.end(), folder) == 1;
            lines.push_back(std::string("  raster folder") + (once ? "" : " not in the model"));
            for (const auto& chart : folder->charts()) {
                const auto extent = chart->extentOnChart();
                lines.push_back("  " + chart->number().toStdString() + " "
                                + bounds(extent ? extent->boundingRect() : QRectF()) + (chart->loaded() ? " loaded" : ""));
            }
        }
        const auto set = catalog->s57Chart();
        if (!set || !set->s57CatalogRecords())
            continue;
        for (const auto& record : set->s57CatalogRecords()->s57CatalogRecordsSortedByPath()) {
            const QPainterPath* extent = record->extentOnChart();
            lines.push_back("  " + record->key() + " " + bounds(extent ? extent->boundingRect() : QRectF()));
        }
    }
    return lines;
}

// The shared raster model's folders under `path`.
int rasterFoldersUnder(const QString& path)
{
    const auto folders = BSBChartsModel::bsbCharts()->chartFolders();
    return int(std::count_if(folders.begin(), folders.end(), [&](const auto& f) { return f->chartsPath().startsWith(path); }));
}

struct Commands {
    std::vector<QString> posted;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("chartNotification"), nullptr,
        [this](const Notification& n) { posted.push_back(n.object.toString()); });
};

// A raster folder of two charts.
QString rasterFolder(const QString& path)
{
    QDir().mkpath(path);
    test::writeChart(path, "A.KAP", test::cornerChart());
    auto other = test::cornerChart(40, 30);
    other.name = "OTHER";
    test::writeChart(path, "B.KAP", other);
    return path;
}

// A library of real and synthetic sets: the ECDIS Chart 1 set, the two Maui sets, one set
// listing a cell of another (it moves to that set), one that cannot be read (it leaves the
// list) and a hidden one (it stays unloaded); a raster folder, and two folders without charts:
// the one listed first leaves the list, the one listed after a loaded catalog stays, unloaded.
void fill(test::ChartLibrary& rig, const QString& folder)
{
    const auto add = [&](const QString& path, const QString& name) { ASSERT_TRUE(rig.controller.newCatalog(path, name)); };
    QDir().mkpath(folder + "/no charts first");
    add(folder + "/no charts first", "no charts first");
    add(test::dataPath("ecdis-chart1/ENC_ROOT/CATALOG.031"), "chart 1");
    add(test::dataPath("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031"), "maui approach");
    add(test::dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"), "maui harbour");
    const std::string synthetic = test::writeCatalogue((folder + "/synthetic").toStdString(),
                                                        {{"XX5AAAAA.000", 10.0, -20.0, 10.1, -19.9},
                                                         {"XX5BBBBB.000", 10.1, -20.0, 10.2, -19.9}});
    add(QString::fromStdString(synthetic), "synthetic");
    // Lists the synthetic set's first cell again (as an update set would): it moves there.
    const std::string again = test::writeCatalogue((folder + "/again").toStdString(),
                                                    {{"XX5AAAAA.000", 10.0, -20.0, 10.1, -19.9},
                                                     {"XX5CCCCC.000", 10.2, -20.0, 10.3, -19.9}});
    add(QString::fromStdString(again), "again");
    QFile broken(folder + "/broken/CATALOG.031");
    QDir().mkpath(folder + "/broken");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a catalogue");
    broken.close();
    add(broken.fileName(), "broken");
    const std::string hidden =
        test::writeCatalogue((folder + "/hidden").toStdString(), {{"XX5HHHHH.000", 11.0, -20.0, 11.1, -19.9}});
    add(QString::fromStdString(hidden), "hidden");
    rig.model.catalogs().back()->setVisible(false);
    add(rasterFolder(folder + "/raster"), "raster");
    QDir().mkpath(folder + "/no charts after");
    add(folder + "/no charts after", "no charts after");
}

TEST(LibraryBackgroundReadTest, EndsAsTheLoadOnTheMainThread)
{
    // The broken catalogue is said by each load, in a window of its own (no chart manager shown).
    const test::ModalAnswerer answerer([](QWidget* box) { box->close(); });
    Commands onMain;
    test::ChartLibrary main;
    fill(main, main.dir.path());
    const bool mainLoaded = main.controller.loadCatalog(QStringLiteral("lastPosition"));
    onMain.token.reset();

    Commands inBackground;
    test::ChartLibrary background;
    fill(background, background.dir.path());
    std::optional<bool> answer;
    background.controller.loadCatalogInBackground(QStringLiteral("lastPosition"), [&](bool ok) { answer = ok; });
    EXPECT_TRUE(background.controller.readingCatalogs());
    EXPECT_EQ(background.view.progressStarts, 1) << "the progress shows while the catalogues are read";
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(background.controller.readingCatalogs());

    EXPECT_TRUE(mainLoaded);
    EXPECT_EQ(answer, std::optional<bool>(mainLoaded));
    const std::vector<std::string> expected = describe(main);
    EXPECT_EQ(describe(background), expected);
    EXPECT_TRUE(std::none_of(expected.begin(), expected.end(), [](const std::string& l) { return l.rfind("broken", 0) == 0; }))
        << "the broken set left the list";
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), "hidden unloaded") != expected.end());
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), "again loaded") != expected.end());
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), "raster loaded") != expected.end());
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), "no charts after unloaded") != expected.end());
    EXPECT_TRUE(std::none_of(expected.begin(), expected.end(), [](const std::string& l) { return l.rfind("no charts first", 0) == 0; }));
    EXPECT_EQ(background.charts.s57ChartsArray().size(), main.charts.s57ChartsArray().size());
    EXPECT_EQ(background.view.progressStarts, main.view.progressStarts);
    EXPECT_EQ(background.view.progressStops, main.view.progressStops);
    EXPECT_EQ(inBackground.posted, onMain.posted);
    EXPECT_EQ(onMain.posted, (std::vector<QString>{"showImage", "lastPosition"}));
    EXPECT_TRUE(test::spinUntil([&] { return answerer.count() == 2; })) << "one message by each load";
}

// What changed on the main thread while the catalogues were read counts: a set removed is not
// taken in, a set listed meanwhile is read in the same step; a quit (the controller going)
// takes nothing and reports nothing.
TEST(LibraryBackgroundReadTest, TakesTheListAsItStandsAndNothingOnceTheControllerIsGone)
{
    const test::ModalAnswerer answerer([](QWidget* box) { box->close(); });
    test::ChartLibrary rig;
    fill(rig, rig.dir.path());
    std::optional<bool> answer;
    rig.controller.loadCatalogInBackground(QVariant(), [&](bool ok) { answer = ok; });
    // Nothing is taken in before the main queue is served.
    const auto removed = rig.model.catalogs().front();
    rig.controller.removeCatalog(removed);
    const std::string late =
        test::writeCatalogue(rig.dir.filePath("late").toStdString(), {{"XX5LLLLL.000", 12.0, -20.0, 12.1, -19.9}});
    ASSERT_TRUE(rig.controller.newCatalog(QString::fromStdString(late), "late"));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_FALSE(removed->loaded());
    EXPECT_EQ(removed->s57Chart(), nullptr);
    EXPECT_TRUE(rig.model.catalogs().back()->loaded()) << "the set listed meanwhile";
    EXPECT_TRUE(test::spinUntil([&] { return answerer.count() == 1; })) << "the broken set said";

    test::ChartLibrary quitting;
    fill(quitting, quitting.dir.path());
    bool reported = false;
    auto controller = std::make_unique<ChartManagerController>();
    controller->setModel(&quitting.model);
    controller->setS57Model(&quitting.library);
    controller->setS57Controller(quitting.projection.get());
    controller->setScrollView(&quitting.view);
    controller->loadCatalogInBackground(QVariant(), [&](bool) { reported = true; });
    controller.reset();
    quitting.model.setController(&quitting.controller);
    MainQueue::drain();
    EXPECT_FALSE(reported);
    for (const auto& catalog : quitting.model.catalogs())
        EXPECT_FALSE(catalog->loaded()) << catalog->name().toStdString();
    EXPECT_EQ(quitting.model.count(), 10) << "the list keeps every catalog, the broken one too";
    EXPECT_TRUE(quitting.charts.s57ChartsArray().empty());
    EXPECT_EQ(rasterFoldersUnder(quitting.dir.path()), 0);
}

// The Add Folder panel's choice of several paths, on disk once for every library of a test: an
// exchange set listed before the add, two real ones, a set and one listing its first cell again
// (it moves there), the set again in another letter case, a folder without charts, a raster
// folder and a catalogue that cannot be read.
struct Choice {
    QTemporaryDir dir;
    QString listedBefore = test::dataPath("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031");
    QStringList paths;
    // A set of its own, added alone.
    QString single;

    Choice()
    {
        const auto folder = [&](const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); };
        const QString synthetic = QString::fromStdString(
            test::writeCatalogue(folder("synthetic"), {{"XX5AAAAA.000", 10.0, -20.0, 10.1, -19.9},
                                                       {"XX5BBBBB.000", 10.1, -20.0, 10.2, -19.9}}));
        const QString again = QString::fromStdString(test::writeCatalogue(
            folder("again"), {{"XX5AAAAA.000", 10.0, -20.0, 10.1, -19.9}, {"XX5CCCCC.000", 10.2, -20.0, 10.3, -19.9}}));
        single = QString::fromStdString(test::writeCatalogue(folder("single"), {{"XX5SSSSS.000", 13.0, -20.0, 13.1, -19.9}}));
        QDir().mkpath(dir.filePath("empty"));
        QDir().mkpath(dir.filePath("raster"));
        test::writeChart(dir.filePath("raster"), "A.KAP", test::cornerChart());
        QDir().mkpath(dir.filePath("broken"));
        QFile broken(dir.filePath("broken/CATALOG.031"));
        broken.open(QIODevice::WriteOnly);
        broken.write("not a catalogue");
        broken.close();
        paths = {test::dataPath("ecdis-chart1/ENC_ROOT/CATALOG.031"),
                 synthetic,
                 dir.filePath("empty"),
                 listedBefore,
                 test::dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"),
                 again,
                 dir.filePath("synthetic/catalog.031"),
                 dir.filePath("raster"),
                 broken.fileName()};
    }
};

// A library's messages and selections, as the chart manager window gets them.
struct Watch {
    QStringList sheets;
    std::vector<QString> selected;
    explicit Watch(ChartManagerController& controller)
    {
        QObject::connect(&controller, &ChartManagerController::sheetRequested, [this](const QString& key) { sheets << key; });
        QObject::connect(&controller, &ChartManagerController::selectionRequested, [this](const ChartLibraryItem& item, bool) {
            if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item))
                selected.push_back((*c)->name());
        });
    }
};

std::vector<QString> sortedNames(test::ChartLibrary& rig)
{
    std::vector<QString> names;
    for (const auto& catalog : rig.model.catalogsArraySortedAlphabetically())
        names.push_back(catalog->name());
    return names;
}

// The paths added one by one, each read at once: what the add of them in one go must end as.
struct OneByOne {
    test::ChartLibrary rig;
    Watch watch{rig.controller};
    bool answer = false;
    // `started`: the library of fill() loaded first, and the single set added after it.
    OneByOne(const Choice& choice, bool started)
    {
        if (started) {
            fill(rig, rig.dir.path());
            rig.controller.loadCatalog(QStringLiteral("lastPosition"));
        }
        EXPECT_TRUE(rig.controller.addFolderWithPaths({choice.listedBefore}, QString(), false));
        if (started) {
            EXPECT_TRUE(rig.controller.addFolderWithPaths({choice.single}, QString(), false));
        }
        for (const QString& path : choice.paths)
            answer = rig.controller.addFolderWithPaths({path}, QString(), false) || answer;
    }
};

// Counts the catalogues read on the main thread.
class CountingLibrary : public S57ChartsModelLibrary {
public:
    using S57ChartsModelLibrary::S57ChartsModelLibrary;
    std::shared_ptr<S57Chart> loadS57Catalog(const QString& catalogPath) override
    {
        EXPECT_TRUE(MainQueue::isMainThread());
        readOnMain << catalogPath;
        return S57ChartsModelLibrary::loadS57Catalog(catalogPath);
    }
    QStringList readOnMain;
};

int libraryReads()
{
    const auto live = ThreadRegistry::shared().liveThreads();
    return int(std::count(live.begin(), live.end(), std::string("Library read")));
}

TEST(LibraryBackgroundReadTest, SeveralPathsAddedInOneGoEndAsAddedOneByOne)
{
    const Choice choice;
    OneByOne expected(choice, false);
    ASSERT_TRUE(expected.answer);
    EXPECT_EQ(expected.watch.sheets, (QStringList{"NSNoChartsFound", "NSChartFilesNotRead"}));

    test::ChartLibrary rig;
    CountingLibrary counting(&rig.charts);
    counting.setProjection(rig.projection.get());
    rig.controller.setS57Model(&counting);
    const auto restore = qScopeGuard([&] { rig.controller.setS57Model(&rig.library); });
    Watch watch(rig.controller);
    ASSERT_TRUE(rig.controller.addFolderWithPaths({choice.listedBefore}, QString(), false));
    watch.selected.clear();
    counting.readOnMain.clear();
    Commands commands;
    const int startsBefore = rig.view.progressStarts, stopsBefore = rig.view.progressStops;
    std::optional<bool> answer;
    ASSERT_TRUE(rig.controller.addFolderWithPaths(choice.paths, QString(), false, [&](bool added) { answer = added; }));
    EXPECT_TRUE(rig.controller.readingCatalogs());
    EXPECT_EQ(rig.model.count(), expected.rig.model.count() + 2) << "every path listed at once, the two unreadable too";
    EXPECT_EQ(rig.view.progressStarts, startsBefore + 1);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));

    EXPECT_EQ(answer, std::optional<bool>(expected.answer));
    EXPECT_EQ(describe(rig), describe(expected.rig));
    EXPECT_EQ(sortedNames(rig), sortedNames(expected.rig));
    EXPECT_EQ(rig.charts.s57ChartsArray().size(), expected.rig.charts.s57ChartsArray().size());
    EXPECT_EQ(rig.model.hasBSBCharts(), expected.rig.model.hasBSBCharts());
    EXPECT_EQ(watch.sheets, expected.watch.sheets);
    ASSERT_FALSE(expected.watch.selected.empty());
    EXPECT_EQ(watch.selected, std::vector<QString>{expected.watch.selected.back()}) << "selected once, the last set read";
    EXPECT_EQ(commands.posted, std::vector<QString>{"showImage"});
    EXPECT_EQ(rig.view.progressStops, stopsBefore + 1);
    EXPECT_EQ(counting.readOnMain, QStringList{}) << "no catalogue of the add read on the main thread";
}

// The start's read runs when the paths are added: it is neither lost nor doubled; the paths'
// read follows it, and the library ends as the start's load followed by the paths one by one.
// A path added alone meanwhile is read at once, and only it.
TEST(LibraryBackgroundReadTest, PathsAddedWhileTheStartsReadRunsAreReadAfterIt)
{
    const Choice choice;
    OneByOne expected(choice, true);

    test::ChartLibrary rig;
    CountingLibrary counting(&rig.charts);
    counting.setProjection(rig.projection.get());
    rig.controller.setS57Model(&counting);
    const auto restore = qScopeGuard([&] { rig.controller.setS57Model(&rig.library); });
    Watch watch(rig.controller);
    fill(rig, rig.dir.path());
    ASSERT_TRUE(rig.controller.addFolderWithPaths({choice.listedBefore}, QString(), false));
    std::vector<std::string> answers;
    rig.controller.loadCatalogInBackground(QStringLiteral("lastPosition"),
                                           [&](bool ok) { answers.push_back(ok ? "start loaded" : "start empty"); });
    ASSERT_TRUE(rig.controller.readingCatalogs());
    ASSERT_TRUE(rig.controller.addFolderWithPaths({choice.single}, QString(), false));
    EXPECT_EQ(counting.readOnMain, QStringList{choice.single}) << "the start's sets are left to its read";
    ASSERT_TRUE(rig.controller.addFolderWithPaths(choice.paths, QString(), false,
                                                  [&](bool ok) { answers.push_back(ok ? "add loaded" : "add empty"); }));
    EXPECT_EQ(libraryReads(), 1) << "one read at a time";
    ASSERT_TRUE(test::spinUntil([&] { return answers.size() == 2; }));

    EXPECT_EQ(answers, (std::vector<std::string>{"start loaded", "add loaded"}));
    EXPECT_EQ(describe(rig), describe(expected.rig));
    EXPECT_EQ(sortedNames(rig), sortedNames(expected.rig));
    EXPECT_EQ(rig.charts.s57ChartsArray().size(), expected.rig.charts.s57ChartsArray().size());
    EXPECT_EQ(watch.sheets, expected.watch.sheets);
    EXPECT_EQ(counting.readOnMain, QStringList{choice.single}) << "the start's step left the added sets to their own read";
}

// One raster folder whose answer is taken later (the Add Folder panel's) is listed at once and
// read off the main thread, and ends as the same folder read at once: the same library, answer
// and message, told on a later turn.
TEST(LibraryBackgroundReadTest, OneRasterFolderAddedForALaterAnswerEndsAsReadAtOnce)
{
    const Choice choice;
    const QString charts = rasterFolder(choice.dir.filePath("two charts"));
    const struct {
        const char* name;
        QString path;
        bool read;
    } cases[] = {
        {"a folder of charts", charts, true},
        {"a folder without charts", choice.dir.filePath("empty"), true},
        {"a folder listed already", choice.dir.filePath("raster"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChartLibrary atOnce;
        Watch atOnceWatch(atOnce.controller);
        ASSERT_TRUE(atOnce.controller.addFolderWithPaths({choice.dir.filePath("raster")}, QString(), false));
        atOnceWatch.selected.clear();
        const bool expected = atOnce.controller.addFolderWithPaths({c.path}, QString(), false);

        test::ChartLibrary rig;
        Watch watch(rig.controller);
        ASSERT_TRUE(rig.controller.addFolderWithPaths({choice.dir.filePath("raster")}, QString(), false));
        watch.selected.clear();
        Commands commands;
        std::optional<bool> answer;
        EXPECT_TRUE(rig.controller.addFolderWithPaths({c.path}, QString(), false, [&](bool ok) { answer = ok; }));
        EXPECT_EQ(rig.controller.readingCatalogs(), c.read);
        EXPECT_FALSE(answer.has_value()) << "answered on a later turn";
        EXPECT_TRUE(watch.sheets.isEmpty());
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));

        EXPECT_EQ(*answer, expected);
        EXPECT_EQ(describe(rig), describe(atOnce));
        EXPECT_EQ(watch.sheets, atOnceWatch.sheets);
        EXPECT_EQ(watch.selected, atOnceWatch.selected);
        EXPECT_EQ(rasterFoldersUnder(choice.dir.path()), int(atOnce.model.count() + rig.model.count()))
            << "each listed folder of both libraries once in the raster model";
    }
}

// The window closed while the paths are read: they are taken in all the same. A quit (the list
// saved, the controller gone) during the read: every path stays listed and saved, unread, and
// nothing is reported.
TEST(LibraryBackgroundReadTest, AQuitOrAClosedWindowDuringTheReadLosesNoPath)
{
    const Choice choice;
    {
        test::ChartLibrary rig;
        Watch watch(rig.controller);
        // The window shows each message as a sheet.
        const test::ModalAnswerer answerer([](QWidget* box) { box->close(); });
        rig.controller.open();
        std::optional<bool> answer;
        ASSERT_TRUE(rig.controller.addFolderWithPaths(choice.paths, QString(), false, [&](bool ok) { answer = ok; }));
        rig.controller.chartManagerWindow()->close();
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, std::optional<bool>(true));
        EXPECT_EQ(rig.model.count(), choice.paths.size() - 3) << "less the unreadable two and the other letter case";
        EXPECT_EQ(rig.controller.outlineModel()->rowCount(), rig.model.count());
        EXPECT_EQ(watch.sheets.size(), 2);
        EXPECT_TRUE(test::spinUntil([&] { return answerer.count() == 2; }));
    }

    test::ChartLibrary quitting;
    auto controller = std::make_unique<ChartManagerController>();
    controller->setModel(&quitting.model);
    controller->setS57Model(&quitting.library);
    controller->setS57Controller(quitting.projection.get());
    controller->setScrollView(&quitting.view);
    bool reported = false;
    ASSERT_TRUE(controller->addFolderWithPaths(choice.paths, QString(), false, [&](bool) { reported = true; }));
    ASSERT_TRUE(controller->readingCatalogs());
    controller->saveSettings();
    controller.reset();
    quitting.model.setController(&quitting.controller);
    EXPECT_EQ(libraryReads(), 0) << "the read was stopped and joined";
    MainQueue::drain();
    EXPECT_FALSE(reported);
    const int listed = int(choice.paths.size()) - 1;  // the other letter case is the same path
    EXPECT_EQ(quitting.model.count(), listed);
    for (const auto& catalog : quitting.model.catalogs())
        EXPECT_FALSE(catalog->loaded()) << catalog->name().toStdString();
    EXPECT_TRUE(quitting.charts.s57ChartsArray().empty());
    EXPECT_EQ(rasterFoldersUnder(choice.dir.path()), 0) << "the raster folder read was not taken in";
    ChartManagerModel saved(quitting.model.filePath());
    saved.load();
    ASSERT_EQ(saved.count(), listed) << "the file lists every path";
    for (int i = 0; i < listed; ++i)
        EXPECT_EQ(saved.catalogs()[std::size_t(i)]->path(), quitting.model.catalogs()[std::size_t(i)]->path());
}

} // namespace

} // namespace marlix::library_background_read_test
