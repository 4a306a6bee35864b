/*
 * Keeps the user's chart sources in a property list file and shows them as table rows with name,
 * release date, folder and status. The vector, the file and the rows seen by views have to agree,
 * so edits change the vector, save the whole list and signal the views; replacing and deleting
 * take the change back when the save fails. Files of a catalog are removed only after the list is
 * saved. Loading, adding or changing an address also looks for catalogs of the older folder layout
 * to take over. recoverInstalls() stands apart: it works on a temporary model and clears what an
 * interrupted run left behind.
 */
#include "library/downloads/DownloadManagerModel.h"

#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/InstallJournal.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/SaveReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace marlix {

// Made on the first call, which also reads the sources file, and never deleted.
DownloadManagerModel* DownloadManagerModel::sharedManager()
{
    static DownloadManagerModel* shared = new DownloadManagerModel(defaultUserCatalogsPath());
    return shared;
}

QString DownloadManagerModel::defaultUserCatalogsPath()
{
    return Paths::preferencesDir() + QStringLiteral("/MarlixChartCatalogs.plist");
}

// Constructing a model can write to the disk: loadCatalogs() ends by adopting legacy catalogs,
// which copies files. This also holds for the temporary model in recoverInstalls().
DownloadManagerModel::DownloadManagerModel(const QString& userCatalogsPath, QObject* parent)
    : QAbstractTableModel(parent)
    , userCatalogsPath_(userCatalogsPath)
{
    loadCatalogs();
}

DownloadManagerModel::~DownloadManagerModel() = default;

const DownloadManagerModel::Catalogs& DownloadManagerModel::userCatalogs() const { return userCatalogs_; }

// Reads into a local list and swaps it in under a model reset, so views never see half a list. A
// missing file gives an empty list without a log line, an unreadable one or one that is not a list
// gives an empty list with a warning, and elements that are not dictionaries are skipped.
void DownloadManagerModel::loadCatalogs()
{
    Catalogs read;
    QVariant value;
    QString why;
    if (QFileInfo::exists(userCatalogsPath_)) {
        if (!PropertyList::readFile(userCatalogsPath_, value, &why))
            qCWarning(lcLibrary).noquote() << "Cannot read the chart sources:" << why;
        else if (value.typeId() != QMetaType::QVariantList)
            qCWarning(lcLibrary).noquote() << "The chart sources file is not a list:" << userCatalogsPath_;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant& element : list)
            if (element.typeId() == QMetaType::QVariantMap)
                read.push_back(DownloadManagerCatalog::fromDictionary(element.toMap()));
    }
    beginResetModel();
    userCatalogs_ = std::move(read);
    endResetModel();
    // Done after the reset, since it works on the new userCatalogs_.
    adoptLegacyCatalogs();
}

namespace {

// The addresses of the first packages a catalog file lists (its "zipfile_location" texts): a
// sample, read as far as it goes, is enough to tell where the catalog was published.
QList<QUrl> packageAddresses(const QString& path, int most = 64)
{
    QList<QUrl> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on an XML error, so a damaged or cut file yields the addresses found
    // before that point.
    while (!xml.atEnd() && found.size() < most) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("zipfile_location"))
            continue;
        const QUrl url(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        // Addresses without a host are left out, as closeness() compares hosts first.
        if (url.isValid() && !url.host().isEmpty())
            found << url;
    }
    return found;
}

// How closely the packages lie to a catalog address: -1 when one lies on another host, else how
// many leading folders of the address's path every package's path shares.
int closeness(const QUrl& address, const QList<QUrl>& packages)
{
    // For an address path /charts/ras/list.xml the folders are "charts" and "ras". A package at
    // /charts/ras/a.zip shares both, one at /charts/enc/b.zip only the first, so the two together
    // give 1.
    QStringList folders = address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!folders.isEmpty())
        folders.removeLast();
    // Starts at the full depth and can only shrink. Without packages it would stay there and look
    // like a perfect match, so the caller uses -1 for an empty list instead.
    qsizetype shared = folders.size();
    for (const QUrl& package : packages) {
        if (package.host().compare(address.host(), Qt::CaseInsensitive) != 0)
            return -1;
        const QStringList parts = package.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        qsizetype n = 0;
        // `n + 1` keeps the package's own file name out of the comparison, so only its folders
        // count.
        while (n < shared && n + 1 < parts.size() && parts[n] == folders[n])
            ++n;
        shared = n;
    }
    return int(shared);
}

} // namespace

