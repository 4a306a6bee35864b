// The engine's point queries and the feature inspector: the features under a point over the
// Maui approach and harbour cells (only what the chart cache holds, the smaller cell first), the
// printed report on a small hand-made cell whose features point at each other and at themselves
// (golden text), and the inspector's tree under QAbstractItemModelTester.

#include "EngineFixtures.h"
#include "HandMadeCell.h"
#include "SteppedExecutor.h"
#include "core/S57Controller.h"
#include "engine/data/IHOChart.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Chart.h"
#include "engine/render/FeatureClasses.h"
#include "engine/render/IHOS57toDrellow.h"
#include "engine/render/Librarian.h"
#include "engine/render/Map.h"
#include "engine/render/MapView.h"
#include "engine/render/ReduxViewOutlineViewDataSource.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace marlix::test::librarian_features_test {
namespace {

// ---- a small cell, record by record ----

// A buoy and a light that name each other, a topmark that names itself, and a daymark without
// attributes or pointers.
std::shared_ptr<Chart> peersCell()
{
    Cell cell;
    // Point features without geometry (primitive 1, no spatial pointers).
    cell.feature(ObjectType::BOYLAT, 1, {},
                 {{AttributeType::OBJNAM, "Peer A"},
                  {AttributeType::SORDAT, "20240101"},
                  {AttributeType::COLOUR, "3"},
                  {AttributeType::BOYSHP, "2"}},
                 1, {2});
    cell.feature(ObjectType::LIGHTS, 1, {},
                 {{AttributeType::COLOUR, "1,3"}, {AttributeType::CATLIT, "-1"}, {AttributeType::LITCHR, "99"}}, 2,
                 {1});
    cell.feature(ObjectType::TOPMAR, 1, {}, {{AttributeType::TOPSHP, "0"}}, 3, {3});
    cell.feature(ObjectType::DAYMAR, 1, {}, {}, 4);
    std::ostringstream out;
    return cell.convert(out);
}

// ---- the point query over two real cells ----

const char* const kApproach = "s57/maui/US4HA23M_ENC_ROOT/CATALOG.031";
const char* const kHarbour = "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031";
// Inside the harbour cell's coverage and both cells' extents: a depth area of each (ogrinfo).
const QPointF kMauiDepth(-156.689119, 20.899048);

class LibrarianFeaturesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        controller_->setScale(20000);
        controller_->chartSize();
        map_ = std::make_shared<const Map>(nullptr, controller_);
        for (const char* set : {kApproach, kHarbour})
            library_.add(dataPath(set));
        library_.reload();
    }
    std::shared_ptr<const Chart> load(const char* key)
    {
        const auto header = Librarian::chartHeaderIndex()->find(key);
        EXPECT_TRUE(header) << key;
        atlas_->chartAsyncMap().request({header});
        pump();
        const auto chart = atlas_->chartAsyncMap().value(header);
        EXPECT_TRUE(chart && *chart) << key;
        if (!chart || !*chart)
            return nullptr;
        // The tiles would have drawn it: depth areas answer hits only where they were pathed.
        for (const auto& feature : (*chart)->features())
            feature->path(map(), {0, 0});
        return *chart;
    }
    const Map& map() const { return *map_; }
    static bool allOf(const std::vector<std::shared_ptr<Feature>>& found, const Chart& chart)
    {
        return std::all_of(found.begin(), found.end(), [&](const auto& f) {
            return std::find(chart.features().begin(), chart.features().end(), f) != chart.features().end();
        });
    }

    std::shared_ptr<S57Controller> controller_ = std::make_shared<S57Controller>();
    std::shared_ptr<const Map> map_;
    Library library_;
};

TEST_F(LibrarianFeaturesTest, TheSmallestLoadedCellUnderThePointAnswers)
{
    const QPointF point = map().pointOf(kMauiDepth);
    // Nothing in the chart cache: nothing, and nothing is loaded for it.
    EXPECT_TRUE(Librarian::features(map(), point, *atlas_).empty());
    EXPECT_EQ(executor_->queued(), 0u);

    const auto approach = load("US4HA23M.000");
    ASSERT_TRUE(approach);
    const auto fromApproach = Librarian::features(map(), point, *atlas_);
    ASSERT_FALSE(fromApproach.empty());
    EXPECT_TRUE(allOf(fromApproach, *approach));

    const auto harbour = load("US5HA24M.000");
    ASSERT_TRUE(harbour);
    const auto fromHarbour = Librarian::features(map(), point, *atlas_);
    ASSERT_FALSE(fromHarbour.empty());
    EXPECT_TRUE(allOf(fromHarbour, *harbour));
    EXPECT_TRUE(std::any_of(fromHarbour.begin(), fromHarbour.end(),
                            [](const auto& f) { return dynamic_cast<const DepthFeature*>(f.get()); }));

    // Out of the scale band of both: nothing.
    auto far = std::make_shared<S57Controller>();
    far->setScale(20000000);
    far->chartSize();
    const Map small(nullptr, far);
    EXPECT_TRUE(Librarian::features(small, small.pointOf(kMauiDepth), *atlas_).empty());
}

