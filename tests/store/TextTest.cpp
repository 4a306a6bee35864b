/*
 * Pins down how the text helpers measure a QString: in characters as a reader sees them, not in
 * UTF-16 units. The sample texts below are ones where the two counts differ, so code that indexed
 * units would fail on them. Tables of cases run the offset, search and first-letter operations
 * over these and plainer texts, and later tests cover UTF-8 copies, generated identifiers and
 * localized lookups. The last test breaks the callers' contract on offsets, which has a different
 * outcome in debug and release builds.
 */
#include "store/ui/Text.h"

#include "store/Printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace marlix;

namespace {

// Texts whose characters are longer than one UTF-16 unit, in several scripts.
const QString kDecomposed = QString::fromUtf8("e\u0301lan");            // e + combining acute
// Nine UTF-16 units but three characters: each flag is a pair of regional indicators, and each
// indicator is a surrogate pair.
const QString kFlags = QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7x");  // DE FR x
const QString kFamily = QString::fromUtf8("a\U0001F468\u200D\U0001F469\u200D\U0001F467b");  // ZWJ family
const QString kHindi = QString::fromUtf8("\u0939\u093F\u0902\u0926\u0940");           // हिंदी: 2 characters
const QString kKorean = QString::fromUtf8("\u1112\u1161\u11AB\uAE00");                // 한 (jamo) 글

} // namespace

