#pragma once
// The shared units model as a test found it, put back when the test ends, however it ends: a
// test that sets a unit and stops at a failed assertion would leave it for every later test.

#include "core/UnitsModel.h"

#include <array>
#include <cstdint>

namespace marlix::test {

class ScopedUnits {
public:
    ScopedUnits()
    {
        UnitsModel* m = UnitsModel::units();
        saved_ = {m->positionFormatUnits(), m->surfaceDistanceUnits(), m->waterDepthUnits(),
                  m->boatSpeedUnits(),      m->windSpeedUnits(),       m->temperatureUnits()};
    }
    ~ScopedUnits()
    {
        UnitsModel* m = UnitsModel::units();
        m->setPositionFormatUnits(saved_[0]);
        m->setSurfaceDistanceUnits(saved_[1]);
        m->setWaterDepthUnits(saved_[2]);
        m->setBoatSpeedUnits(saved_[3]);
        m->setWindSpeedUnits(saved_[4]);
        m->setTemperatureUnits(saved_[5]);
    }
    ScopedUnits(const ScopedUnits&) = delete;
    ScopedUnits& operator=(const ScopedUnits&) = delete;

private:
    std::array<uint32_t, 6> saved_;
};

} // namespace marlix::test
