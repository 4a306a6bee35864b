/*
 * Prints coordinates and soundings through one number format, shared by both reports and both
 * floating-point widths.
 */
#include "engine/data/IHOLatLon.h"

#include <charconv>
#include <ostream>

namespace marlix {

namespace {

template <typename Number>
std::string shortest(Number value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // std::to_chars writes 45.0 as "45", which gets ".0" here. Text with a point or an exponent
    // stays, as do "inf" and "nan", caught by their n.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string IHOLatLon::numberText(double value) { return shortest(value); }
std::string IHOLatLon::numberText(float value) { return shortest(value); }

void IHOLatLon::report(std::ostream& out) const
{
    out << "\t\t\t[ LatLon ][latitude: " << numberText(latitude_) << "][longitude: " << numberText(longitude_)
        << "]\n";
}

void IHODepth::report(std::ostream& out) const
{
    out << "\t\t\t[ LatLon ][latitude: " << numberText(latitude()) << "][longitude: " << numberText(longitude())
        << "][depth: " << numberText(depth_) << "]\n";
}

} // namespace marlix
