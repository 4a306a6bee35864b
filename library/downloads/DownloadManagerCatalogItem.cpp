/*
 * Takes one catalog entry from its address to installed charts and tells how the installed edition
 * compares with the offered one. The constructor copies what it needs from the catalog entry,
 * while the paths are worked out on each call from the source, so they turn empty once the source
 * is gone. A download keeps a fixed order: remove an old package, announce the new one, fetch it,
 * install it through InstallJournal, record the edition, settle the package. status() later
 * compares that recorded date with the entry's own. Failed downloads and installations go through
 * fail(), which sets the text that lastError() returns.
 */
#include "library/downloads/DownloadManagerCatalogItem.h"

#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/InstallJournal.h"
#include "platform/Archive.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ShownAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <set>

namespace marlix {

namespace {

// One unzipper for the whole process, returned by reference so that setUnzipper() can assign to
// it. It is made on the first call and never deleted, so it stays usable while other static
// objects are destroyed at exit.
DownloadManagerCatalogItem::Unzipper& unzipper()
{
    static DownloadManagerCatalogItem::Unzipper* current = new DownloadManagerCatalogItem::Unzipper(
        [](const QString& archive, const QString& destination, QString* why) {
            if (Archive::unpack(archive, destination, why))
                return true;
            // `why` may be null, in which case the log line carries an empty reason.
            qCWarning(lcLibrary).noquote() << "Cannot unpack the chart package:" << (why ? *why : QString());
            return false;
        });
    return *current;
}

} // namespace

// Takes a plain integer, so a number outside Status can arrive; it falls to the default branch.
QString DownloadManagerCatalogItem::stringFromStatus(qint32 status)
{
    switch (status) {
    case kNew:
        return Bundle::localizedString(QStringLiteral("New"));
    case kUpdateAvailable:
        return Bundle::localizedString(QStringLiteral("Update Available"));
    case kUpToDate:
        return Bundle::localizedString(QStringLiteral("Up to Date"));
    default:
        return Bundle::localizedString(QStringLiteral("Unknown"));
    }
}

void DownloadManagerCatalogItem::setUnzipper(Unzipper unzip)
{
    // An empty function is ignored: calling one throws std::bad_function_call, and unpack() calls
    // whatever unzipper() holds without testing it.
    if (unzip)
        unzipper() = std::move(unzip);
}

// If `item` has already expired, the copied members keep their defaults: empty strings, no date
// and type 0.
DownloadManagerCatalogItem::DownloadManagerCatalogItem(std::weak_ptr<DownloadManagerCatalog> catalog,
                                                       std::weak_ptr<const ChartCatalogItem> item)
    : catalog_(std::move(catalog))
    , item_(std::move(item))
{
    if (const auto entry = item_.lock()) {
        key_ = entry->key().value_or(QString());
        name_ = entry->name().value_or(QString());
        url_ = entry->url().value_or(QString());
        date_ = entry->date();
        // The type belongs to the parsed catalog, not to the entry; without that catalog type_
        // stays 0.
        if (const auto parsed = entry->catalog())
            type_ = parsed->type();
        // Key "R12" with an address ending in "pack.zip" gives "R12_pack.zip". The key in front
        // keeps entries apart whose addresses end alike, and the longer name can't collide with
        // the entry's own content folder, which is the bare key.
        packageName_ = key_ + QLatin1Char('_') + DownloadManagerCatalog::lastPathComponent(url_);
    }
}

DownloadManagerCatalogItem::~DownloadManagerCatalogItem() = default;

// A source that is gone counts as unusable. The path methods below rely on this: they dereference
// catalog() right after this check.
bool DownloadManagerCatalogItem::hasUsablePaths() const
{
    const auto source = catalog();
    return source && hasUsablePathsIn(source->directory(), source->legacyCatalogFileName());
}

bool DownloadManagerCatalogItem::hasUsablePathsIn(const QString& directory, const QString& legacyCatalogName) const
{
    if (directory.isEmpty())
        return false;
    // Both names are appended to the folder as they stand, so both have to pass as file names
    // before a path is built from them.
    if (!DownloadManagerCatalog::isUsableFileName(key_) || !DownloadManagerCatalog::isUsableFileName(packageName_))
        return false;
    // The folder's files of earlier versions are not an entry's to replace.
    for (const QString& name : {key_, packageName_})
        if (name == QLatin1String(DownloadManagerCatalog::kStateFileName) || name == legacyCatalogName)
            return false;
    return true;
}

QString DownloadManagerCatalogItem::compressedPackagePath() const
{
    if (!hasUsablePaths())
        return {};
    return QDir(catalog()->directory()).filePath(packageName_);
}

QString DownloadManagerCatalogItem::contentDirectory() const
{
    if (!hasUsablePaths())
        return {};
    return QDir(catalog()->directory()).filePath(key_);
}

// Raster charts lie directly in the source's folder, which its entries share; any other type keeps
// them in the entry's own content folder.
QString DownloadManagerCatalogItem::chartsDirectory() const
{
    if (!hasUsablePaths())
        return {};
    return type_ == ChartCatalog::kRNCType ? catalog()->directory() : contentDirectory();
}

// A plain file under the key's name does not count, only a folder does.
bool DownloadManagerCatalogItem::contentDirectoryExists() const
{
    const QString path = contentDirectory();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Tells only that something exists at the package path, not that it is a complete package.
bool DownloadManagerCatalogItem::hasDownloadedCompressedPackage() const
{
    const QString path = compressedPackagePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

// More than a query: when a date is recorded but the content folder is gone, it has the source
// forget that date. This is why the method is not const.
qint32 DownloadManagerCatalogItem::status()
{
    const auto source = catalog();
    if (!source)
        return kNew;
    const auto installed = source->releaseDateForDownloadedItem(*this);
    if (!installed)
        return kNew;
    // Tested after the recorded date, so the warning is logged only for an entry that is recorded
    // as installed, not for one that never was.
    if (!date_) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("No release date available for download manager item!\n%1\n%2")
                                              .arg(QStringLiteral("catalog %1").arg(source->catalogFilePath()),
                                                   QStringLiteral("entry %1 (%2)").arg(key_, name_));
        return kNew;
    }
    // Dates are compared for equality, not for order. Installed on day 10 and offered as day 5 is
    // still kUpdateAvailable, so a catalog that goes back to an older edition offers it.
    if (contentDirectoryExists())
        return *installed == *date_ ? kUpToDate : kUpdateAvailable;
    if (source->clearReleaseDateFromCatalogStateForDownloadedItem(*this))
        source->clearCachedState();
    return kNew;
}

// Past the early checks the outcome arrives through the handler given to HttpDownload::start,
// which calls `completion` once on each of its three ways out: download error, no file, or
// installation tried.
std::shared_ptr<HttpDownload> DownloadManagerCatalogItem::downloadWithProgress(Progress progress, Completion completion,
                                                                               HttpDownloadOptions options)
{
    if (!item() || !catalog() || !hasUsablePaths()) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Catalog item %1 is no longer in its source's catalog; not downloaded")
                                              .arg(key_);
        fail(QStringLiteral("the entry is no longer in its source's catalog"));
        return nullptr;
    }
    // Reset before the attempt, so that lastError() and wasStopped() speak of this run and not of
    // the one before.
    lastError_.clear();
    stopped_ = false;
    if (hasDownloadedCompressedPackage())
        deleteCompressedPackage();
    // Announced before a byte of it is written: whatever stops this run, the next start removes
    // the package.
    QString why;
    if (!InstallJournal::announcePackage(compressedPackagePath(), &why)) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Cannot download %1: %2").arg(key_, why);
        fail(why);
        return nullptr;
    }
    // The address as the log may carry it: a presigned package address holds its signature in
    // the query, and an address may hold a user and password.
    const QString address = shownAddress(url_);
    // Cap: a zipped chart package (a whole region's exchange set) stays under 4 GiB.
    options.maxBytes = qint64(4) << 30;
    // The handler holds a shared pointer to this entry, which keeps it alive until the download
    // ends even if the catalog drops it. The package path is captured now because
    // compressedPackagePath() turns empty once the source is gone, and settlePackage() still needs
    // it then.
    return HttpDownload::start(
        QUrl(url_), compressedPackagePath(), std::move(progress),
        [self = shared_from_this(), address, package = compressedPackagePath(),
         completion = std::move(completion)](const QString& location, const QString& error) {
            const auto done = [&completion](bool success, const QString& charts) {
                if (completion)
                    completion(success, charts);
            };
            // fail() runs before `done`, so a completion that reads lastError() already finds the
            // reason.
            if (!error.isEmpty()) {
                qCWarning(lcLibrary).noquote() << QStringLiteral("Catalog item download failed for url:[%1]\n%2").arg(address, error);
                self->fail(error);
                InstallJournal::settlePackage(package);
                done(false, QString());
                return;
            }
            // A download without an error must still have left a file; otherwise the installation
            // would start on nothing.
            if (location.isEmpty() || !QFileInfo::exists(location)) {
                qCWarning(lcLibrary).noquote() << QStringLiteral("Catalog item download failed for url:[%1] with unknown error").arg(address);
                self->fail(QStringLiteral("the download left no file"));
                InstallJournal::settlePackage(package);
                done(false, QString());
                return;
            }
            // The edition is recorded inside the installation, once the new content is in place
            // and before the old one goes: a recorded edition is always the one installed.
            const std::weak_ptr<DownloadManagerCatalogItem> weak = self;
            // If the source went away while the download ran, the paths are empty and unpack()
            // refuses before this callback is reached.
            const bool unpacked = self->unpack([weak] {
                const auto item = weak.lock();
                const auto source = item ? item->catalog() : nullptr;
                if (!source)
                    return;
                // Recorded first, then the cache is dropped, so that a later read of the state is
                // not answered from before the recording.
                source->updateCatalogStateWithReleaseDateForDownloadedItem(*item);
                source->clearCachedState();
            });
            // Installed or refused, the package has served; one a kill stopped is the recovery's.
            if (!self->installStopped_)
                InstallJournal::settlePackage(package);
            done(unpacked, self->chartsDirectory());
        },
        std::move(options));
}

