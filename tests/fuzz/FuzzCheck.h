#pragma once
// The fuzz targets' one verdict: a broken promise aborts, which libFuzzer reports as a crash
// with the input that caused it. The position checks are shared so that every reader of a
// position is held to the same rule.

#include "core/NoPosition.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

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

// A folder of the target's own in $TMPDIR (else /tmp), named after `name`, taken away when the
// process exits, so runs leave nothing behind. One per process.
inline std::string privateFolder(const char* name)
{
    static std::string made;
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/" + name + ".XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr);
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return pattern;
}

} // namespace marlix::fuzz
