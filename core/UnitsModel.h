#pragma once
// The user's choice of units for every displayed quantity. Internally every quantity keeps one
// fixed unit (positions signed decimal degrees, distances nautical miles, speeds knots, depths
// and lengths feet, temperatures degrees Fahrenheit); the codes here only change what is shown.
//
// One shared instance lives for the whole run (units()). The units window and the preferences
// change it on the main thread; the value formatters and the chart drawing read it from any
// thread, so every code is an atomic: a reader sees either the old or the new code of a field,
// never a torn value. Fields are independent (no reader needs two of them to change together).
//
// Setters store without checking the range; each reader decides what an unknown code shows
// (the formatters give "---", the empty text or nothing).

#include <atomic>
#include <cstdint>

namespace marlix {

class UnitsModel {
public:
    // Position formats: 0 "DDD°MM.MM'H", 1 "HDDD.MM.MMM", 2 "DDD.DDDDDDH", 3 "DDD°MM'SS.S\"H".
    static constexpr uint32_t positionFormatCount = 4;
    // Distances: 0 nautical miles with yards below 1 NM, 1 nautical miles with metres below 1 NM,
    // 2 nautical miles, 3 kilometres, 4 statute miles.
    static constexpr uint32_t surfaceDistanceCount = 5;
    // Depths: 0 feet, 1 metres, 2 fathoms.
    static constexpr uint32_t waterDepthCount = 3;
    // Boat speeds: 0 knots, 1 miles per hour, 2 kilometres per hour.
    static constexpr uint32_t boatSpeedCount = 3;
    // Wind speeds: 0 knots, 1 miles per hour, 2 kilometres per hour, 3 metres per second.
    static constexpr uint32_t windSpeedCount = 4;
    // Temperatures: 0 Fahrenheit, 1 Celsius, 2 Kelvin.
    static constexpr uint32_t temperatureCount = 3;
    // Kept and stored, but nothing shows or uses them.
    static constexpr uint32_t fuelCount = 2;
    static constexpr uint32_t modeCount = 3;

    // A model with the codes of a fresh installation (positions in degrees and decimal minutes,
    // distances in nautical miles, everything else in the first unit of its list). The program
    // uses the shared instance; tests make their own.
    UnitsModel() = default;
    UnitsModel(const UnitsModel&) = delete;
    UnitsModel& operator=(const UnitsModel&) = delete;

    // The shared instance, made on first use and never destroyed.
    static UnitsModel* units();

    uint32_t positionFormatUnits() const { return positionFormatUnits_.load(std::memory_order_relaxed); }
    uint32_t surfaceDistanceUnits() const { return surfaceDistanceUnits_.load(std::memory_order_relaxed); }
    uint32_t waterDepthUnits() const { return waterDepthUnits_.load(std::memory_order_relaxed); }
    uint32_t boatSpeedUnits() const { return boatSpeedUnits_.load(std::memory_order_relaxed); }
    uint32_t windSpeedUnits() const { return windSpeedUnits_.load(std::memory_order_relaxed); }
    uint32_t temperatureUnits() const { return temperatureUnits_.load(std::memory_order_relaxed); }
    uint32_t fuelUnits() const { return fuelUnits_.load(std::memory_order_relaxed); }
    uint32_t modeUnits() const { return modeUnits_.load(std::memory_order_relaxed); }

    void setPositionFormatUnits(uint32_t v) { positionFormatUnits_.store(v, std::memory_order_relaxed); }
    void setSurfaceDistanceUnits(uint32_t v) { surfaceDistanceUnits_.store(v, std::memory_order_relaxed); }
    void setWaterDepthUnits(uint32_t v) { waterDepthUnits_.store(v, std::memory_order_relaxed); }
    void setBoatSpeedUnits(uint32_t v) { boatSpeedUnits_.store(v, std::memory_order_relaxed); }
    void setWindSpeedUnits(uint32_t v) { windSpeedUnits_.store(v, std::memory_order_relaxed); }
    void setTemperatureUnits(uint32_t v) { temperatureUnits_.store(v, std::memory_order_relaxed); }
    void setFuelUnits(uint32_t v) { fuelUnits_.store(v, std::memory_order_relaxed); }
    void setModeUnits(uint32_t v) { modeUnits_.store(v, std::memory_order_relaxed); }

    // Reads every key from the settings store. A stored number whose integer value is a code
    // of the field becomes the field; any other number (negative, too large, not finite) reads
    // as 0; an absent key or a value that is not a number leaves the field as it is.
    void loadSettings();
    // Writes every key except "fuelUnits" into the settings store as an integer (the store
    // itself is written to disk by the caller at quit).
    void saveSettings() const;

private:
    std::atomic<uint32_t> positionFormatUnits_{0};
    std::atomic<uint32_t> surfaceDistanceUnits_{2};
    std::atomic<uint32_t> waterDepthUnits_{0};
    std::atomic<uint32_t> boatSpeedUnits_{0};
    std::atomic<uint32_t> windSpeedUnits_{0};
    std::atomic<uint32_t> temperatureUnits_{0};
    std::atomic<uint32_t> fuelUnits_{0};
    std::atomic<uint32_t> modeUnits_{0};
};

} // namespace marlix
