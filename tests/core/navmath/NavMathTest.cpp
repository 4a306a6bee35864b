// NavMath's special answers, hand-worked cases and the faults it must not have.
// Peer comparisons of the geometry are in NavMathReferenceTest.cpp.

#include "core/NavMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marlix {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NavMath, BearingSpecialAnswers)
{
    struct Case {
        NavPoint from, to;
        float bearing;
    };
    const Case cases[] = {
        {{0, 0}, {0, 1}, 0.0f},
        {{0, 0}, {1, 0}, 90.0f},
        {{0, 1}, {0, 0}, 180.0f},
        {{0, 0}, {-1, 0}, 270.0f},
        {{12.5, 45}, {12.5, 45}, 0.0f},     // coinciding
        {{-180, 10}, {180, 10}, 0.0f},      // the same place, written two ways
        {{0, 1}, {-0.005236, 2}, 0.0f},     // 359.7, shown as 360, so 0
        {{0, 1}, {-0.009, 2}, 359.48464f},  // just below the rounding limit (GeodSolve)
        {{30, 90}, {-100, 80}, 180.0f},     // from the North Pole everything is south
        {{30, -90}, {-100, -80}, 0.0f},     // and from the South Pole north
        {{-100, 80}, {30, 90}, 0.0f},       // to the North Pole
        {{-100, -80}, {30, -90}, 180.0f},   // to the South Pole
        {{179.5, 10}, {-179.5, 10}, 89.913f}, // across 180 deg, the short way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
        EXPECT_NEAR(NavMath::bearingFromPoint(c.from, c.to), c.bearing, 1e-3);
    }
}

TEST(NavMath, DistancesOfSimpleLegs)
{
    EXPECT_NEAR(NavMath::distanceFromPoint({0, 0}, {0, 1}), 60.0f, 1e-4);
    EXPECT_EQ(NavMath::distanceFromPoint({3, 4}, {3, 4}), 0.0f);
    EXPECT_EQ(NavMath::distanceFromPoint({-180, 10}, {180, 10}), 0.0f);
    // The rhumb line goes the short way across 180 deg: 2 deg of arc, not 358.
    EXPECT_NEAR(NavMath::distanceToPoint({179, 0}, {-179, 0}), 2.0f * 0.017453292f, 1e-7);
    // Near-antipodal pairs where rounding lifts the haversine just past 1 (one pair in twenty
    // within 0.01 deg of the antipode): asin would give NaN instead of about 180 deg of arc.
    const NavPoint pairs[][2] = {
        {{118.492888, 65.7036442}, {-61.5116511, -65.6970521}},
        {{-166.870907, -76.5496993}, {13.1371034, 76.5554873}},
        {{41.495376, 2.27910648}, {-138.505702, -2.28819325}},
        {{-0.726009303, 68.4618246}, {179.281885, -68.4651558}},
    };
    for (const auto& pair : pairs) {
        const float d = NavMath::radianDistance(pair[0], pair[1]);
        EXPECT_NEAR(d, 3.1415927f, 1e-3) << pair[0].x << "," << pair[0].y;
        EXPECT_NEAR(NavMath::distanceFromPoint(pair[0], pair[1]), 10800.0f, 3.0f);
    }
}

TEST(NavMath, RhumbLineStaysRightAsTheLegTurnsEastWest)
{
    // A 424 NM leg at 60 N: in single precision the log ratio of tangents gave 395, 450 or
    // infinite NM as the latitude change shrank. Every one of these is 424 NM within rounding.
    const double dlats[] = {1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-9, 1e-12, 0.0, -1e-6, -1e-9};
    for (double dlat : dlats) {
        const float nm = NavMath::distanceToPoint({0, 60}, {14.1333, 60 + dlat}) * 3437.7466f;
        EXPECT_NEAR(nm, 423.999, 0.01 + std::fabs(dlat) * 60) << dlat;
    }
}

TEST(NavMath, PositionAtDistance)
{
    // West across the antimeridian comes back in range.
    const NavPoint p = NavMath::positionAtDistance({-179.5, 0}, 270, 60);
    EXPECT_NEAR(p.x, 179.5, 1e-4);
    EXPECT_NEAR(p.y, 0.0, 1e-6);

    // A distance not above 0 hands back the very same position, not a float-rounded copy.
    const NavPoint start{-71.123456789012, 41.987654321098};
    for (double distance : {0.0, -5.0, -0.0, double(kNaN)}) {
        const NavPoint same = NavMath::positionAtDistance(start, 45, distance);
        EXPECT_EQ(same.x, start.x) << distance;
        EXPECT_EQ(same.y, start.y) << distance;
    }
}