void DownloadManagerModel::adoptLegacyCatalogs()
{
    // A catalog an earlier version kept in a folder, named by the last part of the address, held
    // whichever source of that folder wrote it last. It becomes the catalog of the source it can
    // be shown to come from: the one source that names it, or of several, the one whose address
    // the packages it lists lie on (the same host, then the most folders in common); when that
    // cannot be told, of none. A source without one shows "(Please update first)" until its own
    // update. Each copy is its source's own from then on, and its next update replaces it.
    std::map<QString, std::vector<std::shared_ptr<DownloadManagerCatalog>>> naming;
    // Grouped by cleaned path, so that sources spelling the same file differently are weighed
    // against each other.
    for (const auto& source : userCatalogs_) {
        const QString legacy = source->legacyCatalogFilePath();
        if (!legacy.isEmpty() && QFileInfo(legacy).isFile())
            naming[QDir::cleanPath(legacy)].push_back(source);
    }
    for (const auto& [legacy, sources] : naming) {
        // With nobody left to serve, the legacy file need not be parsed.
        if (std::all_of(sources.begin(), sources.end(), [](const auto& s) { return s->hasDownloaded(); }))
            continue;
        // One address (several sources may share it) is the origin.
        const auto addressOf = [](const DownloadManagerCatalog& source) {
            // The scheme is dropped and "." and ".." segments are resolved, so addresses differing
            // only in these count as one origin.
            return QUrl(source.url()).adjusted(QUrl::NormalizePathSegments).toString(QUrl::RemoveScheme);
        };
        QString origin = addressOf(*sources.front());
        // True at once for a single source or for sources sharing one address; the package
        // addresses are read only when the addresses differ.
        bool shown = std::all_of(sources.begin(), sources.end(), [&](const auto& s) { return addressOf(*s) == origin; });
        if (!shown) {
            const QList<QUrl> packages = packageAddresses(legacy);
            // Because a candidate has to exceed -1, a source on another host than the packages is
            // never chosen, and an empty package list leaves `shown` false.
            int best = -1;
            for (const auto& source : sources) {
                const int close = packages.isEmpty() ? -1 : closeness(QUrl(source->url()), packages);
                // A better match also wipes out an earlier tie. Three different addresses with
                // closeness 1, 1 and 2 set `shown` to true, then false, then true again for the
                // third.
                if (close > best) {
                    best = close;
                    origin = addressOf(*source);
                    shown = true;
                } else if (close == best && close >= 0 && addressOf(*source) != origin) {
                    shown = false;  // two addresses fit as well: nobody can tell
                }
            }
        }
        for (const auto& source : sources) {
            // A source that has its own catalog keeps it; the legacy file never replaces it.
            if (source->hasDownloaded())
                continue;
            if (!shown || addressOf(*source) != origin) {
                qCInfo(lcLibrary).noquote()
                    << QStringLiteral("%1 is not shown to be the catalog of chart source \"%2\"; it shows none until updated")
                           .arg(legacy, source->name());
                continue;
            }
            if (!source->adoptLegacyCatalog())
                qCWarning(lcLibrary).noquote() << QStringLiteral("%1 could not be copied as the catalog of chart source \"%2\"")
                                                      .arg(legacy, source->name());
        }
    }
}

