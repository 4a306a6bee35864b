/*
 * Keeps the user's list of chart catalogs, reads and writes it as a property list, and answers the
 * outline's questions about rows and cells. Each listed catalog sits in three containers under one
 * mutex: in order of adding, in order of name, and in a hash by case-folded path that catches
 * duplicates; whoever changes one must change the others under the same lock. Lookups and row
 * queries work on copies, so sets and folders are searched without the lock. A visibility change
 * drives the controller's loading and unloading, then saves the list and signals the outline.
 */
#include "library/ChartManagerModel.h"

#include "library/ChartManagerVolumes.h"

#include "core/Alert.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartManagerController.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/SaveReports.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <map>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// "1,234,567": thousands grouped with commas whatever the locale.
QString groupedNumber(std::uint32_t value)
{
    QString digits = QString::number(value);
    // Works from the right, so a comma put in does not shift the places still to come. 1234567
    // gets commas at 4 and then at 1, giving 1,234,567; 350 starts at 0 and gets none.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace

// The static is set up once, even with several threads asking, and nobody gets the pointer before
// load() has finished. Nothing reached from load() may call this function, since entering the
// set-up again is undefined.
ChartManagerModel* ChartManagerModel::chartManager()
{
    static ChartManagerModel* shared = [] {
        auto* model = new ChartManagerModel(defaultFilePath());
        model->load();
        return model;
    }();
    return shared;
}

QString ChartManagerModel::defaultFilePath()
{
    return Paths::preferencesDir() + QStringLiteral("/MarlixCharts.plist");
}

// Only notes the path. The list stays empty until load() is called, as chartManager() does for the
// shared model.
ChartManagerModel::ChartManagerModel(const QString& filePath, QObject* parent)
    : QObject(parent), filePath_(filePath)
{
}

ChartManagerModel::~ChartManagerModel() = default;

// Writes the catalogs in the order they were added, not by name. A failure is logged and returned,
// and the list in memory stays as it is.
bool ChartManagerModel::save() const
{
    const QVariantMap root = OldCatalog::listFile(catalogs());
    QString why;
    if (!SaveReports::writePropertyList(filePath_, root, &why)) {
        qCWarning(lcLibrary).noquote() << "chart library not saved:" << why;
        return false;
    }
    return true;
}

void ChartManagerModel::load()
{
    // A list file that does not exist or cannot be read leaves the library as it was, without a
    // message.
    QVariant value;
    if (!QFileInfo::exists(filePath_) || !PropertyList::readFile(filePath_, value))
        return;
    // One pass with the listed paths in a set and one sort at the end: adding entry by entry
    // compared every path with every other and sorted the list after each (a library of
    // 2,000 single-cell sets took over a second to read).
    std::vector<std::shared_ptr<OldCatalog>> again;
    {
        // Held for the whole pass, since all three containers are touched. The block ends before
        // the folders in `again` are scanned, so other threads do not wait for the disk.
        std::lock_guard lock(mutex_);
        // Lets the sort be skipped when no entry was added.
        const std::size_t before = catalogsArray_.size();
        for (const QVariantMap& entry : OldCatalog::listEntries(value)) {
            auto catalog = OldCatalog::catalog();
            catalog->fromDictionary(entry);
            // An entry without a path has no place in the hash and is dropped.
            const QString path = catalog->path();
            if (path.isEmpty())
                continue;
            // Folding makes /Charts/A and /charts/a one key, so they count as one catalog.
            const QString key = path.toCaseFolded();
            // The first entry for a path stays. A later one is discarded, and the catalog already
            // listed is noted for a new read of its charts.
            if (const auto found = byFoldedPath_.constFind(key); found != byFoldedPath_.constEnd()) {
                again.push_back(found.value());
                continue;
            }
            // Gone for this start only, as a rule: it keeps its place, and nothing of it is read.
            if (!ChartManagerVolumes::isPresent(path)) {
                catalog->setAbsent(true);
                qCWarning(lcLibrary).noquote() << "chart library: not present, kept in the list:" << path;
            }
            // The hash takes its copy first, because the move in the next statement leaves
            // `catalog` empty.
            byFoldedPath_.insert(key, catalog);
            catalogsArray_.push_back(std::move(catalog));
        }
        if (catalogsArray_.size() != before)
            rebuildSortedLocked();
    }
    // As addCatalog does for a raster folder listed already: its charts are read again.
    for (const auto& c : again)
        if (auto folder = c->bsbChartsFolder()) {
            folder->reloadCharts();
            placeOnChart(*folder);
        }
}

void ChartManagerModel::placeOnChart(BSBChartsFolder& folder) const
{
    // Charts read again are new objects with no outline on the chart yet, and the loading
    // thread picks a raster chart by that outline: until the next zoom placed them, the
    // folder's charts would be missing from the raster view.
    if (s57Controller_)
        folder.buildExtents(*s57Controller_, BSBChartsModel::bsbCharts()->loadedChart());
}

// Returns true only when the catalog is new to the list; null and a path already listed both give
// false, though a listed raster folder is read afresh on the way. The list is neither saved nor
// signalled here. `read` holds a folder that the caller has already scanned.
bool ChartManagerModel::addCatalog(const std::shared_ptr<OldCatalog>& catalog,
                                   std::optional<std::shared_ptr<BSBChartsFolder>> read)
{
    if (!catalog)
        return false;
    // Set under the lock and used after it, so that reading a folder again does not hold up others
    // who need the list.
    std::shared_ptr<OldCatalog> listed;
    {
        std::lock_guard lock(mutex_);
        // Folded per character as the case-insensitive compare folds: the same paths meet.
        const QString key = catalog->path().toCaseFolded();
        if (const auto found = byFoldedPath_.constFind(key); found != byFoldedPath_.constEnd()) {
            listed = found.value();
        } else {
            // All three containers are filled in one locked step. insertSortedLocked relies on the
            // new catalog being the last in catalogsArray_.
            byFoldedPath_.insert(key, catalog);
            catalogsArray_.push_back(catalog);
            insertSortedLocked(catalog);
        }
    }
    if (listed) {
        if (auto folder = listed->bsbChartsFolder()) {
            // The installer has read the folder on its own thread: a second scan here held the
            // main thread (0.1 s for a region of 1,000 charts). Only a read of this very path
            // stands for the scan (another letter case is another folder on this system).
            if (read && catalog->path() == folder->chartsPath())
                folder->takeCharts(*read);
            else
                folder->reloadCharts();
            placeOnChart(*folder);
        }
        return false;
    }
    return true;
}

void ChartManagerModel::removeCatalog(const std::shared_ptr<OldCatalog>& listed)
{
    // Held here: the caller's reference may be to an entry of the list itself.
    const std::shared_ptr<OldCatalog> catalog = listed;
    std::lock_guard lock(mutex_);
    // Compares pointers, so another catalog object with the same path does not count. One that is
    // not listed changes nothing, and a second removal is harmless.
    if (!catalog || std::erase(catalogsArray_, catalog) == 0)
        return;
    std::erase(catalogsArraySortedAlphabetically_, catalog);
    // The hash entry goes only if it leads to this very catalog; an entry belonging to another one
    // under the same folded path is left alone.
    const auto found = byFoldedPath_.constFind(catalog->path().toCaseFolded());
    if (found != byFoldedPath_.constEnd() && found.value() == catalog)
        byFoldedPath_.erase(found);
}

// Ignores letter case, like the duplicate test, and gives null for a path that is not listed.
std::shared_ptr<OldCatalog> ChartManagerModel::catalogForPath(const QString& path) const
{
    std::lock_guard lock(mutex_);
    return byFoldedPath_.value(path.toCaseFolded());
}

// Returns a copy, so callers can loop without the lock while the list changes. The shared pointers
// keep a catalog alive for such a loop even after it is removed.
std::vector<std::shared_ptr<OldCatalog>> ChartManagerModel::catalogs() const
{
    std::lock_guard lock(mutex_);
    return catalogsArray_;
}

int ChartManagerModel::count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(catalogsArray_.size());
}

