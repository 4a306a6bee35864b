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
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace marlix::test::whole_file_test {

// A file replaced keeps what the user set on it: a link stays a link and its target gets the
// bytes (a relative one, one through a second link, one whose target is still missing), and a
// private file stays private. A new file has the mode the umask gives.
TEST(WholeFile, ASaveWritesThroughLinksAndKeepsTheMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("dotfiles")));
    const QByteArray root = QFile::encodeName(dir.path());
    const auto at = [&](const char* name) { return QString::fromUtf8(root + "/" + name); };
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const auto isLink = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    const auto make = [&](const char* name, const QByteArray& bytes, int fileMode) {
        QFile file(at(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(at(name)).constData(), mode_t(fileMode)), 0);
    };
    make("dotfiles/settings.plist", "old", 0600);
    make("dotfiles/export.gpx", "old", 0640);
    make("private.gpx", "old", 0600);
    ASSERT_EQ(::symlink((root + "/dotfiles/settings.plist").constData(), (root + "/absolute.plist").constData()), 0);
    ASSERT_EQ(::symlink("dotfiles/export.gpx", (root + "/relative.gpx").constData()), 0);
    ASSERT_EQ(::symlink("relative.gpx", (root + "/twice.gpx").constData()), 0);
    ASSERT_EQ(::symlink("dotfiles/later.plist", (root + "/dangling.plist").constData()), 0);

    const mode_t umask = ::umask(022);
    struct Case {
        const char* written;
        const char* lands;  // the file that gets the bytes
        int mode;
        bool link;
    };
    const Case cases[] = {
        {"absolute.plist", "dotfiles/settings.plist", 0600, true},
        {"relative.gpx", "dotfiles/export.gpx", 0640, true},
        {"twice.gpx", "dotfiles/export.gpx", 0640, true},
        {"dangling.plist", "dotfiles/later.plist", 0644, true},
        {"private.gpx", "private.gpx", 0600, false},
        {"new.gpx", "new.gpx", 0644, false},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = QByteArray("new bytes of ") + c.written;
        SaveFailure failure;
        EXPECT_TRUE(WholeFile::write(at(c.written), bytes, &failure)) << c.written << failure.detail.toStdString();
        EXPECT_EQ(isLink(at(c.written)), c.link) << c.written;
        EXPECT_EQ(fileBytes(at(c.lands)), bytes) << c.written;
        EXPECT_EQ(mode(at(c.lands)), c.mode) << c.written << " " << std::oct << mode(at(c.lands));
    }
    ::umask(umask);
    // No temporary file left beside any of them.
    EXPECT_EQ(QDir(dir.path() + "/dotfiles").entryList(QDir::Files | QDir::Hidden),
              (QStringList{"export.gpx", "later.plist", "settings.plist"}));
}

} // namespace marlix::test::whole_file_test

namespace marlix::test::whole_file_test {

// A save of the bytes the file holds already writes nothing: on a disk that takes nothing it
// succeeds, and the file is the same file. Other bytes are refused there as before.
TEST(WholeFile, ASaveOfTheSameBytesWritesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("MarlixCharts.plist"));
    ASSERT_TRUE(WholeFile::write(file, "same list"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    struct ClearFault {
        ~ClearFault() { AtomicFile::setFault(std::nullopt); }
    } clear;
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, ENOSPC, std::string()});
    EXPECT_TRUE(WholeFile::write(file, "same list"));
    EXPECT_EQ(AtomicFile::faultsMade(), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    for (const QByteArray& other : {QByteArray("same lisT"), QByteArray("same list "), QByteArray()}) {
        SaveFailure failure;
        EXPECT_FALSE(WholeFile::write(file, other, &failure)) << other.constData();
        EXPECT_EQ(failure.errorNumber, ENOSPC);
    }
    EXPECT_EQ(fileBytes(file), "same list");
}

} // namespace marlix::test::whole_file_test

