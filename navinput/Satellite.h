#pragma once
// One satellite of the receiver's GSV report, as the satellite drawer shows it: its number
// (PRN; 0 is an empty slot), elevation (degrees above the horizon), azimuth (degrees clockwise
// from north) and signal strength on the scale of the bars (1 to 89).
//
// The fields keep the receiver's values as unsigned numbers: a negative elevation (the GSS
// handler passes -1 for "unknown") reads as a huge one, which the drawing leaves off the sky
// plot.

#include <cstdint>

namespace marlix {

class Satellite {
public:
    // The bar scale of a signal-to-noise ratio (dB-Hz): the whole part of e^(min(snr, 50) / 11.12)
    // in single precision, 1 for 0 up to 89 for 50 and above.
    static std::uint32_t strengthFromSnr(std::uint32_t snr);

    void set(std::uint32_t number, std::uint32_t elevation, std::uint32_t azimuth, std::uint32_t snr);

    std::uint32_t number() const { return number_; }
    std::uint32_t elevation() const { return elevation_; }
    std::uint32_t degrees() const { return degrees_; }
    std::uint32_t strength() const { return strength_; }

private:
    std::uint32_t number_ = 0;
    std::uint32_t elevation_ = 0;
    std::uint32_t degrees_ = 0;
    std::uint32_t strength_ = 0;
};

} // namespace marlix
