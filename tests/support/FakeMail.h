#pragma once
// A `mail` program first on PATH for as long as the object lives. Every run keeps its arguments
// (NUL-separated) and its standard input in numbered files and exits with the given status.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace marlix::test {

class FakeMail {
public:
    explicit FakeMail(int exitStatus = 0) : previousPath_(qgetenv("PATH"))
    {
        const QString script = dir_.filePath(QStringLiteral("mail"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\n"
                       "d=\"$(dirname \"$0\")\"\n"
                       "n=$(ls \"$d\" | grep -c '^args\\.')\n"
                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/args.$n\"\n"
                       "cat > \"$d/body.$n\"\n"
                       "exit " + QByteArray::number(exitStatus) + "\n");
        file.close();
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", (dir_.path() + QLatin1Char(':')).toLocal8Bit() + previousPath_);
    }
    ~FakeMail() { qputenv("PATH", previousPath_); }
    FakeMail(const FakeMail&) = delete;
    FakeMail& operator=(const FakeMail&) = delete;

    // How many times it ran.
    int count() const
    {
        return int(QDir(dir_.path()).entryList({QStringLiteral("args.*")}, QDir::Files).size());
    }
    QStringList args(int run = 0) const
    {
        QStringList list;
        for (const QByteArray& a : read(QStringLiteral("args.%1").arg(run)).split('\0'))
            list << QString::fromUtf8(a);
        if (!list.isEmpty() && list.last().isEmpty())
            list.removeLast();
        return list;
    }
    QByteArray body(int run = 0) const { return read(QStringLiteral("body.%1").arg(run)); }

private:
    QByteArray read(const QString& name) const
    {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QByteArray previousPath_;
};

} // namespace marlix::test
