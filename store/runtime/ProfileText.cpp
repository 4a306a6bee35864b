/*
 * Formats the profilers' totals and call counts as a tab-separated table.
 */
#include "store/runtime/ProfileText.h"

#include "platform/Format.h"

namespace marlix {

std::string profileNumber(double value)
{
    return shortestReal(value);
}

std::string profileReport(const TallyMap& timekeeper, const TallyMap& calls)
{
    std::string report = "\nKey\t\tCalls\tPer\n";
    for (const auto& [key, total] : timekeeper.map()) {
        // Rows follow the timekeeper, so a key found only in calls is left out. A total of 3.0
        // over 2 calls prints 2.0 and 1.5.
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
