#include "platform/Paths.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlix {

namespace {

QString dataHome()
{
    // XDG: an unset, empty or relative value means the default.
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return QDir::cleanPath(env);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

// A folder we may put private files in: a real folder (lstat, so not a link), ours, 0700.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// A fresh folder only we know about, `<temporary folder>/<prefix><uid>-XXXXXX` (mode 0700, by
// mkdtemp); empty, with a log line, when none can be made.
QString freshPrivateFolder(const QString& prefix)
{
    QByteArray templ = QFile::encodeName(QDir::tempPath() + u'/' + prefix + QString::number(::geteuid())
                                         + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(templ.data())) {
        qCWarning(lcPlatform) << "cannot create a private folder" << templ << ":" << std::strerror(errno);
        return QString();
    }
    return QFile::decodeName(templ);
}

} // namespace

QString Paths::libraryDir() { return dataHome() + QStringLiteral("/Marlix"); }

QString Paths::preferencesDir() { return libraryDir() + QStringLiteral("/Preferences"); }

QString Paths::settingsFile() { return preferencesDir() + QStringLiteral("/com.marlix.Marlix.plist"); }

QString Paths::oldSettingsFile() { return preferencesDir() + QStringLiteral("/com.marlix.plist"); }

QString Paths::applicationSupportDir() { return dataHome(); }

QString Paths::documentsDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return dir.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : dir;
}

QString Paths::desktopDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return dir.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : dir;
}

QString Paths::tempDir()
{
    static std::mutex mutex;
    static QString fallback;  // a mkdtemp folder, used once the usual one proved unsafe
    std::lock_guard lock(mutex);

    if (!fallback.isEmpty() && isPrivateFolder(QFile::encodeName(fallback)))
        return fallback;

    const QString base = QDir::tempPath();
    const QString usual = base + QStringLiteral("/marlix-") + QString::number(::geteuid());
    const QByteArray usualBytes = QFile::encodeName(usual);
    if (::mkdir(usualBytes.constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcPlatform) << "cannot create" << usual << ":" << std::strerror(errno);
    if (isPrivateFolder(usualBytes))
        return usual;

    // Someone else's folder, a link, or loose permissions: never use it (another user could
    // read or replace our files); make a fresh one only we know about.
    qCWarning(lcPlatform) << usual << "is not a private folder of ours; using a fresh one";
    fallback = freshPrivateFolder(QStringLiteral("marlix-"));
    return fallback;
}

namespace {

std::mutex runtimeMutex;
QString madeRuntime;
int madeRuntimeLock = -1;  // the made folder, open and locked for the process's life

// The runtime folder the session gave, when it is one we may use; empty otherwise.
QString sessionRuntime(bool warn)
{
    const QString env = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (env.isEmpty() || !QDir::isAbsolutePath(env))
        return QString();
    struct stat st {};
    const QByteArray bytes = QFile::encodeName(env);
    if (::lstat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0)
        return QDir::cleanPath(env);
    if (warn)
        qCWarning(lcPlatform) << "the runtime folder" << env << "is not a private folder of ours";
    return QString();
}

QString runtimePrefix() { return QStringLiteral("marlix-run-") + QString::number(::geteuid()) + u'-'; }

// A made runtime folder, locked: the folder is made, opened and locked, and kept only when it is
// still the one at its name (a start that swept it away meanwhile took a folder that had no
// lock yet). The lock's descriptor in `fd`.
QString lockedRuntimeFolder(int& fd)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString folder = freshPrivateFolder(QStringLiteral("marlix-run-"));
        if (folder.isEmpty())
            return QString();
        const QByteArray bytes = QFile::encodeName(folder);
        fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            qCWarning(lcPlatform) << "cannot open" << folder << ":" << std::strerror(errno);
            continue;
        }
        // A sweeping start holds it only while it looks: wait for it.
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat held {};
        struct stat named {};
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::lstat(bytes.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return folder;
        ::close(fd);
        fd = -1;
    }
    qCWarning(lcPlatform) << "no runtime folder of our own could be kept";
    return QString();
}

} // namespace

QString Paths::runtimeDir()
{
    if (const QString session = sessionRuntime(true); !session.isEmpty())
        return session;
    std::lock_guard lock(runtimeMutex);
    if (!madeRuntime.isEmpty() && isPrivateFolder(QFile::encodeName(madeRuntime)))
        return madeRuntime;
    if (madeRuntimeLock >= 0)
        ::close(madeRuntimeLock);
    madeRuntimeLock = -1;
    madeRuntime = lockedRuntimeFolder(madeRuntimeLock);
    return madeRuntime;
}

