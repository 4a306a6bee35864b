/*
 * Converts between raw ASCII bytes and numbers or text, without terminating zeros, locale or
 * shared state. The number readers answer 0 for input they cannot use, so a caller cannot tell
 * that from a real zero; the digit writer reports failure instead.
 */
#include "charts/iso8211/ISO8211Common.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace marlix {

namespace {

// The range from tab to carriage return is 0x09 to 0x0D, which also takes in line feed, vertical
// tab and form feed.
bool isCSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int iso8211Decimal(const unsigned char* bytes, std::size_t count)
{
    if (count > 32)
        count = 32;
    std::size_t i = 0;
    while (i < count && isCSpace(bytes[i]))
        ++i;
    bool negative = false;
    if (i < count && (bytes[i] == '+' || bytes[i] == '-')) {
        negative = bytes[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // One above INT_MAX, so that -2147483648 comes out exactly; a positive 2147483648 is cut to
    // INT_MAX at the end. Clamping after each digit keeps the next multiplication far from 64-bit
    // overflow.
    const std::int64_t limit = static_cast<std::int64_t>(INT_MAX) + 1;
    for (; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        value = value * 10 + (bytes[i] - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

double iso8211Real(const unsigned char* bytes, std::size_t count)
{
    std::size_t i = 0;
    while (i < count && isCSpace(bytes[i]))
        ++i;
    const char* first = reinterpret_cast<const char*>(bytes) + i;
    const char* last = reinterpret_cast<const char*>(bytes) + count;
    // from_chars takes a '-' but not a '+'.
    if (first < last && *first == '+') {
        ++first;
        // Without this check "+-5" would be read as -5, because from_chars accepts the minus.
        if (first < last && *first == '-')
            return 0.0;
    }
    double value = 0.0;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

bool iso8211PutDigits(unsigned char* out, int digits, std::int64_t value)
{
    // With 18 digits the bound is 10^18, which fits in 64 signed bits; 10^19 would not.
    if (value < 0 || digits <= 0 || digits > 18)
        return false;
    std::int64_t bound = 1;
    for (int i = 0; i < digits; ++i)
        bound *= 10;
    if (value >= bound)
        return false;
    // Fills from the right, so 42 in 5 digits becomes 00042.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>('0' + value % 10);
        value /= 10;
    }
    return true;
}

bool iso8211EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a to z are folded; bytes from 0x80 up must match exactly.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string iso8211Printable(ISO8211Bytes bytes)
{
    std::string text;
    for (unsigned char c : bytes)
        text.push_back(iso8211IsPrintable(c) ? static_cast<char>(c) : '?');
    return text;
}

} // namespace marlix