namespace marlix::test::whole_file_test {

const char* const kSaveVariable = "MARLIX_WHOLE_FILE_SAVE";

// The child: a save stopped by a kill in the middle of its bytes, as a power cut or kill -9 stops
// a large list's save.
TEST(WholeFileKilledChild, ASaveStoppedMidWrite)
{
    AtomicFile file;
    ASSERT_TRUE(file.create(qgetenv(kSaveVariable).toStdString()));
    const std::string bytes(64 * 1024, 'w');
    ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    std::fflush(nullptr);
    ::raise(SIGKILL);
}

// What stopped saves leave in the data folder goes at the next start, the list they were saving
// kept as it was; so do the temporaries a link's target got beside it, when their writer is gone.
// Nothing else is touched: files that only look alike, a folder of that name, what lies behind a
// link to a folder (a medium's cells), a save of this process, and one of a writer that runs.
TEST(WholeFile, LeftoversOfStoppedSavesGoAndNothingElse)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Marlix"));
    const QString list = data + QStringLiteral("/Preferences/MarlixWaypoints.plist");
    ASSERT_TRUE(writeFileBytes(list, "the list as saved"));
    const ProcessResult child = Process::run(
        "/usr/bin/env", {QString::fromLatin1(kSaveVariable) + "=" + list, QCoreApplication::applicationFilePath(),
                         "--gtest_filter=WholeFileKilledChild.*"},
        {{}, 120000});
    ASSERT_TRUE(child.crashed) << child.output.toStdString() << child.errorOutput.toStdString();
    const QStringList stopped = QDir(data + "/Preferences").entryList({"MarlixWaypoints.plist.tmp-*"}, QDir::Files);
    ASSERT_EQ(stopped.size(), 1) << "the killed save's temporary file";

    // A writer that is gone: a child that has ended.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const QString gone = QString::number(ended);
    const QString self = QString::number(::getpid());
    const QString alive = QString::number(::getppid());
    const QStringList removed{
        data + "/.marlix-write-check.tmp-" + gone + "-1f2e3d-0",
        data + "/Catalogues/stick-0123/CATALOG.031.tmp-" + gone + "-a-7",
        dir.filePath("dotfiles/marlix.plist.tmp-" + gone + "-beef-3"),
    };
    const QStringList kept{
        data + "/Preferences/MarlixRoutes.plist.tmp-" + self + "-abc-1",  // this process's own
        data + "/Preferences/notes.tmp-12",
        data + "/Preferences/notes.tmp-x-1-1",
        data + "/Preferences/.tmp-1-a-1",
        data + "/Preferences/list.plist.tmp-1-g-1",
        dir.filePath("medium/US5HA24M.000.tmp-" + gone + "-a-1"),  // behind a link to a folder
        dir.filePath("dotfiles/marlix.plist.tmp-" + alive + "-beef-4"),  // its writer runs
        dir.filePath("dotfiles/other.plist.tmp-" + gone + "-beef-5"),  // not the target's
    };
    for (const QString& path : removed + kept)
        ASSERT_TRUE(writeFileBytes(path, "part of a save"));
    ASSERT_TRUE(QDir().mkpath(data + "/Preferences/folder.plist.tmp-" + gone + "-a-1"));
    ASSERT_TRUE(writeFileBytes(dir.filePath("dotfiles/marlix.plist"), "settings"));
    ASSERT_TRUE(QFile::link(dir.filePath("dotfiles/marlix.plist"), data + "/Preferences/com.marlix.Marlix.plist"));
    ASSERT_TRUE(QFile::link(dir.filePath("medium"), data + "/Catalogues/stick-0123/cells"));

    EXPECT_EQ(WholeFile::removeLeftovers(data), removed.size() + 1);
    EXPECT_EQ(QDir(data + "/Preferences").entryList({"MarlixWaypoints.plist*"}, QDir::Files),
              QStringList{"MarlixWaypoints.plist"});
    EXPECT_EQ(fileBytes(list), "the list as saved");
    for (const QString& path : removed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(data + "/Preferences/folder.plist.tmp-" + gone + "-a-1").isDir());
    EXPECT_EQ(fileBytes(dir.filePath("dotfiles/marlix.plist")), "settings");
}

} // namespace marlix::test::whole_file_test
