/*
 * Answers questions about chart folders from the disk as it is at the call; the class keeps no
 * state. For loose cells whose folder takes no file, keptCatalogueFolder derives a folder from the
 * cells' path, prepareKeptCatalogueFolder makes it with its link, and isPresent later follows that
 * link to see whether the cells are there. A changed derivation would give another folder for the
 * same cells.
 */
#include "library/ChartManagerVolumes.h"

#include "charts/s57/S57CatalogRecords.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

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
    // Sorted by name so that the last choice does not depend on the order in which the file system
    // lists the entries.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString found;
    for (const QString& name : names) {
        if (name.compare(QLatin1String("catalog.031"), Qt::CaseInsensitive) != 0)
            continue;
        if (name == QLatin1String("CATALOG.031"))
            return dir.filePath(name);
        // "Catalog.031" replaces an earlier find, any other spelling is taken only while there is
        // none: of "CATalog.031", "Catalog.031" and "catalog.031" the second is kept.
        if (name == QLatin1String("Catalog.031") || found.isEmpty())
            found = name;
    }
    return found.isEmpty() ? QString() : dir.filePath(found);
}

bool ChartManagerVolumes::isOnDodRootVolume(const QString& path)
{
    // The volume is looked up by the parent folder. Without a valid one both facts are empty, and
    // only the test on the path's text can say yes.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return isDodRoot(path, storage.isValid() ? storage.rootPath() : QString(), storage.isValid() ? storage.name() : QString());
}

bool ChartManagerVolumes::isDodRoot(const QString& path, const QString& mountRoot, const QString& label)
{
    // The closing slash keeps out longer names such as "/Volumes/DOD_ROOT2/".
    if (path.startsWith(QLatin1String("/Volumes/DOD_ROOT/"), Qt::CaseInsensitive))
        return true;
    if (isDodRootName(label))
        return true;
    if (!mountRoot.isEmpty() && mountRoot != QLatin1String("/") && isDodRootName(QFileInfo(mountRoot).fileName()))
        return true;
    return false;
}

std::optional<SaveFailure> ChartManagerVolumes::cannotWrite(const QString& path)
{
    AtomicFile probe;
    if (probe.create(QFile::encodeName(path).toStdString())) {
        probe.discard();
        return std::nullopt;
    }
    return SaveFailure{path, probe.errorNumber(), QString::fromStdString(probe.error())};
}

QString ChartManagerVolumes::keptCatalogueFolder(const QString& cellFolder)
{
    // Cleaned first, so that "/a/b/" and "/a/./b" share one key.
    const QString absolute = QDir::cleanPath(QFileInfo(cellFolder).absoluteFilePath());
    // The folder's own name for the reader of the data folder, the path's hash for the key.
    QString name = QFileInfo(absolute).fileName();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'))
            c = u'_';
    // Replacing and cutting can make two names equal; the key, hashed from the whole unaltered
    // path, keeps their folders apart. "/media/x/My Cells" gives "My_Cells-" and sixteen hex
    // digits.
    name = name.left(40);
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(absolute), QCryptographicHash::Sha256).toHex().left(16);
    return Paths::libraryDir() + QStringLiteral("/Catalogues/") + (name.isEmpty() ? QString() : name + u'-') +
           QString::fromLatin1(key);
}

bool ChartManagerVolumes::isPresent(const QString& path)
{
    const QFileInfo listed(path);
    if (!listed.exists())
        return false;
    // A catalogue kept in the data folder is always there; its cells are where the link leads.
    const QFileInfo cells(listed.dir().filePath(QLatin1String(kCellsLink)));
    if (!listed.isFile() || !cells.isSymLink())
        return true;
    // exists follows the link, so a dangling link gives false here although isSymLink was true.
    if (!cells.exists())
        return false;
    // The folder it leads to may be there without the medium: an unmounted stick leaves its
    // mount point, an empty folder. Present when at least one cell it lists is there (a read
    // finds none otherwise, and would take the set off the library).
    S57CatalogRecords records;
    return records.load(QFile::encodeName(listed.filePath()).toStdString());
}

bool ChartManagerVolumes::prepareKeptCatalogueFolder(const QString& cellFolder, SaveFailure* failure)
{
    const QString folder = keptCatalogueFolder(cellFolder);
    const QString target = QDir::cleanPath(QFileInfo(cellFolder).absoluteFilePath());
    const QString link = folder + u'/' + QLatin1String(kCellsLink);
    const auto fail = [&](const QString& file, int errorNumber, const QString& detail) {
        if (failure)
            *failure = SaveFailure{file, errorNumber, detail};
        return false;
    };
    QString why;
    int errorNumber = 0;
    if (!Paths::ensureDir(folder, &why, &errorNumber))
        return fail(folder, errorNumber, why);
    const QFileInfo existing(link);
    // A repeated call for the same cells ends here and leaves the link alone.
    if (existing.isSymLink() && existing.symLinkTarget() == target)
        return true;
    // isSymLink is asked as well because exists is false for a dangling link, which would still
    // make symlink fail. unlink takes away the link, not the folder it leads to.
    if ((existing.exists() || existing.isSymLink()) && ::unlink(QFile::encodeName(link).constData()) != 0)
        return fail(link, errno, QStringLiteral("cannot replace the link %1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno))));
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        return fail(link, errno, QStringLiteral("cannot make the link %1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

} // namespace marlix
