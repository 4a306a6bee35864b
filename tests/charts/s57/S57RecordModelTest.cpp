// The S-57 record model: coordinates, update controls on pointer and coordinate lists,
// sounding texts, attributes, the object-class table and feature outlines.

#include "core/S57Controller.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Feature.h"
#include "platform/ConcurrentQueue.h"
#include "charts/s57/S57Vector.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlix;

TEST(S57RecordModelTest, CoordinatesAreClampedToTheChartableRange)
{
    S57Coordinate c;
    EXPECT_FALSE(c.hasPosition());
    c.setLatitude(91);
    c.setLongitude(-200);
    EXPECT_FLOAT_EQ(c.latitude(), 89.9f);
    EXPECT_FLOAT_EQ(c.longitude(), -179.9f);
    c.setLatitude(NAN);
    EXPECT_FLOAT_EQ(c.latitude(), -89.9f);
    c.setLatitude(12.5f);
    EXPECT_EQ(c.positionOnGPS().y, 12.5);
    EXPECT_EQ(c.positionOnGPS().x, -179.9f);
}

namespace {

std::vector<int> applied(std::vector<int> list, S57UpdateControl control, std::vector<int> entries)
{
    control.removeFrom(list);
    for (int entry : entries)
        control.add(list, entry);
    return list;
}

} // namespace

TEST(S57RecordModelTest, UpdateControlsInsertModifyAndDelete)
{
    struct Case {
        const char* what;
        std::vector<int> list;
        S57UpdateControl control;
        std::vector<int> entries;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"base cell appends", {1, 2}, {0, 0, 0}, {3, 4}, {1, 2, 3, 4}},
        {"insert at 2 into one entry appends", {1}, {1, 2, 1}, {9}, {1, 9}},
        {"insert at 2 into three goes to position 1", {1, 2, 3}, {1, 2, 2}, {8, 9}, {1, 8, 9, 2, 3}},
        {"insert at 0 appends", {1, 2}, {1, 0, 1}, {9}, {1, 2, 9}},
        {"modify replaces in place", {1, 2, 3}, {3, 2, 2}, {8, 9}, {1, 8, 9}},
        {"modify past the end appends", {1, 2}, {3, 3, 1}, {9}, {1, 2, 9}},
        // S-57 sends a delete as a control field alone: the count decides.
        {"delete two at 2 with no entries", {1, 2, 3, 4}, {2, 2, 2}, {}, {1, 4}},
        {"delete runs only to the end", {1, 2, 3}, {2, 3, 5}, {}, {1, 2}},
        {"delete past the end deletes nothing", {1, 2}, {2, 3, 1}, {}, {1, 2}},
        {"entries after a delete are dropped", {1, 2, 3}, {2, 1, 1}, {7, 8}, {2, 3}},
        {"unknown instruction drops", {1}, {7, 1, 1}, {9}, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applied(c.list, c.control, c.entries), c.expected) << c.what;

    S57UpdateControl insert{1, 2, 1};
    std::vector<int> list{1, 2, 3};
    insert.add(list, 9);
    EXPECT_EQ(insert.recordIndex, 3u);
    S57UpdateControl remove{2, 2, 1};
    remove.removeFrom(list);
    remove.add(list, 5);
    EXPECT_EQ(remove.recordIndex, 2u);
}

TEST(S57RecordModelTest, VectorSoundingsStayParallelToCoordinates)
{
    S57Vector vector;
    S57Depth a;
    a.setLatitude(1);
    a.setLongitude(2);
    a.setDepth(3.4f);
    vector.addS57Coordinate(S57Coordinate(5, 6));
    vector.addS57Depth(a);
    vector.addS57Depth(a);
    ASSERT_TRUE(vector.hasDepth());
    ASSERT_EQ(vector.s57Coordinates().size(), 3u);
    ASSERT_EQ(vector.s57Depths().size(), 3u);
    EXPECT_EQ(vector.s57Depths()[0].positionOnGPS().y, 5);
    EXPECT_EQ(vector.s57Depths()[0].depthInMetersSmall().text, "");

    // An update deletes the first two and modifies the one left.
    vector.setS57SGCC({2, 1, 2});
    ASSERT_EQ(vector.s57Coordinates().size(), 1u);
    ASSERT_EQ(vector.s57Depths().size(), 1u);
    vector.setS57SGCC({3, 1, 1});
    S57Depth b = a;
    b.setDepth(12.7f);
    vector.addS57Depth(b);
    ASSERT_EQ(vector.s57Depths().size(), 1u);
    EXPECT_EQ(vector.s57Depths()[0].depthInMetersLarge().text, "13");
}

