/*
 * Asks QStorageInfo about the volume that holds a path and returns its file-system type and mount
 * point in a map under the keys defined here; the other keys are never filled. Joining texts is a
 * separate helper that shares no state with the lookup.
 */
#include "core/NSWorkspace_QuellinAdditions.h"

#include <QStorageInfo>

namespace marlix {

const QString NSWorkspace_QuellinAdditions::fsTypeNameKey = QStringLiteral("NSWorkspace_Quellinfstypename");
const QString NSWorkspace_QuellinAdditions::mountOnNameKey = QStringLiteral("NSWorkspace_Quellinmntonname");
const QString NSWorkspace_QuellinAdditions::imageFilePathKey = QStringLiteral("NSWorkspace_Quellinimagefilepath");
const QString NSWorkspace_QuellinAdditions::connectionTypeKey = QStringLiteral("NSWorkspace_Quellinconnectiontype");
const QString NSWorkspace_QuellinAdditions::partitionSchemeKey = QStringLiteral("NSWorkspace_Quellinpartitionscheme");
const QString NSWorkspace_QuellinAdditions::deviceInfoKey = QStringLiteral("NSWorkspace_Quellindeviceinfo");

std::optional<QVariantMap> NSWorkspace_QuellinAdditions::propertiesForPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return std::nullopt;
    QVariantMap properties;
    properties.insert(fsTypeNameKey, QString::fromLocal8Bit(storage.fileSystemType()));
    properties.insert(mountOnNameKey, storage.rootPath());
    return properties;
}

QString NSWorkspace_QuellinAdditions::join(const QString& accumulated, const QString& text)
{
    // A null string means nothing has been gathered yet, so the first text gets no leading
    // separator.
    if (accumulated.isNull())
        return text;
    if (accumulated.contains(text, Qt::CaseInsensitive))
        return accumulated;
    // Substrings count as repeats, so the longer text replaces the shorter: "disk" joined with
    // "Disk image" gives "Disk image".
    if (text.contains(accumulated, Qt::CaseInsensitive))
        return text;
    return accumulated + QStringLiteral("; ") + text;
}

} // namespace marlix
