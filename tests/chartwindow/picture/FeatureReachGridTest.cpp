// The grid a pass reads a small part of a large cell through: what it finds, once each feature's
// own reach is tested, is exactly what reading every feature finds, whatever the reaches (far
// from the rest, unbounded, not known, over the whole cell) and wherever the part lies; and it
// tells when the cell's features, their order or a reach have changed since it was made.

#include "charts/s57/S57CellBuilder.h"

#include "chartwindow/FeatureReachGrid.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace marlix;
using namespace marlix::test;
namespace fs = std::filesystem;

namespace {

// The plane the reaches are kept for.
constexpr std::uint64_t kPlane = 1;

// What nearFeatures keeps of a feature for `needed` when nothing is passed over unread.
bool kept(const S57Feature& feature, const QRectF& needed)
{
    const std::optional<S57Feature::DrawnReach> reach = feature.drawnReach(kPlane);
    if (!reach || !reach->bounded)
        return true;
    if (needed.isEmpty())
        return false;
    const QRectF box = QRectF(QPointF(reach->left, reach->bottom), QPointF(reach->right, reach->top)).normalized();
    return box.left() <= needed.right() && needed.left() <= box.right() && box.top() <= needed.bottom()
           && needed.top() <= box.bottom();
}

class FeatureReachGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("reach-grid-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Enough points for a grid with many features in a cell and some in none.
        const std::string file = (folder_ / "ZZ5GRID1.000").string();
        S57CellBuilder b;
        ASSERT_TRUE(b.begin(file, "ZZ5GRID1.000"));
        for (std::uint32_t i = 1; i <= kFeatures; ++i)
            b.point(i, "BOYLAT", {}, b.node(50.0 + 0.001 * i, -1.0));
        ASSERT_TRUE(b.close()) << b.error();
        base.setPath(file);
        base.setBinaryPrimary(true);
        std::string message;
        ASSERT_TRUE(cell.load(base, base, &message)) << message;
        ASSERT_EQ(cell.s57Features().size(), kFeatures);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static constexpr std::uint32_t kFeatures = 400;
    fs::path folder_;
    S57CatalogRecord base;
    S57ChartItems cell;
};

TEST_F(FeatureReachGridTest, FindsWhatReadingEveryFeatureFinds)
{
    // Reaches like a cell's at a large scale: small boxes over a square of 10,000 points (y
    // either way up), a tenth far off at the origin and beyond, some over the whole square,
    // some unbounded and some not known yet.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(10000, 20000);
    std::uniform_real_distribution<double> size(1, 400);
    const auto& features = cell.s57Features();
    for (std::size_t i = 0; i < features.size(); ++i) {
        S57Feature::DrawnReach reach{true, where(random), where(random), 0, 0};
        reach.right = reach.left + size(random);
        reach.top = reach.bottom + (i % 2 ? size(random) : -size(random));
        if (i % 10 == 0)
            reach = {true, -500, -500, 500 + 1e6 * static_cast<double>(i % 3), 500};
        else if (i % 17 == 0)
            reach = {true, 9000, 9000, 21000, 21000};
        else if (i % 23 == 0)
            reach.bounded = false;
        if (i % 29 == 0)
            continue;
        features[i]->setDrawnReach(kPlane, reach);
    }
    FeatureReachGrid grid;
    ASSERT_FALSE(grid.holds(cell, kPlane));
    grid.build(cell, kPlane);
    ASSERT_TRUE(grid.holds(cell, kPlane));

    std::vector<QRectF> parts = {
        {12000, 12000, 300, 20},     // a strip
        {10000, 10000, 1, 1},        // at the corner of the square
        {19990, 15000, 500, 500},    // across its edge
        {30000, 30000, 100, 100},    // beyond it
        {-200, -200, 50, 50},        // where the far reaches are
        {15000, 15000, 0, 10},       // empty
        {15000.5, 11000, 40, 9000},  // a column
        {0, 0, 30000, 30000}         // all of it: read whole
    };
    std::uniform_real_distribution<double> anywhere(8000, 22000);
    for (int i = 0; i < 200; ++i)
        parts.emplace_back(anywhere(random), anywhere(random), size(random), size(random));
    std::vector<std::uint32_t> found;
    int answered = 0;
    for (const QRectF& part : parts) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < features.size(); ++i)
            if (kept(*features[i], part))
                expected.push_back(i);
        if (!grid.near(part, found)) {
            EXPECT_FALSE(grid.pays(part));
            continue;
        }
        ++answered;
        ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
        ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "a feature found twice";
        std::vector<std::uint32_t> near;
        for (std::uint32_t i : found)
            if (kept(*features[i], part))
                near.push_back(i);
        EXPECT_EQ(near, expected) << "in " << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        if (part.width() < 500 && part.height() < 500) {
            EXPECT_LT(found.size(), features.size() / 2) << "a small part finds most of the cell";
        }
    }
    EXPECT_GT(answered, 150);
    EXPECT_FALSE(grid.pays(parts[7]));
}

TEST_F(FeatureReachGridTest, HoldsUntilAReachOrTheCellChanges)
{
    const auto& features = cell.s57Features();
    for (const auto& feature : features)
        feature->setDrawnReach(kPlane, {true, 0, 0, 10, 10});
    FeatureReachGrid grid;
    grid.build(cell, kPlane);
    EXPECT_TRUE(grid.holds(cell, kPlane));
    features[3]->setDrawnReach(kPlane, {true, 5000, 5000, 5010, 5010});
    EXPECT_FALSE(grid.holds(cell, kPlane)) << "a reach kept since";
    grid.build(cell, kPlane);
    EXPECT_TRUE(grid.holds(cell, kPlane));
    features[4]->resetEdgePath();
    EXPECT_FALSE(grid.holds(cell, kPlane)) << "a reach dropped since";
    grid.build(cell, kPlane);
    // The same features in another order: every place the grid holds is another feature's.
    const std::vector<std::shared_ptr<S57Feature>> reversed(features.rbegin(), features.rend());
    cell.sortS57Feature(reversed);
    EXPECT_FALSE(grid.holds(cell, kPlane)) << "the draw order changed since";
    grid.build(cell, kPlane);
    EXPECT_TRUE(grid.holds(cell, kPlane));
    // Reaches kept for another plane (another scale) are not the ones the grid was made from.
    EXPECT_FALSE(grid.holds(cell, kPlane + 1));
    // Another cell, even of the same features' count, is not the one the grid was made from.
    S57ChartItems other;
    EXPECT_FALSE(grid.holds(other, kPlane));
}

} // namespace