std::vector<std::shared_ptr<OldCatalog>> ChartManagerModel::catalogsArraySortedAlphabetically() const
{
    std::lock_guard lock(mutex_);
    return catalogsArraySortedAlphabetically_;
}

// Needed after a catalog's name changes, since nothing re-sorts the list by itself.
void ChartManagerModel::reloadSortedCatalogsArray()
{
    std::lock_guard lock(mutex_);
    rebuildSortedLocked();
}

// The caller must hold mutex_. The list is built anew from catalogsArray_, so whatever order it
// had before does not matter.
void ChartManagerModel::rebuildSortedLocked()
{
    // The names are taken once: each is read under the catalog's own lock.
    std::vector<std::pair<QString, std::shared_ptr<OldCatalog>>> named;
    named.reserve(catalogsArray_.size());
    for (const auto& c : catalogsArray_)
        named.emplace_back(c->name(), c);
    // Being stable, the sort keeps catalogs of the same name in the order they were added. The
    // comparison goes by character code, so "Zoo" comes before "alpha".
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseSensitive) < 0; });
    catalogsArraySortedAlphabetically_.clear();
    catalogsArraySortedAlphabetically_.reserve(named.size());
    for (auto& [name, c] : named)
        catalogsArraySortedAlphabetically_.push_back(std::move(c));
}

