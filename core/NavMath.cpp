// Navigation arithmetic on the sphere of one nautical mile per arc-minute.
//
// Notation
//   Points 1 and 2: lon1, lat1 and lon2, lat2 in degrees; phi1, phi2, lam1, lam2 the same in
//   radians. dphi = phi2 - phi1, dlam = lam2 - lam1.
//   d12      central angle (arc) from 1 to 2, radians
//   azi12    initial bearing from 1 to 2, degrees clockwise from north
//   s, c     prefixes for the sine and cosine of what follows (sphi1 = sin(phi1))
//   psi      isometric latitude ln(tan(pi/4 + phi/2)) = atanh(sin(phi))
//
// Everything but fixPosition() and the rhumb-line ratio is single precision on purpose: the
// results are what the user has always been shown. Keep the float overloads of the maths
// functions (std::sin(float), ...) and the float constants below; marlix_pure is compiled
// without fast-math and without contraction, so results do not change between machines.

#include "core/NavMath.h"

#include "core/MagneticModel.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace marlix {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;
constexpr float kNmPerRadian = 3437.7466f;
constexpr float kRadianPerNm = 0.00029088822f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Bearings at or above this are shown as 360 after rounding, so they are handed out as 0.
constexpr float kBearingShownAsNorth = 359.5f;
constexpr float kLargestBearing = 359.9999f;

float lonf(const NavPoint& p) { return static_cast<float>(p.x); }
float latf(const NavPoint& p) { return static_cast<float>(p.y); }

// Initial bearing in [0, 360) without the display rounding; cross-track and the closest point of
// approach need the exact direction (359.7 taken as 0 moves a point 0.005 of its distance sideways).
//
// The bearing is atan2(y, x) with
//   y = sin(dlam) cphi2
//   x = cphi1 sphi2 - sphi1 cphi2 cos(dlam) = sin(dphi) + 2 sphi1 cphi2 sin^2(dlam/2)
// and dphi, dlam rounded from double differences. The textbook acos of
// (sphi2 - cos(d12) sphi1) / (cphi1 sin(d12)) loses everything to cancellation in single
// precision on short legs and near the poles (1.2 deg off on a 0.01 NM leg, 15 deg 9 NM from the
// South Pole), and that error passes straight into cross-track and approach distances.
float unroundedBearing(const NavPoint& p1, const NavPoint& p2)
{
    const float phi1 = degreesToRadians(latf(p1));
    const float phi2 = degreesToRadians(latf(p2));
    const float dphi = static_cast<float>(p2.y - p1.y) * kDegToRad;
    const float dlam = static_cast<float>(std::remainder(p2.x - p1.x, 360.0)) * kDegToRad;

    // Coinciding points have no bearing, and from a pole every way is south (or north); the
    // answer is the one the user has always been given: 180 when the start lies north of the end.
    const bool coincide = dphi == 0.0f && std::sin(dlam * 0.5f) == 0.0f;
    if (coincide || std::fabs(latf(p1)) >= 90.0f || NavMath::radianDistance(p1, p2) == 0.0f)
        return latf(p1) > latf(p2) ? 180.0f : 0.0f;

    const float sphi1 = std::sin(phi1), cphi2 = std::cos(phi2);
    const float shalf = std::sin(dlam * 0.5f);
    const float y = std::sin(dlam) * cphi2;
    const float x = std::sin(dphi) + 2.0f * sphi1 * cphi2 * shalf * shalf;
    const float theta = std::atan2(y, x); // (-pi, pi], clockwise from north
    if (std::isnan(theta))
        return latf(p1) > latf(p2) ? 180.0f : 0.0f;

    float azi12 = theta * kRadToDeg;
    if (azi12 < 0.0f)
        azi12 += 360.0f;
    if (azi12 >= 360.0f)
        azi12 -= 360.0f;
    return azi12;
}

} // namespace

float degreesToRadians(float degrees) { return degrees * kDegToRad; }
float radiansToDegrees(float radians) { return radians * kRadToDeg; }

float NavMath::radianDistance(const NavPoint& from, const NavPoint& to)
{
    // Haversine. The differences are taken in double and then rounded, so nearby points keep
    // their separation; the longitude difference is brought into [-180, 180] first, so a leg
    // across 180 deg does not lose digits to a sine near pi.
    const float sdlat = std::sin(static_cast<float>(from.y - to.y) * kDegToRad * 0.5f);
    const float e = sdlat * sdlat;
    const float cphi1 = std::cos(degreesToRadians(latf(from)));
    const float cphi2 = std::cos(degreesToRadians(latf(to)));
    const float sdlon = std::sin(static_cast<float>(std::remainder(from.x - to.x, 360.0)) * kDegToRad * 0.5f);
    const float h = sdlon * sdlon;
    // Rounding can lift the haversine of a near-antipodal pair just past 1, where asin has no
    // value; the true value is at most 1.
    const float hav = std::fmin(h * (cphi2 * cphi1) + e, 1.0f);
    return 2.0f * std::asin(std::sqrt(hav));
}

