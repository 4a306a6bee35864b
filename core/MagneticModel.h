#pragma once
// The International Geomagnetic Reference Field, 10th generation (IGRF-10): main field of epoch
// 2005.0 to degree and order 13, secular variation to degree 8 applied linearly from 2005.0
// (later dates extrapolate; by 2025 the declination is typically off by a degree or two against
// a current model, which is what the program has always shown).
// Tests hold it within 0.2 deg of GMT's IGRF (a later generation, definitive for 2005) at 2005.0
// within 60 deg of the equator, and 0.4 deg at 80 deg where the horizontal field is weak.
//
// Reentrant: the square-root factor table is built once (thread-safe) and read-only afterwards,
// and each evaluation keeps its working tables on its own stack, so reader threads may call it.

namespace marlix {

class MagneticModel {
public:
    MagneticModel() = delete;

    // Julian Day Number of 1 January 2005, the model epoch.
    static constexpr long long kEpochDayNumber = 2453372;

    // Day number (Julian Day Number) of a civil date. y is years since 1900 as broken-down time
    // gives them, or two digits: y >= 50 is 1900 + y, below 50 it is 2000 + y. m is 1 to 12,
    // d the day of the month. Fliegel-Van Flandern, integer arithmetic.
    static long long yymmddToDayNumber(int y, int m, int d);

    // Declination (radians, east positive, [-pi, pi]) at the date `dayNumber`, geodetic latitude
    // and longitude (radians) and height above the ellipsoid (km). Finite at the poles.
    static double magneticVariation(long long dayNumber, double latitude, double longitude, double heightKm);
};

} // namespace marlix
