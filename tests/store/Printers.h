#pragma once
// Readable failure messages for the Qt values the store tests compare.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toPercentEncoding().toStdString() << '"'; }
inline void PrintTo(const QDateTime& d, std::ostream* os)
{
    *os << d.toUTC().toString(Qt::ISODateWithMs).toStdString() << " (" << d.toMSecsSinceEpoch() << " ms)";
}
