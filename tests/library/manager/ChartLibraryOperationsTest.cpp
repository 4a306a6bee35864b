// Adding, removing, hiding and showing catalogs, and the real ECDIS Chart 1 exchange set
// through the shared S-57 model and the loading thread.

#include "library/ChartManagerController.h"

#include "charts/s57/S57ChartsModel.h"
#include "core/Alert.h"
#include "library/ChartManagerModel.h"
#include "library/ChartManagerVolumes.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include "LibraryFakes.h"
#include "charts/bsb/KapTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

namespace marlix {
namespace {

using namespace std::chrono_literals;

class ChartLibraryOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projection = test::makeProjection();
        model = std::make_unique<ChartManagerModel>(dir.filePath("charts.plist"));
        controller.setModel(model.get());
        controller.setS57Model(&s57);
        controller.setS57Controller(projection.get());
        controller.setClock(&clock);
        QObject::connect(&controller, &ChartManagerController::sheetRequested, [this](const QString& key) { sheets << key; });
    }
    void TearDown() override
    {
        for (const auto& catalog : model->catalogs())
            controller.removeCatalog(catalog);
    }
    QString file(const QString& name, const QByteArray& bytes = "x")
    {
        QDir(dir.path()).mkpath(QFileInfo(name).path());
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    }
    // Several paths added in one go, up to its answer (their catalogues are read on a thread).
    std::optional<bool> addInOneGo(const QStringList& paths, const QString& name)
    {
        std::optional<bool> answer;
        EXPECT_TRUE(controller.addFolderWithPaths(paths, name, false, [&](bool added) { answer = added; }))
            << "every path is listed, or was";
        EXPECT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        return answer;
    }
    // An exchange set at `path` that loadS57Catalog will read.
    void readable(const QString& path, const std::string& cellName)
    {
        test::FakeS57Model::Set set;
        set.records = {test::makeRecord(*projection, cellName, -5.08, 15.02, -5.02, 15.08)};
        s57.catalogFiles[path] = set;
    }

    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection;
    std::unique_ptr<ChartManagerModel> model;
    test::FakeS57Model s57;
    test::ManualClock clock;
    ChartManagerController controller;
    QStringList sheets;
};

TEST_F(ChartLibraryOperationsTest, AddingAnExchangeSet)
{
    const QString catalog = file("set/CATALOG.031");
    readable(catalog, "AA5FIRST");
    int selections = 0;
    QObject::connect(&controller, &ChartManagerController::selectionRequested, [&](const ChartLibraryItem&, bool) { ++selections; });

    EXPECT_FALSE(controller.addCatalogWithPath(dir.filePath("missing/CATALOG.031"), "x", false));
    EXPECT_TRUE(controller.addCatalogWithPath(catalog, "Set", true));
    ASSERT_EQ(model->count(), 1);
    EXPECT_TRUE(model->catalogs()[0]->loaded());
    EXPECT_EQ(model->catalogs()[0]->name(), "Set");
    EXPECT_TRUE(controller.checkForCharts());
    EXPECT_EQ(selections, 1) << "the first catalog loaded is selected";
    EXPECT_EQ(s57.consolidations, 1);

    // Listed already (any letter case): refused without reading it again.
    EXPECT_FALSE(controller.addCatalogWithPath(catalog, "again", false));
    EXPECT_EQ(s57.sets.size(), 1u);

    // A catalogue that cannot be read is listed and taken off again.
    const QString broken = file("broken/CATALOG.031");
    EXPECT_FALSE(controller.addCatalogWithPath(broken, "broken", false));
    EXPECT_EQ(model->count(), 1);
}

