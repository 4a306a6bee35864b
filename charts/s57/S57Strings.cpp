/*
 * Brings bytes from chart files to UTF-8 and compares, searches and cuts texts independently of
 * the locale. utf8OrLatin1 lets isUtf8 choose between a plain copy and latin1ToUtf8, while the
 * comparisons and the search share lower, which folds A to Z only. Bytes are compared as unsigned
 * char, so those from 0x80 up sort after ASCII. untilZero and trimmed return views into the
 * caller's bytes, which must outlive them.
 */
#include "charts/s57/S57Strings.h"

#include <algorithm>
#include <cstring>

namespace marlix {

namespace {

unsigned char lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string S57Strings::latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 4);
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool S57Strings::isUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte sets how many bytes follow, the first bits of the code, and the smallest
        // code that needs this length.
        std::size_t extra;
        unsigned int code;
        unsigned int minimum;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // n - i counts the lead byte too, so it must exceed extra; this keeps the loop below from
        // reading past the end.
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // The minimum catches overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 that two
        // bytes must reach.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string S57Strings::utf8OrLatin1(std::string_view bytes)
{
    if (isUtf8(bytes))
        return std::string(bytes);
    return latin1ToUtf8(bytes);
}

std::string_view S57Strings::untilZero(std::string_view bytes)
{
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

int S57Strings::naturalCompare(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (isDigit(ca) && isDigit(cb)) {
            // Compare the digit runs by value: skip leading zeros, then the longer run is larger,
            // else the first differing digit decides.
            std::size_t ia = i;
            std::size_t jb = j;
            while (ia < a.size() && a[ia] == '0')
                ++ia;
            while (jb < b.size() && b[jb] == '0')
                ++jb;
            std::size_t ea = ia;
            std::size_t eb = jb;
            while (ea < a.size() && isDigit(static_cast<unsigned char>(a[ea])))
                ++ea;
            while (eb < b.size() && isDigit(static_cast<unsigned char>(b[eb])))
                ++eb;
            // "010" and "9" leave "10" and "9", two digits against one, so the first is larger. No
            // number is ever built, so long runs cannot overflow.
            if (ea - ia != eb - jb)
                return ea - ia < eb - jb ? -1 : 1;
            const int digits = a.substr(ia, ea - ia).compare(b.substr(jb, eb - jb));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            // Runs of equal value can differ in length, as "007" and "7" do, so each side
            // continues from its own end.
            i = ea;
            j = eb;
            continue;
        }
        const unsigned char la = lower(ca);
        const unsigned char lb = lower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Reached when the rules above see no difference, as with "A01" and "a1": the raw bytes then
    // decide, here -1 because 'A' is below 'a'. Only identical texts give 0.
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

int S57Strings::caseInsensitiveCompare(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char la = lower(static_cast<unsigned char>(a[k]));
        const unsigned char lb = lower(static_cast<unsigned char>(b[k]));
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool S57Strings::beginsWithOverShorter(std::string_view text, std::string_view prefix)
{
    // Cutting both to the shorter length makes the test work in both directions: "us" matches
    // "US5" and "US5" matches "us".
    const std::size_t n = std::min(text.size(), prefix.size());
    return caseInsensitiveCompare(text.substr(0, n), prefix.substr(0, n)) == 0;
}

bool S57Strings::containsIgnoringCase(std::string_view text, std::string_view part)
{
    // Needed for an empty text: search would return begin, which is then also end, and the result
    // would be false.
    if (part.empty())
        return true;
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
        return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
    });
    return it != text.end();
}

std::string_view S57Strings::trimmed(std::string_view text)
{
    const char* space = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(space);
    // A text of nothing but white space ends here; substr would throw if given npos as its start.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

} // namespace marlix
