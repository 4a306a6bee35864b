/*
 * Turns ranges of characters into numbers and slices without copying or changing them. Both number
 * readers start alike, passing blanks and one optional sign; then the integer reader gathers
 * digits itself, while the real reader hands the rest to std::from_chars. The cutting methods
 * return views, so their results last only as long as the text they were cut from. No state is
 * shared and no call depends on an earlier one.
 */
#include "charts/s52/S52Text.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace marlix {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int S52Text::intValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Wider than int, so the next digit cannot overflow before the limit is tested: the largest
    // step is 2147483648 * 10 + 9.
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one past INT_MAX because INT_MIN has that magnitude: "-2147483648" is read
        // exactly, while "99999999999" ends as INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
            // Keep scanning nothing more: the limit is reached.
            break;
        }
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double S52Text::doubleValue(std::string_view text, bool* found)
{
    if (found)
        *found = false;
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only digits or a point may start the number: from_chars would also take "nan" and "inf".
    if (i >= text.size() || !(isDigit(text[i]) || text[i] == '.'))
        return 0.0;
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end == first || !std::isfinite(value))
        return 0.0;
    if (found)
        *found = true;
    return negative ? -value : value;
}

std::vector<std::string_view> S52Text::split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view S52Text::piece(std::string_view text, size_t index, size_t count)
{
    // substr throws when its start lies past the end, so such an index gives an empty view here
    // instead.
    if (index >= text.size())
        return {};
    return text.substr(index, count);
}

} // namespace marlix
