#include "weather/ContourTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace marlix {
namespace {

ContourGrid traced(int nx, int ny, const std::vector<float>& values, double request = 0.0)
{
    ContourGrid g;
    g.nx = nx;
    g.ny = ny;
    g.values = values.data();
    contourBuild(g, request);
    return g;
}

std::vector<double> levelsOf(const ContourGrid& g)
{
    std::vector<double> out;
    for (int m = 0; m < g.levelCount; ++m)
        out.push_back(g.firstLevel + m * g.interval);
    return out;
}

int countLevels(const ContourGrid& g, double above, double below)
{
    int n = 0;
    for (double level : levelsOf(g))
        n += level > above && level < below;
    return n;
}

TEST(ContourTracer, PeakGivesOneClosedLinePerLevel)
{
    const std::vector<float> v = {0, 0, 0, 0, 10, 0, 0, 0, 0};
    const ContourGrid g = traced(3, 3, v);
    ASSERT_GT(g.levelCount, 0);
    EXPECT_EQ(int(g.lines.size()), countLevels(g, 0.0, 10.0));
    for (const ContourLine& line : g.lines) {
        ASSERT_EQ(line.points.size(), 5u);  // four crossings and the first again
        EXPECT_EQ(line.points.front().x, line.points.back().x);
        EXPECT_EQ(line.points.front().y, line.points.back().y);
        for (const ContourPoint& p : line.points) {
            // Each crossing lies on an edge from the centre (0.5, 0.5) to a side's middle.
            const bool onRow = p.y == 0.5f && p.x > 0.0f && p.x < 1.0f;
            const bool onColumn = p.x == 0.5f && p.y > 0.0f && p.y < 1.0f;
            EXPECT_TRUE(onRow || onColumn) << p.x << " " << p.y;
        }
    }
}

TEST(ContourTracer, RampGivesOneLineAcrossPerLevel)
{
    // Rising from 0 on the left to 100 on the right, four rows.
    std::vector<float> v;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            v.push_back(25.0f * i);
    const ContourGrid g = traced(5, 4, v);
    EXPECT_EQ(int(g.lines.size()), countLevels(g, 0.0, 100.0));
    for (const ContourLine& line : g.lines) {
        ASSERT_EQ(line.points.size(), 4u);
        const float x = line.points[0].x;
        for (const ContourPoint& p : line.points)
            EXPECT_FLOAT_EQ(p.x, x);
        // From one border to the other.
        EXPECT_EQ(std::fabs(line.points.front().y - line.points.back().y), 1.0f);
    }
}

TEST(ContourTracer, LevelsFromTheStatistics)
{
    // 1000 to 1030: standard deviation 9.09, so 16 levels ask for 2.27, rounded to 2.
    std::vector<float> v;
    for (int k = 0; k <= 30; ++k)
        v.push_back(1000.0f + k);
    ContourGrid g;
    g.nx = 31;
    g.ny = 1;
    g.values = v.data();
    ASSERT_EQ(contourComputeLevels(g, 0.0), 1);
    EXPECT_DOUBLE_EQ(g.mean, 1015.0);
    EXPECT_NEAR(g.standardDeviation, 9.0921, 1e-4);
    EXPECT_DOUBLE_EQ(g.interval, 2.0);
    EXPECT_DOUBLE_EQ(g.firstLevel, 986.0);
    EXPECT_EQ(g.levelCount, 22);  // 986 ... 1028

    // A fixed interval, doubled until at most 40 levels remain.
    ASSERT_EQ(contourComputeLevels(g, 0.5), 1);
    EXPECT_DOUBLE_EQ(g.interval, 1.0);
    // Eight levels asked for.
    ASSERT_EQ(contourComputeLevels(g, -8.0), 1);
    EXPECT_DOUBLE_EQ(g.interval, 5.0);

    // Nothing to trace when every value is the same, or there is none.
    const std::vector<float> flat(31, 3.0f);
    g.values = flat.data();
    EXPECT_EQ(contourComputeLevels(g, 0.0), 0);
    const std::vector<float> none(31, -1000.0f);
    g.values = none.data();
    EXPECT_EQ(contourComputeLevels(g, 0.0), 0);
}

TEST(ContourTracer, NegativeValuesAreContouredToo)
{
    // Air temperatures in Celsius below freezing: every value counts in the statistics.
    std::vector<float> v;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            v.push_back(-10.0f + 2.0f * i);
    const ContourGrid g = traced(5, 3, v);
    EXPECT_DOUBLE_EQ(g.minimum, -10.0);
    EXPECT_DOUBLE_EQ(g.maximum, -2.0);
    EXPECT_GT(g.lines.size(), 0u);
}

TEST(ContourTracer, MissingValueEndsEveryLineReachingIt)
{
    std::vector<float> v;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            v.push_back(25.0f * i);
    const ContourGrid whole = traced(5, 4, v);
    v[2 + 5 * 1] = -1000.0f;  // column 2, row 1
    const ContourGrid holed = traced(5, 4, v);
    EXPECT_GT(holed.lines.size(), 0u);
    for (const ContourLine& line : holed.lines) {
        for (const ContourPoint& p : line.points) {
            const float x = p.x * 4.0f;
            const float y = p.y * 3.0f;
            // No crossing on an edge that has the missing point as a corner.
            EXPECT_FALSE(std::fabs(x - 2.0f) < 1.0f && y == 1.0f) << x << " " << y;
            EXPECT_FALSE(x == 2.0f && std::fabs(y - 1.0f) < 1.0f) << x << " " << y;
        }
    }
    std::size_t wholePoints = 0, holedPoints = 0;
    for (const auto& l : whole.lines)
        wholePoints += l.points.size();
    for (const auto& l : holed.lines)
        holedPoints += l.points.size();
    EXPECT_LT(holedPoints, wholePoints);
}

TEST(ContourTracer, SaddleFollowsTheHalfOfTheLevel)
{
    // One cell, high at (0, 0) and (1, 1), low at (0, 1) and (1, 0).
    const std::vector<float> v = {10, 0, 0, 10};  // (0,0) (1,0) (0,1) (1,1)
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper half" : "lower half");
        ContourGrid g;
        g.nx = 2;
        g.ny = 2;
        g.values = v.data();
        g.edgeFlags.assign(2 * 3, 0);
        g.upperHalf = upper;
        contourFollowLine(g, 0, 0, 0, 5.0);
        ASSERT_EQ(g.lines.size(), 1u);
        const auto& p = g.lines[0].points;
        ASSERT_EQ(p.size(), 2u);
        EXPECT_FLOAT_EQ(p[0].x, 0.0f);
        EXPECT_FLOAT_EQ(p[0].y, 0.5f);
        // Upper half: out through the bottom (the high corners stay apart); lower: the top.
        EXPECT_FLOAT_EQ(p[1].x, 0.5f);
        EXPECT_FLOAT_EQ(p[1].y, upper ? 0.0f : 1.0f);
    }
}

