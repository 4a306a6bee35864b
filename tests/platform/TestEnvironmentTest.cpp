// The test main isolates every run from the user's files and locale; if that breaks, tests
// would read and write a real home folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QString>

#include <clocale>
#include <cstdlib>
#include <sys/stat.h>

TEST(TestEnvironment, FoldersArePrivateAndLocaleIsC)
{
    const QString home = QString::fromLocal8Bit(std::getenv("HOME"));
    EXPECT_TRUE(home.startsWith(QLatin1String("/tmp/marlix-test-"))) << home.toStdString();
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        struct stat st {};
        ASSERT_EQ(::stat(std::getenv(var), &st), 0) << var;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << var;
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_EQ(QLocale().decimalPoint(), QLatin1Char('.'));
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
}