TEST_F(ChartLibraryOperationsTest, AFolderOfCellsGetsACatalogueFoundWhateverItsLetterCase)
{
    // The set's own "CATALOG.031" is found from its folder: no second catalogue is written.
    const QString own = file("enc/CATALOG.031");
    readable(own, "AA5OWNCA");
    EXPECT_TRUE(controller.addCatalogWithPath(dir.filePath("enc"), "enc", false));
    EXPECT_TRUE(s57.savedCatalogs.empty());
    EXPECT_EQ(model->catalogs().back()->path(), own);
    EXPECT_EQ(ChartManagerVolumes::catalogInFolder(dir.filePath("nothing")), QString());
    file("lower/catalog.031");
    EXPECT_EQ(QFileInfo(ChartManagerVolumes::catalogInFolder(dir.filePath("lower"))).fileName(), "catalog.031");

    // A folder of cells without one: one is written and listed, and the user is told where.
    file("cells/AA5NEWCA.000");
    const QString written = dir.filePath("cells/Catalog.031");
    readable(written, "AA5NEWCA");
    {
        test::ModalAnswerer answer([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->accept();
        });
        EXPECT_TRUE(controller.addCatalogWithPath(dir.filePath("cells"), "cells", false));
        EXPECT_EQ(answer.count(), 1) << "NSNoCatalogExists";
    }
    EXPECT_EQ(s57.savedCatalogs, std::vector<QString>{written});
    EXPECT_EQ(model->catalogs().back()->path(), written);

    // When it cannot be written: told once, with the reason, nothing listed.
    file("nowrite/AA5NOWRI.000");
    s57.saveSucceeds = false;
    const int listed = model->count();
    {
        QStringList told;
        test::ModalAnswerer answer([&told](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                told << box->text();
                box->accept();
            }
        });
        EXPECT_FALSE(controller.addCatalogWithPath(dir.filePath("nowrite"), "nowrite", false));
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0], Alert::localizedStringWithKey("NSUnableToCreateCatalog").arg("no cell could be listed"));
    }
    EXPECT_EQ(model->count(), listed);
}

TEST_F(ChartLibraryOperationsTest, SeveralPathsAddedInOneGoEndAsAddedOneByOne)
{
    std::vector<QString> selected;
    QObject::connect(&controller, &ChartManagerController::selectionRequested, [&](const ChartLibraryItem& item, bool) {
        if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item))
            selected.push_back((*c)->name());
    });
    int reloads = 0;
    QObject::connect(&controller, &ChartManagerController::chartsReloaded, [&] { ++reloads; });
    std::vector<QString> posted;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("chartNotification"), nullptr, [&](const Notification& n) { posted.push_back(n.object.toString()); });

    // Three readable sets: every one listed and loaded in the order given, the last one
    // selected, and the outline, the sets' consolidation and the chart brought up to date once.
    QStringList sets;
    for (const char* cell : {"AA5FIRST", "AA5SECND", "AA5THIRD"}) {
        sets << file(QStringLiteral("%1/CATALOG.031").arg(QLatin1String(cell)));
        readable(sets.back(), cell);
    }
    ASSERT_EQ(addInOneGo(sets, "Set"), std::optional<bool>(true));
    ASSERT_EQ(model->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model->catalogs()[std::size_t(i)]->path(), sets[i]);
        EXPECT_TRUE(model->catalogs()[std::size_t(i)]->loaded());
    }
    EXPECT_EQ(selected, std::vector<QString>{"Set"});
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(s57.consolidations, 1);
    EXPECT_EQ(posted, std::vector<QString>{"showImage"});
    EXPECT_TRUE(sheets.isEmpty());

    // Mixed: a folder without charts and a catalogue that cannot be read leave the list and are
    // told of, once each, with the window up to date; the last set read is selected (as after
    // adding one by one); a path listed already in another letter case counts as added.
    for (const auto& catalog : model->catalogs())
        controller.removeCatalog(catalog);
    selected.clear();
    QTemporaryDir empty;
    const QString first = file("b/CATALOG.031"), second = file("c/CATALOG.031"), broken = file("broken/CATALOG.031");
    readable(first, "BB5FIRST");
    readable(second, "CC5SECND");
    const QString firstOtherCase = QFileInfo(first).path() + "/catalog.031";
    ASSERT_EQ(addInOneGo({first, empty.path(), second, firstOtherCase, broken}, QString()), std::optional<bool>(true));
    ASSERT_EQ(model->count(), 2);
    EXPECT_EQ(model->catalogs()[0]->path(), first);
    EXPECT_EQ(model->catalogs()[1]->path(), second);
    EXPECT_TRUE(model->catalogs()[0]->loaded() && model->catalogs()[1]->loaded());
    EXPECT_EQ(sheets, (QStringList{"NSNoChartsFound", "NSChartFilesNotRead"}));
    EXPECT_EQ(selected, (std::vector<QString>{second}));
    const auto sorted = model->catalogsArraySortedAlphabetically();
    EXPECT_EQ(sorted, model->catalogs());

    // Nothing readable: not added, and nothing is held back for a later add.
    reloads = 0;
    EXPECT_EQ(addInOneGo({empty.path(), broken}, QString()), std::optional<bool>(false));
    EXPECT_EQ(model->count(), 2);
    EXPECT_EQ(reloads, 0);
    // Every path listed already: added, with nothing read, reloaded or told.
    posted.clear();
    EXPECT_EQ(addInOneGo({first, second}, QString()), std::optional<bool>(true));
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(posted.empty());
    const QString third = file("d/CATALOG.031");
    readable(third, "DD5THIRD");
    ASSERT_TRUE(controller.addCatalogWithPath(third, "single", false));
    EXPECT_EQ(reloads, 1) << "a single add is brought up to date at once";
    EXPECT_EQ(selected.back(), "single");
}

