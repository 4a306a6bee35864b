#pragma once
// The fuzz targets' one verdict: a broken promise aborts, which libFuzzer reports as a crash
// with the input that caused it. The position checks are shared so that every reader of a
// position is held to the same rule.

#include "core/NoPosition.h"

#include <cmath>
#include <cstdlib>

namespace marlix::fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A position a reader hands on (degrees): finite, latitude within ±90, longitude within ±180.
inline void checkPosition(double latitude, double longitude)
{
    check(std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
          std::fabs(longitude) <= 180.0);
}

// The same, where both coordinates may also hold the "no position" marker.
inline void checkPositionOrNone(double latitude, double longitude)
{
    if (latitude == kNoPosition && longitude == kNoPosition)
        return;
    checkPosition(latitude, longitude);
}

// One coordinate on its own (`limit` 90 or 180): the marker, or finite within the limit.
inline void checkCoordinate(double value, double limit)
{
    check(value == kNoPosition || (std::isfinite(value) && std::fabs(value) <= limit));
}

} // namespace marlix::fuzz
