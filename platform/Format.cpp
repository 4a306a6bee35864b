/*
 * Turns numbers into text and back without regard to the process's locale. Printf-style output
 * switches the calling thread to a C locale for the length of one call, while shortestReal() and
 * the parsers use to_chars and from_chars, which ignore locales. The parsers write their result
 * only after every check has passed.
 */
#include "platform/Format.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <system_error>

namespace marlix {

namespace {

// One C locale for the whole process, installed per call with uselocale() so a thread's (or
// the process's) LC_NUMERIC never reaches the output. Never freed: threads may format at exit.
locale_t cLocale()
{
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

class ScopedCLocale {
public:
    // If the C locale could not be created, previous_ stays null and the thread's locale is
    // neither changed nor restored.
    ScopedCLocale() : previous_(cLocale() ? ::uselocale(cLocale()) : locale_t(nullptr)) {}
    ~ScopedCLocale()
    {
        if (previous_)
            ::uselocale(previous_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

std::string vformat(const char* fmt, va_list args)
{
    ScopedCLocale scope;
    char small[256];
    va_list copy;
    // The first pass uses up the list it is given, so it gets a copy and `args` stays fresh for a
    // second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    // Room for the terminator, which the resize drops again: 255 characters still fit the small
    // buffer, 256 come here and need 257 bytes.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

std::string shortestReal(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    // The upper bound is 2^53. So 0.0001 is written in full and 0.00001 as 1e-05.
    const bool written = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude <= 9007199254740992.0);
    char buffer[400]; // a fixed-form double needs at most 17 significant digits and 4 zeros after the point
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      written ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    // Fixed form gives 3 as "3", which becomes "3.0"; exponent form such as "1e+16" is left alone.
    if (written && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

bool parseDouble(std::string_view text, double& out)
{
    if (text.empty())
        return false;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use, so "1.5x" converts but leaves ptr
    // short of the end. It also accepts "inf" and "nan", which only the isfinite test turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool parseInt(std::string_view text, long long& out)
{
    if (text.empty())
        return false;
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end)
        return false;
    out = value;
    return true;
}

} // namespace marlix
