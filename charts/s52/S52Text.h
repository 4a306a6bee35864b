#pragma once
// Reading numbers and pieces out of the presentation library's text fields. Standard library only.
//
// The library's fields hold fixed-width integers ("00108"), decimal reals ("0.2800") and lists
// cut by separators. A number is read the forgiving way the format has always been read:
// leading blanks are skipped, the longest number at the start is taken, anything after it is
// ignored, and text without a number reads as 0.

#include <string_view>
#include <vector>

namespace marlix {

class S52Text {
public:
    // The integer at the start of `text` (after blanks and an optional sign); 0 when there is
    // none. Values beyond int's range are limited to it.
    static int intValue(std::string_view text);

    // The decimal real at the start of `text` (after blanks and an optional sign); 0 when there
    // is none. Never NaN or infinite: "nan", "inf" and out-of-range exponents read as no number.
    // `found` (when given) tells whether a number was there.
    static double doubleValue(std::string_view text, bool* found = nullptr);

    // `text` cut at every `separator`, empty pieces kept ("a;;b;" gives "a", "", "b", "").
    // The views point into `text`.
    static std::vector<std::string_view> split(std::string_view text, char separator);

    // The `count` characters from `index` of `text`, or fewer (possibly none) near its end.
    static std::string_view piece(std::string_view text, size_t index, size_t count);
};

} // namespace marlix
