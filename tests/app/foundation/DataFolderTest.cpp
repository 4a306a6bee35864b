// The program's data folder (the lists, the settings, the object store with the chart account's
// document) is its user's alone from the start: made 0700 on a first start, and the 0755
// folder of an earlier version tightened, before anything is written there.

#include "FoundationFixtures.h"

#include "app/MainInterface.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marlix::test::data_folder_test {
namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(DataFolder, PrivateAfterAFirstStartAndAfterAStartOverAnOpenFolder)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a start over an old 0755 folder" : "a first start");
        ScopedDataHome home;
        const QString library = Paths::libraryDir();
        if (earlier) {
            ASSERT_TRUE(QDir().mkpath(Paths::preferencesDir()));
            ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), 0755), 0);
        } else {
            ASSERT_FALSE(QFileInfo::exists(library));
        }
        MainInterface ui;
        ui.load();
        EXPECT_EQ(modeOf(library), 0700);
    }
}

} // namespace
} // namespace marlix::test::data_folder_test
