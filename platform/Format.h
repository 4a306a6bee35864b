#pragma once
// Locale-free number formatting and parsing for files and the wire. Standard library only.
//
// format() is printf that always uses the C locale ("." as decimal point, no grouping), even
// when the process's LC_NUMERIC is something else. parseDouble()/parseInt() use
// std::from_chars: the WHOLE text must be the number (no leading or trailing spaces, no "+",
// no hexadecimal), otherwise they fail and leave `out` unchanged.

#include <cstdarg>
#include <string>
#include <string_view>

namespace marlix {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// A decimal real ("1.5", "-0.25", "1e-3"). Fails on empty text, on anything left over, on
// values out of double's range, and on "inf"/"nan" (a file never means those here).
bool parseDouble(std::string_view text, double& out);

// The shortest decimal that reads back as exactly `value`, always with a fraction part: 3.0, 0.5,
// 1765000000.25. Magnitudes from 1e-4 up to 2^53 are written out in full; smaller and larger
// ones in exponent form (1e-05, 1e+16); infinities and NaN as inf, -inf and nan.
std::string shortestReal(double value);

// A decimal integer ("42", "-7"). Fails on empty text, anything left over, or overflow.
bool parseInt(std::string_view text, long long& out);

} // namespace marlix