TEST(ChartManagerVolumesTest, AnExchangeSetOnADodRootVolumeIsRecognised)
{
    const struct {
        const char* path;
        const char* mountRoot;
        const char* label;
        bool dodRoot;
    } cases[] = {
        {"/Volumes/DOD_ROOT/CATALOG.031", "/", "", true},
        {"/volumes/dod_root/ENC/CATALOG.031", "/", "", true},
        {"/media/sailor/DOD_ROOT/CATALOG.031", "/media/sailor/DOD_ROOT", "DOD_ROOT", true},
        {"/media/sailor/disc/CATALOG.031", "/media/sailor/disc", "dod_root", true},
        {"/run/media/sailor/Dod_Root/ENC_ROOT/CATALOG.031", "/run/media/sailor/Dod_Root", "", true},
        {"/home/sailor/charts/DOD_ROOT/CATALOG.031", "/", "", false},
        {"/media/sailor/CHARTS/DOD_ROOT/CATALOG.031", "/media/sailor/CHARTS", "CHARTS", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChartManagerVolumes::isDodRoot(c.path, c.mountRoot, c.label), c.dodRoot) << c.path;
}

TEST_F(ChartLibraryOperationsTest, RemovingHidingAndShowing)
{
    const QString a = file("a/CATALOG.031"), b = file("b/CATALOG.031");
    readable(a, "AA5AAAAA");
    ASSERT_TRUE(controller.addCatalogWithPath(a, "A", false));
    auto catalogA = model->catalogs()[0];

    // Hidden, then shown: unloaded, then read again.
    controller.updateVisibilityOnAllChartsTo(false);
    EXPECT_FALSE(catalogA->loaded());
    EXPECT_EQ(catalogA->s57Chart(), nullptr);
    EXPECT_TRUE(s57.sets.empty());
    readable(a, "AA5AAAAA");
    controller.updateVisibilityOnAllChartsTo(true);
    EXPECT_TRUE(catalogA->loaded());

    // An exchange set that is listed but never read (hidden at start) can be removed too.
    auto unread = controller.newCatalog(b, "B");
    ASSERT_TRUE(unread);
    unread->setVisible(false);
    controller.removeCatalog(unread);
    EXPECT_EQ(model->count(), 1);

    // Nothing while one of its cells is being read.
    catalogA->setLoading(true);
    controller.removeCatalog(catalogA);
    controller.unloadCatalogQ(catalogA);
    EXPECT_EQ(model->count(), 1);
    EXPECT_TRUE(catalogA->loaded());
    catalogA->setLoading(false);
    controller.removeCatalog(catalogA);
    EXPECT_EQ(model->count(), 0);
    EXPECT_TRUE(s57.sets.empty());
}

TEST_F(ChartLibraryOperationsTest, RasterFoldersAreAddedAndAHiddenFolderComesBack)
{
    QTemporaryDir charts, empty;
    test::writeChart(charts.path(), "A.KAP", test::cornerChart());
    EXPECT_EQ(addInOneGo({charts.path(), empty.path()}, QString()), std::optional<bool>(true));
    EXPECT_EQ(sheets, QStringList{"NSNoChartsFound"});
    ASSERT_EQ(model->count(), 1);
    auto folder = model->catalogs()[0];
    EXPECT_EQ(folder->name(), charts.path());
    EXPECT_TRUE(model->hasBSBCharts());
    // The loading thread picks a raster chart by its outline on the chart: a folder's charts
    // read again without one would be gone from the raster view until the next zoom.
    const auto placed = [&] {
        const auto read = folder->bsbChartsFolder()->charts();
        return !read.empty() && std::all_of(read.begin(), read.end(), [](const auto& chart) {
            return chart->extentOnChart().has_value();
        });
    };
    EXPECT_TRUE(placed());

    // Listed again: counts as added, and the folder reads its charts again.
    test::writeChart(charts.path(), "B.KAP", test::cornerChart());
    EXPECT_TRUE(controller.addFolderWithPaths({charts.path()}, "again", false));
    EXPECT_EQ(folder->bsbChartsFolder()->charts().size(), 2u);
    EXPECT_TRUE(placed());
    // Listed again with a read made elsewhere (the installer's, on its own thread): the folder
    // takes that read's charts instead of scanning the folder again; a read of the same folder
    // under another letter case is another folder, and the listed one scans its own.
    test::writeChart(charts.path(), "C.KAP", test::cornerChart());
    const auto read = BSBChartsModel::readFolder(charts.path());
    ASSERT_TRUE(read);
    EXPECT_TRUE(controller.addReadFolder(charts.path(), "again", false, read));
    EXPECT_EQ(folder->bsbChartsFolder()->charts(), read->charts());
    EXPECT_EQ(folder->bsbChartsFolder()->chartsWithDescription().size(), 3u);
    EXPECT_TRUE(placed());
    EXPECT_EQ(sheets, QStringList{"NSNoChartsFound"}) << "nothing more told";
    EXPECT_TRUE(controller.addReadFolder(charts.path().toUpper(), "again", false, read));
    EXPECT_NE(folder->bsbChartsFolder()->charts(), read->charts());
    EXPECT_EQ(folder->bsbChartsFolder()->charts().size(), 3u);

    controller.updateVisibilityOnAllChartsTo(false);
    EXPECT_TRUE(BSBChartsModel::bsbCharts()->chartFolders().empty());
    EXPECT_FALSE(model->hasBSBCharts());
    controller.updateVisibilityOnAllChartsTo(true);
    ASSERT_EQ(BSBChartsModel::bsbCharts()->chartFolders().size(), 1u) << "shown again, the folder is read again";
    EXPECT_TRUE(folder->loaded());
}

TEST_F(ChartLibraryOperationsTest, TheLoadingThreadLoadsAndUnloadsTheEcdisChart1Cells)
{
    S57ChartsModel charts;
    charts.setScale(50000);
    S57ChartsModelLibrary library(&charts);
    library.setProjection(projection.get());
    ChartManagerModel ecdisModel(dir.filePath("ecdis.plist"));
    ChartManagerController ecdis;
    ecdis.setModel(&ecdisModel);
    ecdis.setS57Model(&library);
    ecdis.setS57Controller(projection.get());
    ecdis.setClock(&clock);
    test::FakeView view;
    ecdis.setScrollView(&view);

    ASSERT_TRUE(ecdis.addCatalogWithPath(test::dataPath("ecdis-chart1/ENC_ROOT"), "ECDIS Chart 1", false));
    const NavPoint centre = projection->mercatorPositionToPoint({-5.07, 15.07});
    view.rect = QRectF(centre.x - 400, centre.y - 300, 800, 600);
    for (int i = 0; i < 3 && ecdis.loadingCycle() == 0ms; ++i) {
    }
    ASSERT_FALSE(charts.order().empty());
    const std::size_t shown = charts.order().size();

    for (const auto& cell : charts.order())
        EXPECT_TRUE(ecdis.s57CatalogRecordIntersectsRect(*cell->s57CatalogRecord(), view.rect));

    // Out of view, a cell's delayed unload takes it away; one back in view stays.
    const NavPoint away = projection->mercatorPositionToPoint({-3.0, 17.0});
    const QRectF home = view.rect;
    view.rect = QRectF(away.x - 400, away.y - 300, 800, 600);
    for (const auto& cell : std::vector(charts.order()))
        ecdis.unload(cell->s57CatalogRecord());
    clock.advance(5s);
    view.rect = home;
    clock.advance(5100ms);
    EXPECT_EQ(charts.order().size(), shown) << "back in view when due";
    view.rect = QRectF(away.x - 400, away.y - 300, 800, 600);
    for (const auto& cell : std::vector(charts.order()))
        ecdis.unload(cell->s57CatalogRecord());
    clock.advance(10100ms);
    EXPECT_TRUE(charts.order().empty());
    ecdis.removeCatalog(ecdisModel.catalogs().front());
}

} // namespace
} // namespace marlix