TEST(S57RecordModelTest, SoundingTexts)
{
    struct Case {
        float value;
        S57Depth::Unit unit;
        const char* text;
        int smallIndex;
    };
    const Case cases[] = {
        {3.4f, S57Depth::meters, "34", 1},          // 3 m 4 dm, the decimetre lowered
        {3.1f, S57Depth::meters, "3", -1},          // a fraction under 0.2 is not shown
        {12.7f, S57Depth::meters, "13", -1},        // 10 m and deeper: whole metres, rounded
        {3.96f, S57Depth::meters, "40", 1},         // "%.1f" rounds the tenths
        {3.4f * 3.28084f, S57Depth::feet, "11", -1},
        {3.28084f, S57Depth::feet, "3", -1},        // feet drop the tenth
        {2.5f, S57Depth::fathoms, "23", 1},         // 2 fm 3 ft
        {1.99f, S57Depth::fathoms, "15", 1},        // 1 fm 5 ft, not 2 fm 5 ft
        {9.97f, S57Depth::fathoms, "95", 1},
        {2.1f, S57Depth::fathoms, "2", -1},
        {-1.5f, S57Depth::meters, "-2", -1},        // drying heights are whole metres
    };
    for (const Case& c : cases) {
        const S57DepthText text = S57Depth::depthText(c.value, 9, c.unit);
        EXPECT_EQ(text.text, c.text) << c.value << " unit " << c.unit;
        EXPECT_EQ(text.smallIndex, c.smallIndex) << c.value << " unit " << c.unit;
    }
    EXPECT_FLOAT_EQ(S57Depth::depthText(3.4f, 11, S57Depth::meters).smallBaselineOffset(), -4.4f);

    S57Depth depth;
    depth.setDepth(3.4f);
    EXPECT_EQ(depth.depthInMetersSmall().fontSize, 9);
    EXPECT_EQ(depth.depthInMetersLarge().fontSize, 11);
    EXPECT_EQ(depth.depthInFeetSmall().text, "11");
    EXPECT_EQ(depth.depthInFathomsLarge().text, "15"); // 1.86 fm: 1 fm 5 ft
}

TEST(S57RecordModelTest, SoundingTextSizesGrowWithTheFont)
{
    S57Depth depth;
    depth.setDepth(3.4f);
    const S57TextSize small = S57Depth::size(depth.depthInMetersSmall());
    const S57TextSize large = S57Depth::size(depth.depthInMetersLarge());
    EXPECT_GT(small.width, 0);
    EXPECT_GT(large.width, small.width);
    EXPECT_GT(large.height, small.height);
}

TEST(S57RecordModelTest, AttributesAddReplaceAndDelete)
{
    S57Feature feature;
    feature.addS57FeatureAttribute({116, "Tower"}, false);
    feature.addS57FeatureAttribute({75, "1,3,4"}, false);
    feature.addS57FeatureAttribute({116, "Second"}, false); // a base cell keeps both
    EXPECT_EQ(feature.s57FeatureAttributeCount(), 3);
    EXPECT_EQ(feature.featureAttributeIntValues(1), (std::vector<int>{1, 3, 4}));

    feature.addS57FeatureAttribute({116, "Tower B"}, true);  // the first of the code is replaced
    feature.addS57FeatureAttribute({75, "\x7f"}, true);      // DEL removes it
    feature.addS57FeatureAttribute({81, "1"}, true);         // a new code is appended
    feature.addS57FeatureAttribute({99, "\x7f"}, true);      // deleting what is not there: nothing
    ASSERT_EQ(feature.s57FeatureAttributeCount(), 3);
    EXPECT_EQ(*feature.featureAttributeStringValue(0), "Tower B");
    EXPECT_EQ(*feature.featureAttributeStringValue(1), "Second");
    EXPECT_EQ(feature.featureAttributeCode(2), 81u);
    EXPECT_EQ(feature.featureAttributeIntValue(2), 1);

    // Outside the list, and empty values.
    EXPECT_EQ(feature.featureAttributeStringValue(3), nullptr);
    EXPECT_EQ(feature.featureAttributeStringValue(-1), nullptr);
    EXPECT_EQ(feature.featureAttributeIntValue(7), 0);
    EXPECT_EQ(feature.featureAttributeFloatValue(7), 0.0);
    EXPECT_TRUE(feature.featureAttributeIntValues(7).empty());
    EXPECT_EQ(feature.featureAttributeCode(7), 0u);
    EXPECT_TRUE(S57FeatureAttribute(1, "").intValues().empty());
    EXPECT_EQ(S57FeatureAttribute(1, "").intValue(), 0);
    EXPECT_DOUBLE_EQ(S57FeatureAttribute(1, "2.5").floatValue(), 2.5);
}

