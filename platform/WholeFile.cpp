#include "platform/WholeFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace marlix