float NavMath::distanceFromPoint(const NavPoint& from, const NavPoint& to)
{
    return radianDistance(from, to) * kNmPerRadian;
}

float NavMath::distanceToPoint(const NavPoint& from, const NavPoint& to)
{
    // q = dphi / dpsi is the cosine of latitude averaged along the rhumb line. Both differences
    // shrink together on a near east-west leg, where a float log ratio of tangents turns a 424 NM
    // leg into 395, 450 or infinite NM. So this one works in double precision throughout, with
    //   dpsi = atanh(sin phi2) - atanh(sin phi1)
    //        = atanh(2 cos(phim) sin(dphi/2) / (2 sin^2(dphi/2) + cphi1 cphi2)),   phim = (phi1 + phi2)/2,
    // which has no difference of nearly equal numbers in it, and rounds only the result.
    constexpr double kDeg = std::numbers::pi / 180.0;
    const double phi1 = from.y * kDeg;
    const double phi2 = to.y * kDeg;
    const double dphi = (to.y - from.y) * kDeg;

    double q;
    if (std::fabs(dphi) < 1.0842022e-19) {
        q = std::cos(phi1); // east-west: the limit of the ratio
    } else {
        const double shalf = std::sin(dphi * 0.5);
        const double dpsi =
            std::atanh(2.0 * std::cos((phi1 + phi2) * 0.5) * shalf / (2.0 * shalf * shalf + std::cos(phi1) * std::cos(phi2)));
        q = dphi / dpsi; // a pole makes dpsi infinite and q 0: the leg is a meridian
    }

    // The shorter way round, |dlam| <= pi.
    const double dlam = std::remainder(to.x - from.x, 360.0) * kDeg;
    return static_cast<float>(std::sqrt(q * q * dlam * dlam + dphi * dphi));
}

float NavMath::bearingFromPoint(const NavPoint& from, const NavPoint& to)
{
    const float azi12 = unroundedBearing(from, to);
    return azi12 >= kBearingShownAsNorth ? 0.0f : azi12;
}

float NavMath::bearingDeltaFromPoint(const NavPoint& fromA, const NavPoint& toA, const NavPoint& fromB,
                                     const NavPoint& toB)
{
    const float d = std::fabs(bearingFromPoint(fromA, toA) - bearingFromPoint(fromB, toB));
    return d > 180.0f ? 360.0f - d : d;
}

float NavMath::vmgFromPoint(const NavPoint& position, const NavPoint& destination, double course, double speed)
{
    const float azi = bearingFromPoint(position, destination);
    return static_cast<float>(speed) * std::cos(std::fabs(azi - static_cast<float>(course)) * kDegToRad);
}

float NavMath::timeFromPoint(const NavPoint& position, const NavPoint& destination, double course, double speed)
{
    const float distance = distanceFromPoint(position, destination);
    if (!(static_cast<float>(speed) > 0.0f) || !(distance > 0.0f))
        return 0.0f;
    return distance / vmgFromPoint(position, destination, course, speed);
}

GotoFigures NavMath::gotoFigures(const NavPoint& position, const NavPoint& destination,
                                 const std::optional<NavPoint>& start, double course, double speed)
{
    constexpr double kMissing = -1000.0;
    const auto same = [](const NavPoint& a, const NavPoint& b) { return a.x == b.x && a.y == b.y; };
    GotoFigures f;
    if (same(position, destination))
        return f;
    f.distance = distanceFromPoint(position, destination);
    f.bearing = bearingFromPoint(position, destination);
    if (speed != 0.0 && speed != kMissing && course != kMissing) {
        f.vmg = vmgFromPoint(position, destination, course, speed);
        f.timeToGo = timeFromPoint(position, destination, course, speed);
    }
    if (start && !same(position, *start))
        f.crossTrack = crossTrackFromPoint(position, destination, *start);
    return f;
}

bool NavMath::arrived(const NavPoint& position, const NavPoint& destination, const std::optional<NavPoint>& start,
                      float approach)
{
    if (distanceFromPoint(position, destination) <= approach)
        return true;
    return start && bearingDeltaFromPoint(*start, destination, position, destination) >= 90.0f;
}

