// Preparing a loaded cell for drawing: draw order, depth ranges, coverage, anchors and the
// choice of presentation look-up entries, including conditions on list values.

#include "S57CellBuilder.h"

#include "core/S57Controller.h"
#include "charts/s52/S52Lupt.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace s57_chart_items_prepare_test {

using namespace marlix;
using namespace marlix::test;
namespace fs = std::filesystem;

namespace {

// The object hooks are process-wide: leave them as other tests expect to find them (none).
void uninstallObjectHooks()
{
    S57ChartItems::setObjectMaker(nullptr);
    S57ChartItems::setObjectRefresher(nullptr);
    S57ChartItems::setObjectForgetter(nullptr);
    S57ChartItems::setObjectLinker(nullptr);
}

// Fixture for one cell per test: the test writes a file with S57CellBuilder at path(), calls
// load() with the same name, then queries cell and base. GoogleTest constructs a fresh fixture for
// each test, so no features or objects carry over.
class PreparedCell : public testing::Test {
protected:
    void SetUp() override
    {
        // The hooks have to be in place before load(), because the checks on s57Object() and
        // base.s57Objects() depend on objects being made while the cell is read.
        S57ObjectsModel::install();
        // The process id keeps test processes running at the same time out of each other's folder;
        // the remove_all below clears what an earlier run with the same id may have left.
        folder_ = fs::temp_directory_path() / ("s57-prepare-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        uninstallObjectHooks();
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Reads the file into `cell` with `base` as its record and prepares it with an empty
    // presentation library (the look-up tests bring their own entries).
    void load(const std::string& file)
    {
        base.setPath(path(file));
        base.setBinaryPrimary(true);
        std::string message;
        // A fatal failure leaves only this helper: the sorting below is skipped, while the calling
        // test body carries on.
        ASSERT_TRUE(cell.load(base, base, &message)) << message;
        // Sorting is a separate step after reading. Draw order, depth ranges, coverage and anchors
        // are examined only after it has run.
        cell.sortS57Features(&noLibrary);
    }
    // Record ids in the order of s57Features(), cast to unsigned so that they compare directly
    // with the numbers given to the builder.
    std::vector<std::uint32_t> drawOrder() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& feature : cell.s57Features())
            ids.push_back(static_cast<std::uint32_t>(feature->recordID()));
        return ids;
    }
    // Looks a feature up by the number the test gave it; 100 is the S-57 record name for feature
    // records, which together with the record id forms the key.
    std::shared_ptr<S57Feature> feature(std::uint32_t rcid) const { return cell.s57FeatureForKey(s57Key(100, rcid)); }

