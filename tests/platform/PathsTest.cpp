#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace marlix;
using marlix::test::kHangBoundMs;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

bool isPrivate(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

} // namespace

TEST(Paths, FollowTheXdgDataFolder)
{
    QTemporaryDir dir;
    {
        ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        EXPECT_EQ(Paths::applicationSupportDir(), dir.path());
        EXPECT_EQ(Paths::libraryDir(), dir.path() + "/Marlix");
        EXPECT_EQ(Paths::preferencesDir(), dir.path() + "/Marlix/Preferences");
        EXPECT_EQ(Paths::settingsFile(), dir.path() + "/Marlix/Preferences/com.marlix.Marlix.plist");
        EXPECT_EQ(Paths::oldSettingsFile(), dir.path() + "/Marlix/Preferences/com.marlix.plist");
    }
    // Unset or relative means the default below HOME.
    ScopedEnv env("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(Paths::libraryDir(), QDir::homePath() + "/.local/share/Marlix");
    EXPECT_EQ(Paths::documentsDir(), QDir::homePath() + "/Documents");
}

TEST(Paths, EnsureDir)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(Paths::ensureDir(dir.filePath("a/b/c"), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_TRUE(Paths::ensureDir(dir.filePath("a/b/c")));
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(Paths::ensureDir(dir.filePath("file"), &error));
    EXPECT_TRUE(error.contains("not a folder")) << error.toStdString();
    EXPECT_FALSE(Paths::ensureDir(dir.filePath("file/below"), &error));
    EXPECT_FALSE(Paths::ensureDir(QString(), &error));
}

TEST(Paths, TempDirIsPrivateAndNeverSomeoneElses)
{
    const QString first = Paths::tempDir();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(isPrivate(first));
    EXPECT_TRUE(first.startsWith(QDir::tempPath()));
    EXPECT_EQ(Paths::tempDir(), first);

    // Removed while running: made again.
    ASSERT_TRUE(QDir(first).removeRecursively());
    EXPECT_EQ(Paths::tempDir(), first);
    EXPECT_TRUE(isPrivate(first));

    // A link in its place (another user could point it anywhere): not followed, a fresh
    // private folder instead.
    QTemporaryDir elsewhere;
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);
    ASSERT_TRUE(QDir(first).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), first));
    const QString fresh = Paths::tempDir();
    EXPECT_NE(fresh, first);
    EXPECT_TRUE(isPrivate(fresh));
    EXPECT_EQ(Paths::tempDir(), fresh);

    // Loosened permissions on the one in use: dropped for the usual one, once that is sound again.
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_EQ(::mkdir(QFile::encodeName(first).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0777), 0);
    EXPECT_EQ(Paths::tempDir(), first);
    QDir(fresh).removeRecursively();
}

// The runtime folder: the user's when it is private and ours; otherwise (unset, relative, open to
// others) a private folder made for this process, never the shared temporary folder itself, a
// relative name or a fixed name there that another user could make first.
TEST(Paths, RuntimeDirIsTheUsersOrAPrivateOneMadeForThisProcess)
{
    QTemporaryDir given;
    ASSERT_EQ(::chmod(QFile::encodeName(given.path()).constData(), 0700), 0);
    {
        ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(given.path()));
        EXPECT_EQ(Paths::runtimeDir(), given.path());
    }
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    QString made;
    for (const QByteArray& value : {QByteArray(), QByteArray("run/user"), QFile::encodeName(open.path())}) {
        ScopedEnv env("XDG_RUNTIME_DIR", value);
        if (value.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        const QString dir = Paths::runtimeDir();
        EXPECT_TRUE(isPrivate(dir)) << dir.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(dir)) << dir.toStdString();
        EXPECT_EQ(QFileInfo(dir).path(), QDir::tempPath());
        EXPECT_NE(dir, QDir::tempPath() + QStringLiteral("/runtime-") + qEnvironmentVariable("USER"));
        EXPECT_TRUE(Paths::isMadeRuntimeDir(dir));
        if (!made.isEmpty()) {
            EXPECT_EQ(dir, made) << "made once per process";
        }
        made = dir;
    }
    EXPECT_FALSE(Paths::isMadeRuntimeDir(given.path()));
    QDir(made).removeRecursively();
    // The one that outlives this process: the session's only.
    {
        ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(given.path()));
        EXPECT_EQ(Paths::lastingRuntimeDir(), given.path());
    }
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    EXPECT_EQ(Paths::lastingRuntimeDir(), QString());
}

namespace {

const char* const kPathsTmp = "MARLIX_PATHS_TMP";

} // namespace

