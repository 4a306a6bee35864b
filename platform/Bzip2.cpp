#include "platform/Bzip2.h"

namespace marlix {

bool Bzip2::decompress(const QByteArray&, QByteArray&, QString* error, qint64)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

bool Bzip2::decompressFile(const QString&, const QString&, QString* error, qint64)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

} // namespace marlix
