/*
 * Turns a depth into the short text drawn for a sounding. The member depthText converts metres to
 * the wanted unit first and passes the result to the static one, so rounding and the choice to
 * show a tenth are made in the displayed unit: 3 m becomes 9.84 ft and reads "9".
 */
#include "charts/s57/S57Depth.h"

#include <charconv>
#include <cmath>

namespace marlix {

namespace {

std::string fixed(float value, int decimals)
{
    char buffer[64];
    // Formatted from the double of the float, as printf("%.*f") would: exact, C locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, decimals);
    // 64 characters hold any finite float at the 0 or 1 decimals used here.
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

} // namespace

S57DepthText S57Depth::depthText(float value, float size, Unit unit)
{
    S57DepthText out;
    out.fontSize = size;
    if (!std::isfinite(value)) {
        out.text = "?";
        return out;
    }
    // The fraction keeps the sign of the value, so a negative depth never shows tenths: -1.3 reads
    // "-1".
    const float fraction = value - std::trunc(value);
    const bool tenths = value < 10.0f && fraction >= 0.2f;
    if (!tenths) {
        out.text = fixed(value, 0);
        return out;
    }
    switch (unit) {
    case feet: {
        std::string text = fixed(value, 1);
        // Cutting the text after rounding lets a carry through: 7.6 gives "7", but 7.96 becomes
        // "8.0" and gives "8".
        text.erase(text.find('.'));
        out.text = std::move(text);
        break;
    }
    case meters: {
        std::string text = fixed(value, 1);
        const std::size_t point = text.find('.');
        // The point's old position becomes the index of the tenth: 4.7 gives "47" with index 1,
        // and 9.96 gives "100" with index 2.
        text.erase(point, 1);
        out.text = std::move(text);
        out.smallIndex = static_cast<int>(point);
        break;
    }
    case fathoms: {
        // value is in [0.2, 10) here: whole fathoms and feet from the same unrounded value.
        const auto whole = static_cast<unsigned>(value);
        const auto feetOfFraction = static_cast<unsigned>(fraction * 6.0f);
        out.text = std::to_string(whole);
        out.smallIndex = static_cast<int>(out.text.size());
        out.text += std::to_string(feetOfFraction);
        break;
    }
    }
    return out;
}

S57DepthText S57Depth::depthText(Unit unit, bool large) const
{
    if (!hasDepth_)
        return {};
    const float size = large ? kLargeSize : kSmallSize;
    switch (unit) {
    case feet: return depthText(depth_ * kFeetPerMeter, size, feet);
    case meters: return depthText(depth_, size, meters);
    case fathoms: return depthText(depth_ * kFathomsPerMeter, size, fathoms);
    }
    return {};
}

} // namespace marlix
