#include "store/runtime/ProfileText.h"

#include <charconv>
#include <cmath>

namespace marlix {

std::string profileNumber(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    const bool written = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude <= 9007199254740992.0);
    char buffer[400]; // a fixed-form double needs at most 17 significant digits and 4 zeros after the point
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      written ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    if (written && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string profileReport(const TallyMap& timekeeper, const TallyMap& calls)
{
    std::string report = "\nKey\t\tCalls\tPer\n";
    for (const auto& [key, total] : timekeeper.map()) {
        const auto called = calls.map().find(key);
        const double count = called == calls.map().end() ? 0.0 : called->second;
        report += key;
        report += '\t';
        report += profileNumber(count);
        report += '\t';
        report += profileNumber(total / count);
        report += '\n';
    }
    return report;
}

} // namespace marlix
