/*
 * Checks how Bundle finds resource files, looks up localized strings and parses .strings text.
 * Lookup is tried first against the source tree and then with a temporary folder named in
 * MARLIX_RESOURCES, a setting that affects the whole process while it lasts. The parser gets one
 * text that mixes good, commented-out and broken entries, and its whole table is compared, so a
 * surplus entry fails as well as a lost one.
 */
#include "platform/Bundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marlix;

TEST(Bundle, FindsResourcesInOrder)
{
    // From a build tree the source tree's resources are used.
    const QString strings = Bundle::pathForResource("Localizable", "strings");
    EXPECT_EQ(strings, QDir::cleanPath(marlix::test::sourcePath("resources/Localizable.strings")));
    // The extension may be given with or without its dot.
    EXPECT_EQ(Bundle::pathForResource("Localizable", ".strings"), strings);
    EXPECT_TRUE(Bundle::pathForResource("NoSuchResource", "png").isEmpty());
    EXPECT_TRUE(Bundle::pathForResource("", "").isEmpty());

    // $MARLIX_RESOURCES comes first; what it lacks is still found further on.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("sounds"));
    // An empty file is enough, since only the path found is checked.
    QFile f(dir.filePath("sounds/buzz.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("MARLIX_RESOURCES", QFile::encodeName(dir.path()));
    // Lookups have already run without the variable, so this holds only if its value is not
    // remembered from them.
    EXPECT_EQ(Bundle::resourcesDir(), dir.path());
    EXPECT_EQ(Bundle::pathForResource("buzz", "wav", "sounds"), dir.filePath("sounds/buzz.wav"));
    EXPECT_EQ(Bundle::pathForResource("Localizable", "strings"), strings);
    // The temporary folder goes away with this test, so later lookups must not be pointed at it.
    qunsetenv("MARLIX_RESOURCES");
    EXPECT_EQ(Bundle::resourcesDir(), QDir::cleanPath(marlix::test::sourcePath("resources")));
}

TEST(Bundle, LocalizedStringsWithFallbackToTheKey)
{
    EXPECT_EQ(Bundle::localizedString("NSOK"), "OK");
    EXPECT_EQ(Bundle::localizedString("CFBundleName"), "Marlix");
    EXPECT_EQ(Bundle::localizedString("no such key here"), "no such key here");
}

TEST(Bundle, ParsesStringsFiles)
{
    const QString text = QString::fromUtf8(
        "\xEF\xBB\xBF/* header\n   over lines \"not\" = \"an entry\"; */\n"
        "\"plain\" = \"Plain\";\n"
        "// \"commented\" = \"out\";\n"
        "\"escapes\" = \"say \\\"hi\\\"\\nback\\\\slash\\ttab\";\n"
        "  \"spaced\"=\"no spaces\" ;  // trailing comment\n"
        "\"broken\" = \"no end;\n"
        "\"after broken\" = \"still read\";\n"
        "\"missing semicolon\" = \"x\"\n"
        "\"equals\" = \"a = b; c\";\n"
        "\"unicode\" = \"Kurs über Grund\";\n"
        "\"twice\" = \"first\";\n\"twice\" = \"second\";\n"
        "\"last\" = \"no newline at end\";");
    const QHash<QString, QString> t = Bundle::parseStrings(text, "test.strings");
    // "broken" and "missing semicolon" are absent, yet the entries right after them are present: a
    // faulty entry costs only itself. For the repeated key "twice" the later value wins.
    const QHash<QString, QString> expected{
        {"plain", "Plain"},
        {"escapes", "say \"hi\"\nback\\slash\ttab"},
        {"spaced", "no spaces"},
        {"after broken", "still read"},
        {"equals", "a = b; c"},
        {"unicode", QString::fromUtf8("Kurs über Grund")},
        {"twice", "second"},
        {"last", "no newline at end"},
    };
    EXPECT_EQ(t, expected);
}
