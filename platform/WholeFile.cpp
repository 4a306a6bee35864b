#include "platform/WholeFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include "platform/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace marlix {

namespace {

// Whether the file at `path` holds `bytes` already: such a save writes nothing, so a quit that
// changed nothing touches no file (and asks nothing on a full disk).
bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

} // namespace

bool WholeFile::write(const QString& path, const QByteArray& bytes, SaveFailure* failure, Folder folder)
{
    const auto fail = [&](int errorNumber, const QString& detail) {
        if (failure)
            *failure = SaveFailure{path, errorNumber, detail};
        return false;
    };
    if (holds(path, bytes))
        return true;
    QString why;
    int errorNumber = 0;
    if (folder == Folder::make && !Paths::ensureDir(QFileInfo(path).absolutePath(), &why, &errorNumber))
        return fail(errorNumber, QStringLiteral("%1: %2").arg(path, why));
    AtomicFile file;
    if (!file.create(QFile::encodeName(path).toStdString()) || !file.write(bytes.constData(), std::size_t(bytes.size()))
        || !file.commit())
        return fail(file.errorNumber(), QString::fromStdString(file.error()));
    return true;
}

int WholeFile::removeLeftovers(const QString& folder)
{
    int removed = 0;
    const auto remove = [&removed](const QString& path) {
        if (QFile::remove(path)) {
            ++removed;
            qCInfo(lcPlatform).noquote() << "removed what a stopped save left:" << path;
        }
    };
    const long self = long(::getpid());
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        long pid = 0;
        if (S_ISREG(st.st_mode)) {
            // In the locked data folder no other program saves: every such file is left over.
            if (AtomicFile::isTemporaryName(QFile::encodeName(it.fileName()).toStdString(), nullptr, &pid) && pid != self)
                remove(path);
            continue;
        }
        if (!S_ISLNK(st.st_mode))
            continue;
        // A file of ours kept elsewhere through a link (settings in a dotfiles folder): its saves
        // go beside it. Only its own temporaries, and only those of a writer that is gone.
        const QFileInfo target(QFileInfo(path).canonicalFilePath());
        if (target.filePath().isEmpty() || !target.isFile())
            continue;
        const QString prefix = target.fileName() + QStringLiteral(".tmp-");
        for (const QFileInfo& entry : target.dir().entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
            std::string name;
            if (entry.isSymLink() || !AtomicFile::isTemporaryName(QFile::encodeName(entry.fileName()).toStdString(), &name, &pid)
                || QFile::decodeName(QByteArray::fromStdString(name)) != target.fileName() || pid == self)
                continue;
            if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                remove(entry.filePath());
        }
    }
    return removed;
}

} // namespace marlix