// Returns false in every case, so callers can write `return fail(...)`. An empty reason is
// replaced, since an empty lastError_ means that nothing failed. Clearing stopped_ keeps failure
// and user stop from both being set.
bool DownloadManagerCatalogItem::fail(const QString& why)
{
    lastError_ = why.isEmpty() ? QStringLiteral("unknown error") : why;
    stopped_ = false;
    return false;
}

// The opposite of fail(), and each undoes the other: for a stopped download whose handler also
// reports an error, this has to be called after that handler.
void DownloadManagerCatalogItem::markStopped()
{
    lastError_.clear();
    stopped_ = true;
}

// Builds the callbacks for InstallJournal::install and turns its three outcomes into a bool. The
// bool can't tell a stop from a failure, so installStopped_ carries that difference to
// downloadWithProgress().
bool DownloadManagerCatalogItem::unpack(const std::function<void()>& record)
{
    installStopped_ = false;
    if (!hasDownloadedCompressedPackage())
        return fail(QStringLiteral("the package is not there"));
    const QString charts = chartsDirectory();
    const bool raster = type_ == ChartCatalog::kRNCType;
    // Accepts whatever it is given. Of the callbacks built here, only the unzip and the raster
    // scatter can report a failure.
    const auto ready = [](const QString&, QString*) { return true; };
    // Raster charts leave the unpacked package for the source's folder inside the swap, under
    // the journal; what the package keeps besides is swapped in as the content folder.
    InstallJournal::Scatter scatter;
    // For other types `scatter` stays an empty function. `installed` is the folder of the edition
    // still in place, whose chart list tells which charts have to go.
    if (raster)
        scatter = [charts, installed = contentDirectory()](const QString& unpacked,
                                                           std::vector<InstallJournal::FileMove>* moves, QString* why) {
            return rasterChartMoves(unpacked, installed, charts, moves, why);
        };
    // Refers to the caller's `record`, so it must not be used after unpack() has returned. Without
    // a `record` the step still counts as done.
    const auto recordEdition = [&record](QString*) {
        if (record)
            record();
        return true;
    };
    const auto unzip = [](const QString& zip, const QString& folder, QString* why) { return unzipper()(zip, folder, why); };
    QString why;
    switch (InstallJournal::install(compressedPackagePath(), contentDirectory(), QString(), ready, recordEdition, &why,
                                    unzip, scatter)) {
    case InstallJournal::Outcome::installed:
        lastError_.clear();
        return true;
    case InstallJournal::Outcome::stopped:
        // Tells downloadWithProgress() not to settle the package, which the recovery still needs.
        installStopped_ = true;
        return fail(QStringLiteral("the installation was stopped"));
    case InstallJournal::Outcome::failed:
        break;
    }
    qCWarning(lcLibrary).noquote() << QStringLiteral("Cannot install %1: %2").arg(contentDirectory(), why);
    return fail(why.isEmpty() ? QStringLiteral("the package could not be unpacked") : why);
}

