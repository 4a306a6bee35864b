#pragma once
// C-style string lists, shared by the ISO 8211 code and the raster chart header reader: an array
// of separately malloc'ed zero-terminated texts ended by a null entry. An empty list is an array
// holding only the null entry; NULL is accepted wherever a list is read. Free every list with
// stringListFree (or hold it in a StringListPtr).

#include <memory>

namespace marlix {

// Flags of stringListTokenize.
inline constexpr int kStringListHonourQuotes = 1;    // delimiters inside "..." do not split
inline constexpr int kStringListKeepEmptyTokens = 2; // "a,,b" gives a, "", b; "a," gives a, ""
inline constexpr int kStringListKeepQuotes = 4;      // keep the '"' characters in the tokens
inline constexpr int kStringListKeepEscapes = 8;     // keep the backslash of \" and \\ inside quotes

// Appends a copy of `text` and returns the (possibly moved) list; a NULL list is created first. A
// NULL text leaves the list unchanged. When memory runs out the list comes back unchanged.
char** stringListAdd(char** list, const char* text);
// Number of strings; 0 for NULL.
int stringListCount(const char* const* list);
// Frees every string and the array; NULL is allowed.
void stringListFree(char** list);
// Index of the first string equal to `text` ignoring ASCII case; -1 when absent or for NULL.
int stringListFind(const char* const* list, const char* text);
// Splits `text` at any of the `delimiters` characters (see the flags). A NULL or empty text, or
// one that yields no token, gives an empty list. Never NULL unless memory runs out.
char** stringListTokenize(const char* text, const char* delimiters, int flags);
// stringListTokenize with kStringListHonourQuotes and kStringListKeepEmptyTokens from the switches.
char** stringListSplit(const char* text, const char* delimiters, bool honourQuotes, bool keepEmptyTokens);

struct StringListDeleter {
    void operator()(char** list) const { stringListFree(list); }
};
using StringListPtr = std::unique_ptr<char*[], StringListDeleter>;

} // namespace marlix