// The caller must hold mutex_, and the list must already be sorted under the same comparison as in
// rebuildSortedLocked, or the binary search lands in the wrong place.
void ChartManagerModel::insertSortedLocked(const std::shared_ptr<OldCatalog>& catalog)
{
    // After every catalog of a name not greater: where the stable sort of the list, which has
    // the new catalog last, puts it.
    const QString name = catalog->name();
    // With the names A, B, B, C a new B goes to index 3: after both the others and before C.
    const auto at = std::upper_bound(
        catalogsArraySortedAlphabetically_.begin(), catalogsArraySortedAlphabetically_.end(), name,
        [](const QString& n, const std::shared_ptr<OldCatalog>& c) { return n.compare(c->name(), Qt::CaseSensitive) < 0; });
    catalogsArraySortedAlphabetically_.insert(at, catalog);
}

// Finds the catalog whose set contains this very record object; an equal record from another read
// does not match. It walks the sets one after another, so the cost grows with the library.
std::shared_ptr<OldCatalog> ChartManagerModel::catalogFromS57CatalogRecord(const S57CatalogRecord* record) const
{
    if (!record || !s57Model_)
        return nullptr;
    for (const auto& catalog : catalogs()) {
        const auto set = catalog->s57Chart();
        if (!set)
            continue;
        for (const auto& r : s57Model_->s57CatalogRecords(*set))
            if (r.get() == record)
                return catalog;
    }
    return nullptr;
}

// The raster counterpart: compares chart objects by pointer, so a chart pointer from before a
// folder was read again finds nothing.
std::shared_ptr<OldCatalog> ChartManagerModel::catalogFromBSBChart(const BSBChart* chart) const
{
    if (!chart)
        return nullptr;
    for (const auto& catalog : catalogs()) {
        const auto folder = catalog->bsbChartsFolder();
        if (!folder)
            continue;
        for (const auto& c : folder->charts())
            if (c.get() == chart)
                return catalog;
    }
    return nullptr;
}

// Looks through the cells of each set for the one that belongs to the record. Null means that no
// set currently holds such a cell, or that there is no S-57 model.
std::shared_ptr<S57ChartItems> ChartManagerModel::s57ChartItemsFrom(const S57CatalogRecord* record) const
{
    if (!record || !s57Model_)
        return nullptr;
    for (const auto& catalog : catalogs()) {
        const auto set = catalog->s57Chart();
        if (!set)
            continue;
        for (const auto& cell : s57Model_->s57ChartItems(*set))
            if (cell && cell->s57CatalogRecord().get() == record)
                return cell;
    }
    return nullptr;
}

bool ChartManagerModel::hasBSBCharts() const
{
    // The folder is asked first: the path's suffix takes a QFileInfo, and the loading thread's
    // every pass step asks this of a list that may hold thousands of exchange sets.
    for (const auto& catalog : catalogs())
        if (catalog->bsbChartsFolder() && !catalog->isS57Catalog())
            return true;
    return false;
}

// Collects the paths of records already marked as missing; the disk is not examined here. A
// catalog without an S-57 set gives an empty list.
QStringList ChartManagerModel::missingFiles(const OldCatalog& catalog) const
{
    QStringList files;
    const auto set = catalog.s57Chart();
    if (!set || !s57Model_)
        return files;
    for (const auto& record : s57Model_->s57CatalogRecords(*set))
        if (record && record->fileMissing())
            files << QString::fromStdString(record->path());
    return files;
}

// Returns true only when the state changed, and logs only then, so repeated checks of a catalog
// that is still away stay quiet. The stored flag is brought up to date, but nothing is loaded.
bool ChartManagerModel::recheckPresence(OldCatalog& catalog)
{
    // A set held in memory has no catalogue on disk to look for.
    const bool absent = !catalog.heldInMemory() && !ChartManagerVolumes::isPresent(catalog.path());
    if (absent == catalog.absent())
        return false;
    catalog.setAbsent(absent);
    qCInfo(lcLibrary).noquote() << "chart library:" << catalog.path()
                                << (absent ? "is not present" : "is present again");
    return true;
}

