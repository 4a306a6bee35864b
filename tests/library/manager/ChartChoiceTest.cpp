// Which charts suit an area or a position: synthetic catalogue records in a table, the two
// overlapping Maui exchange sets (approach and harbour scale over one area), and synthetic
// raster charts.

#include "library/ChartManagerController.h"

#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57ChartsModel.h"
#include "library/ChartLibraryRects.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "support/TestSupport.h"

#include "LibraryFakes.h"
#include "charts/bsb/KapTestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix {
namespace {

using test::FakeS57Model;

// Fixture for choosing charts without real files: a controller wired to an empty chart list, a
// fake S-57 model and a projection made for the test. A test makes records with cell, lists them
// with listSet, marks some as loaded with load, then asks the controller which one suits a
// rectangle or a position. Corners are given in degrees and turned into chart coordinates by box.
class ChartChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The projection has to exist before any call of box or cell, as both dereference it.
        projection = test::makeProjection();
        model = std::make_unique<ChartManagerModel>(dir.filePath("charts.plist"));
        controller.setModel(model.get());
        controller.setS57Model(&s57);
        controller.setS57Controller(projection.get());
    }
    QRectF box(double w, double s, double e, double n) const { return test::chartRect(*projection, w, s, e, n); }
    std::shared_ptr<S57CatalogRecord> cell(const std::string& name, double w, double s, double e, double n)
    {
        return test::makeRecord(*projection, name, w, s, e, n);
    }
    // Lists the records as one exchange set in both places the controller is given: the fake S-57
    // model holds the records, the chart list holds a catalogue pointing at the same chart.
    void listSet(std::vector<std::shared_ptr<S57CatalogRecord>> records)
    {
        auto& set = s57.addSet(std::move(records));
        auto catalog = OldCatalog::catalog();
        // The count is read after addSet, so the first set gets set1/CATALOG.031 and the second
        // set2/CATALOG.031. No file is written at that path.
        catalog->setPath(dir.filePath(QString("set%1/CATALOG.031").arg(s57.sets.size())));
        catalog->setS57Chart(set.chart);
        model->addCatalog(catalog);
    }
    // Finds the set that holds this very record, by pointer and not by name, and loads it there. A
    // record not yet passed to listSet matches nothing and stays unloaded without any error, so
    // list first and load second.
    void load(const std::shared_ptr<S57CatalogRecord>& record)
    {
        for (auto& s : s57.sets)
            for (auto& r : s.records)
                if (r == record)
                    s57.load(*s.chart, {}, record);
        // Rebuilt after each load, so that the fake's order takes in the cell just loaded.
        s57.buildOrder();
    }
    // Gives a null record the text "none", so that a table of expected names can also say that
    // nothing suits.
    static std::string name(const std::shared_ptr<S57CatalogRecord>& r) { return r ? r->baseName() : "none"; }

    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection;
    std::unique_ptr<ChartManagerModel> model;
    FakeS57Model s57;
    // Declared last and so destroyed first: it was handed plain pointers to the projection, the
    // chart list and the fake model, which must outlive it.
    ChartManagerController controller;
};