TEST(S57RecordModelTest, ObjectClassTable)
{
    EXPECT_EQ(S57Feature::classCodes().size(), 161u);
    for (const std::uint32_t unknown : {0u, 24u, 37u, 115u, 161u, 301u, 400u, 22000u})
        EXPECT_EQ(S57Feature::classDescription(unknown), nullptr) << unknown;
    ASSERT_NE(S57Feature::classDescription(42), nullptr);
    EXPECT_EQ(*S57Feature::classDescription(42), "Depth Area");
    EXPECT_EQ(*S57Feature::classDescription(302), "Coverage");
    EXPECT_EQ(*S57Feature::classDescription(22001), "Annotation");
    S57Feature feature;
    feature.setObjectCode(24);
    EXPECT_EQ(S57Feature::canRender(feature), nullptr);
}

TEST(S57RecordModelTest, KeysIgnoreTheAgency)
{
    S57Feature a;
    a.setRecordName(100);
    a.setRecordID(7);
    a.setAgency(550);
    a.setIdentification(-5);
    a.setIdentificationSubdivision(3);
    S57FeatureRecord pointer;
    pointer.setAgency(1810);
    pointer.setIdentification(-5);
    pointer.setIdentificationSubdivision(3);
    EXPECT_EQ(a.identificationKey(), pointer.identificationKey());
    EXPECT_EQ(s57KeyText(a.key()), "100 7");
    EXPECT_EQ(s57KeyText(a.identificationKey()), "-5 3");
    S57FeatureSpatial spatial;
    spatial.setRecordName(100);
    spatial.setRecordID(7);
    EXPECT_EQ(spatial.key(), a.key());
}

// ---- outlines ----

namespace {

// A cell of connected nodes on a grid (RCID = 10 * x + y + 1, at x/1000 degrees east, y/1000
// north) and edges between them without their own coordinates.
class OutlineCell {
public:
    OutlineCell()
    {
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 4; ++y)
                node(10 * x + y + 1, x, y);
        }
    }
    void node(std::uint32_t id, int x, int y)
    {
        auto v = std::make_shared<S57Vector>();
        v->setRecordName(120);
        v->setRecordID(id);
        v->addS57Coordinate(S57Coordinate(y / 1000.0f, x / 1000.0f));
        cell.addS57Vector(v);
    }
    // An edge from node `from` to node `to` (0 for a node the cell does not have).
    void edge(std::uint32_t id, std::uint32_t from, std::uint32_t to)
    {
        auto v = std::make_shared<S57Vector>();
        v->setRecordName(130);
        v->setRecordID(id);
        S57VectorPointer a, b;
        a.setRecordName(120);
        a.setRecordID(from ? static_cast<std::int32_t>(from) : 999);
        b.setRecordName(120);
        b.setRecordID(to ? static_cast<std::int32_t>(to) : 999);
        v->addS57VectorPointer(a);
        v->addS57VectorPointer(b);
        cell.addS57Vector(v);
    }
    S57Feature& area(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> edges)
    {
        feature.setGeometry(S57Feature::area);
        for (const auto& [id, orient] : edges) {
            S57FeatureSpatial s;
            s.setRecordName(130);
            s.setRecordID(static_cast<std::int32_t>(id));
            s.setOrient(orient);
            feature.addS57FeatureSpatial(s);
        }
        return feature;
    }

    S57ChartItems cell;
    S57Feature feature;
};

int subpaths(const QPainterPath& path)
{
    int moves = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        moves += path.elementAt(i).isMoveTo() ? 1 : 0;
    return moves;
}

} // namespace