ChartManagerController* ChartManagerModel::controller() const
{
    return controller_;
}

bool ChartManagerModel::updateVisibilityToVisible(bool visible, const std::vector<std::shared_ptr<OldCatalog>>& list)
{
    bool changed = false;
    // A load may remove a failed catalog from the list: walk a copy.
    const std::vector<std::shared_ptr<OldCatalog>> snapshot = list;
    for (const auto& catalog : snapshot) {
        // A catalog already in the wanted state is passed over. If that holds for all of them,
        // nothing is saved or signalled.
        if (!catalog || catalog->isVisible() == visible)
            continue;
        const bool wasVisible = catalog->isVisible();
        // Set before the controller is called, so that code run from the load or unload already
        // sees the new state. Without a controller only the flag changes.
        catalog->setVisible(visible);
        if (ChartManagerController* c = controller()) {
            if (wasVisible) {
                c->unloadCatalogQ(catalog);
            } else {
                // Shown again: read when it is there, kept unread (not dropped) when it is not.
                recheckPresence(*catalog);
                c->loadCatalog();
            }
        }
        changed = true;
    }
    // One save and one signal serve the whole batch, however many catalogs changed.
    if (changed) {
        save();
        Q_EMIT outlineChanged();
    }
    return changed;
}

// Turns the cell's type, 1 to 6, into its localized name; any other value gives an empty text.
QString ChartManagerModel::cellTypeForS57CatalogRecord(S57CatalogRecord& record)
{
    switch (record.cellType()) {
    case 1: return localized("NSOverview");
    case 2: return localized("NSGeneral");
    case 3: return localized("NSCoastal");
    case 4: return localized("NSApproach");
    case 5: return localized("NSHarbor");
    case 6: return localized("NSBerthing");
    default: return QString();
    }
}

// The scale is the denominator, so larger numbers mean smaller scales. Each limit belongs to the
// finer class: 50001 is Approach, while 50000 is Harbor. Everything up to 5000 is Berthing, 0
// included.
QString ChartManagerModel::cellTypeForScale(int scale)
{
    if (scale > 1500000)
        return localized("NSOverview");
    if (scale > 500000)
        return localized("NSGeneral");
    if (scale > 150000)
        return localized("NSCoastal");
    if (scale > 50000)
        return localized("NSApproach");
    if (scale > 5000)
        return localized("NSHarbor");
    return localized("NSBerthing");
}

// Follows the feature to its object, its cell and the cell's record, and returns the folder of the
// record's file: a/b/c.000 gives a/b. A gap anywhere in that chain gives an empty text.
QString ChartManagerModel::pathForS57Feature(const S57Feature& feature) const
{
    const auto object = feature.s57Object();
    if (!object)
        return QString();
    S57ChartItems* cell = object->s57ChartItems();
    if (!cell || !cell->s57CatalogRecord())
        return QString();
    const QString path = QString::fromStdString(cell->s57CatalogRecord()->path());
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).path();
}

// The result says whether the feature's folder is known, not whether a document was opened.
bool ChartManagerModel::open(const S57Feature& feature, const QString& fileName) const
{
    const QString folder = pathForS57Feature(feature);
    if (folder.isEmpty())
        return false;
    // Only a plain file name of that folder: a name from the chart cannot climb out of it.
    const QString name = QFileInfo(fileName).fileName();
    // fileName() keeps what follows the last slash: ../TXT/A.TXT becomes A.TXT and is looked for
    // in the cell's own folder, while TXT/ leaves an empty name and nothing is opened.
    if (!name.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(folder).filePath(name)));
    return true;
}

// ---- outline rows ----