float NavMath::crossTrackFromPoint(const NavPoint& position, const NavPoint& legEnd, const NavPoint& legStart)
{
    const float d13 = radianDistance(legStart, position);
    const float azi13 = degreesToRadians(unroundedBearing(legStart, position));
    const float azi12 = degreesToRadians(unroundedBearing(legStart, legEnd));
    return std::asin(std::sin(d13) * std::sin(azi13 - azi12)) * kNmPerRadian;
}

NavPoint NavMath::intermediatePosition(const NavPoint& from, const NavPoint& to, double fraction)
{
    const float f = static_cast<float>(fraction);
    const float d12 = radianDistance(from, to);
    const float sd12 = std::sin(d12);
    const float a = std::sin((1.0f - f) * d12) / sd12;
    const float b = std::sin(f * d12) / sd12;

    const float phi1 = degreesToRadians(latf(from)), lam1 = degreesToRadians(lonf(from));
    const float phi2 = degreesToRadians(latf(to)), lam2 = degreesToRadians(lonf(to));
    const float cphi1 = std::cos(phi1), cphi2 = std::cos(phi2);
    const float x = a * cphi1 * std::cos(lam1) + b * cphi2 * std::cos(lam2);
    const float y = a * cphi1 * std::sin(lam1) + b * cphi2 * std::sin(lam2);
    const float z = a * std::sin(phi1) + b * std::sin(phi2);

    const float lat = std::atan2(z, std::sqrt(x * x + y * y));
    const float lon = std::atan2(y, x);
    return {static_cast<double>(lon * kRadToDeg), static_cast<double>(lat * kRadToDeg)};
}

NavPoint NavMath::positionAtDistance(const NavPoint& position, double bearing, double distance)
{
    const float s12 = static_cast<float>(distance);
    if (!(s12 > 0.0f))
        return position;

    const float d = s12 * kRadianPerNm;
    const float tc = degreesToRadians(360.0f - static_cast<float>(bearing));
    const float phi1 = degreesToRadians(latf(position));
    const float lam1 = degreesToRadians(lonf(position));
    const float sphi1 = std::sin(phi1), cphi1 = std::cos(phi1);
    const float sd = std::sin(d), cd = std::cos(d);

    // The end point's direction split into up, north and (negative) east parts at the start.
    // Latitude from atan2 rather than asin(up), and the longitude step without the factor
    // cos(phi1) that the textbook form carries on both sides: asin near +-1 and the difference
    // cos(d) - sin(phi1) sin(phi2) lose most of a float's digits within a degree of a pole.
    const float up = sphi1 * cd + cphi1 * sd * std::cos(tc);
    const float north = cphi1 * cd - sphi1 * sd * std::cos(tc);
    const float west = std::sin(tc) * sd;
    const float phi2 = std::atan2(up, std::sqrt(north * north + west * west));
    const float dlam = std::atan2(west, north);
    float lam2 = std::fmod(lam1 - dlam + kPi, kTwoPi);
    if (lam2 < 0.0f)
        lam2 += kTwoPi;
    lam2 -= kPi;
    return {static_cast<double>(lam2 * kRadToDeg), static_cast<double>(phi2 * kRadToDeg)};
}

NavPoint NavMath::fixPosition(const NavPoint& position)
{
    double lon = position.x;
    double lat = position.y;
    if (lon < -180.0)
        lon = static_cast<double>(static_cast<float>(lon) + 360.0f);
    if (lat < -90.0)
        lat = -180.0 - lat;
    if (lon > 180.0)
        lon -= 360.0;
    if (lat > 90.0)
        lat = 180.0 - lat;

    // One fold covers every position that a drag or a step can produce; anything further out
    // (a value more than a turn away) is reduced in one step rather than left out of range.
    if (lon < -180.0 || lon > 180.0)
        lon = std::remainder(lon, 360.0);
    if (lat < -90.0 || lat > 90.0) {
        lat = std::remainder(lat, 360.0);
        if (lat > 90.0)
            lat = 180.0 - lat;
        else if (lat < -90.0)
            lat = -180.0 - lat;
    }
    return {lon, lat};
}

bool NavMath::withInPlusOrMinus(double value, double centre, double tolerance)
{
    const float v = static_cast<float>(value), c = static_cast<float>(centre), t = static_cast<float>(tolerance);
    return c - t <= v && v <= c + t;
}

