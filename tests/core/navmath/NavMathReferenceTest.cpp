// NavMath against GeographicLib on the same sphere (R = 10800/pi NM, so 1 NM = 1852 m).
// The legs and their reference values are in GeodesicReference.inc, made by make_reference.sh
// (GeodSolve -e 6366707.0195 0 -i / -L / direct and RhumbSolve -e 6366707.0195 0 -i); one test
// re-runs that script when GeographicLib is installed.
//
// Tolerances (the ones NavMath.h states):
//   great-circle distance   1e-5 NM + 2e-5 of the distance
//   rhumb-line distance     1e-5 NM + 3e-7 of the distance
//   initial bearing         1e-3 deg
//   positions               3e-5 deg of latitude and of longitude times cos(latitude); the
//                           intermediate point of a leg longer than a quarter of the globe
//                           divided by sin^2 of the leg's arc (near-antipodal ends fix the
//                           great circle only loosely)
//   cross-track             3e-4 NM + 1e-6 of the along-track distance

#include "core/NavMath.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace marlix {
namespace {

struct LatLon {
    double lat, lon;
};

struct ReferenceLeg {
    std::string name;
    double lat1, lon1, lat2, lon2;
    double s12;      // great-circle distance, NM
    double azi1;     // initial azimuth, degrees (-180, 180]
    double rhumbS12; // rhumb-line distance, NM
    LatLon quarter, half; // points at s12/4 and s12/2 along the great circle
    LatLon right, left;   // from the half-way point, `offset` NM square to the leg on each side
    double offset;        // NM
};

const std::vector<ReferenceLeg> kReferenceLegs = {
#include "GeodesicReference.inc"
};

constexpr double kNmPerRadianExact = 10800.0 / M_PI;

double lonDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

void expectPositionNear(const NavPoint& got, const LatLon& want, double tolerance, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.y, want.lat, tolerance);
    EXPECT_LE(lonDifference(got.x, want.lon) * std::cos(want.lat * M_PI / 180.0), tolerance)
        << "lon " << got.x << " want " << want.lon;
}

void checkLeg(const ReferenceLeg& leg)
{
    SCOPED_TRACE(leg.name);
    const NavPoint p1{leg.lon1, leg.lat1}, p2{leg.lon2, leg.lat2};
    const bool zeroLength = leg.s12 == 0.0;

    EXPECT_NEAR(NavMath::distanceFromPoint(p1, p2), leg.s12, 1e-5 + 2e-5 * leg.s12);
    EXPECT_NEAR(NavMath::distanceToPoint(p1, p2) * kNmPerRadianExact, leg.rhumbS12, 1e-5 + 3e-7 * leg.rhumbS12);

    // Bearings of 359.5 and more are handed out as 0, and coinciding points have bearing 0.
    double azi = std::fmod(leg.azi1 + 360.0, 360.0);
    if (azi >= 359.5 || zeroLength)
        azi = 0.0;
    EXPECT_NEAR(NavMath::bearingFromPoint(p1, p2), azi, 1e-3);

    // Direct: from point 1 along the reference azimuth for the reference distance, and a quarter of it.
    expectPositionNear(NavMath::positionAtDistance(p1, leg.azi1, leg.s12), {leg.lat2, leg.lon2}, 3e-5, "direct");
    expectPositionNear(NavMath::positionAtDistance(p1, leg.azi1, leg.s12 / 4), leg.quarter, 3e-5, "direct quarter");

    if (!zeroLength) {
        const double arc = leg.s12 / kNmPerRadianExact;
        const double conditioning = arc > M_PI / 2 ? 1.0 / (std::sin(arc) * std::sin(arc)) : 1.0;
        expectPositionNear(NavMath::intermediatePosition(p1, p2, 0.25), leg.quarter, 3e-5 * conditioning, "quarter");
        expectPositionNear(NavMath::intermediatePosition(p1, p2, 0.5), leg.half, 3e-5 * conditioning, "half");
    }

    // Points square to the leg at its middle lie `offset` off it: right positive, left negative.
    const double xtrackTolerance = 3e-4 + 1e-6 * leg.s12 / 2;
    EXPECT_NEAR(NavMath::crossTrackFromPoint({leg.right.lon, leg.right.lat}, p2, p1), leg.offset, xtrackTolerance);
    EXPECT_NEAR(NavMath::crossTrackFromPoint({leg.left.lon, leg.left.lat}, p2, p1), -leg.offset, xtrackTolerance);
}

// Reads rows as make_reference.sh prints them: {"name", n, n, ..., {n, n}, ..., n},
bool parseLegs(const QString& text, std::vector<ReferenceLeg>& legs)
{
    for (const QString& line : text.split('\n')) {
        if (!line.startsWith('{'))
            continue;
        QString flat = line;
        flat.remove('{').remove('}').remove('"');
        const QStringList parts = flat.split(',', Qt::SkipEmptyParts);
        if (parts.size() != 17)
            return false;
        double v[16];
        for (int i = 0; i < 16; ++i) {
            bool ok = false;
            v[i] = parts[i + 1].trimmed().toDouble(&ok);
            if (!ok)
                return false;
        }
        legs.push_back({parts[0].trimmed().toStdString(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], {v[7], v[8]},
                        {v[9], v[10]}, {v[11], v[12]}, {v[13], v[14]}, v[15]});
    }
    return !legs.empty();
}

TEST(NavMathReference, LegsAgreeWithGeographicLib)
{
    ASSERT_GE(kReferenceLegs.size(), 20u);
    for (const ReferenceLeg& leg : kReferenceLegs)
        checkLeg(leg);
}

TEST(NavMathReference, PeerRerun)
{
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    if (QStandardPaths::findExecutable("GeodSolve").isEmpty() || QStandardPaths::findExecutable("RhumbSolve").isEmpty()) {
        if (ci)
            FAIL() << "GeodSolve/RhumbSolve (geographiclib-tools) missing";
        GTEST_SKIP() << "GeodSolve/RhumbSolve (geographiclib-tools) not installed";
    }
    QProcess script;
    script.start("bash", {test::sourcePath("tests/core/navmath/make_reference.sh")});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    std::vector<ReferenceLeg> legs;
    ASSERT_TRUE(parseLegs(QString::fromUtf8(script.readAllStandardOutput()), legs));
    ASSERT_EQ(legs.size(), kReferenceLegs.size());
    for (const ReferenceLeg& leg : legs)
        checkLeg(leg);
}

} // namespace
} // namespace marlix