// Writes the whole list from memory each time. On failure the vector is left as it is, and undoing
// the change is up to the caller.
bool DownloadManagerModel::saveCatalogs()
{
    QVariantList list;
    for (const auto& catalog : userCatalogs_)
        list.append(catalog->toDictionary());
    QString why;
    if (!SaveReports::writePropertyList(userCatalogsPath_, list, &why)) {
        qCWarning(lcLibrary).noquote() << "Cannot save the chart sources:" << why;
        return false;
    }
    return true;
}

// The new source goes to the end of the list. A false result can mean that the row was added but
// not saved.
bool DownloadManagerModel::addCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog)
{
    if (!catalog)
        return false;
    const int row = int(userCatalogs_.size());
    // Qt requires this call before the vector grows, with the row numbers the new rows will have.
    beginInsertRows(QModelIndex(), row, row);
    userCatalogs_.push_back(catalog);
    endInsertRows();
    const bool saved = saveCatalogs();
    // The new source may name a folder that holds a legacy catalog, and it also counts as a
    // further candidate for that file.
    adoptLegacyCatalogs();
    return saved;
}

bool DownloadManagerModel::replaceCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog,
                                          const std::shared_ptr<DownloadManagerCatalog>& replacement)
{
    const auto found = std::find(userCatalogs_.begin(), userCatalogs_.end(), catalog);
    if (!catalog || !replacement || found == userCatalogs_.end())
        return false;
    const int row = int(found - userCatalogs_.begin());
    // The same source, edited: its state (installed editions, release date) stays its own.
    replacement->setIdentifier(catalog->identifier());
    *found = replacement;
    // On failure the old pointer goes back into its row. No signal has been sent yet, so the views
    // have nothing to undo.
    if (!saveCatalogs()) {
        userCatalogs_[size_t(row)] = catalog;
        return false;
    }
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    // The order matters: adoptLegacyCatalogs() passes over a source that already has a catalog, so
    // the old file must go first, and the catalog date is taken only once it is settled which
    // catalog the source has now.
    if (replacement->url() != catalog->url()) {
        // The catalog of the old address is no catalog of the new one.
        replacement->deleteCatalogFile();
        adoptLegacyCatalogs();
        replacement->updateCatalogStateWithCatalogDate();
        // Signalled a second time because the release date and status may have changed since the
        // first signal.
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    return true;
}

// A source that is not in the list gives true, as nothing is left to delete; false means that the
// shortened list could not be saved.
bool DownloadManagerModel::deleteCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog)
{
    const auto found = std::find(userCatalogs_.begin(), userCatalogs_.end(), catalog);
    if (!catalog || found == userCatalogs_.end()) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Tried to delete a catalog (%1) but couldn't find it.")
                                              .arg(catalog ? catalog->name() : QString());
        return true;
    }
    const int row = int(found - userCatalogs_.begin());
    beginRemoveRows(QModelIndex(), row, row);
    userCatalogs_.erase(found);
    endRemoveRows();
    if (!saveCatalogs()) {
        // Brings the row back from the file. The reload makes new catalog objects, so pointers
        // held from before no longer match a row.
        loadCatalogs();
        return false;
    }
    // Only after the save: a source still in the file would otherwise come back without its state
    // and catalog.
    catalog->deleteCatalogState();
    catalog->deleteCatalogFile();
    return true;
}