TEST(NavMath, IntermediatePositionNeedsDistinctEnds)
{
    const NavPoint same = NavMath::intermediatePosition({5, 5}, {5, 5}, 0.5);
    EXPECT_TRUE(std::isnan(same.x) || std::isnan(same.y));
    const NavPoint ends = NavMath::intermediatePosition({-10, 20}, {30, 40}, 1.0);
    EXPECT_NEAR(ends.x, 30.0, 1e-4);
    EXPECT_NEAR(ends.y, 40.0, 1e-4);
}

TEST(NavMath, FixBearing)
{
    struct Case {
        double angle;
        float fixed;
    };
    const Case cases[] = {
        {-30, 330.0f},        {720, 0.0f},          {359.99995, 359.9999f}, {360, 0.0f},
        {-360, 0.0f},         {1000.5, 280.5f},     {-1000.5, 79.5f},       {-1e-10, 359.9999f},
        {1e6 + 0.5, 280.5f},  {123.25, 123.25f},
    };
    for (const Case& c : cases) {
        const float got = NavMath::fixBearing(c.angle);
        EXPECT_FLOAT_EQ(got, c.fixed) << c.angle;
        EXPECT_FALSE(std::signbit(got)) << c.angle;
    }
    // Values whose float minus 360 is the same float used to loop for ever; one bad sentence
    // would have hung the main thread.
    for (double huge : {1e12, -1e12, 3.0e38, -3.0e38, 1e300, -1e300}) {
        const float got = NavMath::fixBearing(huge);
        EXPECT_GE(got, 0.0f) << huge;
        EXPECT_LE(got, 359.9999f) << huge;
    }
    for (double bad : {double(kNaN), double(kInf), -double(kInf)})
        EXPECT_TRUE(std::isnan(NavMath::fixBearing(bad))) << bad;

    EXPECT_FLOAT_EQ(NavMath::magneticBearing(10, 15), 355.0f);
    EXPECT_FLOAT_EQ(NavMath::trueBearing(355, 15), 10.0f);
    EXPECT_FLOAT_EQ(NavMath::magneticBearing(350, -20), 10.0f);
    EXPECT_TRUE(std::isnan(NavMath::trueBearing(kInf, 3)));
}

