#pragma once
// The view arguments the chart tools share: --center LAT,LON, --scale N and --size WxH, each
// checked against its range before it is taken.

#include "platform/Format.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marlix::tools {

// "A<separator>B" as two numbers.
inline bool parsePair(const std::string& text, char separator, double& a, double& b)
{
    const size_t at = text.find(separator);
    return at != std::string::npos && parseDouble(std::string_view(text).substr(0, at), a)
           && parseDouble(std::string_view(text).substr(at + 1), b);
}

struct ViewArguments {
    // Longitude, latitude in degrees; none: the tool picks the centre.
    std::optional<std::pair<double, double>> lonLat;
    int scale = 0; // 0: the tool picks the scale
    int width = 0;
    int height = 0;
    int minimumSide = 1; // the range --size accepts for each side
    int maximumSide = 16384;
};

enum class ViewArgument { notOne, taken, bad };

// Takes argv[i] and its value into `view` when it is one of the view arguments (i then stands on
// the value); `bad` with `why` set when its value is missing from the range.
inline ViewArgument takeViewArgument(int argc, char** argv, int& i, ViewArguments& view, std::string& why)
{
    const std::string arg = argv[i];
    if (i + 1 >= argc)
        return ViewArgument::notOne;
    if (arg == "--center") {
        double lat = 0, lon = 0;
        if (!parsePair(argv[++i], ',', lat, lon) || lat < -85 || lat > 85 || lon < -180 || lon > 180) {
            why = "--center wants LAT,LON in degrees";
            return ViewArgument::bad;
        }
        view.lonLat = std::pair(lon, lat);
        return ViewArgument::taken;
    }
    if (arg == "--scale") {
        long long value = 0;
        if (!parseInt(argv[++i], value) || value < 100 || value > 100000000) {
            why = "--scale wants a denominator from 100 to 100000000";
            return ViewArgument::bad;
        }
        view.scale = static_cast<int>(value);
        return ViewArgument::taken;
    }
    if (arg == "--size") {
        double w = 0, h = 0;
        if (!parsePair(argv[++i], 'x', w, h) || w < view.minimumSide || h < view.minimumSide || w > view.maximumSide
            || h > view.maximumSide) {
            why = "--size wants WxH, each " + std::to_string(view.minimumSide) + " to "
                  + std::to_string(view.maximumSide);
            return ViewArgument::bad;
        }
        view.width = static_cast<int>(w);
        view.height = static_cast<int>(h);
        return ViewArgument::taken;
    }
    return ViewArgument::notOne;
}

} // namespace marlix::tools
