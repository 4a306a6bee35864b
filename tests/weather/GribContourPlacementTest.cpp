// Where the tracer's grid fractions land on the globe: one field stored south to north and
// north to south gives the same lines, and a level equal to one column's values lies on that
// column's longitude (the tracer spans (count - 1) steps, not the grid's size).

#include "weather/ContourTracer.h"
#include "weather/GribPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace marlix {
namespace {

constexpr unsigned kColumns = 5;
constexpr unsigned kRows = 4;

// Values rise by 10 a column and by 1 a row northwards (row 0 is the south row).
float value(unsigned row, unsigned column) { return float(column) * 10.0f + float(row); }

struct Traced {
    std::vector<std::vector<QPointF>> lines;
};

// Traces `grid` the way its users do: the value grid south row first, fixed interval 10.
Traced trace(const GribPoints& g, const std::vector<float>& southFirst)
{
    ContourGrid grid;
    grid.nx = int(g.longitudeCount());
    grid.ny = int(g.latitudeCount());
    grid.values = southFirst.data();
    contourBuild(grid, 10.0);
    Traced t;
    for (const ContourLine& l : grid.lines) {
        t.lines.emplace_back();
        for (const ContourPoint& p : l.points)
            t.lines.back().push_back(g.contourPositionOnGPS(p.x, p.y));
    }
    return t;
}

TEST(GribContourPlacement, ScanningDirectionDoesNotMoveTheLinesAndLevelsSitOnTheirColumn)
{
    std::vector<float> southFirst;
    for (unsigned r = 0; r < kRows; ++r)
        for (unsigned c = 0; c < kColumns; ++c)
            southFirst.push_back(value(r, c));

    GribPoints northward;  // first point in the south-west, latitude step +2
    northward.setPositionOnGPS(QPointF(-10.0, 40.0));
    northward.setIncrement(2.0f, 1.5f);
    northward.setCount(kRows, kColumns);
    GribPoints southward;  // the same points from the north-west, latitude step -2
    southward.setPositionOnGPS(QPointF(-10.0, 46.0));
    southward.setIncrement(-2.0f, 1.5f);
    southward.setCount(kRows, kColumns);

    const Traced a = trace(northward, southFirst);
    const Traced b = trace(southward, southFirst);
    ASSERT_FALSE(a.lines.empty());
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        ASSERT_EQ(a.lines[i].size(), b.lines[i].size());
        for (std::size_t j = 0; j < a.lines[i].size(); ++j) {
            EXPECT_NEAR(a.lines[i][j].x(), b.lines[i][j].x(), 1e-5);
            EXPECT_NEAR(a.lines[i][j].y(), b.lines[i][j].y(), 1e-5);
        }
    }
    // Every point stays inside the grid's points: latitudes 40 ... 46, longitudes -10 ... -4.
    // The level 20 (column 2's values at the south row) crosses at column 2's longitude, -7.
    bool sawLevel20 = false;
    for (const auto& line : a.lines)
        for (const QPointF& p : line) {
            EXPECT_GE(p.y(), 40.0 - 1e-5);
            EXPECT_LE(p.y(), 46.0 + 1e-5);
            EXPECT_GE(p.x(), -10.0 - 1e-5);
            EXPECT_LE(p.x(), -4.0 + 1e-5);
            if (std::fabs(p.y() - 40.0) < 1e-5 && std::fabs(p.x() - -7.0) < 1e-5)
                sawLevel20 = true;
        }
    EXPECT_TRUE(sawLevel20);
}

TEST(GribContourPlacement, LongitudesFoldAcrossTheAntimeridian)
{
    GribPoints g;
    g.setPositionOnGPS(QPointF(170.0, 0.0));
    g.setIncrement(1.0f, 5.0f);
    g.setCount(2, 5);  // 170 ... 190
    EXPECT_NEAR(g.contourPositionOnGPS(1.0f, 1.0f).x(), -170.0, 1e-5);
    EXPECT_NEAR(g.contourPositionOnGPS(0.25f, 0.0f).x(), 175.0, 1e-5);
    EXPECT_NEAR(g.contourPositionOnGPS(0.0f, 1.0f).y(), 1.0, 1e-5);
}

} // namespace
} // namespace marlix
