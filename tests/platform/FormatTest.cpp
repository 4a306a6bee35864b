/*
 * Checks that numbers are written and read the same way whatever the locale, and that parsing
 * accepts a text only as a whole. The locale part takes two tests:
 * NumbersStayLocaleFreeUnderAGermanLocale has the FormatLocaleChild test run in a child process
 * and reports its failure, because the locale is a setting of the whole process. The child repeats
 * its checks under the German and the "C" number format, including a round trip through a property
 * list file.
 */
#include "platform/Format.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "platform/QFormat.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

using namespace marlix;

TEST(Format, PrintfInTheCLocale)
{
    // Ties that are exact in binary go to the even digit, so -2.25 gives 2.2 and, further down,
    // 0.125 gives 0.12. The width 5 counts the sign, and the zero goes after it: "-02.2".
    EXPECT_EQ(format("%.3f|%d|%s|%g|%05.1f", 1.5, -3, "x", 1e-5, -2.25), "1.500|-3|x|1e-05|-02.2");
    const std::string longText(1000, 'n');
    EXPECT_EQ(format("<%s>%d", longText.c_str(), 7), "<" + longText + ">7");  // past the small buffer
    EXPECT_EQ(format("%s", ""), "");
    EXPECT_EQ(qformat("%.2f %s", 0.125, "ü"), QString::fromUtf8("0.12 ü"));
}

TEST(Format, ParseWholeNumbersOnly)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } reals[] = {
        {"1.5", true, 1.5},
        {"-0.25", true, -0.25},
        {"1e3", true, 1000.0},
        {".5", true, 0.5},
        {"0", true, 0.0},
        {"", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"+1", false, 0},
        {"1,5", false, 0},
        {"1.5x", false, 0},
        {"0x10", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"1e999", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : reals) {
        // The value -99 occurs in neither table, so finding it again proves that a failed parse
        // leaves the output alone.
        double v = -99;
        EXPECT_EQ(parseDouble(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : -99) << '"' << c.text << '"';
    }
    // A view into a longer buffer reads only its own characters.
    const std::string buffer = "12.5;7";
    double d = 0;
    // The view ends before the semicolon with no terminating null, so the parser has to go by the
    // view's length.
    EXPECT_TRUE(parseDouble(std::string_view(buffer).substr(0, 4), d));
    EXPECT_EQ(d, 12.5);

    const struct {
        const char* text;
        bool ok;
        long long value;
    } ints[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"9223372036854775807", true, std::numeric_limits<long long>::max()},
        {"-9223372036854775808", true, std::numeric_limits<long long>::min()},
        {"9223372036854775808", false, 0},
        {"1.0", false, 0},
        {"", false, 0},
        {" 1", false, 0},
        {"+1", false, 0},
        {"0x1F", false, 0},
        {"12abc", false, 0},
    };
    // The table reaches both ends of long long; one past the maximum is refused, neither wrapped
    // nor clamped.
    for (const auto& c : ints) {
        long long v = -99;
        EXPECT_EQ(parseInt(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : -99) << '"' << c.text << '"';
    }
}

// Runs in a child process started by NumbersStayLocaleFreeUnderAGermanLocale, with
// LC_ALL=de_DE.UTF-8: the application object has already taken the German locale from the
// environment, and the test main has set LC_NUMERIC back to "C" as main does.
TEST(FormatLocaleChild, GermanEnvironment)
{
    // A run of the whole test program reaches this test too, without the variable, and skips it.
    if (qEnvironmentVariable("MARLIX_LOCALE_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "runs only as the child of Format.NumbersStayLocaleFreeUnderAGermanLocale";
    ASSERT_NE(QCoreApplication::instance(), nullptr);

    // Prove the child really is German, or the checks below prove nothing.
    ASSERT_NE(std::setlocale(LC_NUMERIC, ""), nullptr);
    char buf[16];
    // snprintf follows LC_NUMERIC, so a decimal comma here shows that the German format is in
    // force.
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5");

    QTemporaryDir dir;
    const QString path = dir.filePath("n.plist");
    // Both with LC_NUMERIC German (as if someone forgot to reset it) and reset to "C".
    for (const char* numeric : {"", "C"}) {
        // The empty name takes the format from the environment, which is German here; in failure
        // messages that pass shows as an empty text.
        ASSERT_NE(std::setlocale(LC_NUMERIC, numeric), nullptr);
        EXPECT_EQ(format("%.1f", 1.5), "1.5") << numeric;
        EXPECT_EQ(qformat("%.2f", 1.5), "1.50") << numeric;
        double d = 0;
        EXPECT_TRUE(parseDouble("1.5", d));
        EXPECT_EQ(d, 1.5);
        // A decimal comma is refused even while the C library itself would write one.
        EXPECT_FALSE(parseDouble("1,5", d));

        ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"r", 1.5}}));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Looks at the raw text before reading it back: a writer and a reader that both used a
        // comma would agree with each other and hide the mistake.
        EXPECT_TRUE(f.readAll().contains("<real>1.5</real>")) << numeric;
        QVariant back;
        QString error;
        ASSERT_TRUE(PropertyList::readFile(path, back, &error)) << error.toStdString();
        EXPECT_EQ(back.toMap().value("r").toDouble(), 1.5) << numeric;
    }
    // The number format belongs to the whole process, so it is left at "C" for whatever runs next.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Format, NumbersStayLocaleFreeUnderAGermanLocale)
{
    const bool required = qEnvironmentVariable("CI") == QLatin1String("true");
    QString why;
    const QString localeFolder = test::germanLocaleFolder(&why);
    if (localeFolder.isEmpty()) {
        // With CI set to "true" a missing German locale is a failure, so the check cannot drop out
        // unnoticed there; elsewhere the test is skipped.
        if (required)
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    // An empty text means that the child passed.
    const QString failure = test::germanLocaleChildFailure(localeFolder, "FormatLocaleChild.*");
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

TEST(FormatTest, ShortestRealReadsBack)
{
    for (double v : {0.1, 1.0 / 3.0, 1e-7, 123456789.125, -2.5, 1609.344}) {
        double back = 0;
        ASSERT_TRUE(marlix::parseDouble(marlix::shortestReal(v), back)) << marlix::shortestReal(v);
        // The comparison is exact, not approximate, so the text must carry enough digits to
        // restore the same double even for 1.0 / 3.0.
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(marlix::shortestReal(3), "3.0");
    // The two zeros compare equal as numbers, so only the text can show that the sign was kept.
    EXPECT_EQ(marlix::shortestReal(-0.0), "-0.0");
    EXPECT_EQ(marlix::shortestReal(0.5), "0.5");
}