QString Paths::lastingRuntimeDir() { return sessionRuntime(false); }

bool Paths::isMadeRuntimeDir(const QString& path)
{
    std::lock_guard lock(runtimeMutex);
    return !path.isEmpty() && path == madeRuntime;
}

void Paths::removeMadeRuntimeDir()
{
    std::lock_guard lock(runtimeMutex);
    if (!madeRuntime.isEmpty() && ::rmdir(QFile::encodeName(madeRuntime).constData()) != 0)
        qCWarning(lcPlatform) << "the runtime folder" << madeRuntime << "is kept:" << std::strerror(errno);
    if (madeRuntimeLock >= 0)
        ::close(madeRuntimeLock);
    madeRuntimeLock = -1;
    madeRuntime.clear();
}

int Paths::removeDeadRuntimeDirs()
{
    const QString base = QDir::tempPath();
    const QString prefix = runtimePrefix();
    int removed = 0;
    const QStringList names = QDir(base).entryList({prefix + QStringLiteral("??????")},
                                                   QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = base + u'/' + name;
        const QByteArray bytes = QFile::encodeName(folder);
        if (!isPrivateFolder(bytes) || isMadeRuntimeDir(folder))
            continue;
        const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its program runs. Not held: its program is gone (the kernel let the lock go at
        // its end, however it ended), or is making it and will find it gone and make another.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            bool plain = true;
            if (DIR* dir = ::fdopendir(::dup(fd))) {
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string entryName = entry->d_name;
                    if (entryName == "." || entryName == "..")
                        continue;
                    struct stat inner {};
                    if (::fstatat(fd, entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    if (S_ISDIR(inner.st_mode)) {
                        plain = false;
                        continue;
                    }
                    ::unlinkat(fd, entry->d_name, 0);
                }
                ::closedir(dir);
            }
            if (plain && ::rmdir(bytes.constData()) == 0) {
                ++removed;
                qCInfo(lcPlatform) << "removed the runtime folder of a program that no longer runs:" << folder;
            } else {
                qCWarning(lcPlatform) << "the runtime folder of a program that no longer runs is kept:" << folder;
            }
        }
        ::close(fd);
    }
    return removed;
}

QString Paths::chartsFolderPath() { return documentsDir() + QStringLiteral("/Charts"); }

QString Paths::dodFolderPath() { return chartsFolderPath() + QStringLiteral("/DOD"); }

QString Paths::chartsPlistPath() { return preferencesDir() + QStringLiteral("/MarlixCharts.plist"); }

QString Paths::chartPurchasesPlistPath() { return preferencesDir() + QStringLiteral("/MarlixChartPurchases.plist"); }

bool Paths::ensureDir(const QString& path, QString* error, int* errorNumber)
{
    const auto fail = [&](const QString& why, int number) {
        if (error)
            *error = why;
        if (errorNumber)
            *errorNumber = number;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no folder name given"), 0);
    QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return fail(QStringLiteral("%1 exists and is not a folder").arg(path), ENOTDIR);
    // Made here rather than by QDir::mkpath, which keeps the system's reason to itself.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), made);
    if (made || !QFileInfo(path).isDir())
        return fail(QStringLiteral("cannot create the folder %1: %2")
                        .arg(path, made ? QString::fromStdString(made.message()) : QStringLiteral("it is not there")),
                    made ? made.value() : 0);  // errno on Linux, whichever category the library used
    return true;
}

bool Paths::makeLibraryDir(QString* error, int* othersMayWrite)
{
    if (othersMayWrite)
        *othersMayWrite = 0;
    const auto fail = [error](const QString& why) {
        qCWarning(lcPlatform).noquote() << why;
        if (error)
            *error = why;
        return false;
    };
    const QString dir = libraryDir();
    // The parent is the desktop's ($XDG_DATA_HOME), made as the desktop makes it.
    if (!QDir().mkpath(dataHome()))
        return fail(QStringLiteral("cannot create the folder %1").arg(dataHome()));
    const QByteArray bytes = QFile::encodeName(dir);
    if (::mkdir(bytes.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return fail(QStringLiteral("cannot create the folder %1: %2")
                        .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    // Through a link too: the folder it leads to is where the files are. Its mode is its user's.
    struct stat st {};
    if (::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a folder").arg(dir));
    if ((st.st_mode & 022) != 0 && othersMayWrite)
        *othersMayWrite = int(st.st_mode & 07777);
    return true;
}

} // namespace marlix
