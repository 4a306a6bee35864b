#pragma once
// Navigation arithmetic: great-circle and rhumb-line distance, bearings, velocity made good,
// time to go, cross-track distance, dead reckoning, closest point of approach, true wind and
// magnetic variation.
//
// Model
//   A sphere on which one arc-minute of a great circle is one nautical mile
//   (R = 10800/pi NM = 6366707.02 m). No ellipsoid: against WGS84 the distances are off by up
//   to 0.5 %, which is what a chart plotter has always shown.
//
// Precision
//   Single precision: each double input is rounded to float first, every trigonometric
//   function is the float one, and results are floats (positions come back as doubles holding
//   float values). Differences of latitude and longitude are taken in double before rounding.
//   Exceptions: fixPosition() works in double, distanceToPoint() works in double (its ratio
//   dphi/dpsi is lost in float on near east-west legs), and variationForPoint() evaluates the
//   field model in double. Bearings and dead reckoning use the atan2 forms of the spherical
//   formulas, which keep float accuracy on short legs and near the poles where the acos/asin
//   forms lose it.
//
// Accuracy (enforced by tests/core/navmath against GeographicLib's GeodSolve and RhumbSolve on
// the same sphere, legs of 0.007 to 10,733 NM, near both poles, across 180 deg, east-west)
//   distanceFromPoint      1e-5 NM + 2e-5 of the distance
//   distanceToPoint        1e-5 NM + 3e-7 of the distance (x 3437.7466 for NM)
//   bearingFromPoint       1e-3 deg
//   positionAtDistance     3e-5 deg of latitude, and of longitude times cos(latitude)
//   intermediatePosition   the same, divided by sin^2(arc) for legs longer than 90 deg of arc
//   crossTrackFromPoint    3e-4 NM + 1e-6 of the along-track distance
//   variationForPoint      the IGRF-10 field within 1e-5 deg (see MagneticModel.h)
//
// Special answers
//   bearingFromPoint: coinciding points or a pole give 180 when the start lies north of the
//     end, else 0; a bearing of 359.5 or more is returned as 0 (it is shown rounded).
//   positionAtDistance: a distance that is not above 0 (or NaN) returns the position exactly.
//   intermediatePosition: needs two distinct, non-antipodal positions, else NaN.
//   radianDistance: near-antipodal pairs give pi, never NaN.
//   closestPointOfApproach: {0, 0, 0} when the vessels are not closing.
//   fixBearing: NaN for NaN or infinite input; any finite value comes back in range.
//
// Threads
//   Everything is free of state and may be called from any thread, variationForPoint() too.

#include <ctime>
#include <optional>

namespace marlix {

// A geographic position: x = longitude, y = latitude (degrees).
struct NavPoint {
    double x = 0.0;
    double y = 0.0;
};

// Closest point of approach of two vessels.
struct CPARecord {
    float time = 0.0f;     // hours from now until the closest approach, >= 0
    float distance = 0.0f; // nautical miles between the two at that moment
    float bearing = 0.0f;  // degrees from own CPA position to the other's, [0, 359.5)
};

// What a goto shows from the own position: each figure absent where it has no meaning.
struct GotoFigures {
    std::optional<float> distance;   // NM: absent at the destination itself
    std::optional<float> bearing;    // degrees true: absent at the destination
    std::optional<float> vmg;        // knots: absent at the destination, without course or speed,
                                     // or at speed 0
    std::optional<float> timeToGo;   // hours: as the VMG
    std::optional<float> crossTrack; // NM, positive right of the leg: absent without a start, at
                                     // the destination or at the start
};

// Single-precision conversions (factors 0.017453292 and 57.295776).
float degreesToRadians(float degrees);
float radiansToDegrees(float radians);

class NavMath {
public:
    NavMath() = delete;

    // Great-circle central angle between two positions (radians, [0, pi]).
    static float radianDistance(const NavPoint& from, const NavPoint& to);
    // Great-circle distance (nautical miles, [0, 10800]).
    static float distanceFromPoint(const NavPoint& from, const NavPoint& to);
    // Rhumb-line distance as an angle of arc (radians; times 3437.7466 gives nautical miles).
    // The longitude difference is taken the shorter way round.
    static float distanceToPoint(const NavPoint& from, const NavPoint& to);

