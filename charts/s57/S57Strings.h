#pragma once
// Text helpers of the S-57 layer: the character sets S-57 files use, and the order in which
// names are listed to the user. Standard library only; free of state, safe from any thread.
//
// Texts inside the program are UTF-8 std::string. S-57 attribute values of lexical level 0 and 1
// are ISO 8859-1 (Latin-1); other texts (catalogue descriptions, edition numbers) are meant to
// be ASCII but producers put Latin-1 in them too, so those are taken as UTF-8 when they are valid
// UTF-8 and as Latin-1 otherwise: no text is ever dropped for its bytes.

#include <string>
#include <string_view>

namespace marlix {

class S57Strings {
public:
    // Latin-1 bytes as UTF-8 (every byte is one character, so this never fails).
    static std::string latin1ToUtf8(std::string_view latin1);
    // True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
    static bool isUtf8(std::string_view bytes);
    // The bytes unchanged when they are UTF-8, else read as Latin-1.
    static std::string utf8OrLatin1(std::string_view bytes);
    // The bytes up to the first zero byte (S-57 texts are zero-terminated when they hold one).
    static std::string_view untilZero(std::string_view bytes);

    // Natural order, the same in every locale: letters compared without regard to ASCII case,
    // runs of digits compared by their value (leading zeros ignored; "2" < "10"), other bytes by
    // their value. Texts equal under those rules are ordered by their bytes, so the order is
    // total. Negative, zero or positive like strcmp.
    static int naturalCompare(std::string_view a, std::string_view b);
    // ASCII-case-insensitive comparison (negative, zero, positive).
    static int caseInsensitiveCompare(std::string_view a, std::string_view b);
    // Whether `text` begins with `prefix` compared over the shorter of the two lengths, without
    // regard to ASCII case (so an empty text or filter always matches).
    static bool beginsWithOverShorter(std::string_view text, std::string_view prefix);
    // Whether `text` contains `part` without regard to ASCII case.
    static bool containsIgnoringCase(std::string_view text, std::string_view part);
    // The text without white space (blank, tab, line breaks) at either end.
    static std::string_view trimmed(std::string_view text);
};

} // namespace marlix
