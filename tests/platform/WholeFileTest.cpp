// Files saved whole or not at all, refused by the real kernel rather than the file layer's seam:
// a file-size limit (RLIMIT_FSIZE) makes every write past it fail with EFBIG, as a disk that fills
// fails with ENOSPC, also in the middle of a file and inside the C library's buffers. The limit
// holds for the whole process, so the writes run in a child of this test program.

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "platform/SaveReports.h"
#include "platform/WholeFile.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace marlix::test::whole_file_test {

const char* const kFolderVariable = "MARLIX_WHOLE_FILE_FOLDER";
constexpr rlim_t kLimit = 4096;

QVariantMap listOf(int entries)
{
    QVariantMap map;
    for (int i = 0; i < entries; ++i)
        map.insert(QStringLiteral("entry%1").arg(i, 4, 10, QLatin1Char('0')), QString(64, QLatin1Char('x')));
    return map;
}

// The child: under the limit, a list larger than it cannot be saved and leaves the old one;
// one within it is saved whole.
TEST(WholeFileChild, ASaveTheKernelRefusesLeavesTheOldFile)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    const QString file = folder + QStringLiteral("/list.plist");
    const QByteArray old = fileBytes(file);
    ASSERT_FALSE(old.isEmpty());
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    const rlimit limit{kLimit, kLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    for (int entries : {200, 40}) {  // cut in the middle, and just past the limit
        SaveFailure failure;
        EXPECT_FALSE(PropertyList::writeFile(file, listOf(entries), nullptr, &failure)) << entries;
        EXPECT_EQ(failure.errorNumber, EFBIG);
        EXPECT_EQ(failure.cause(), SaveFailure::Cause::noSpace);
        EXPECT_EQ(failure.file, file);
        EXPECT_EQ(fileBytes(file), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"list.plist"});
    }
    EXPECT_TRUE(PropertyList::writeFile(file, listOf(2)));
    QVariant read;
    ASSERT_TRUE(PropertyList::readFile(file, read));
    EXPECT_EQ(read.toMap(), listOf(2));
}

TEST(WholeFile, ASaveTheKernelRefusesLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.plist"));
    ASSERT_TRUE(PropertyList::writeFile(file, listOf(3)));
    ASSERT_LT(fileBytes(file).size(), qsizetype(kLimit));
    const ProcessResult child = Process::run(
        "/usr/bin/env", {QString::fromLatin1(kFolderVariable) + "=" + dir.path(), QCoreApplication::applicationFilePath(),
                         "--gtest_filter=WholeFileChild.*"},
        {{}, 120000});
    EXPECT_TRUE(child.ok()) << child.output.toStdString() << child.errorOutput.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
}

} // namespace marlix::test::whole_file_test