TEST_F(LibrarianFeaturesTest, ReportAndInspectorNeedAMapViewWithAController)
{
    load("US5HA24M.000");
    std::ostringstream captured;
    std::streambuf* const was = std::cout.rdbuf(captured.rdbuf());
    struct Restore {
        std::streambuf* was;
        ~Restore() { std::cout.rdbuf(was); }
    } restore{was};

    // No view, then a map view without a controller: nothing.
    const QPointF point = map().pointOf(kMauiDepth);
    EXPECT_FALSE(Librarian::generateDataSourceFor(point, *atlas_));
    Librarian::printFeaturesFor(point, *atlas_);
    MapView view(nullptr, atlas_);
    EXPECT_FALSE(Librarian::generateDataSourceFor(point, *atlas_));
    Librarian::printFeaturesFor(point, *atlas_);
    EXPECT_EQ(captured.str(), "");

    view.setS57Controller(controller_);
    const auto source = Librarian::generateDataSourceFor(point, *atlas_);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->features(), Librarian::features(map(), point, *atlas_));
    EXPECT_FALSE(source->features().empty());
    Librarian::printFeaturesFor(point, *atlas_);
    std::ostringstream expected;
    Librarian::reportFeatures(source->features(), expected);
    EXPECT_EQ(captured.str(), expected.str());
}

// ---- the report ----