TEST(S57RecordModelTest, AreaOutlinesHaveOneSubpathPerRing)
{
    S57Controller projection;
    projection.setScale(2500);
    projection.chartSize();

    // Outer ring 1-31-34-4 (edges 1..4), inner ring 12-22-23-13 (edges 5..8, the last reversed).
    OutlineCell grid;
    grid.edge(1, 1, 31);
    grid.edge(2, 31, 34);
    grid.edge(3, 34, 4);
    grid.edge(4, 4, 1);
    grid.edge(5, 12, 22);
    grid.edge(6, 22, 23);
    grid.edge(7, 23, 13);
    grid.edge(8, 12, 13);
    S57Feature& area = grid.area({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 2}});
    const QPainterPath path = area.buildEdgePath(grid.cell, projection);
    EXPECT_EQ(subpaths(path), 2);
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    // Each ring: a move and four lines (a line to the point the path is at adds nothing).
    EXPECT_EQ(path.elementCount(), 5 + 5);
    // Inside the outer ring, outside the inner one... winding fill with both rings the same way
    // round fills the hole as well, so only the outer point is tested.
    const NavPoint inside = projection.positionToPoint({0.0005, 0.0005});
    EXPECT_TRUE(path.contains(QPointF(inside.x, inside.y)));
    const NavPoint outside = projection.positionToPoint({0.0045, 0.0005});
    EXPECT_FALSE(path.contains(QPointF(outside.x, outside.y)));

    // The outline is kept at the projection's plane once built, and dropped on demand or at
    // another plane.
    EXPECT_FALSE(area.hasEdgePath(projection.generation()));
    const QPainterPath cached = area.edgePath(grid.cell, projection);
    EXPECT_TRUE(area.hasEdgePath(projection.generation()));
    EXPECT_EQ(cached, path);
    const QPainterPath& scaled = area.scaledEdgePath(grid.cell, projection, 2.0);
    EXPECT_DOUBLE_EQ(scaled.boundingRect().width(), 2 * cached.boundingRect().width());
    const std::uint64_t before = projection.generation();
    projection.setScale(5000);
    projection.chartSize();
    EXPECT_NE(projection.generation(), before);
    EXPECT_FALSE(area.hasEdgePath(projection.generation())) << "kept for another plane";
    EXPECT_EQ(area.edgePath(grid.cell, projection), area.buildEdgePath(grid.cell, projection));
    EXPECT_NE(area.edgePath(grid.cell, projection), cached);
    area.resetEdgePath();
    EXPECT_FALSE(area.keepsDrawing());
}

// The overview's copy at a sixteenth leaves out the points it cannot show apart (closer than a
// quarter of a point to the last kept), keeps every ring closed, and is made without keeping the
// outline once the outline was let go (a feature far from the chart's view).
TEST(S57RecordModelTest, TheOverviewsCopyKeepsWhatItsPixelsShowAndTheOutlineCanGo)
{
    S57Controller projection;
    projection.setScale(2500);
    projection.chartSize();
    OutlineCell grid;
    // A ring from node 1 round 720 points of a circle and back, dense at a sixteenth.
    grid.edge(9, 1, 1);
    S57Vector* ring = const_cast<S57Vector*>(grid.cell.s57VectorAt(s57Key(130, 9)));
    ASSERT_NE(ring, nullptr);
    for (int i = 1; i < 720; ++i) {
        const double a = 2 * M_PI * i / 720;
        ring->addS57Coordinate(S57Coordinate(float(0.001 * std::sin(a)), float(0.001 - 0.001 * std::cos(a))));
    }
    S57Feature& area = grid.area({{9, 1}});
    const QPainterPath full = area.buildEdgePath(grid.cell, projection);
    ASSERT_GT(full.elementCount(), 700);
    area.edgePath(grid.cell, projection);
    area.dropOutline(projection.generation());
    EXPECT_FALSE(area.hasEdgePath(projection.generation()));
    const QPainterPath& scaled = area.scaledEdgePath(grid.cell, projection, 1 / 16.0);
    EXPECT_FALSE(area.hasEdgePath(projection.generation())) << "the outline let go is not kept again for the copy";
    EXPECT_LT(scaled.elementCount(), full.elementCount() / 4);
    EXPECT_GT(scaled.elementCount(), 8);
    // Its points are the outline's, scaled; the ring ends where it began; no point of the outline
    // lies farther from the kept ones than the tolerance allows between two of them.
    const QTransform sixteenth = QTransform::fromScale(1 / 16.0, 1 / 16.0);
    const QPointF first = sixteenth.map(QPointF(full.elementAt(0)));
    EXPECT_EQ(QPointF(scaled.elementAt(0)), first);
    EXPECT_EQ(QPointF(scaled.elementAt(scaled.elementCount() - 1)),
              sixteenth.map(QPointF(full.elementAt(full.elementCount() - 1))));
    std::size_t kept = 0;
    for (int i = 0; i < full.elementCount(); ++i) {
        const QPointF p = sixteenth.map(QPointF(full.elementAt(i)));
        double nearest = INFINITY;
        for (int j = 0; j < scaled.elementCount(); ++j)
            nearest = std::min(nearest, std::hypot(p.x() - scaled.elementAt(j).x, p.y() - scaled.elementAt(j).y));
        EXPECT_LT(nearest, 2 * S57Feature::kScaledTolerance) << "point " << i;
        kept += nearest == 0;
    }
    EXPECT_EQ(kept, std::size_t(scaled.elementCount())) << "each kept point is one of the outline's";
}

