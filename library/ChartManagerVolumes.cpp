#include "library/ChartManagerVolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace marlix {

namespace {

bool isDodRootName(const QString& name)
{
    return name.compare(QLatin1String("DOD_ROOT"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString ChartManagerVolumes::catalogInFolder(const QString& folder)
{
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString found;
    for (const QString& name : names) {
        if (name.compare(QLatin1String("catalog.031"), Qt::CaseInsensitive) != 0)
            continue;
        if (name == QLatin1String("CATALOG.031"))
            return dir.filePath(name);
        if (name == QLatin1String("Catalog.031") || found.isEmpty())
            found = name;
    }
    return found.isEmpty() ? QString() : dir.filePath(found);
}

bool ChartManagerVolumes::isOnDodRootVolume(const QString& path)
{
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return isDodRoot(path, storage.isValid() ? storage.rootPath() : QString(), storage.isValid() ? storage.name() : QString());
}

bool ChartManagerVolumes::isDodRoot(const QString& path, const QString& mountRoot, const QString& label)
{
    if (path.startsWith(QLatin1String("/Volumes/DOD_ROOT/"), Qt::CaseInsensitive))
        return true;
    if (isDodRootName(label))
        return true;
    if (!mountRoot.isEmpty() && mountRoot != QLatin1String("/") && isDodRootName(QFileInfo(mountRoot).fileName()))
        return true;
    return false;
}

} // namespace marlix
