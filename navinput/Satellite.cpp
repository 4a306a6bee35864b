/*
 * Stores one satellite's values, converting its signal-to-noise ratio to a bar strength on the way
 * in.
 */
#include "navinput/Satellite.h"

#include <algorithm>
#include <cmath>

namespace marlix {

std::uint32_t Satellite::strengthFromSnr(std::uint32_t snr)
{
    // For example, 25 gives e^2.248, about 9.47, which the cast cuts to 9.
    const float capped = static_cast<float>(std::min<std::uint32_t>(snr, 50));
    return static_cast<std::uint32_t>(std::exp(capped / 11.12f));
}

void Satellite::set(std::uint32_t number, std::uint32_t elevation, std::uint32_t azimuth, std::uint32_t snr)
{
    number_ = number;
    elevation_ = elevation;
    degrees_ = azimuth;
    strength_ = strengthFromSnr(snr);
}

} // namespace marlix