namespace {

// Two square rings of four edges each (edges 1 to 8) on the grid's nodes.
void addTwoRings(OutlineCell& grid)
{
    const std::uint32_t edges[][2] = {{1, 31}, {31, 34}, {34, 4}, {4, 1}, {12, 22}, {22, 23}, {23, 13}, {13, 12}};
    for (std::uint32_t i = 0; i < 8; ++i)
        grid.edge(i + 1, edges[i][0], edges[i][1]);
}

// Feature `n` of a long list over those edges: 1 to 8 of them from edge n, in alternating
// directions, so the outlines differ from one feature to the next.
std::shared_ptr<S57Feature> featureOfEdges(std::size_t n, std::uint32_t geometry)
{
    auto feature = std::make_shared<S57Feature>();
    feature->setGeometry(geometry);
    for (std::uint32_t i = 0; i < 1 + n % 8; ++i) {
        S57FeatureSpatial s;
        s.setRecordName(130);
        s.setRecordID(static_cast<std::int32_t>(1 + (n + i) % 8));
        s.setOrient(1 + (n + i) % 2);
        feature->addS57FeatureSpatial(s);
    }
    return feature;
}

} // namespace

// The first frame at a new scale builds its outlines on workers: the same outlines as one by
// one, outlines already built kept as they are, and every one built when the queue refuses work.
TEST(S57RecordModelTest, OutlinesBuiltOnWorkersMatchTheOnesBuiltInline)
{
    S57Controller projection;
    projection.setScale(2500);
    projection.chartSize();
    OutlineCell grid;
    addTwoRings(grid);
    std::vector<std::shared_ptr<S57Feature>> features;
    for (std::size_t n = 0; n < 3 * S57Feature::kParallelOutlines; ++n) {
        features.push_back(featureOfEdges(n, n % 3 == 0 ? S57Feature::area : S57Feature::line));
    }
    features.push_back(nullptr);
    const QPainterPath kept = features[5]->edgePath(grid.cell, projection);

    ConcurrentQueue queue("outline-test", 3);
    S57Feature::buildEdgePaths(grid.cell, features, projection, &queue);
    for (std::size_t n = 0; n + 1 < features.size(); ++n) {
        ASSERT_TRUE(features[n]->hasEdgePath(projection.generation())) << n;
        EXPECT_EQ(features[n]->edgePath(grid.cell, projection), features[n]->buildEdgePath(grid.cell, projection)) << n;
    }
    EXPECT_EQ(features[5]->edgePath(grid.cell, projection), kept);

    for (const auto& feature : features) {
        if (feature)
            feature->resetEdgePath();
    }
    queue.stop();
    S57Feature::buildEdgePaths(grid.cell, features, projection, &queue);
    for (std::size_t n = 0; n + 1 < features.size(); ++n)
        EXPECT_EQ(features[n]->edgePath(grid.cell, projection), features[n]->buildEdgePath(grid.cell, projection)) << n;
}

