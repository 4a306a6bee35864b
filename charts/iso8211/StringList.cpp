/*
 * Builds, searches and frees null-ended arrays of separately allocated strings. stringListSplit
 * turns its switches into flags for stringListTokenize, which collects tokens in a vector and then
 * copies them into an array of exactly the right size. The arrays and strings all come from the
 * malloc family, so stringListAdd can grow a list with realloc and stringListFree can release it.
 */
#include "charts/iso8211/StringList.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace marlix {

namespace {

char* copyText(const char* text, std::size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Returns an array with just the null entry, or null when even that cannot be allocated.
char** emptyList()
{
    char** list = static_cast<char**>(std::malloc(sizeof(char*)));
    if (list)
        list[0] = nullptr;
    return list;
}

unsigned char upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

char** stringListAdd(char** list, const char* text)
{
    if (!text)
        return list;
    const int count = stringListCount(list);
    // Copied before the array grows, so a failure here leaves the list untouched.
    char* copy = copyText(text, std::strlen(text));
    if (!copy)
        return list;
    // Two more slots than strings: the new text and the null entry. With a NULL list the count is
    // 0 and realloc allocates afresh. If it fails, the old array is still valid and is returned.
    char** grown = static_cast<char**>(std::realloc(list, sizeof(char*) * (static_cast<std::size_t>(count) + 2)));
    if (!grown) {
        std::free(copy);
        return list;
    }
    grown[count] = copy;
    grown[count + 1] = nullptr;
    return grown;
}

int stringListCount(const char* const* list)
{
    int count = 0;
    if (list) {
        while (list[count])
            ++count;
    }
    return count;
}

void stringListFree(char** list)
{
    if (!list)
        return;
    for (char** entry = list; *entry; ++entry)
        std::free(*entry);
    std::free(list);
}

int stringListFind(const char* const* list, const char* text)
{
    if (!list || !text)
        return -1;
    for (int i = 0; list[i]; ++i) {
        const unsigned char* a = reinterpret_cast<const unsigned char*>(list[i]);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
        while (*a && upper(*a) == upper(*b)) {
            ++a;
            ++b;
        }
        // Both must have ended, otherwise "ab" would match "abc".
        if (*a == '\0' && *b == '\0')
            return i;
    }
    return -1;
}

char** stringListTokenize(const char* text, const char* delimiters, int flags)
{
    const bool honourQuotes = flags & kStringListHonourQuotes;
    const bool keepEmpty = flags & kStringListKeepEmptyTokens;
    const bool keepQuotes = flags & kStringListKeepQuotes;
    const bool keepEscapes = flags & kStringListKeepEscapes;
    if (!delimiters)
        delimiters = "";

    std::vector<std::string> tokens;
    if (text && *text) {
        const char* at = text;
        bool endedByDelimiter = false;
        // Each pass collects one token. For "a," the only pass ends at the comma with
        // endedByDelimiter set, and the empty last token is added after the loop.
        while (*at) {
            std::string token;
            bool quoted = false;
            endedByDelimiter = false;
            for (; *at; ++at) {
                const char c = *at;
                if (honourQuotes && c == '"') {
                    // A quote switches the state without ending the token, so with quotes honoured
                    // and a comma as delimiter, a"b,c"d gives the single token ab,cd.
                    quoted = !quoted;
                    if (keepQuotes)
                        token.push_back(c);
                    continue;
                }
                if (honourQuotes && quoted && c == '\\' && (at[1] == '"' || at[1] == '\\')) {
                    if (keepEscapes)
                        token.push_back(c);
                    token.push_back(at[1]);
                    ++at;
                    continue;
                }
                // c is never zero here; strchr would otherwise match the end of the delimiters.
                if (!quoted && std::strchr(delimiters, c)) {
                    ++at;
                    endedByDelimiter = true;
                    break;
                }
                token.push_back(c);
            }
            if (!token.empty() || keepEmpty)
                tokens.push_back(std::move(token));
        }
        if (keepEmpty && endedByDelimiter)
            tokens.emplace_back();
    }

    char** list = static_cast<char**>(std::malloc(sizeof(char*) * (tokens.size() + 1)));
    if (!list)
        return nullptr;
    std::size_t filled = 0;
    for (const std::string& token : tokens) {
        char* copy = copyText(token.data(), token.size());
        if (!copy) {
            // Ends the list after the copies made so far, so stringListFree does not run into
            // unset entries.
            list[filled] = nullptr;
            stringListFree(list);
            return emptyList();
        }
        list[filled++] = copy;
    }
    list[filled] = nullptr;
    return list;
}

char** stringListSplit(const char* text, const char* delimiters, bool honourQuotes, bool keepEmptyTokens)
{
    int flags = 0;
    if (honourQuotes)
        flags |= kStringListHonourQuotes;
    if (keepEmptyTokens)
        flags |= kStringListKeepEmptyTokens;
    return stringListTokenize(text, delimiters, flags);
}

} // namespace marlix