// The body of a program without a runtime folder: it says the one it was given, and holds it
// until its standard input closes.
TEST(PathsChild, HoldsItsRuntimeFolder)
{
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", qgetenv(kPathsTmp));
    const QByteArray line = "runtime " + QFile::encodeName(Paths::runtimeDir()) + "\n";
    ASSERT_EQ(::write(STDOUT_FILENO, line.constData(), std::size_t(line.size())), line.size());
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

// Programs without a runtime folder each get their own, never a fixed name in the shared
// temporary folder (a second program would take the first one's, or another user's). One whose
// program is gone, however it ended, goes at a later start; one whose program runs stays, as does
// anything else there: a folder of the name open to others, a link, one holding a folder, the
// temporary folder of ours.
TEST(Paths, RuntimeFoldersAreOnePerProgramAndGoWhenItHasGone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString uid = QString::number(::geteuid());
    const auto make = [&](const QString& name, mode_t mode) {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    const QString dead = make("marlix-run-" + uid + "-dead00", 0700);
    QFile socket(dead + "/marlix-0123456789abcdef.socket");
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    const QStringList kept{make("marlix-run-" + uid + "-open00", 0755), make("marlix-run-" + uid + "-nested", 0700),
                           make("marlix-run-" + uid + "-nested/inner", 0700), make("marlix-" + uid, 0700),
                           make("marlix-run-" + uid + "X", 0700)};
    ASSERT_TRUE(QFile::link(tmp.filePath("marlix-" + uid), tmp.filePath("marlix-run-" + uid + "-linked")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kPathsTmp, tmp.path());
    const auto start = [&](QProcess& child) {
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PathsChild.HoldsItsRuntimeFolder"});
        QString folder;
        while (folder.isEmpty() && child.waitForReadyRead(kHangBoundMs))
            while (child.canReadLine())
                if (const QString line = QString::fromUtf8(child.readLine()).trimmed(); line.startsWith("runtime "))
                    folder = line.mid(8);
        return folder;
    };
    QProcess running;
    QProcess ended;
    const QString held = start(running);
    const QString gone = start(ended);
    ended.closeWriteChannel();
    ASSERT_TRUE(ended.waitForFinished(kHangBoundMs));
    ASSERT_FALSE(held.isEmpty());
    EXPECT_NE(held, gone) << "two programs share a runtime folder";
    for (const QString& folder : {held, gone}) {
        EXPECT_EQ(QFileInfo(folder).path(), tmp.path());
        EXPECT_TRUE(isPrivate(folder)) << folder.toStdString();
    }

    ScopedEnv env("TMPDIR", QFile::encodeName(tmp.path()));
    EXPECT_EQ(Paths::removeDeadRuntimeDirs(), 2);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo(held).isDir()) << "its program runs";
    for (const QString& folder : kept)
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.filePath("marlix-run-" + uid + "-linked")).isSymLink());

    running.closeWriteChannel();
    ASSERT_TRUE(running.waitForFinished(kHangBoundMs));
    EXPECT_EQ(Paths::removeDeadRuntimeDirs(), 1);
    EXPECT_FALSE(QFileInfo::exists(held));
}

TEST(Paths, DesktopDirFollowsTheUserDirsFile)
{
    QTemporaryDir config;
    ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_EQ(Paths::desktopDir(), QDir::homePath() + "/Desktop");
    QFile dirs(config.filePath("user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    EXPECT_EQ(Paths::desktopDir(), QDir::homePath() + "/Schreibtisch");
}

// The data folder: a new one is private whatever the umask; one that is there keeps the mode its
// user gave it (the program never changes it), and one others may write into is reported.
TEST(Paths, ANewDataFolderIsPrivateAndAnExistingOneKeepsItsMode)
{
    struct Case {
        const char* what;
        int mode;  // of the folder before; -1: none, -2: a file in its place
        bool made;
        int after;
        int othersMayWrite;
    };
    const Case cases[] = {
        {"missing", -1, true, 0700, 0},
        {"0755 of earlier versions", 0755, true, 0755, 0},
        {"0750", 0750, true, 0750, 0},
        {"a crew's group folder", 0770, true, 0770, 0770},
        {"open to all", 0777, true, 0777, 0777},
        {"writable by others, not the group", 0702, true, 0702, 0702},
        {"private already", 0700, true, 0700, 0},
        {"a file in its place", -2, false, -1, 0},
    };
    const mode_t umask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The data home below a folder of its own: it is made as well.
        ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(dir.filePath("share")));
        const QString library = Paths::libraryDir();
        if (c.mode >= 0) {
            ASSERT_TRUE(QDir().mkpath(library + "/Preferences"));
            ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), mode_t(c.mode)), 0);
        } else if (c.mode == -2) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath("share")));
            QFile file(library);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QString error;
        int othersMayWrite = -1;
        EXPECT_EQ(Paths::makeLibraryDir(&error, &othersMayWrite), c.made) << error.toStdString();
        EXPECT_EQ(othersMayWrite, c.othersMayWrite);
        struct stat st {};
        if (c.after >= 0) {
            ASSERT_EQ(::lstat(QFile::encodeName(library).constData(), &st), 0);
            EXPECT_EQ(int(st.st_mode & 07777), c.after);
        }
        if (c.mode >= 0) {
            EXPECT_TRUE(QFileInfo(library + "/Preferences").isDir()) << "what it held is kept";
        }
        if (!c.made) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    ::umask(umask);
}
