// The C-style string lists and the tokenizer.

#include "charts/iso8211/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace string_list_test {

using namespace marlix;

namespace {

// Takes over the list: the strings are copied out before it is freed, so the caller must not use
// the pointer afterwards. A null list gives an empty vector.
std::vector<std::string> tokens(char** list)
{
    std::vector<std::string> out;
    for (int i = 0; list && list[i]; ++i)
        out.emplace_back(list[i]);
    stringListFree(list);
    return out;
}

using Tokens = std::vector<std::string>;

TEST(StringListTest, AddCountFindFree)
{
    // Null stands for the empty list: it counts 0, finds nothing, and stays null when a null
    // string is added.
    EXPECT_EQ(stringListCount(nullptr), 0);
    EXPECT_EQ(stringListFind(nullptr, "a"), -1);
    EXPECT_EQ(stringListAdd(nullptr, nullptr), nullptr);
    stringListFree(nullptr);

    // Each add returns the pointer to use from then on, so list is reassigned every time and
    // handed to its owner only after the last add.
    char** list = stringListAdd(nullptr, "Alpha");
    list = stringListAdd(list, "beta");
    list = stringListAdd(list, nullptr);  // unchanged
    list = stringListAdd(list, "");
    StringListPtr owned(list);
    EXPECT_EQ(stringListCount(list), 3);
    // The search ignores case but compares whole entries, so neither the shorter "bet" nor the
    // longer "betas" matches "beta".
    EXPECT_EQ(stringListFind(list, "ALPHA"), 0);
    EXPECT_EQ(stringListFind(list, "Beta"), 1);
    EXPECT_EQ(stringListFind(list, ""), 2);
    EXPECT_EQ(stringListFind(list, "bet"), -1);
    EXPECT_EQ(stringListFind(list, "betas"), -1);
    // Three entries put the null terminator at index 3; tokens() depends on it to stop.
    EXPECT_EQ(list[3], nullptr);
}

TEST(StringListTest, Tokenize)
{
    const int quotes = kStringListHonourQuotes;
    const int empty = kStringListKeepEmptyTokens;
    // With no flags, runs of delimiters collapse and quotes are plain characters. Keeping empty
    // tokens makes "a," yield two tokens, yet an empty text still yields none.
    const struct {
        const char* text;
        const char* delimiters;
        int flags;
        Tokens expected;
    } cases[] = {
        {nullptr, ",", 0, {}},
        {"", ",", empty, {}},
        {"a,,b", ",", 0, {"a", "b"}},
        {"a,,b", ",", empty, {"a", "", "b"}},
        {"a,", ",", empty, {"a", ""}},
        {"a,", ",", 0, {"a"}},
        {",", ",", empty, {"", ""}},
        {",,,", ",", 0, {}},
        {"K/NA=PAR, RA=[12,5]", "=,", 0, {"K/NA", "PAR", " RA", "[12", "5]"}},
        {"a b\tc", " \t", 0, {"a", "b", "c"}},
        {"abc", nullptr, 0, {"abc"}},
        // Quotes
        {"\"a,b\",c", ",", 0, {"\"a", "b\"", "c"}},
        {"\"a,b\",c", ",", quotes, {"a,b", "c"}},
        {"\"a,b\",c", ",", quotes | kStringListKeepQuotes, {"\"a,b\"", "c"}},
        {"x\"y,z\"w", ",", quotes, {"xy,zw"}},
        {"\"say \\\"hi\\\"\"", ",", quotes, {"say \"hi\""}},
        {"\"back\\\\slash\"", ",", quotes, {"back\\slash"}},
        {"\"keep \\\"esc\\\"\"", ",", quotes | kStringListKeepEscapes, {"keep \\\"esc\\\""}},
        {"\"a\\nb\"", ",", quotes, {"a\\nb"}},          // other escapes stay as they are
        {"a\\\"b", ",", quotes, {"a\\b"}},               // outside quotes a backslash is plain
        {"\"\",x", ",", quotes | empty, {"", "x"}},
        {"\"open,end", ",", quotes | empty, {"open,end"}},  // unterminated quote runs to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        char** list = stringListTokenize(c.text, c.delimiters, c.flags);
        // tokens() would turn a null list into the same empty vector as an empty list, so the
        // difference has to be checked here, before the list is consumed.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(tokens(list), c.expected);
    }
    // The first bool honours quotes and the second keeps empty tokens: false, true keeps the gap
    // in "a,,b", while true, false protects the quoted comma and drops the gap.
    EXPECT_EQ(tokens(stringListSplit("a,,b", ",", false, true)), (Tokens{"a", "", "b"}));
    EXPECT_EQ(tokens(stringListSplit("\"a,b\",,c", ",", true, false)), (Tokens{"a,b", "c"}));
}

} // namespace

} // namespace string_list_test