    // Initial great-circle bearing (degrees, [0, 359.5)); see "Special answers".
    static float bearingFromPoint(const NavPoint& from, const NavPoint& to);
    // Difference of the bearings a and b (degrees, [0, 180]).
    static float bearingDeltaFromPoint(const NavPoint& fromA, const NavPoint& toA, const NavPoint& fromB,
                                       const NavPoint& toB);

    // Velocity made good towards the destination (knots; negative when moving away).
    // course in degrees, speed in knots.
    static float vmgFromPoint(const NavPoint& position, const NavPoint& destination, double course,
                              double speed);
    // Time to go (hours): 0 unless speed > 0 and the distance > 0; negative when moving away.
    static float timeFromPoint(const NavPoint& position, const NavPoint& destination, double course,
                               double speed);
    // Cross-track distance of position from the great circle legStart -> legEnd (nautical miles,
    // positive right of the leg).
    static float crossTrackFromPoint(const NavPoint& position, const NavPoint& legEnd, const NavPoint& legStart);

    // The figures of a goto to `destination` that started at `start` (none: no leg known) from
    // `position`, with the own course (degrees) and speed (knots), -1000 when missing. One rule
    // for every display and output of them (the palette, the autopilot's sentences).
    static GotoFigures gotoFigures(const NavPoint& position, const NavPoint& destination,
                                   const std::optional<NavPoint>& start, double course, double speed);
    // Whether a goto to `destination` that started at `start` (none: no leg known) has arrived
    // at `position`: within `approach` nautical miles of it (equal counts), or passed abeam of it,
    // the bearing to it having turned 90 degrees or more since the start. One rule for the
    // arrival alarm, the route's next leg and the autopilot's arrival field.
    static bool arrived(const NavPoint& position, const NavPoint& destination, const std::optional<NavPoint>& start,
                        float approach);

    // Position at fraction f (0 = from, 1 = to) of the great circle from -> to.
    static NavPoint intermediatePosition(const NavPoint& from, const NavPoint& to, double fraction);
    // Position reached from position on the great circle of initial bearing (degrees) after distance
    // (nautical miles); longitude in [-180, 180).
    static NavPoint positionAtDistance(const NavPoint& position, double bearing, double distance);

    // Folds a position back into longitude [-180, 180] and latitude [-90, 90] (double precision;
    // a latitude past a pole is mirrored at that pole, the longitude kept).
    static NavPoint fixPosition(const NavPoint& position);
    // centre - tolerance <= value <= centre + tolerance.
    static bool withInPlusOrMinus(double value, double centre, double tolerance);

    // fixBearing(bearing - variation) and fixBearing(bearing + variation) (degrees).
    static float magneticBearing(double trueBearing, double variation);
    static float trueBearing(double magneticBearing, double variation);
    // angle (degrees, any finite value) normalised into [0, 359.9999]; NaN when not finite.
    static float fixBearing(double angle);

    // Closest point of approach. Positions in degrees, speeds in knots, courses in degrees.
    static CPARecord closestPointOfApproach(const NavPoint& ownPosition, const NavPoint& otherPosition,
                                            double ownSpeed, double otherSpeed, double ownCourse,
                                            double otherCourse);

    // True wind from apparent wind: apparentAngle in degrees relative to the bow (clockwise),
    // speeds in knots. With boatSpeed <= 0 the apparent values are returned.
    static float trueWindSpeed(double apparentAngle, double apparentSpeed, double boatSpeed);
    static float trueWindAngle(double apparentAngle, double apparentSpeed, double boatSpeed); // [0, 359.9999]

    // Magnetic variation at position today (local date), degrees east positive; 0 when the local
    // time cannot be had. The second form evaluates at the local date of `when`.
    static float variationForPoint(const NavPoint& position);
    static float variationForPoint(const NavPoint& position, std::time_t when);
};

} // namespace marlix
