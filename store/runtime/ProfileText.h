#pragma once
// The texts of the profilers. Standard library only.

#include "store/runtime/TallyMap.h"

#include <string>

namespace marlix {

// The profilers write numbers as shortestReal (platform/Format) does: the shortest decimal that reads back,
// always with a fraction part (3.0), in exponent form below 1e-4 and above 2^53.
std::string profileNumber(double value);

// "\nKey\t\tCalls\tPer\n", then per key of `timekeeper` in code-point order: the key, a tab, its
// calls, a tab, its time per call (total / calls) and a line break.
std::string profileReport(const TallyMap& timekeeper, const TallyMap& calls);

} // namespace marlix