namespace {

// Uses std::rename because the caller reports errno when it fails.
bool renameOnDisk(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The entries recorded as installed in `folder` (by its sources and by the folder's state file
// of an earlier version) whose content folder is missing.
QStringList recordedButMissing(const QString& folder, const DownloadManagerModel::Catalogs& sources)
{
    QStringList keys;
    const auto take = [&](const QVariantMap& state) {
        const QVariantMap dates = state.value(QStringLiteral("item_dates")).toMap();
        for (auto it = dates.begin(); it != dates.end(); ++it) {
            const QFileInfo content(QDir(folder).filePath(it.key()));
            // exists() follows links, so a dangling link reads as missing although the name is in
            // use; isSymLink() rules that out. The last test avoids listing a key twice when
            // several states record it, which would spoil the caller's check for exactly one.
            if (DownloadManagerCatalog::isUsableFileName(it.key()) && !content.exists() && !content.isSymLink() &&
                !keys.contains(it.key()))
                keys << it.key();
        }
    };
    QVariant legacy;
    const QString legacyPath = QDir(folder).filePath(QLatin1String(DownloadManagerCatalog::kStateFileName));
    if (QFileInfo::exists(legacyPath) && PropertyList::readFile(legacyPath, legacy) &&
        legacy.typeId() == QMetaType::QVariantMap)
        take(legacy.toMap());
    for (const auto& source : sources)
        if (const auto state = source->catalogState())
            take(*state);
    return keys;
}

// The unpacking folders of earlier versions, which swapped an entry's content folder in by two
// renames without a journal: installed folder -> "previous", then "content" -> installed folder.
int recoverUnpackFolders(const QString& folder, const DownloadManagerModel::Catalogs& sources,
                         const QDateTime& startedAt)
{
    // Counts every leftover examined, including those that are kept.
    int found = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral(".marlix-unpack-*")},
                                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A folder changed at or after the start may belong to the running program, so it is left
        // alone.
        if (entry.isSymLink() || entry.lastModified() >= startedAt)
            continue;
        ++found;
        const QDir staging(entry.absoluteFilePath());
        const QString previous = staging.filePath(QStringLiteral("previous"));
        // The pair of names tells how far the swap came. Both present: the first rename was done
        // and the second was not. Only "previous": both were done and it holds the replaced
        // edition. Only "content": the swap had not begun and the installed folder is untouched.
        if (QFileInfo(previous).isDir() && QFileInfo::exists(staging.filePath(QStringLiteral("content")))) {
            // Stopped between the two renames: the installed edition is in "previous".
            const QStringList missing = recordedButMissing(folder, sources);
            // Exactly one missing entry identifies the owner; with none or several a guess could
            // put charts under the wrong key. The list is worked out anew for each folder, so an
            // entry just put back no longer counts as missing.
            if (missing.size() != 1) {
                qCWarning(lcLibrary).noquote()
                    << QStringLiteral("%1 holds a chart package edition that was being replaced; it is kept, as the entry "
                                      "it belongs to cannot be told (move its folder \"previous\" back by hand)")
                           .arg(entry.absoluteFilePath());
                continue;
            }
            const QString target = QDir(folder).filePath(missing.front());
            if (!renameOnDisk(previous, target)) {
                qCWarning(lcLibrary).noquote()
                    << QStringLiteral("Cannot put back %1 from %2: %3").arg(target, previous, QString::fromLocal8Bit(std::strerror(errno)));
                continue;
            }
            qCInfo(lcLibrary).noquote() << QStringLiteral("An interrupted chart installation undone: %1 is back").arg(target);
        } else {
            qCInfo(lcLibrary).noquote() << QStringLiteral("Removing an unfinished chart unpacking: %1").arg(entry.absoluteFilePath());
        }
        // Reached only when "previous" has been moved back or is not needed. The `continue`
        // statements above keep a folder that may hold the only copy of an edition.
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
    return found;
}

} // namespace

// Returns how many leftovers were found. `startedAt` separates them from this run's own work: only
// older files and folders are touched here.
int DownloadManagerModel::recoverInstalls(const QString& userCatalogsPath, const QDateTime& startedAt)
{
    if (!QFileInfo::exists(userCatalogsPath))
        return 0;
    const DownloadManagerModel list(userCatalogsPath);
    std::map<QString, Catalogs> byFolder;
    for (const auto& source : list.userCatalogs()) {
        const QString folder = source->directory();
        // Grouped by canonical path, so a folder reached through links or different spellings is
        // recovered once, with the states of all its sources together.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            byFolder[QFileInfo(folder).canonicalFilePath()].push_back(source);
    }
    int found = 0;
    for (const auto& [folder, sources] : byFolder) {
        // The journal goes first, so that the search for missing content folders sees what it has
        // put back.
        found += InstallJournal::recover(folder, startedAt);
        found += recoverUnpackFolders(folder, sources, startedAt);
    }
    // A catalog's answer, or a catalog being taken from a folder, when a kill came.
    for (const auto& source : list.userCatalogs()) {
        if (source->catalogFilePath().isEmpty())
            continue;
        for (const char* suffix : {DownloadManagerCatalog::kDownloadSuffix, ".copy"}) {
            const QFileInfo left(source->catalogFilePath() + QLatin1String(suffix));
            // Unlike unpacking folders, these files are counted only when they were really
            // removed.
            if (left.isFile() && left.lastModified() < startedAt && QFile::remove(left.absoluteFilePath()))
                ++found;
        }
    }
    return found;
}

// Refreshes the cells of existing rows and does not announce added or removed ones. The test for
// an empty list keeps row -1 out of the signal.
void DownloadManagerModel::reloadData()
{
    if (!userCatalogs_.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(userCatalogs_.size()) - 1, ColumnCount - 1));
}