TEST(Text, OffsetsCountCharactersNotUTF16Units)
{
    struct Case {
        const char* what;
        QString text;
        qsizetype count;
        qsizetype i, j;
        // The last two are cut at the fixed offsets 2 and 1, whatever i and j are. substringTo
        // leaves out the character at its offset while prefix keeps it, so on "abcb" substringTo 2
        // and prefix 1 both give "ab".
        QString character, substring, prefix, to2, from1;
    };
    const QString e = QString::fromUtf8("e\u0301");
    const QString de = QString::fromUtf8("\U0001F1E9\U0001F1EA"), fr = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const Case cases[] = {
        {"ascii", "abcb", 4, 1, 2, "b", "bc", "ab", "ab", "bcb"},
        {"combining accent", kDecomposed, 4, 0, 1, e, e + "l", e, e + "l", "lan"},
        {"flags", kFlags, 3, 1, 2, fr, fr + "x", de + fr, de + fr, fr + "x"},
        {"zwj family", kFamily, 3, 1, 1, family, family, "a" + family, "a" + family, family + "b"},
        {"devanagari vowel signs", kHindi, 2, 1, 1, QString::fromUtf8("\u0926\u0940"), QString::fromUtf8("\u0926\u0940"),
         kHindi, kHindi, QString::fromUtf8("\u0926\u0940")},
        {"hangul jamo", kKorean, 2, 0, 0, QString::fromUtf8("\u1112\u1161\u11AB"),
         QString::fromUtf8("\u1112\u1161\u11AB"), QString::fromUtf8("\u1112\u1161\u11AB"), kKorean,
         QString::fromUtf8("\uAE00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::characterCount(c.text), c.count);
        EXPECT_EQ(text::character(c.text, c.i), c.character);
        EXPECT_EQ(text::substring(c.text, c.i, c.j), c.substring);
        EXPECT_EQ(text::prefix(c.text, c.i), c.prefix);
        EXPECT_EQ(text::substringTo(c.text, 2), c.to2);
        EXPECT_EQ(text::substringFrom(c.text, 1), c.from1);
        EXPECT_EQ(text::firstCharacter(c.text), text::character(c.text, 0));
        // The pieces put together give the text back.
        EXPECT_EQ(text::substringTo(c.text, c.i) + text::substringFrom(c.text, c.i), c.text);
    }
}

TEST(Text, EdgeRulesOfTheOffsetOperations)
{
    EXPECT_EQ(text::substringTo("abc", 0), "");
    // A negative count is clamped to an empty text rather than treated as a caller error, unlike a
    // count beyond the end.
    EXPECT_EQ(text::substringTo("abc", -3), "");
    EXPECT_EQ(text::substringTo("abc", 3), "abc");
    EXPECT_EQ(text::prefix("abc", 0), "a");  // includes offset 0
    EXPECT_EQ(text::substringFrom("abc", 3), "");
    EXPECT_EQ(text::substringFrom("abc", 0), "abc");
    EXPECT_EQ(text::firstCharacter(""), std::nullopt);
    // The store's type keys: the class name after its first letter.
    EXPECT_EQ(text::substringFrom("ChartLibrary", 1), "hartLibrary");
}

TEST(Text, SearchesAreLiteralAndCountFromTheStartOfTheWholeText)
{
    struct Case {
        const char* what;
        QString text, needle;
        // Where the forward search starts; lastIndex takes no start, so the "start at the end"
        // case finds nothing forwards yet answers 2 backwards.
        qsizetype from;
        std::optional<qsizetype> index, lastIndex;
    };
    // A match must begin and end on character boundaries. In kDecomposed + "e" the e at offset 0
    // carries an accent and is passed over, so the answer is 4, counted in characters, though the
    // unit offset is 5.
    const Case cases[] = {
        {"from 2 answers 3, not 1", "abcb", "b", 2, 3, 3},
        {"from 0", "abcb", "b", 0, 1, 3},
        {"absent", "abcb", "x", 0, std::nullopt, std::nullopt},
        {"case-sensitive", "abcB", "B", 0, 3, 3},
        {"no regular expressions", "a.c", ".", 0, 1, 1},
        {"dot does not match any", "abc", ".", 0, std::nullopt, std::nullopt},
        {"empty needle", "abc", "", 0, std::nullopt, std::nullopt},
        {"start at the end", "abc", "c", 3, std::nullopt, 2},
        {"after a flag", kFlags, "x", 0, 2, 2},
        {"a flag", kFlags, QString::fromUtf8("\U0001F1EB\U0001F1F7"), 0, 1, 1},
        // The regional indicators E and F meet across the two flags, but no character starts there.
        {"not across two flags", kFlags, QString::fromUtf8("\U0001F1EA\U0001F1EB"), 0, std::nullopt, std::nullopt},
        {"not a bare e inside e + accent", kDecomposed + "e", "e", 0, 4, 4},
        {"e + accent itself", "x" + kDecomposed, QString::fromUtf8("e\u0301"), 0, 1, 1},
        {"cyrillic", QString::fromUtf8("\u0434\u0430\u0434\u0430"), QString::fromUtf8("\u0434\u0430"), 1, 2, 2},
        {"hangul syllables are whole", kKorean, QString::fromUtf8("\u1112\u1161"), 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::index(c.text, c.needle, c.from), c.index);
        EXPECT_EQ(text::lastIndex(c.text, c.needle), c.lastIndex);
    }
}

TEST(Text, FirstLetterCaseChangesOnlyTheFirstCharacter)
{
    struct Case {
        QString text, capitalized, lowercased;
    };
    // Changing the first letter keeps its combining accent, and characters without case, such as a
    // flag or a digit, come back as they are.
    const Case cases[] = {
        {"", "", ""},
        {QString::fromUtf8("élan"), QString::fromUtf8("Élan"), QString::fromUtf8("élan")},
        {kDecomposed, QString::fromUtf8("E\u0301lan"), kDecomposed},
        {"HELLO world", "HELLO world", "hELLO world"},
        {"chartLibrary", "ChartLibrary", "chartLibrary"},
        {QString::fromUtf8("\u0434\u043E\u043C"), QString::fromUtf8("\u0414\u043E\u043C"),
         QString::fromUtf8("\u0434\u043E\u043C")},
        {kFlags, kFlags, kFlags},
        {"1st", "1st", "1st"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::capitalizingFirstLetter(c.text), c.capitalized) << c.text.toStdString();
        EXPECT_EQ(text::lowercasingFirstLetter(c.text), c.lowercased) << c.text.toStdString();
    }
}

TEST(Text, UTF8CopiesEndInNulAndRefuseUnpairedSurrogates)
{
    const QString text = QString::fromUtf8("Ø\U0001F1E9\U0001F1EA");
    const auto pointer = text::utf8Pointer(text);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(*pointer, QByteArray("\xC3\x98\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"));
    // QByteArray keeps a NUL after its data that size() does not count; utf8CString counts its
    // own, so here the sizes are 10 and 11.
    EXPECT_EQ(pointer->constData()[pointer->size()], '\0');
    const auto cString = text::utf8CString(text);
    ASSERT_TRUE(cString);
    EXPECT_EQ(cString->size(), pointer->size() + 1);
    EXPECT_EQ(cString->back(), '\0');
    EXPECT_EQ(cString->chopped(1), *pointer);
    EXPECT_EQ(text::utf8CString(""), QByteArray(1, '\0'));

    // 0xD83D is the first half of a surrogate pair and "c" cannot complete it, so the text has no
    // valid UTF-8 form and both calls must answer nullopt.
    const QString lone = QString("ab") + QChar(0xD83D) + "c";
    EXPECT_EQ(text::utf8Pointer(lone), std::nullopt);
    EXPECT_EQ(text::utf8CString(lone), std::nullopt);
}

TEST(Text, UUIDAndLocalizedText)
{
    const QString a = text::uuid(), b = text::uuid();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(a).hasMatch())
        << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_EQ(text::localized("NSCancel"), "Cancel");
    EXPECT_EQ(text::localized("no such key in the table"), "no such key in the table");
}

// Offsets outside the text stop a debug build; a release build answers empty and reads nothing
// outside the text (the sanitizers would see it).
TEST(TextDeathTest, OffsetsOutsideTheTextAreCallerErrors)
{
    // The threadsafe style runs the test program anew for the death check instead of carrying on
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a build with NDEBUG the macro simply runs the inner EXPECT_EQ, which checks the empty
    // answer; otherwise the statement must die with this message.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(text::character(kFlags, 3), ""), "character offset outside the text");
    EXPECT_DEBUG_DEATH(EXPECT_EQ(text::substring("abc", 2, 1), ""), "out of order");
    // Five is the unit length of kDecomposed but its character count is 4, so a bounds check
    // against size() would let this through.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(text::substringTo(kDecomposed, 5), ""), "beyond the text");
    EXPECT_DEBUG_DEATH(EXPECT_EQ(text::index("abc", "a", 4), std::nullopt), "search start outside");
}