// A package that is not there counts as a failure and is logged, which is why
// downloadWithProgress() asks hasDownloadedCompressedPackage() first.
bool DownloadManagerCatalogItem::deleteCompressedPackage()
{
    const QString path = compressedPackagePath();
    QFile file(path);
    if (path.isEmpty() || !file.remove()) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Failed to delete catalog item package after unpacking it\nPath: %1\nError: %2")
                                              .arg(path, file.errorString());
        return false;
    }
    return true;
}

// Moves nothing itself: it appends to `moves` and writes the list file. `taken` joins the two
// halves: the names claimed by the walk become the new list, and names of the previous list that
// are not among them become drops.
bool DownloadManagerCatalogItem::rasterChartMoves(const QString& unpacked, const QString& installed,
                                                  const QString& toFolder, std::vector<InstallJournal::FileMove>* moves,
                                                  QString* why)
{
    std::set<QString> taken;
    // Depth first in name order, links not followed (the unzipper makes none).
    std::function<bool(const QString&)> walk = [&](const QString& path) {
        // Sorted by name so that the choice between files of one name does not depend on the order
        // the file system returns.
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() && !entry.isSymLink()) {
                if (!walk(entry.absoluteFilePath()))
                    return false;
                continue;
            }
            const QString lower = entry.fileName().toLower();
            const QString extension = QFileInfo(lower).suffix();
            if ((extension != QLatin1String("kap") && extension != QLatin1String("bsb")) || entry.isSymLink())
                continue;
            // With "A/One.KAP" and "B/one.kap" both names become "one.kap"; the second insert
            // fails, so the file from B stays where it is.
            if (!taken.insert(lower).second) {
                qCWarning(lcLibrary).noquote() << QStringLiteral("Raster chart %1 has the name of another in its package; it stays in the package")
                                                      .arg(entry.absoluteFilePath());
                continue;
            }
            moves->push_back({entry.absoluteFilePath(), QDir(toFolder).filePath(lower), false});
        }
        return true;
    };
    // Checked before anything is planned: joined to an empty folder, the names would become paths
    // relative to the working directory.
    if (toFolder.isEmpty()) {
        *why = QStringLiteral("the source has no folder for its raster charts");
        return false;
    }
    if (!walk(unpacked))
        return false;
    // The new edition's list, in its package folder for the edition after it.
    QByteArray list;
    // The set is sorted, so the list is too. A package without raster charts writes an empty list.
    for (const QString& name : taken)
        list += name.toUtf8() + '\n';
    // QSaveFile puts the file in place only on commit(), so a failed write leaves no half list to
    // mislead the next edition.
    QSaveFile file(QDir(unpacked).filePath(QLatin1String(kRasterChartList)));
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size() || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    // What the edition in place placed and this one does not bring. An edition installed
    // without a list (before lists were kept) has none to drop.
    QFile previous(QDir(installed).filePath(QLatin1String(kRasterChartList)));
    if (installed.isEmpty() || !previous.open(QIODevice::ReadOnly))
        return true;
    // Reads at most 16 MiB. "a.kap\nb.kap\n" splits into "a.kap", "b.kap" and an empty piece,
    // which the next test skips.
    for (const QByteArray& line : previous.read(16 << 20).split('\n')) {
        const QString name = QString::fromUtf8(line);
        // Only plain chart names of this folder: the list is a file on the disk.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name.startsWith(QLatin1Char('.'))
            || taken.count(name) || name != name.toLower())
            continue;
        const QString extension = QFileInfo(name).suffix();
        if (extension != QLatin1String("kap") && extension != QLatin1String("bsb"))
            continue;
        // A drop has no source path and sets the last flag. If the old list holds a.kap and b.kap
        // and the new edition brings only a.kap, b.kap is the one pushed here.
        moves->push_back({QString(), QDir(toFolder).filePath(name), false, true});
    }
    return true;
}

} // namespace marlix