TEST(NavMath, FixPosition)
{
    struct Case {
        NavPoint in, out;
    };
    const Case cases[] = {
        {{-181, 0}, {179, 0}},
        {{181, 0}, {-179, 0}},
        {{10, 91}, {10, 89}},
        {{10, -91}, {10, -89}},
        {{-180, 90}, {-180, 90}},
        {{12.345678901234, -45.678901234567}, {12.345678901234, -45.678901234567}}, // in range: untouched
        {{-190.3, 0}, {double(static_cast<float>(-190.3) + 360.0f), 0}},            // that sum is single precision
        {{900, 400}, {-180, 40}},                                                   // more than a turn out
    };
    for (const Case& c : cases) {
        const NavPoint got = NavMath::fixPosition(c.in);
        EXPECT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(NavMath, WithInPlusOrMinus)
{
    EXPECT_TRUE(NavMath::withInPlusOrMinus(10, 10, 0));
    EXPECT_TRUE(NavMath::withInPlusOrMinus(9, 10, 1));
    EXPECT_TRUE(NavMath::withInPlusOrMinus(11, 10, 1));
    EXPECT_FALSE(NavMath::withInPlusOrMinus(11.01, 10, 1));
    EXPECT_FALSE(NavMath::withInPlusOrMinus(kNaN, 10, 1));
}

TEST(NavMath, VelocityMadeGoodAndTimeToGo)
{
    const NavPoint here{0, 0}, there{0, 1}; // 60 NM due north
    struct Case {
        double course, speed;
        float vmg, hours;
    };
    const Case cases[] = {
        {0, 6, 6.0f, 10.0f},
        {60, 6, 3.0f, 20.0f},
        {180, 6, -6.0f, -10.0f}, // moving away: negative, shown as "---"
        {0, 0, 0.0f, 0.0f},
        {0, -3, -3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.course << " deg " << c.speed << " kn");
        EXPECT_NEAR(NavMath::vmgFromPoint(here, there, c.course, c.speed), c.vmg, 1e-4);
        EXPECT_NEAR(NavMath::timeFromPoint(here, there, c.course, c.speed), c.hours, 1e-3);
    }
    EXPECT_EQ(NavMath::timeFromPoint(there, there, 0, 6), 0.0f);

    EXPECT_NEAR(NavMath::bearingDeltaFromPoint(here, there, here, {1, 0}), 90.0f, 1e-3);
    EXPECT_NEAR(NavMath::bearingDeltaFromPoint(here, {-0.1763, 1}, here, {0.1763, 1}), 20.0f, 0.01); // 350 vs 10
}

TEST(NavMath, CrossTrackSignAndTheRoundedBearing)
{
    // Leg north from (0,0): a point east of it is right (positive), west is left.
    EXPECT_NEAR(NavMath::crossTrackFromPoint({0.1, 0.5}, {0, 1}, {0, 0}), 6.0f, 1e-3);
    EXPECT_NEAR(NavMath::crossTrackFromPoint({-0.1, 0.5}, {0, 1}, {0, 0}), -6.0f, 1e-3);
    EXPECT_NEAR(NavMath::crossTrackFromPoint({0, 0}, {0, 1}, {0, 0}), 0.0f, 1e-6);

    // A leg of 359.7 deg: its bearing is shown as 0, but a boat 30 NM due north of its start is
    // 30 sin(0.3 deg) = 0.157 NM right of it, not on it as the display-rounded bearing made it.
    const NavPoint start{0, 0}, end{-0.005236, 1};
    EXPECT_EQ(NavMath::bearingFromPoint(start, end), 0.0f);
    EXPECT_NEAR(NavMath::crossTrackFromPoint({0, 0.5}, end, start), 0.15708f, 2e-4);
}

TEST(NavMath, ClosestPointOfApproach)
{
    struct Case {
        const char* what;
        NavPoint own, other;
        double ownSpeed, otherSpeed, ownCourse, otherCourse;
        CPARecord cpa;
    };
    const double tenNmEast = 10.0 / 60.0;
    const Case cases[] = {
        {"head-on: other 10 NM north coming south at 10 kn", {0, 0}, {0, 10.0 / 60}, 0, 10, 0, 180, {1.0f, 0.0f, 0.0f}},
        {"parallel, equal speed", {0, 0}, {tenNmEast, 0}, 8, 8, 45, 45, {0, 0, 0}},
        {"opening", {0, 0}, {0, 10.0 / 60}, 5, 5, 180, 0, {0, 0, 0}},
        // Relative position (10, 0), relative velocity (-10, -10): t = 0.5 h, q = 100 - 100^2/200.
        {"crossing", {0, 0}, {tenNmEast, 0}, 10, 10, 0, 270, {0.5f, 7.0710678f, 135.0f}},
        // Other bearing 359.7 deg, 10 NM, crossing ahead eastwards: it closes for 19 seconds.
        // With the bearing rounded to 0 it was "not closing" at all.
        {"just west of north", {0, 0}, {-0.0008727, 0.1666664}, 0, 10, 0, 90, {0.005236f, 9.99986f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPARecord cpa = NavMath::closestPointOfApproach(c.own, c.other, c.ownSpeed, c.otherSpeed, c.ownCourse,
                                                              c.otherCourse);
        EXPECT_NEAR(cpa.time, c.cpa.time, 1e-4);
        EXPECT_NEAR(cpa.distance, c.cpa.distance, 2e-3);
        EXPECT_NEAR(cpa.bearing, c.cpa.bearing, 0.05);
    }
}

TEST(NavMath, TrueWind)
{
    struct Case {
        double angle, speed, boat;
        float trueAngle, trueSpeed;
    };
    const Case cases[] = {
        {270, 10, 5, 243.43495f, 11.18034f}, // port beam: stays on the port side, draws aft
        {90, 10, 5, 116.56505f, 11.18034f},  // starboard beam
        {0, 15, 5, 0.0f, 10.0f},             // head wind
        {180, 5, 5, 180.0f, 10.0f},          // following wind
        {45, 12, 0, 45.0f, 12.0f},           // boat at rest: apparent is true
        {300, 8, -1, 300.0f, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " deg " << c.speed << " kn, boat " << c.boat);
        const float angle = NavMath::trueWindAngle(c.angle, c.speed, c.boat);
        EXPECT_NEAR(std::remainder(angle - c.trueAngle, 360.0f), 0.0f, 1e-3);
        EXPECT_NEAR(NavMath::trueWindSpeed(c.angle, c.speed, c.boat), c.trueSpeed, 1e-4);
    }
}

} // namespace
} // namespace marlix