// The overview's first picture after cells come in makes its copies on workers: each the copy
// scaledEdgePath makes alone (from the kept outline, or from one built for it and not kept), a
// copy already made kept as it is, and every one made when the queue refuses work.
TEST(S57RecordModelTest, TheOverviewsCopiesMadeOnWorkersMatchTheOnesMadeInline)
{
    S57Controller projection;
    projection.setScale(2500);
    projection.chartSize();
    OutlineCell grid;
    addTwoRings(grid);
    const auto make = [&](std::size_t n) {
        auto feature = featureOfEdges(n, S57Feature::area);
        // A third keep their outline, as features near the chart's view do.
        if (n % 3 == 0)
            feature->edgePath(grid.cell, projection);
        return feature;
    };
    const double factor = 1 / 16.0;
    std::vector<std::shared_ptr<S57Feature>> features;
    std::vector<QPainterPath> alone;
    std::vector<S57Feature::CellFeature> wanted;
    for (std::size_t n = 0; n < 3 * S57Feature::kParallelOutlines; ++n) {
        features.push_back(make(n));
        alone.push_back(make(n)->scaledEdgePath(grid.cell, projection, factor));
        wanted.push_back({&grid.cell, features.back().get()});
    }
    const QPainterPath kept = features[7]->scaledEdgePath(grid.cell, projection, factor);

    ConcurrentQueue queue("overview-outline-test", 3);
    S57Feature::buildScaledEdgePaths(wanted, projection, factor, &queue);
    for (std::size_t n = 0; n < features.size(); ++n) {
        ASSERT_TRUE(features[n]->hasScaledEdgePath(projection.generation(), factor)) << n;
        EXPECT_EQ(features[n]->scaledEdgePath(grid.cell, projection, factor), alone[n]) << n;
        EXPECT_EQ(features[n]->scaledEdgePath(grid.cell, projection, factor).fillRule(), Qt::WindingFill) << n;
        EXPECT_EQ(features[n]->hasEdgePath(projection.generation()), n % 3 == 0)
            << "an outline not kept is not kept for its copy: " << n;
    }
    EXPECT_EQ(features[7]->scaledEdgePath(grid.cell, projection, factor), kept);
    EXPECT_FALSE(features[7]->hasScaledEdgePath(projection.generation(), factor / 2)) << "another factor";

    for (const auto& feature : features)
        feature->resetEdgePath();
    queue.stop();
    S57Feature::buildScaledEdgePaths(wanted, projection, factor, &queue);
    for (std::size_t n = 0; n < features.size(); ++n) {
        ASSERT_TRUE(features[n]->hasScaledEdgePath(projection.generation(), factor)) << n;
        EXPECT_EQ(features[n]->scaledEdgePath(grid.cell, projection, factor), alone[n]) << n;
    }
}

TEST(S57RecordModelTest, AMissingEndNodeKeepsTheRingOpen)
{
    S57Controller projection;
    projection.setScale(2500);
    projection.chartSize();
    OutlineCell grid;
    grid.edge(1, 1, 31);
    grid.edge(2, 31, 0); // its end node is missing: the ring cannot close here
    grid.edge(3, 34, 1);
    grid.edge(4, 12, 22);
    S57Feature& area = grid.area({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
    const QPainterPath path = area.buildEdgePath(grid.cell, projection);
    // Edge 3 closes the ring at node 1; edge 4 opens a second one. Edge 2 adds only its begin
    // node, and edge 3 continues from there with a line.
    EXPECT_EQ(subpaths(path), 2);

    // Lines: every edge its own subpath; points have no outline.
    OutlineCell lines;
    lines.edge(1, 1, 31);
    lines.edge(2, 31, 34);
    S57Feature& line = lines.area({{1, 1}, {2, 2}});
    line.setGeometry(S57Feature::line);
    EXPECT_EQ(subpaths(line.buildEdgePath(lines.cell, projection)), 2);
    line.setGeometry(S57Feature::point);
    EXPECT_TRUE(line.buildEdgePath(lines.cell, projection).isEmpty());
}

TEST(S57RecordModelTest, EdgeNodesFollowTheOrientation)
{
    OutlineCell grid;
    grid.edge(1, 1, 31);
    S57FeatureSpatial forward;
    forward.setRecordName(130);
    forward.setRecordID(1);
    forward.setOrient(1);
    S57FeatureSpatial::EdgeNodes nodes = forward.edgeConnectedNodes(grid.cell);
    ASSERT_TRUE(nodes.edge && nodes.beginNode && nodes.endNode);
    EXPECT_EQ(nodes.beginNode->recordID(), 1u);
    EXPECT_EQ(nodes.endNode->recordID(), 31u);
    S57FeatureSpatial reverse = forward;
    reverse.setOrient(2);
    nodes = reverse.edgeConnectedNodes(grid.cell);
    EXPECT_EQ(nodes.beginNode->recordID(), 31u);
    EXPECT_EQ(nodes.endNode->recordID(), 1u);
    // A node (not an edge) gives nothing.
    S57FeatureSpatial node;
    node.setRecordName(120);
    node.setRecordID(1);
    EXPECT_FALSE(node.edgeConnectedNodes(grid.cell).edge);
}
