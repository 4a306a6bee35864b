// The shown catalogs loaded with their catalogues read off the main thread: the library ends as
// loadCatalog leaves it (the same sets, records, outlines, refusals and consolidation, the same
// notifications), a list changed while the read runs is taken as it stands then, and a
// controller gone meanwhile is not touched.

#include "ChartLibraryRig.h"

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "support/SyntheticCatalogue.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

#include <optional>

namespace marlix::library_background_read_test {

namespace {

// The library as the tests compare it: each listed catalog with its loaded flag and its set's
// records by path, each with its outline's bounds.
std::vector<std::string> describe(test::ChartLibrary& rig)
{
    std::vector<std::string> lines;
    for (const auto& catalog : rig.model.catalogs()) {
        lines.push_back(catalog->name().toStdString() + (catalog->loaded() ? " loaded" : " unloaded"));
        const auto set = catalog->s57Chart();
        if (!set || !set->s57CatalogRecords())
            continue;
        for (const auto& record : set->s57CatalogRecords()->s57CatalogRecordsSortedByPath()) {
            const QPainterPath* extent = record->extentOnChart();
            const QRectF b = extent ? extent->boundingRect() : QRectF();
            lines.push_back("  " + record->key() + " " + std::to_string(int(b.x())) + "," + std::to_string(int(b.y())) + " "
                            + std::to_string(int(b.width())) + "x" + std::to_string(int(b.height())));
        }
    }
    return lines;
}

struct Commands {
    std::vector<QString> posted;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("chartNotification"), nullptr,
        [this](const Notification& n) { posted.push_back(n.object.toString()); });
};

// A library of real and synthetic sets: the ECDIS Chart 1 set, the two Maui sets, one set
// listing a cell of another (it moves to that set), one that cannot be read (it leaves the
// list) and a hidden one (it stays unloaded).
void fill(test::ChartLibrary& rig, const QString& folder)
{
    const auto add = [&](const QString& path, const QString& name) { ASSERT_TRUE(rig.controller.newCatalog(path, name)); };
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
}

TEST(LibraryBackgroundReadTest, EndsAsTheLoadOnTheMainThread)
{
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
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(background.controller.readingCatalogs());

    EXPECT_TRUE(mainLoaded);
    EXPECT_EQ(answer, std::optional<bool>(mainLoaded));
    const std::vector<std::string> expected = describe(main);
    EXPECT_EQ(describe(background), expected);
    EXPECT_TRUE(std::none_of(expected.begin(), expected.end(), [](const std::string& l) { return l.rfind("broken", 0) == 0; }))
        << "the broken set left the list";
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), "hidden unloaded") != expected.end());
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), "again loaded") != expected.end());
    EXPECT_EQ(background.charts.s57ChartsArray().size(), main.charts.s57ChartsArray().size());
    EXPECT_EQ(background.view.progressStarts, main.view.progressStarts);
    EXPECT_EQ(background.view.progressStops, main.view.progressStops);
    EXPECT_EQ(inBackground.posted, onMain.posted);
    EXPECT_EQ(onMain.posted, (std::vector<QString>{"showImage", "lastPosition"}));
}

// What changed on the main thread while the catalogues were read counts: a set removed is not
// taken in, a set listed meanwhile is read in the same step; a quit (the controller going)
// takes nothing and reports nothing.
TEST(LibraryBackgroundReadTest, TakesTheListAsItStandsAndNothingOnceTheControllerIsGone)
{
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
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_FALSE(removed->loaded());
    EXPECT_EQ(removed->s57Chart(), nullptr);
    EXPECT_TRUE(rig.model.catalogs().back()->loaded()) << "the set listed meanwhile";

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
    EXPECT_EQ(quitting.model.count(), 7) << "the list keeps every catalog, the broken one too";
    EXPECT_TRUE(quitting.charts.s57ChartsArray().empty());
}

} // namespace

} // namespace marlix::library_background_read_test
