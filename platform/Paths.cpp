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

} // namespace

QString Paths::runtimeDir()
{
    const QString env = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) {
        struct stat st {};
        const QByteArray bytes = QFile::encodeName(env);
        if (::lstat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 077) == 0)
            return QDir::cleanPath(env);
        qCWarning(lcPlatform) << "the runtime folder" << env << "is not a private folder of ours";
    }
    std::lock_guard lock(runtimeMutex);
    if (!madeRuntime.isEmpty() && isPrivateFolder(QFile::encodeName(madeRuntime)))
        return madeRuntime;
    madeRuntime = freshPrivateFolder(QStringLiteral("marlix-run-"));
    return madeRuntime;
}

bool Paths::isMadeRuntimeDir(const QString& path)
{
    std::lock_guard lock(runtimeMutex);
    return !path.isEmpty() && path == madeRuntime;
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

bool Paths::makeLibraryDirPrivate(QString* error)
{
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
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot create the folder %1: %2")
                        .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    // Through a link too: the folder it leads to is where the files are.
    struct stat st {};
    if (::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a folder").arg(dir));
    if ((st.st_mode & 077) == 0)
        return true;
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("%1 belongs to another user; its mode %2 is left as it is")
                        .arg(dir, QString::number(st.st_mode & 07777, 8)));
    if (::chmod(bytes.constData(), 0700) != 0)
        return fail(QStringLiteral("cannot make %1 private: %2")
                        .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    qCInfo(lcPlatform).noquote() << dir << "made private (mode" << QString::number(st.st_mode & 07777, 8) << "to 700)";
    return true;
}

} // namespace marlix