// Mode 1 takes a cell that overlaps the rectangle in part, mode 2 the smallest cell that holds it
// whole, mode 3 the largest cell lying inside it.
TEST_F(ChartChoiceTest, CandidatesForARectangleInEachMode)
{
    auto exact = cell("AA5EXACT", -5.10, 15.00, -5.00, 15.10);
    // Against the view of 0.10 by 0.10 degrees: AA4CONTR (0.50 wide) and AA4HOLDS (0.30) hold it,
    // so mode 2 takes the latter. AA5INSID (0.06) and AA5TINYI (0.01) lie inside, so mode 3 takes
    // the former. AA4BIGPT covers its eastern half and AA5SMALL about a tenth, so mode 1 takes
    // AA4BIGPT.
    listSet({
        cell("AA4CONTR", -5.30, 14.80, -4.80, 15.30),
        cell("AA4HOLDS", -5.20, 14.90, -4.90, 15.20),  // smaller, also holds the view
        cell("AA4BIGPT", -5.05, 14.50, -4.50, 15.50),
        cell("AA5SMALL", -5.15, 15.05, -5.08, 15.20),
        cell("AA5INSID", -5.08, 15.02, -5.02, 15.08),
        cell("AA5TINYI", -5.07, 15.03, -5.06, 15.04),
    });
    const QRectF view = box(-5.10, 15.00, -5.00, 15.10);
    const QRectF elsewhere = box(-7.0, 10.0, -6.9, 10.1);
    struct Case {
        QRectF rect;
        int mode;
        const char* expected;
    } cases[] = {
        {view, 1, "AA4BIGPT"}, {view, 2, "AA4HOLDS"}, {view, 3, "AA5INSID"},
        {elsewhere, 1, "none"}, {elsewhere, 2, "none"}, {elsewhere, 3, "none"},
        {view, 0, "none"}, {view, 4, "none"}, {QRectF(), 3, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name(controller.s57CatalogRecordForRect(c.rect, c.mode)), c.expected) << c.mode;

    // A cell whose bounds are the rectangle itself: modes 2 and 3, never 1.
    s57.sets[0].records = {exact};
    // Taken from the cell's own outline and not from box, so the two rectangles are exactly equal
    // and each contains the other. An overlap in part, which mode 1 wants, is then ruled out.
    const QRectF bounds = exact->extentOnChart()->boundingRect();
    EXPECT_EQ(name(controller.s57CatalogRecordForRect(bounds, 1)), "none");
    EXPECT_EQ(name(controller.s57CatalogRecordForRect(bounds, 2)), "AA5EXACT");
    EXPECT_EQ(name(controller.s57CatalogRecordForRect(bounds, 3)), "AA5EXACT");
}

// The four cells with an outline have the bounds that make AA5INSID the answer of mode 3 in the
// test above, so each would be found if its one disqualifying state were ignored.
TEST_F(ChartChoiceTest, LoadedOutOfScaleUnloadableAndOutlineLessCellsAreNoCandidates)
{
    auto loaded = cell("AA5LOADE", -5.08, 15.02, -5.02, 15.08);
    auto outOfScale = cell("AA5OUTSC", -5.08, 15.02, -5.02, 15.08);
    auto unable = cell("AA5UNABL", -5.08, 15.02, -5.02, 15.08);
    auto update = cell("AA5UPDAT", -5.08, 15.02, -5.02, 15.08);
    update->setBinaryPrimary(false);
    // Built by hand because makeRecord would give it an outline. It is still marked as a base
    // cell, so the lack of an outline is all that rules it out.
    auto noOutline = std::make_shared<S57CatalogRecord>();
    noOutline->setPath("/charts/AA5NOOUT.000");
    noOutline->setBinaryPrimary(true);
    listSet({loaded, outOfScale, unable, update, noOutline});
    load(loaded);
    s57.outOfScale.insert("AA5OUTSC");
    unable->setAbleToLoad(false);
    const QRectF view = box(-5.10, 15.00, -5.00, 15.10);
    for (int mode : {1, 2, 3})
        EXPECT_EQ(controller.s57CatalogRecordForRect(view, mode), nullptr) << mode;
}

TEST_F(ChartChoiceTest, TheLoadedCellOverARectangleMustCoverItWithItsData)
{
    auto wide = cell("AA4WIDEC", -5.30, 14.80, -4.80, 15.30);
    auto narrow = cell("AA5NARRO", -5.20, 14.90, -4.90, 15.20);
    listSet({wide, narrow});
    load(wide);
    load(narrow);
    const QRectF view = box(-5.10, 15.00, -5.00, 15.10);
    // No coverage is set yet, and both loaded cells count as covering the view; the smaller one
    // wins.
    EXPECT_EQ(name(controller.loadedS57CatalogRecordContainedInRect(view)), "AA5NARRO");
    // Its outline holds the rectangle but its coverage holds only a corner of it.
    QPainterPath corner;
    // Reaches only to 5.05 W and 15.05 N, which is the south-western quarter of the view, so the
    // narrow cell drops out and the wide one takes its place.
    corner.addRect(box(-5.20, 14.90, -5.05, 15.05));
    s57.coverage["AA5NARRO"] = corner;
    EXPECT_EQ(name(controller.loadedS57CatalogRecordContainedInRect(view)), "AA4WIDEC");
    // With the wide cell out of scale and the narrow one short of data, no loaded cell is left.
    // The answer is null and not the next best cell.
    s57.outOfScale.insert("AA4WIDEC");
    EXPECT_EQ(controller.loadedS57CatalogRecordContainedInRect(view), nullptr);

    EXPECT_EQ(ChartManagerController::smallestS57CatalogRecord(wide, narrow), narrow);
    // A null argument counts as no cell, not as the smallest, so a search can start from null and
    // keep the smaller of each pair.
    EXPECT_EQ(ChartManagerController::smallestS57CatalogRecord(nullptr, wide), wide);
    EXPECT_EQ(ChartManagerController::smallestS57CatalogRecord(nullptr, nullptr), nullptr);
}

TEST_F(ChartChoiceTest, TheCellAtAPositionIsTheSmallestThatHoldsIt)
{
    auto wide = cell("AA4WIDEC", -5.30, 14.80, -4.80, 15.30);
    auto narrow = cell("AA5NARRO", -5.20, 14.90, -4.90, 15.20);
    listSet({wide, narrow});
    // Positions are longitude, then latitude, in degrees, not chart coordinates. The second point
    // lies west and south of the narrow cell's corner at 5.20 W, 14.90 N.
    const QPointF inBoth(-5.05, 15.05), inWideOnly(-5.25, 14.85);
    EXPECT_EQ(name(controller.s57CatalogRecordForPosition(inBoth)), "AA5NARRO");
    EXPECT_EQ(name(controller.s57CatalogRecordForPosition(inWideOnly)), "AA4WIDEC");
    // A point outside the range of degrees and a real position over no cell both give null.
    EXPECT_EQ(controller.s57CatalogRecordForPosition(QPointF(-10000, -10000)), nullptr);
    EXPECT_EQ(controller.s57CatalogRecordForPosition(QPointF(40, 40)), nullptr);

    // A loaded cell counts only where its own data lie.
    load(narrow);
    EXPECT_EQ(name(controller.s57CatalogRecordForPosition(inBoth)), "AA5NARRO");
    QPainterPath elsewhere;
    elsewhere.addRect(box(-5.20, 14.90, -5.10, 15.00));
    // The data now end at 5.10 W, 15.00 N, short of the point at 5.05 W, 15.05 N. The wide cell
    // answers although it is not loaded: an unloaded cell is judged by its outline alone.
    s57.coverage["AA5NARRO"] = elsewhere;
    EXPECT_EQ(name(controller.s57CatalogRecordForPosition(inBoth)), "AA4WIDEC");
}

// The first start opens the bundled Maui sample where scripts/first-start says: both cells hold
// that centre and are drawn at its scale, and one step smaller (1:75,000) drops the harbour
// cell, so it is the smallest scale that shows both.
TEST_F(ChartChoiceTest, TheBundledSampleOpensWhereBothItsCellsAreDrawn)
{
    QFile script(test::sourcePath(QStringLiteral("scripts/first-start")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    // Reads one number from the property list text in the script: the key, optional white space,
    // then a value of the given type. A scaleIndex key followed by an integer element holding 5
    // gives 5.0. A key that is missing or has another type gives -10000, which makes the checks
    // below fail.
    auto value = [&text](const char* key, const char* type) {
        const QRegularExpression re(QStringLiteral("<key>%1</key>\\s*<%2>([-0-9.]+)</%2>").arg(QLatin1String(key), QLatin1String(type)));
        const QRegularExpressionMatch m = re.match(text);
        return m.hasMatch() ? m.captured(1).toDouble() : -10000.0;
    };
    const NavPoint centre{value("lastChartPositionLongitude", "real"), value("lastChartPositionLatitude", "real")};
    // The palette's scale of index 5.
    ASSERT_EQ(value("scaleIndex", "integer"), 5.0);
    // Written by hand to match the index, so the assertion above must stay before it: if the
    // script's index changes, the test stops there until this scale is changed too.
    const int scale = 50000;

    std::vector<std::shared_ptr<S57CatalogRecord>> cells;
    for (const char* set : {"US4HA23M_ENC_ROOT", "US5HA24M_ENC_ROOT"}) {
        // Lives for one turn of the loop only; the shared pointers put in cells keep the chosen
        // records alive after it.
        S57CatalogRecords records;
        const QString path = test::sourcePath(QStringLiteral("resources/samples/maui/%1/CATALOG.031").arg(QLatin1String(set)));
        ASSERT_TRUE(records.load(path.toStdString())) << set;
        for (const auto& record : records.s57CatalogRecords())
            if (record->binaryPrimary())
                cells.push_back(record);
    }
    ASSERT_EQ(cells.size(), 2u);
    // The scale is set before buildExtent, which lays out each cell with the projection as it then
    // stands.
    projection->setScale(scale);
    projection->chartSize();
    std::vector<std::uint32_t> types;
    for (const auto& cell : cells) {
        cell->buildExtent(*projection);
        EXPECT_TRUE(cell->hasPosition(*projection, centre)) << cell->baseName();
        EXPECT_TRUE(S57ChartsModel::inScale(scale, 0, cell->cellType())) << cell->baseName();
        types.push_back(cell->cellType());
    }
    // Sorted so that the comparison does not depend on the order in which the sets were read.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::uint32_t>{4, 5}));
    EXPECT_FALSE(S57ChartsModel::inScale(75000, 0, 5));
}

// The two Maui exchange sets: the approach cell US4HA23M around the harbour cell US5HA24M.
TEST_F(ChartChoiceTest, OverlappingApproachAndHarbourSetsOfMaui)
{
    // The real S-57 model and library stand here in place of the fixture's fake, with a chart list
    // and controller of their own; only the projection is shared. The controller comes last so
    // that it goes first.
    S57ChartsModel charts;
    S57ChartsModelLibrary library(&charts);
    library.setProjection(projection.get());
    ChartManagerModel mauiModel(dir.filePath("maui.plist"));
    ChartManagerController maui;
    maui.setModel(&mauiModel);
    maui.setS57Model(&library);
    maui.setS57Controller(projection.get());
    for (const char* set : {"s57/maui/US4HA23M_ENC_ROOT/CATALOG.031", "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"}) {
        // This only lists the set; loadCatalog below reads both, which is why the count of charts
        // is checked after it.
        ASSERT_TRUE(maui.newCatalog(test::dataPath(set), set));
    }
    ASSERT_TRUE(maui.loadCatalog());
    ASSERT_EQ(charts.s57ChartsArray().size(), 2u);

    // Off Lahaina both cells hold the position.
    const QPointF harbour(-156.68, 20.87);
    struct Case {
        int scale;
        const char* atHarbour;
        const char* containerOfHarbourArea;
    } cases[] = {
        {20000, "US5HA24M", "US5HA24M"},   // harbour band: both suit, the harbour cell is smaller
        {100000, "US4HA23M", "US4HA23M"},  // approach band: the harbour cell is too detailed
        {2000000, "none", "none"},         // overview: neither
    };
    for (const Case& c : cases) {
        // The projection, the charts model and the extents must all be at the same scale before
        // the controller is asked, so all three are renewed for each case.
        projection->setScale(c.scale);
        projection->chartSize();
        charts.setScale(c.scale);
        for (const auto& set : charts.s57ChartsArray())
            set->s57CatalogRecords()->buildExtents(*projection);
        const NavPoint centre = projection->mercatorPositionToPoint({harbour.x(), harbour.y()});
        // A square of 200 chart units around the harbour: a centre at (1000, 500) gives 900 to
        // 1100 across and 400 to 600 down.
        const QRectF area(centre.x - 100, centre.y - 100, 200, 200);
        EXPECT_EQ(name(maui.s57CatalogRecordForPosition(harbour)), c.atHarbour) << c.scale;
        EXPECT_EQ(name(maui.s57CatalogRecordForRect(area, 2)), c.containerOfHarbourArea) << c.scale;
    }
}

TEST_F(ChartChoiceTest, TheAutomaticRasterChartWeighsCoverageScaleAndCentre)
{
    // Four charts over 1 x 1 degree (N 10-11, E 20-21), differing in scale; a fifth states none.
    QTemporaryDir folder;
    // Writes a chart whose four corner pixels are tied to the given bounds, pixel row 0 being the
    // north edge. Pixels count from 0, so a width of 64 puts the east edge at 63. The bounds come
    // as south, north, west, east, unlike those of box.
    auto chart = [&](const char* file, int scale, double south, double north, double west, double east) {
        kapwriter::Chart c = test::cornerChart();
        c.scale = scale;
        const double r = c.width - 1, b = c.height - 1;
        c.references = {{0, 0, north, west}, {r, 0, north, east}, {r, b, south, east}, {0, b, south, west}};
        c.outline = {{north, west}, {north, east}, {south, east}, {south, west}};
        test::writeChart(folder.path(), file, c);
    };
    chart("A.KAP", 40000, 10.0, 11.0, 20.0, 21.0);   // whole area, coarse
    chart("B.KAP", 20000, 10.0, 11.0, 20.0, 21.0);   // whole area, finer
    chart("C.KAP", 5000, 10.0, 10.2, 20.0, 20.2);    // a corner, very fine
    chart("D.KAP", 0, 10.0, 11.0, 20.0, 21.0);       // no scale
    ASSERT_TRUE(controller.addFolderWithPaths({folder.path()}, QString(), false));
    // The raster charts are held in one model reached through a static call, not in the fixture.
    // Their extents must be built before a rectangle can be matched against them.
    BSBChartsModel::bsbCharts()->buildExtents(*projection);
    auto byName = [&](const std::shared_ptr<BSBChart>& c) { return c ? QFileInfo(c->path()).fileName() : QString("none"); };

    // 0.8 by 0.8 degrees, which A, B and D cover whole. C shares only 0.1 by 0.1 of it, about a
    // sixty-fourth, so B wins as the finest of those that cover it.
    const QRectF whole = box(20.1, 10.1, 20.9, 10.9);
    // C covers under a third of the rectangle: a fifth of its score, and no centre bonus.
    EXPECT_EQ(byName(controller.bsbChartForRect(whole)), "B.KAP");
    // Wholly inside C, so nothing holds back its finer scale.
    EXPECT_EQ(byName(controller.bsbChartForRect(box(20.01, 10.01, 20.19, 10.19))), "C.KAP");
    EXPECT_EQ(byName(controller.bsbChartForRect(box(30, 30, 31, 31))), "none");

    QStringList order;
    for (const auto& c : controller.bsbChartsForRect(whole))
        order << byName(c);
    // Unlike the single choice, the list goes by scale alone, finest first: 5000, 20000, 40000. C
    // leads it however little of the rectangle it covers.
    EXPECT_EQ(order, (QStringList{"C.KAP", "B.KAP", "A.KAP", "D.KAP"})) << "a chart without a scale last";
    EXPECT_TRUE(controller.bsbChartsForRect(box(30, 30, 31, 31)).empty());

    // Only the chart without a scale meets the rectangle: it is chosen.
    for (const auto& catalog : model->catalogs())
        controller.removeCatalog(catalog);
    QTemporaryDir lone;
    folder.remove();
    kapwriter::Chart c = test::cornerChart();
    c.scale = 0;
    // Keeps the corners that cornerChart gives, and the rectangle asked for below has to meet
    // them.
    test::writeChart(lone.path(), "D.KAP", c);
    ASSERT_TRUE(controller.addFolderWithPaths({lone.path()}, QString(), false));
    BSBChartsModel::bsbCharts()->buildExtents(*projection);
    EXPECT_EQ(byName(controller.bsbChartForRect(box(20.2, 10.2, 20.8, 10.8))), "D.KAP");
    for (const auto& catalog : model->catalogs())
        controller.removeCatalog(catalog);
    // The raster model outlives this test, so a folder left in it would offer its charts to later
    // tests in the same run.
    EXPECT_TRUE(BSBChartsModel::bsbCharts()->chartFolders().empty());
}

TEST(ChartLibraryRectsTest, EdgesTouchingAndEmptyRectangles)
{
    const QRectF a(0, 0, 10, 10);
    EXPECT_TRUE(ChartLibraryRects::contains(a, a));
    EXPECT_FALSE(ChartLibraryRects::intersects(a, QRectF(10, 0, 5, 5))) << "a shared edge only";
    // Overlaps by a strip half a unit wide, which is enough; a shared edge has no area and is not.
    EXPECT_TRUE(ChartLibraryRects::intersects(a, QRectF(9.5, 0, 5, 5)));
    EXPECT_FALSE(ChartLibraryRects::contains(a, QRectF(1, 1, 0, 5))) << "an empty rectangle lies in nothing";
    EXPECT_FALSE(ChartLibraryRects::intersects(a, QRectF(1, 1, 0, 5)));
}

} // namespace
} // namespace marlix
