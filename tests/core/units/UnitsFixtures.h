#pragma once
// The units tests' fixtures: a private settings store per test, and the model's codes as one
// comparable value.

#include "core/UnitsModel.h"
#include "core/foundation/CoreFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace marlix::test {

// A private settings store for one test.
class UnitsSettingsTest : public ::testing::Test {
private:
    ScopedDataHome home_;
};

struct Codes {
    uint32_t position, distance, depth, boat, wind, temperature, fuel, mode;
    bool operator==(const Codes&) const = default;
};

inline Codes codesOf(const UnitsModel& m)
{
    return {m.positionFormatUnits(), m.surfaceDistanceUnits(), m.waterDepthUnits(), m.boatSpeedUnits(),
            m.windSpeedUnits(),      m.temperatureUnits(),     m.fuelUnits(),       m.modeUnits()};
}

inline void PrintTo(const Codes& c, std::ostream* os)
{
    *os << "{" << c.position << "," << c.distance << "," << c.depth << "," << c.boat << "," << c.wind << ","
        << c.temperature << "," << c.fuel << "," << c.mode << "}";
}

} // namespace marlix::test