// Compares the pointer without dereferencing it, so a catalog that has left the list simply
// matches no row.
void DownloadManagerModel::reloadCatalog(const DownloadManagerCatalog* catalog)
{
    for (std::size_t row = 0; row < userCatalogs_.size(); ++row)
        if (userCatalogs_[row].get() == catalog)
            Q_EMIT dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
}

// Untranslated names that link a column number to objectValue(); data() goes through them, and
// headerData() hands them out under ColumnIdentifierRole.
QString DownloadManagerModel::columnIdentifier(int column)
{
    switch (column) {
    case NameColumn:
        return QStringLiteral("name");
    case ReleasedColumn:
        return QStringLiteral("released");
    case PathColumn:
        return QStringLiteral("path");
    case StatusColumn:
        return QStringLiteral("status");
    default:
        return {};
    }
}

// Chooses by identifier rather than by number; an unknown identifier gives a null string.
QString DownloadManagerModel::objectValue(const QString& column, DownloadManagerCatalog& catalog) const
{
    if (column == QLatin1String("name"))
        return catalog.name();
    if (column == QLatin1String("released")) {
        if (const auto date = catalog.releaseDate())
            return NSDateFormatter_Catalog::catalogTimestampText(*date);
        return QStringLiteral("(%1)").arg(Bundle::localizedString(QStringLiteral("Please update first")));
    }
    if (column == QLatin1String("path"))
        return catalog.directory();
    if (column == QLatin1String("status"))
        return catalog.updateStatus();
    return {};
}

// A table has no child rows, so a valid parent gives 0, as Qt expects of flat models;
// columnCount() does the same.
int DownloadManagerModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(userCatalogs_.size());
}

int DownloadManagerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Answers two roles: display text for each column and a tool tip for the status column. An invalid
// index or a row past the end gives an empty QVariant.
QVariant DownloadManagerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(userCatalogs_.size()))
        return {};
    // A long failure is cut in its cell; its tool tip holds it whole.
    if (role == Qt::ToolTipRole && index.column() == StatusColumn) {
        // An empty status gives an invalid QVariant, so no blank tool tip appears.
        const QString text = userCatalogs_[size_t(index.row())]->updateStatus();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (role != Qt::DisplayRole)
        return {};
    return objectValue(columnIdentifier(index.column()), *userCatalogs_[size_t(index.row())]);
}

QVariant DownloadManagerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bounds check also protects the array access below.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == ColumnIdentifierRole)
        return columnIdentifier(section);
    if (role == Qt::DisplayRole) {
        // The order must follow the column numbers, with one text for each column; a new column
        // needs an entry here and in columnIdentifier(). The texts are keys for the string table.
        static const char* const kHeaders[] = {"Name", "Released", "Folder", "Status"};
        return Bundle::localizedString(QString::fromLatin1(kHeaders[section]));
    }
    return {};
}

} // namespace marlix
