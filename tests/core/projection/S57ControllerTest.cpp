// The chart projection: size, anchors, round trips at every scale and rotation, the rotation's
// direction and centre, the raster path through a fake georeference, the published snapshots.

#include "core/S57Controller.h"
#include "tests/core/projection/FakeRasterChart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace marlix {
namespace {

// The chart window's sixteen scale steps.
constexpr int kScales[] = {2500,   5000,   10000,  15000,   25000,   50000,   75000,    150000,
                           250000, 500000, 750000, 1500000, 2500000, 5000000, 10000000, 20000000};

// Round-trip tolerances (degrees). The float ordinate costs most in the far south, where
// 1/cos a + tan a cancels (about 8e-5 degrees of latitude at 85 S, 9 m).
constexpr double kLatTolerance = 1e-4;
constexpr double kLonTolerance = 5e-5;

std::vector<NavPoint> samplePositions()
{
    std::vector<NavPoint> positions;
    for (double lat : {-85.0, -84.99, -60.0, -33.8568, -0.001, 0.0, 12.5, 45.0, 59.9, 78.2, 85.0})
        for (double lon : {-180.0, -179.999, -122.42, -3.7, 0.0, 0.0004, 18.07, 151.21, 179.999, 180.0})
            positions.push_back({lon, lat});
    return positions;
}

TEST(S57Controller, CreationAndChartSize)
{
    S57Controller p;
    EXPECT_EQ(p.dpi(), 66u);
    EXPECT_EQ(p.scale(), 200000);
    EXPECT_EQ(p.value85(), 3.1313007f);
    EXPECT_EQ(p.rotate(), 0.0f);
    EXPECT_FALSE(p.courseUp());
    EXPECT_EQ(p.bsbChart(), nullptr);
    EXPECT_EQ(p.currentChartSize().width, 520661.5625);
    EXPECT_EQ(p.currentChartSize().height, 519789.0);

    // A coarser screen keeps its own resolution; a finer one is held at 66.
    EXPECT_EQ(S57Controller(50).dpi(), 50u);
    EXPECT_EQ(S57Controller(66).dpi(), 66u);
    EXPECT_EQ(S57Controller(96).dpi(), 66u);
    EXPECT_EQ(S57Controller(50).currentChartSize().width, double(50.0f * 1577762304.0f / 200000.0f));
}

TEST(S57Controller, SetScaleLeavesTheSizeUntilAsked)
{
    S57Controller p;
    p.setScale(2500);
    EXPECT_EQ(p.scale(), 2500);
    EXPECT_EQ(p.currentChartSize().width, 520661.5625);  // not recomputed yet
    const ChartSize size = p.chartSize();
    EXPECT_EQ(size.width, double(66.0f * 1577762304.0f / 2500.0f));
    EXPECT_EQ(size.height, double(66.0f * 1575118208.0f / 2500.0f));
    EXPECT_EQ(p.currentChartSize().width, size.width);
}

TEST(S57Controller, AnchorsOfThePlane)
{
    S57Controller p;
    const ChartSize s = p.currentChartSize();
    const NavPoint centre = p.positionToPoint({0.0, 0.0});
    EXPECT_EQ(centre.x, s.width / 2);
    EXPECT_EQ(centre.y, s.height / 2);

    // Single-precision rounding of the ordinate: 1e-6 of the height in the north, 4e-6 at 85 S
    // where 1/cos a + tan a cancels (1.5 points at 1:200,000).
    const NavPoint nw = p.positionToPoint({-180.0, 85.0});
    EXPECT_EQ(nw.x, 0.0);
    EXPECT_NEAR(nw.y, s.height, 1e-6 * s.height);
    const NavPoint se = p.positionToPoint({180.0, -85.0});
    EXPECT_EQ(se.x, s.width);
    EXPECT_NEAR(se.y, 0.0, 4e-6 * s.height);

    // No clipping: beyond 85 degrees the point leaves the plane; the poles have no finite
    // ordinate (90 degrees rounded to a float radian lies just past the pole).
    EXPECT_GT(p.positionToPoint({0.0, 88.0}).y, s.height);
    EXPECT_LT(p.positionToPoint({0.0, -88.0}).y, 0.0);
    EXPECT_FALSE(std::isfinite(p.positionToPoint({0.0, 90.0}).y));
    EXPECT_FALSE(std::isfinite(p.positionToPoint({0.0, -90.0}).y));
}

TEST(S57Controller, RoundTripsAtEveryScaleAndRotation)
{
    const std::vector<NavPoint> positions = samplePositions();
    for (float rotation : {0.0f, 90.0f, 180.0f, 270.0f, 33.3f, 301.7f}) {
        for (int scale : kScales) {
            S57Controller p;
            p.setScale(scale);
            p.chartSize();
            // Course-up turns about the ship.
            p.setRotatePosition({18.07, 59.33});
            p.setRotate(rotation);
            for (const NavPoint& pos : positions) {
                const NavPoint back = p.pointToPosition(p.positionToPoint(pos));
                SCOPED_TRACE(::testing::Message() << "rotate " << rotation << " scale " << scale << " position "
                                                  << pos.x << ", " << pos.y);
                EXPECT_NEAR(back.y, pos.y, kLatTolerance);
                EXPECT_NEAR(back.x, pos.x, kLonTolerance);
            }
        }
    }
}

TEST(S57Controller, RotationTurnsCounterClockwiseAboutAGeographicPoint)
{
    S57Controller p;
    const NavPoint centre{0.0, 0.0};
    p.setRotatePosition(centre);
    p.setRotate(90.0f);  // course-up on a course of 090
    const NavPoint c = p.positionToPoint(centre);
    const ChartSize s = p.currentChartSize();
    EXPECT_NEAR(c.x, s.width / 2, 0.05);
    EXPECT_NEAR(c.y, s.height / 2, 0.05);

    // East of the centre goes straight up, north of it goes left.
    const NavPoint east = p.positionToPoint({1.0, 0.0});
    EXPECT_NEAR(east.x, c.x, 0.05);
    EXPECT_GT(east.y, c.y + 1000.0);
    const NavPoint north = p.positionToPoint({0.0, 1.0});
    EXPECT_NEAR(north.y, c.y, 0.05);
    EXPECT_LT(north.x, c.x - 1000.0);

    for (const NavPoint& pos : {NavPoint{1.0, 0.0}, NavPoint{0.0, 1.0}, NavPoint{-3.5, -2.25}}) {
        const NavPoint back = p.mercatorPointToPosition(p.mercatorPositionToPoint(pos));
        EXPECT_NEAR(back.x, pos.x, 1e-5);
        EXPECT_NEAR(back.y, pos.y, 1e-5);
    }

    // The centre of rotation is a geographic position: it stays where the unrotated
    // projection puts it, whatever the angle.
    S57Controller q;
    q.setRotatePosition({-70.25, 41.5});
    const NavPoint fixed = q.positionToPoint({-70.25, 41.5});
    for (float angle : {15.0f, 137.5f, 359.0f}) {
        q.setRotate(angle);
        const NavPoint turned = q.positionToPoint({-70.25, 41.5});
        EXPECT_NEAR(turned.x, fixed.x, 0.1) << angle;
        EXPECT_NEAR(turned.y, fixed.y, 0.1) << angle;
    }
}

TEST(S57Controller, RotationZeroIgnoresTheKeptSineAndCosine)
{
    S57Controller p;
    const NavPoint plain = p.positionToPoint({10.0, 50.0});
    p.setRotatePosition({0.0, 0.0});
    p.setRotate(45.0f);
    const auto turned = p.projection();
    EXPECT_NE(p.positionToPoint({10.0, 50.0}).x, plain.x);
    p.setRotate(0.0f);
    const auto back = p.projection();
    EXPECT_EQ(back->cosphi[1], turned->cosphi[1]);
    EXPECT_EQ(back->sinphi[1], turned->sinphi[1]);
    EXPECT_EQ(p.positionToPoint({10.0, 50.0}).x, plain.x);
    EXPECT_EQ(p.positionToPoint({10.0, 50.0}).y, plain.y);
}

TEST(S57Controller, SnapshotsAreImmutableAndSettingTheSameRotationPublishesNothing)
{
    S57Controller p;
    const auto before = p.projection();
    p.setScale(5000);
    p.chartSize();
    p.setRotate(30.0f);
    EXPECT_EQ(before->scale, 200000);
    EXPECT_EQ(before->rotate, 0.0f);
    EXPECT_EQ(before->chartSize.width, 520661.5625);

    const auto rotated = p.projection();
    p.setRotate(30.0f);
    EXPECT_EQ(p.projection(), rotated);
}

TEST(S57Controller, SpanConversionsMatchTheScalarOnes)
{
    for (float rotation : {0.0f, 250.0f}) {
        S57Controller p;
        p.setRotatePosition({5.0, 5.0});
        p.setRotate(rotation);
        std::vector<NavPoint> in = samplePositions();
        std::vector<NavPoint> out(in.size());
        p.positionsToPoints(in, out);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const NavPoint one = p.positionToPoint(in[i]);
            EXPECT_EQ(out[i].x, one.x);
            EXPECT_EQ(out[i].y, one.y);
        }
        std::vector<NavPoint> back(in.size());
        p.pointsToPositions(out, back);
        for (std::size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(back[i].y, p.pointToPosition(out[i]).y);
    }
}

// Readers on another thread always see one whole published state: a round trip inside one
// snapshot holds while the main thread keeps changing scale, rotation and raster chart, and a
// raster chart stays alive while a reader converts through it (ASan watches).
TEST(S57Controller, ReadersSeeWholeStatesWhileTheMainThreadChangesThem)
{
    S57Controller p;
    const NavPoint centre{12.0, 10.0};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> checked{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const auto snapshot = p.projection();
            // Between setScale and setRotatePosition the centre of rotation still lies where
            // the previous scale put it; such an in-between state is whole but far off-centre.
            const NavPoint settled = snapshot->unrotatedPositionToPoint(centre);
            if (snapshot->rotate == 0.0f ||
                (settled.x == snapshot->rotatePoint.x && settled.y == snapshot->rotatePoint.y)) {
                const NavPoint pos{12.5, -40.0};
                const NavPoint back = snapshot->mercatorPointToPosition(snapshot->mercatorPositionToPoint(pos));
                if (std::fabs(back.x - pos.x) > kLonTolerance || std::fabs(back.y - pos.y) > kLatTolerance)
                    ++bad;
                ++checked;
            }
            (void)p.positionToPoint({10.5, 54.5});
        }
    });
    for (int i = 0; i < 400 || checked.load() < 200; ++i) {
        p.setScale(kScales[i % 16]);
        p.chartSize();
        p.setRotatePosition(centre);
        p.setRotate(float(i * 7 % 360));
        if (i % 3 == 0)
            p.setBSBChart(std::make_shared<test::FakeRasterChart>());
        else
            p.setBSBChart(nullptr);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace marlix
