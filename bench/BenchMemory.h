#pragma once
// The process's memory as the kernel counts it, for the benches that report it beside times.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace marlix::bench {

// A field of /proc/self/status counted in kB ("VmRSS:" resident now, "VmHWM:" its peak), in
// megabytes; 0 when it cannot be read.
inline double megabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace marlix::bench