TEST(ContourTracer, LabelTexts)
{
    struct Case {
        double level, interval;
        const char* text;
    };
    const Case cases[] = {
        // The decimals of the interval: 0.8 hPa apart, 1000.8 and 1000.0 are two labels.
        {1000.8, 0.8, "1000.8"}, {1000.0, 0.8, "1000.0"}, {999.2, 0.8, "999.2"}, {1002.4000000000001, 0.8, "1002.4"},
        {1016.0, 2.0, "1016"},   {-5.0, 5.0, "-5"},        {0.25, 0.25, "0.25"},  {-0.0000001, 0.8, "0.00"},
        // Alone (no interval): the level's own decimals, two at least under 1 (was "2" for 2.7).
        {0.5, 0.0, "0.50"}, {2.7, 0.0, "2.7"}, {-2.5, 0.0, "-2.5"}, {1.0, 0.0, "1"},
        // Levels beyond the int range (a field of values in the billions) print from the double.
        {2.4e9, 0.0, "2400000000"}, {4294967296.0, 0.0, "4294967296"},
    };
    const std::vector<float> v = {900, -900, 900, -900};
    for (const Case& c : cases) {
        ContourGrid g;
        g.nx = 2;
        g.ny = 2;
        g.values = v.data();
        g.interval = c.interval;
        ASSERT_EQ(contourAddPoint(g, 0, 0, 3, c.level), 1);
        ASSERT_EQ(g.labels.size(), 1u);
        EXPECT_STREQ(g.labels[0].text, c.text) << c.level;
        EXPECT_EQ(g.labels[0].level, c.level);
    }
}

// A pressure field whose automatic interval is not whole (0.8 hPa, as GFS files give): every
// label reads as the level of the line it stands on, and no two levels share a label.
TEST(ContourTracer, LabelsStateTheirLevelWhenTheIntervalIsNotWhole)
{
    constexpr int nx = 40, ny = 30;
    std::vector<float> v;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            v.push_back(float(1000.6 + 6.5 * std::sin(i / 6.0) * std::cos(j / 5.0) + 0.03 * i));
    const ContourGrid g = traced(nx, ny, v);
    ASSERT_NEAR(g.interval, 0.8, 1e-12) << "the field no longer gives the interval this test is about";
    ASSERT_GT(g.labels.size(), 20u);
    std::map<std::string, double> levelOf;
    for (const ContourLabel& l : g.labels) {
        // On a level of the view, written to the interval's one decimal.
        const double m = (l.level - g.firstLevel) / g.interval;
        EXPECT_NEAR(m, std::round(m), 1e-9) << l.text;
        EXPECT_NEAR(std::strtod(l.text, nullptr), l.level, 0.05 + 1e-9) << l.text;
        const auto [at, added] = levelOf.emplace(l.text, l.level);
        EXPECT_TRUE(added || std::fabs(at->second - l.level) < 1e-9)
            << "\"" << l.text << "\" labels " << at->second << " and " << l.level;
    }
    EXPECT_GT(levelOf.size(), 8u);
}

TEST(ContourTracer, LabelsEveryEleventhPointAndTheSameEachTime)
{
    std::vector<float> v;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i)
            v.push_back(float((i - 6) * (i - 6) + (j - 5) * (j - 5)));
    const ContourGrid first = traced(12, 12, v);
    const ContourGrid second = traced(12, 12, v);
    std::size_t points = 0;
    for (const auto& l : first.lines)
        points += l.points.size();
    EXPECT_EQ(first.labels.size(), (points + 10) / 11);
    ASSERT_EQ(first.labels.size(), second.labels.size());
    for (std::size_t k = 0; k < first.labels.size(); ++k) {
        EXPECT_EQ(first.labels[k].x, second.labels[k].x);
        EXPECT_STREQ(first.labels[k].text, second.labels[k].text);
    }
}

} // namespace
} // namespace marlix