int ChartManagerModel::count(const ChartLibraryItem& item) const
{
    // An item holding nothing stands for the root, whose rows are the catalogs themselves.
    if (std::holds_alternative<std::monostate>(item))
        return static_cast<int>(catalogsArraySortedAlphabetically().size());
    if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item)) {
        const auto& catalog = *c;
        // A hidden catalog has no rows, even if its charts are still in memory.
        if (!catalog || !catalog->isVisible())
            return 0;
        if (catalog->isS57Catalog()) {
            const auto set = catalog->s57Chart();
            // Counts the records that pass the current search. child() and children() use the same
            // filtered list, so the count and the indexes agree.
            return set && s57Model_ ? static_cast<int>(s57Model_->s57CatalogRecordsWithDescription(*set).size()) : 0;
        }
        const auto folder = catalog->bsbChartsFolder();
        return folder ? static_cast<int>(folder->chartsWithDescription().size()) : 0;
    }
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item))
        return *r ? static_cast<int>((*r)->s57ObjectsWithName().size()) : 0;
    if (const auto* f = std::get_if<std::shared_ptr<BSBChartsFolder>>(&item))
        return *f ? static_cast<int>((*f)->chartsWithDescription().size()) : 0;
    return 0;
}

ChartLibraryItem ChartManagerModel::child(int index, const ChartLibraryItem& item) const
{
    // Also guards what follows: a count above 0 proves that the catalog, its set or folder and the
    // S-57 model were there, so the branches below use them without testing again.
    if (index < 0 || index >= count(item))
        return {};
    const auto at = static_cast<std::size_t>(index);
    if (std::holds_alternative<std::monostate>(item))
        return catalogsArraySortedAlphabetically().at(at);
    if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item)) {
        const auto& catalog = *c;
        if (catalog->isS57Catalog()) {
            const auto records = s57Model_->s57CatalogRecordsWithDescription(*catalog->s57Chart());
            // The records are fetched a second time after count(), and the filtered list may have
            // become shorter, so the bound is checked again; an index past the end gives an empty
            // item.
            return at < records.size() ? ChartLibraryItem(records[at]) : ChartLibraryItem();
        }
        const auto& charts = catalog->bsbChartsFolder()->chartsWithDescription();
        return at < charts.size() ? ChartLibraryItem(charts[at]) : ChartLibraryItem();
    }
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item))
        return (*r)->s57ObjectsWithName().at(at);
    if (const auto* f = std::get_if<std::shared_ptr<BSBChartsFolder>>(&item))
        return (*f)->chartsWithDescription().at(at);
    return {};
}

// Gives the same rows as child() called for every index, but fetches the list once instead of
// twice per row. It does not go through count(), so it makes its own null and visibility checks.
std::vector<ChartLibraryItem> ChartManagerModel::children(const ChartLibraryItem& item) const
{
    std::vector<ChartLibraryItem> out;
    // Generic, because the lists hold different pointer types; each element is wrapped in a
    // ChartLibraryItem.
    const auto append = [&out](const auto& list) {
        out.reserve(list.size());
        for (const auto& element : list)
            out.emplace_back(element);
    };
    if (std::holds_alternative<std::monostate>(item)) {
        append(catalogsArraySortedAlphabetically());
    } else if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item)) {
        const auto& catalog = *c;
        if (!catalog || !catalog->isVisible())
            return out;
        if (catalog->isS57Catalog()) {
            if (const auto set = catalog->s57Chart(); set && s57Model_)
                append(s57Model_->s57CatalogRecordsWithDescription(*set));
        } else if (const auto folder = catalog->bsbChartsFolder()) {
            append(folder->chartsWithDescription());
        }
    } else if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item)) {
        if (*r)
            append((*r)->s57ObjectsWithName());
    } else if (const auto* f = std::get_if<std::shared_ptr<BSBChartsFolder>>(&item)) {
        if (*f)
            append((*f)->chartsWithDescription());
    }
    return out;
}

bool ChartManagerModel::isItemExpandable(const ChartLibraryItem& item) const
{
    // The kind is tested because the root has a count too, yet is not a row that can be opened. An
    // item whose children are all filtered out is not expandable either.
    const bool kind = std::holds_alternative<std::shared_ptr<OldCatalog>>(item) ||
                      std::holds_alternative<std::shared_ptr<S57CatalogRecord>>(item) ||
                      std::holds_alternative<std::shared_ptr<BSBChartsFolder>>(item);
    return kind && count(item) > 0;
}

// Only cells and raster charts carry a loaded state here; catalogs and objects give false.
bool ChartManagerModel::itemIsLoaded(const ChartLibraryItem& item)
{
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item))
        return *r && (*r)->loaded();
    if (const auto* b = std::get_if<std::shared_ptr<BSBChart>>(&item))
        return *b && (*b)->loaded();
    return false;
}