    fs::path folder_;
    // Members are destroyed in reverse order, so cell goes before base and noLibrary, both of
    // which were passed to it by reference or pointer.
    S52Model noLibrary;
    S57CatalogRecord base;
    S57ChartItems cell;
};

// Features are numbered in reading order; the prepared order puts coverage first, then depth
// areas shallowest range first, land, contours, and the rest in reading order.
TEST_F(PreparedCell, DrawOrderDepthRangesAndCoverage)
{
    S57CellBuilder b;
    ASSERT_TRUE(b.begin(path("ZZ5PREP1.000"), "ZZ5PREP1.000"));
    // The builder takes latitude before longitude: south, west, north, east for a square and
    // latitude, longitude for a node. The view's positions further down are longitude first. The
    // outer square encloses the other two, which do not touch.
    const std::uint32_t outer = b.square(50.0, -2.0, 51.0, -1.0);
    const std::uint32_t west = b.square(50.2, -1.9, 50.8, -1.5);
    const std::uint32_t east = b.square(50.2, -1.4, 50.8, -1.1);
    const std::uint32_t light = b.node(50.5, -1.7);
    b.point(1, "LIGHTS", {{"COLOUR", "1"}}, light);
    b.area(2, "DEPARE", {{"DRVAL1", "0"}, {"DRVAL2", "5"}}, west);
    b.area(3, "LNDARE", {}, east);
    // Differs from features 2 and 6 only in its deeper limit, so the order of the ranges must also
    // be decided by DRVAL2 when DRVAL1 is equal.
    b.area(4, "DEPARE", {{"DRVAL1", "0"}, {"DRVAL2", "5.5"}}, outer);
    b.line(5, "DEPCNT", {{"VALDCO", "5"}}, west);
    b.area(6, "DEPARE", {{"DRVAL1", "0"}, {"DRVAL2", "5"}}, east);
    b.area(7, "M_COVR", {{"CATCOV", "1"}}, outer);
    // CATCOV 2 marks an area without data. This feature therefore stays out of the coverage list
    // and is drawn among the rest, between 1 and 10.
    b.area(8, "M_COVR", {{"CATCOV", "2"}}, west);
    b.area(9, "DEPARE", {}, east); // no depths: the range 0 to 0
    b.point(10, "BOYLAT", {}, light);
    ASSERT_TRUE(b.close()) << b.error();
    load("ZZ5PREP1.000");

    // Traced: 7 is coverage; 9 has range 0-0; 2 and 6 share 0-5 and keep reading order; 4 has
    // 0-5.5; 3 is land; 5 is the contour; 1, 8 and 10 remain in reading order.
    EXPECT_EQ(drawOrder(), (std::vector<std::uint32_t>{7, 9, 2, 6, 4, 3, 5, 1, 8, 10}));
    ASSERT_TRUE(cell.s57DepthRanges());
    const std::vector<S57DepthRange>& ranges = *cell.s57DepthRanges();
    // Four depth areas give three ranges, since equal limits are merged: features 2 and 6 fall
    // into one.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(std::make_pair(ranges[0].minimumDepth(), ranges[0].maximumDepth()), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(std::make_pair(ranges[1].minimumDepth(), ranges[1].maximumDepth()), std::make_pair(0.0f, 5.0f));
    EXPECT_EQ(ranges[1].s57Features().size(), 2u);
    EXPECT_EQ(std::make_pair(ranges[2].minimumDepth(), ranges[2].maximumDepth()), std::make_pair(0.0f, 5.5f));
    ASSERT_EQ(cell.coverageS57Features().size(), 1u);
    EXPECT_EQ(cell.coverageS57Features()[0]->recordID(), 7);
    EXPECT_TRUE(feature(1)->isNavAid());
    EXPECT_TRUE(feature(10)->isNavAid());
    EXPECT_FALSE(feature(4)->isNavAid());

    // Coverage, positions and the depth alarm's look-up.
    S57Controller view;
    view.setScale(50000);
    view.chartSize();
    // This position also lies inside the west square with CATCOV 2, so such an area does not cut a
    // hole in the coverage.
    EXPECT_TRUE(cell.hasPosition(view, {-1.6, 50.5}));
    EXPECT_FALSE(cell.hasPosition(view, {-0.5, 50.5}));
    EXPECT_FALSE(cell.hasPosition(view, {kNoPosition, kNoPosition}));
    // The look-up takes a chart point, not a position, so the point must come from the same view
    // that is passed along with it.
    const auto rangeAt = [&](double lon, double lat) {
        return cell.s57DepthRangeForPositionOnChart(view, view.positionToPoint({lon, lat}));
    };
    ASSERT_NE(rangeAt(-1.2, 50.5), nullptr); // east square: ranges 0-0 and 0-5, the shallowest
    EXPECT_EQ(rangeAt(-1.2, 50.5)->maximumDepth(), 0.0f);
    ASSERT_NE(rangeAt(-1.7, 50.5), nullptr); // west square: 0-5 before the outer 0-5.5
    EXPECT_EQ(rangeAt(-1.7, 50.5)->maximumDepth(), 5.0f);
    // Longitude -1.45 falls in the gap between the west square, ending at -1.5, and the east one,
    // starting at -1.4; latitude 50.9 is north of both. Only the outer area is left.
    ASSERT_NE(rangeAt(-1.45, 50.9), nullptr);
    EXPECT_EQ(rangeAt(-1.45, 50.9)->maximumDepth(), 5.5f);
    EXPECT_EQ(rangeAt(-0.5, 50.5), nullptr);

    const QRectF covered = cell.coveragePath(view).boundingRect();
    const NavPoint sw = view.positionToPoint({-2.0, 50.0});
    const NavPoint ne = view.positionToPoint({-1.0, 51.0});
    EXPECT_NEAR(covered.left(), sw.x, 0.5);
    // QRectF's bottom is its larger y. Chart points grow northwards here, so it is compared with
    // the north-east corner.
    EXPECT_NEAR(covered.bottom(), ne.y, 0.5);
    // The cache follows the projection only after resetPaths.
    view.setScale(100000);
    view.chartSize();
    // sw was computed at the 1:50000 scale, so a match here shows the old path is still returned.
    // The check after resetPaths converts the corner again at the new scale.
    EXPECT_NEAR(cell.coveragePath(view).boundingRect().left(), sw.x, 0.5);
    cell.resetPaths();
    EXPECT_NEAR(cell.coveragePath(view).boundingRect().left(), view.positionToPoint({-2.0, 50.0}).x, 0.5);
}

TEST_F(PreparedCell, NoCoverageMeansNoPosition)
{
    S57CellBuilder b;
    ASSERT_TRUE(b.begin(path("ZZ5PREP2.000"), "ZZ5PREP2.000"));
    // The tested position is inside this square, so the refusal below comes from the category and
    // not from the place.
    b.area(1, "M_COVR", {{"CATCOV", "2"}}, b.square(50.0, -2.0, 51.0, -1.0));
    ASSERT_TRUE(b.close()) << b.error();
    load("ZZ5PREP2.000");
    S57Controller view;
    EXPECT_TRUE(cell.coverageS57Features().empty());
    EXPECT_TRUE(cell.coveragePath(view).isEmpty());
    EXPECT_FALSE(cell.hasPosition(view, {-1.5, 50.5}));
}

// The anchor depends on the geometry: a point uses its node, an area the centre of its projected
// bounds, a line the start of its edge, and a feature without geometry the anchor of the feature
// it points to.
TEST_F(PreparedCell, Anchors)
{
    S57CellBuilder b;
    ASSERT_TRUE(b.begin(path("ZZ5PREP3.000"), "ZZ5PREP3.000"));
    const std::uint32_t edge = b.square(50.0, -2.0, 51.0, -1.0);
    const std::uint32_t buoy = b.node(50.25, -1.75);
    b.point(1, "BOYLAT", {}, buoy);
    // The unresolved node must not fail the load; the feature is kept and merely has no anchor.
    b.point(2, "BOYLAT", {}, 99); // a node the cell does not have
    b.area(3, "LNDARE", {}, edge);
    // A line without geometry of its own, pointing at the buoy's feature.
    b.feature(4, 2, "NAVLNE", {}, {}, {S57TestCell::ffpt(550, 1, 1)});
    b.line(5, "COALNE", {}, edge);
    ASSERT_TRUE(b.close()) << b.error();
    load("ZZ5PREP3.000");

    ASSERT_TRUE(feature(1)->s57Coordinate());
    EXPECT_FLOAT_EQ(feature(1)->s57Coordinate()->latitude(), 50.25f);
    EXPECT_FLOAT_EQ(feature(1)->s57Coordinate()->longitude(), -1.75f);
    EXPECT_FALSE(feature(2)->s57Coordinate());
    ASSERT_TRUE(feature(3)->s57Coordinate());
    // The centre of the bounds on the Mercator chart: halfway in longitude, not in latitude.
    EXPECT_NEAR(feature(3)->s57Coordinate()->longitude(), -1.5, 1e-4);
    EXPECT_NEAR(feature(3)->s57Coordinate()->latitude(), 50.5016, 2e-3);
    // The tolerance above reaches down to 50.4996 and would accept the plain middle latitude 50.5,
    // so this check is what tells the Mercator centre from it.
    EXPECT_GT(feature(3)->s57Coordinate()->latitude(), 50.5f);
    ASSERT_TRUE(feature(4)->s57Coordinate());
    EXPECT_FLOAT_EQ(feature(4)->s57Coordinate()->latitude(), 50.25f);
    ASSERT_TRUE(feature(5)->s57Coordinate()); // a line: the first coordinate of its edge
    // Feature 3 uses the same edge but is anchored at -1.5; the line takes the edge's starting
    // corner on the east side instead.
    EXPECT_FLOAT_EQ(feature(5)->s57Coordinate()->longitude(), -1.0f);
}

// Replacing a feature by an insert of the same key draws the new one only.
TEST_F(PreparedCell, ReinsertReplacesTheFeature)
{
    S57CellBuilder b;
    ASSERT_TRUE(b.begin(path("ZZ5PREP4.000"), "ZZ5PREP4.000"));
    const std::uint32_t n = b.node(50.25, -1.75);
    b.point(1, "LNDMRK", {{"OBJNAM", "Old tower"}}, n);
    // Same record id as the line before, hence the same key: this one takes the place of the
    // first.
    b.point(1, "LNDMRK", {{"OBJNAM", "New tower"}}, n);
    ASSERT_TRUE(b.close()) << b.error();
    load("ZZ5PREP4.000");
    ASSERT_EQ(cell.s57Features().size(), 1u);
    ASSERT_TRUE(cell.s57Features()[0]->s57Object());
    EXPECT_EQ(cell.s57Features()[0]->s57Object()->name(), "New tower");
    // The draw list and the key look-up must hold the same instance; updating just one of them
    // would leave the old tower reachable.
    EXPECT_EQ(cell.s57Features()[0], feature(1));
    // The record keeps its own list of objects, so the replaced feature's object has to leave that
    // list too.
    ASSERT_EQ(base.s57Objects().size(), 1u);
    EXPECT_EQ(base.s57Objects()[0]->name(), "New tower");
}

// Builds a look-up entry in which only the conditions and the record id vary, so that a test's
// outcome can depend on nothing else. Conditions are joined by the 0x1f separator: CATLIT1 and
// COLOUR3 become one string with that character between them.
std::shared_ptr<const S52Lupt> entry(std::vector<const char*> conditions, int rcid)
{
    auto lupt = std::make_shared<S52Lupt>();
    lupt->setLupt("LU", rcid, "NIL", "LIGHTS", "P", 5, "S", "PAPER_CHART");
    std::string joined;
    for (std::size_t i = 0; i < conditions.size(); ++i)
        joined += (i ? "\x1f" : "") + std::string(conditions[i]);
    // Keeps two cases apart: an empty list never calls addAttc, while a list holding one empty
    // string calls it with an empty text.
    if (!conditions.empty())
        lupt->addAttc(joined);
    return lupt;
}

// Adds to the feature passed in and returns that same feature; the acronyms are turned into the
// numeric codes that attributes are stored under.
S57Feature& withAttributes(S57Feature& feature, std::vector<std::pair<const char*, const char*>> attributes)
{
    for (const auto& [acronym, value] : attributes)
        feature.addS57FeatureAttribute(S57FeatureAttribute(S52Model::attributeCode(acronym), value), false);
    return feature;
}

TEST(S57LookupChoice, ConditionsMatchWholeListValues)
{
    struct Case {
        std::vector<const char*> conditions;
        std::vector<std::pair<const char*, const char*>> attributes;
        bool matches;
    };
    // A condition is an acronym followed directly by its value. COLOUR1 holds for "1,3" because
    // one element equals 1, but not for "11", where only the first character agrees. COLOUR3,1
    // needs the whole list, and several conditions must all hold.
    const Case cases[] = {
        {{"COLOUR1"}, {{"COLOUR", "1"}}, true},
        {{"COLOUR1"}, {{"COLOUR", "11"}}, false}, // orange is not white
        {{"COLOUR1"}, {{"COLOUR", "1,3"}}, true},
        {{"COLOUR3"}, {{"COLOUR", "3,4"}}, true},
        {{"COLOUR3"}, {{"COLOUR", "31"}}, false},
        {{"COLOUR3,1"}, {{"COLOUR", "3,1"}}, true},
        {{"COLOUR3,1"}, {{"COLOUR", "3"}}, false},
        {{"COLOUR"}, {{"COLOUR", "5"}}, true},   // an acronym alone: any value
        {{"COLOUR"}, {{"COLOUR", ""}}, false},   // but not an empty one
        {{"COLOUR1"}, {{"CATLIT", "1"}}, false}, // another attribute
        {{"CATLIT1", "COLOUR3"}, {{"CATLIT", "1"}, {"COLOUR", "3"}}, true},
        {{"CATLIT1", "COLOUR3"}, {{"COLOUR", "3"}}, false},
        {{"VALSOU0.5"}, {{"VALSOU", "0.55"}}, false},
        {{""}, {{"COLOUR", "1"}}, false}, // an empty condition never holds
        {{}, {{"COLOUR", "1"}}, false},   // no conditions: no match
    };
    for (const Case& c : cases) {
        // A new feature per case, so attributes from an earlier row cannot satisfy a later one.
        S57Feature feature;
        withAttributes(feature, c.attributes);
        const std::shared_ptr<const S52Lupt> lupt = entry(c.conditions, 1);
        EXPECT_EQ(S57ChartItems::s52LuptMatchesS57Feature(feature, *lupt), c.matches)
            << (c.conditions.empty() ? "(none)" : c.conditions[0]) << " against "
            << (c.attributes.empty() ? "" : c.attributes[0].second);
    }
}

TEST(S57LookupChoice, LastMatchingEntryElseTheFirst)
{
    // Entry 1 has no conditions and so never matches by itself; it is returned only as the first
    // in the list when nothing else matches. For the feature with both attributes entries 2 and 3
    // match, and the later one wins.
    const std::vector<std::shared_ptr<const S52Lupt>> list{entry({}, 1), entry({"COLOUR1"}, 2), entry({"CATLIT1"}, 3)};
    S57Feature white, red, orange, both;
    withAttributes(white, {{"COLOUR", "1"}});
    withAttributes(red, {{"COLOUR", "3"}});
    withAttributes(orange, {{"COLOUR", "11"}});
    withAttributes(both, {{"COLOUR", "1"}, {"CATLIT", "1"}});
    EXPECT_EQ(S57ChartItems::s52LuptForS57Feature(white, list)->rcid(), 2);
    EXPECT_EQ(S57ChartItems::s52LuptForS57Feature(red, list)->rcid(), 1);
    EXPECT_EQ(S57ChartItems::s52LuptForS57Feature(orange, list)->rcid(), 1);
    EXPECT_EQ(S57ChartItems::s52LuptForS57Feature(both, list)->rcid(), 3);
    // With no entries there is no first one to fall back on, so the result is null. The vector
    // type is spelled out because a bare {} would also fit the overload that takes a library
    // pointer.
    EXPECT_EQ(S57ChartItems::s52LuptForS57Feature(white, std::vector<std::shared_ptr<const S52Lupt>>{}), nullptr);
}

} // namespace

} // namespace s57_chart_items_prepare_test