float NavMath::magneticBearing(double trueBearing, double variation)
{
    return fixBearing(static_cast<float>(trueBearing) - static_cast<float>(variation));
}

float NavMath::trueBearing(double magneticBearing, double variation)
{
    return fixBearing(static_cast<float>(magneticBearing) + static_cast<float>(variation));
}

float NavMath::fixBearing(double angle)
{
    if (!std::isfinite(angle))
        return std::numeric_limits<float>::quiet_NaN();
    // Beyond what a float holds, take the (exact) remainder first so the conversion is defined.
    if (std::fabs(angle) > 1e30)
        angle = std::fmod(angle, 360.0);
    float a = static_cast<float>(angle);
    // fmod is exact, so this equals subtracting or adding 360 one turn at a time, without
    // looping for ever on values where a float minus 360 is the same float.
    if (a >= 360.0f)
        a = std::fmod(a, 360.0f);
    if (a < 0.0f) {
        a = std::fmod(a, 360.0f);
        if (a < 0.0f)
            a += 360.0f;
    }
    if (a > kLargestBearing)
        a = kLargestBearing;
    if (a <= 0.0f)
        a = 0.0f; // and never -0
    return a;
}

CPARecord NavMath::closestPointOfApproach(const NavPoint& ownPosition, const NavPoint& otherPosition,
                                          double ownSpeed, double otherSpeed, double ownCourse, double otherCourse)
{
    // Flat relative motion: other's position and velocity relative to own ship, east and north.
    const float sa = static_cast<float>(ownSpeed), sb = static_cast<float>(otherSpeed);
    const float ca = degreesToRadians(static_cast<float>(ownCourse));
    const float cb = degreesToRadians(static_cast<float>(otherCourse));

    const float d = distanceFromPoint(ownPosition, otherPosition);
    const float b = degreesToRadians(unroundedBearing(ownPosition, otherPosition));
    const float vx = sb * std::sin(cb) - sa * std::sin(ca);
    const float vy = sb * std::cos(cb) - sa * std::cos(ca);

    const float k = d * std::cos(b) * vy + d * std::sin(b) * vx;
    if (k >= 0.0f)
        return {0.0f, 0.0f, 0.0f}; // not closing
    const float v2 = vx * vx + vy * vy;
    const float t = std::fabs(-2.0f * k / (2.0f * v2));
    const float q = d * d + (2.0f * k) * (2.0f * k) / (-4.0f * v2);
    if (!(q > 0.0f))
        return {t, 0.0f, 0.0f};

    const NavPoint ownCpa = positionAtDistance(ownPosition, ownCourse, static_cast<double>(sa * t));
    const NavPoint otherCpa = positionAtDistance(otherPosition, otherCourse, static_cast<double>(sb * t));
    return {t, std::sqrt(q), bearingFromPoint(ownCpa, otherCpa)};
}

float NavMath::trueWindSpeed(double apparentAngle, double apparentSpeed, double boatSpeed)
{
    const float s = static_cast<float>(apparentSpeed), b = static_cast<float>(boatSpeed);
    if (!(b > 0.0f))
        return s;
    const float a = degreesToRadians(90.0f - static_cast<float>(apparentAngle));
    const float x = std::cos(a) * s;
    const float y = std::sin(a) * s - b;
    return std::sqrt(x * x + y * y);
}

float NavMath::trueWindAngle(double apparentAngle, double apparentSpeed, double boatSpeed)
{
    const float alpha = static_cast<float>(apparentAngle);
    const float s = static_cast<float>(apparentSpeed), b = static_cast<float>(boatSpeed);
    if (!(b > 0.0f))
        return alpha;
    const float a = degreesToRadians(90.0f - alpha);
    const float x = std::cos(a) * s;
    const float y = std::sin(a) * s - b;
    return fixBearing(90.0f - std::atan2(y, x) * kRadToDeg);
}

float NavMath::variationForPoint(const NavPoint& position)
{
    return variationForPoint(position, std::time(nullptr));
}

float NavMath::variationForPoint(const NavPoint& position, std::time_t when)
{
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return 0.0f;
    const long long dayNumber = MagneticModel::yymmddToDayNumber(local.tm_year, local.tm_mon + 1, local.tm_mday);
    const double lat = static_cast<double>(latf(position) * kDegToRad);
    const double lon = static_cast<double>(lonf(position) * kDegToRad);
    const double declination = MagneticModel::magneticVariation(dayNumber, lat, lon, 0.0);
    return static_cast<float>(declination) * kRadToDeg;
}

} // namespace marlix