// Finds the text of one cell of the outline, first by the kind of item and then by the column's
// name. An unknown column, a null pointer or a value that does not apply gives an empty QVariant.
QVariant ChartManagerModel::objectValue(const QString& column, const ChartLibraryItem& item) const
{
    const bool object = column == QLatin1String("object");
    const bool value = column == QLatin1String("value");
    const bool status = column == QLatin1String("status");
    const bool revision = column == QLatin1String("revision");

    if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item)) {
        const auto& catalog = *c;
        if (!catalog)
            return {};
        if (object)
            return localized(catalog->isS57Catalog() ? "NSCatalog" : "NSFolder");
        if (value)
            return catalog->name();
        if (status)
            return objectForVisible(catalog->isVisible(), true);
        return {};
    }
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item)) {
        const auto& record = *r;
        if (!record)
            return {};
        if (object)
            return localized("NSCell");
        if (value) {
            const QString description = QString::fromStdString(record->description());
            const QString type = cellTypeForS57CatalogRecord(*record);
            // A compiled scale of 0 means there is none to show, so that part is left out.
            // Otherwise a scale of 12000 ends the text with 1:12,000. Filling all places in one
            // arg() call keeps a percent sign in the description from being taken for a
            // placeholder.
            if (record->compiledScale() != 0)
                return QStringLiteral("%1 (%2 1:%3)").arg(description, type, groupedNumber(record->compiledScale()));
            return QStringLiteral("%1 (%2)").arg(description, type);
        }
        if (status)
            return QString(QLatin1String(""));
        // The cell stays empty unless the record has both an edition and an update.
        if (revision && !record->update().empty() && !record->edition().empty()) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                record->issueDate().time_since_epoch()).count();
            // Kept in UTC, since converting to local time could move the issue date to the day
            // before or after.
            const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
            // The C locale gives English month names whatever the user's language: 26 June 2020,
            // edition 40, update 3 reads Jun-26-20 (40/3).
            const QString text = QLocale::c().toString(date, QStringLiteral("MMM-dd-yy"));
            if (!text.isEmpty())
                return QStringLiteral("%1 (%2/%3)").arg(text, QString::fromStdString(record->edition()),
                                                         QString::fromStdString(record->update()));
        }
        return {};
    }
    if (const auto* o = std::get_if<std::shared_ptr<S57Object>>(&item)) {
        const auto& obj = *o;
        if (!obj)
            return {};
        if (object) {
            const auto feature = obj->s57Feature();
            return feature ? QString::fromStdString(feature->description()) : QString();
        }
        // An object without a name falls through to the empty value at the end.
        if (value && !obj->name().empty())
            return QString::fromStdString(obj->name());
        if (status)
            return QString(QLatin1String(""));
        return {};
    }
    if (const auto* b = std::get_if<std::shared_ptr<BSBChart>>(&item)) {
        const auto& chart = *b;
        if (!chart)
            return {};
        if (object)
            return localized("NSRasterChart");
        if (value)
            return chart->title();
        if (status)
            return QString(QLatin1String(""));
        if (revision) {
            // The revision is preferred and the edition stands in when it is empty: edition 12
            // with version 2 gives 12 (2). The cell is empty only when both texts are missing and
            // the version is 0.
            const QString r = chart->revision().isEmpty() ? chart->edition() : chart->revision();
            if (r.isEmpty() && chart->version() == 0)
                return {};
            return QStringLiteral("%1 (%2)").arg(r).arg(chart->version());
        }
        return {};
    }
    return {};
}

// Only the status of a catalog can be edited; other columns and kinds are ignored without notice.
void ChartManagerModel::setObjectValue(const QVariant& value, const QString& column, const ChartLibraryItem& item)
{
    const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item);
    if (!c || !*c || column != QLatin1String("status"))
        return;
    // Choosing the state the catalog already has does nothing. The one-element list holds its own
    // reference, so the catalog survives even if a failed load removes it from the library.
    updateVisibilityToVisible(isVisibleForObject(value), {*c});
}

// The text made here is what isVisibleForObject reads back, so the two must use the same keys.
// With `enabled` false the text is empty.
QString ChartManagerModel::objectForVisible(bool visible, bool enabled)
{
    if (!enabled)
        return QString(QLatin1String(""));
    return localized(visible ? "ChartStatusOn" : "ChartStatusOff");
}

bool ChartManagerModel::isVisibleForObject(const QVariant& value)
{
    // Compares against the localized word, so the value must come from the same language. Any
    // other text, an empty one included, means hidden.
    return value.toString() == localized("ChartStatusOn");
}

} // namespace marlix