TEST(LibrarianReport, PeersAndASelfPointerEndWithEachFeatureOncePerPath)
{
    const auto chart = peersCell();
    const auto& f = chart->features();
    ASSERT_EQ(f.size(), 4u);
    std::ostringstream out;
    Librarian::reportFeatures({f[0], f[2], f[3]}, out);
    const std::string rule65(65, '='), rule35(35, '=');
    const std::string unknown = Bundle::localizedString("NSUnknown").toStdString();
    const std::string expected = "\n[ click! ] " + rule65 + "\n"
                                 "[BOYLAT: Lateral Buoy] " + rule35 + "\n"
                                 "\t[OBJNAM:name]\tPeer A\n"
                                 "\t[SORDAT:SORDAT]\t20240101\n"
                                 "\t[COLOUR:color]\tred\n"
                                 "\t[BOYSHP:buoy shape]\tcan (cylindrical)\n"
                                 "\t[LIGHTS: Light] " + rule35 + "\n"
                                 "\t\t[COLOUR:color]\t1,3\n"
                                 "\t\t[CATLIT:light]\t-1\n"
                                 "\t\t[LITCHR:characteristic]\t99\n"
                                 "\t\t[BOYLAT: Lateral Buoy] " + rule35 + "\n"
                                 "\t\t\t[OBJNAM:name]\tPeer A\n"
                                 "\t\t\t[SORDAT:SORDAT]\t20240101\n"
                                 "\t\t\t[COLOUR:color]\tred\n"
                                 "\t\t\t[BOYSHP:buoy shape]\tcan (cylindrical)\n"
                                 "[TOPMAR: Topmark] " + rule35 + "\n"
                                 "\t[TOPSHP:daymark shape]\t" + unknown + "\n"
                                 "\t[TOPMAR: Topmark] " + rule35 + "\n"
                                 "\t\t[TOPSHP:daymark shape]\t" + unknown + "\n"
                                 "[DAYMAR: Day Mark] " + rule35 + "\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(LibrarianReport, AChainOfSharedPointersIsCutInsteadOfDoublingForEver)
{
    // Forty steps of two records each pointing at both records of the next step: 2^40 paths.
    constexpr int kSteps = 40;
    Cell cell;
    for (int step = 0; step < kSteps; ++step) {
        for (int side = 0; side < 2; ++side) {
            const std::uint64_t foid = 1 + 2 * step + side;
            std::vector<std::uint64_t> next;
            if (step + 1 < kSteps)
                next = {std::uint64_t(1 + 2 * (step + 1)), std::uint64_t(2 + 2 * (step + 1))};
            cell.feature(ObjectType::DAYMAR, 1, {}, {}, foid, next);
        }
    }
    std::ostringstream log;
    const auto chart = cell.convert(log);
    ASSERT_EQ(chart->features().size(), std::size_t(2 * kSteps));
    std::ostringstream out;
    Librarian::reportFeatures({chart->features().front()}, out);
    const std::string report = out.str();
    EXPECT_LT(report.size(), std::size_t(2) << 20);
    EXPECT_NE(report.rfind("[ report cut at 1048576 bytes ]\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with("bytes ]\n"));
}

// ---- the inspector ----

TEST(FeatureInspector, RowsValuesAndPlacesOfThePeerTree)
{
    const auto chart = peersCell();
    const auto& f = chart->features();
    ReduxViewOutlineViewDataSource source({f[0], f[2], f[3]});
    LogCapture complaints;
    // Walks the tree (ten levels deep) and checks indexes, parents, counts and data.
    QAbstractItemModelTester tester(&source, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(complaints.lines().isEmpty()) << complaints.lines().join('\n').toStdString();

    ASSERT_EQ(source.rowCount(), 3);
    EXPECT_EQ(source.columnIdentifier(0), "object");
    EXPECT_EQ(source.columnIdentifier(1), "value");
    const QModelIndex buoy = source.index(0, 0);
    EXPECT_EQ(source.data(buoy).toString(), "Lateral Buoy");
    EXPECT_EQ(source.data(source.index(0, 1)).toString(), "Peer A");
    // Three attributes but SORDAT, by short name, then the light it points to.
    ASSERT_EQ(source.rowCount(buoy), 4);
    const QStringList names = {source.data(source.index(0, 0, buoy)).toString(),
                               source.data(source.index(1, 0, buoy)).toString(),
                               source.data(source.index(2, 0, buoy)).toString()};
    EXPECT_EQ(names, QStringList({"buoy shape", "color", "name"}));
    const QModelIndex light = source.index(3, 0, buoy);
    EXPECT_EQ(source.featureAt(light), f[1]);
    EXPECT_EQ(source.data(light).toString(), "Light");
    EXPECT_FALSE(source.data(source.index(3, 1, buoy)).isValid()); // no OBJNAM

    // The peer pair goes on for ever; each place knows its own parent.
    const QModelIndex buoyAgain = source.index(source.rowCount(light) - 1, 0, light);
    EXPECT_EQ(source.featureAt(buoyAgain), f[0]);
    EXPECT_NE(buoyAgain.internalPointer(), buoy.internalPointer());
    EXPECT_EQ(buoyAgain.parent(), light);
    EXPECT_EQ(light.parent(), buoy);
    EXPECT_FALSE(buoy.parent().isValid());
    const QModelIndex topmark = source.index(1, 0);
    const QModelIndex itself = source.index(1, 0, topmark);
    EXPECT_EQ(source.featureAt(itself), f[2]);
    EXPECT_EQ(itself.parent(), topmark);

    // Attributes are leaves; a feature with nothing under it still expands.
    const QModelIndex colour = source.index(1, 0, buoy);
    EXPECT_TRUE(source.isAttribute(colour));
    EXPECT_FALSE(source.hasChildren(colour));
    EXPECT_EQ(source.rowCount(colour), 0);
    const QModelIndex daymark = source.index(2, 0);
    EXPECT_TRUE(source.hasChildren(daymark));
    EXPECT_EQ(source.rowCount(daymark), 0);

    // No other column, and nothing can be edited.
    EXPECT_FALSE(source.index(0, 2).isValid());
    EXPECT_FALSE(source.headerData(2, Qt::Horizontal).isValid());
    EXPECT_FALSE(source.setData(source.index(1, 1, buoy), "blue"));
    EXPECT_EQ(source.data(source.index(1, 1, buoy)).toString(), "red");
    EXPECT_FALSE(source.flags(colour) & Qt::ItemIsEditable);
}

TEST(FeatureInspector, ReadableValues)
{
    const std::string unknown = Bundle::localizedString("NSUnknown").toStdString();
    struct Case {
        const char* name;
        AttributeType type;
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {"a colour code names its colour", AttributeType::COLOUR, "3", "red"},
        {"index 0 is the localized unknown", AttributeType::COLOUR, "0", unknown},
        {"a list of codes stays", AttributeType::COLOUR, "1,3", "1,3"},
        {"a negative number stays", AttributeType::COLOUR, "-1", "-1"},
        {"a number past the list stays", AttributeType::COLOUR, "99", "99"},
        {"a fraction stays", AttributeType::COLOUR, "3.0", "3.0"},
        {"an attribute without value names shows its text", AttributeType::DRVAL1, "3", "3"},
        {"a text stays", AttributeType::OBJNAM, "Lahaina", "Lahaina"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReduxViewOutlineViewDataSource::readableValue(c.type, c.value).toStdString(), c.shown) << c.name;
}

} // namespace
} // namespace marlix::test::librarian_features_test
