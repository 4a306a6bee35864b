#pragma once
// Fixture files as tests read and write them whole.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace marlix::test {

// A fixture file's bytes; empty when it cannot be read (the caller's comparison then fails).
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as the whole of `path`, making its folder; whether every byte was written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes `bytes` as `folder`/`name`, making the folder; the file's path, empty when a byte did not go.
inline QString writtenFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    return writeFileBytes(path, bytes) ? path : QString();
}

} // namespace marlix::test
