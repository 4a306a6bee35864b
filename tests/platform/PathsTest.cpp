#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace marlix;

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

TEST(Paths, TheLibraryFolderIsMadePrivateAndAnOpenOneTightened)
{
    struct Case {
        const char* what;
        int mode;  // of the folder before; -1: none, -2: a file in its place
        bool made;
    };
    const Case cases[] = {
        {"missing", -1, true},
        {"0755 of earlier versions", 0755, true},
        {"0750", 0750, true},
        {"0711", 0711, true},
        {"private already", 0700, true},
        {"a file in its place", -2, false},
    };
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
        EXPECT_EQ(Paths::makeLibraryDirPrivate(&error), c.made) << error.toStdString();
        EXPECT_EQ(isPrivate(library), c.made);
        if (c.mode >= 0) {
            EXPECT_TRUE(QFileInfo(library + "/Preferences").isDir()) << "what it held is kept";
        }
        if (!c.made) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}
