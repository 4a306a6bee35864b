#pragma once
// The texts of the profilers. Standard library only.

#include "store/runtime/TallyMap.h"

#include <string>

namespace marlix {

// The shortest decimal that reads back as exactly `value`, always with a fraction part: 3.0, 0.5,
// 1765000000.25. Magnitudes from 1e-4 up to 2^53 are written out in full; smaller and larger
// ones in exponent form (1e-05, 1e+16); infinities and NaN as inf, -inf and nan.
std::string profileNumber(double value);

// "\nKey\t\tCalls\tPer\n", then per key of `timekeeper` in code-point order: the key, a tab, its
// calls, a tab, its time per call (total / calls) and a line break.
std::string profileReport(const TallyMap& timekeeper, const TallyMap& calls);

} // namespace marlix
