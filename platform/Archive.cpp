#include "platform/Archive.h"

namespace marlix {

bool Archive::unpack(const QString& zipPath, const QString& destDir, QString* error)
{
    return unpack(zipPath, destDir, ArchiveLimits{}, error);
}

bool Archive::unpack(const QString&, const QString&, const ArchiveLimits&, QString* error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

} // namespace marlix
