// The chart manager's catalogs coming in: the shown catalogs loaded (on the main thread, or with
// the exchange sets' catalogues and the raster folders read on the thread "Library read" and
// taken in in one step), and catalogs added, one path read at once (or, for a raster folder whose
// caller takes the answer later, on that thread; or read by its caller beforehand, as the chart
// installer does), several listed at once and read on that thread.

#include "library/ChartManagerController.h"

#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "core/Alert.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartLibraryView.h"
#include "library/ChartManagerModel.h"
#include "library/ChartManagerVolumes.h"
#include "library/OldCatalog.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace marlix {

namespace {

// Why an exchange set's catalogue was refused (`set` null) or read only in part, as a line
// that names the file; empty when it was read whole. A refused catalogue is read again for
// its reason: that costs nothing beside the failure, and a whole one is never read twice.
QString catalogueProblem(const QString& path, const std::shared_ptr<S57Chart>& set)
{
    std::string problem;
    if (set) {
        if (const auto& records = set->s57CatalogRecords())
            problem = records->readProblem();
        if (problem.empty())
            return {};
        return QString::fromStdString(problem) + QStringLiteral(" (only the entries before it were read)");
    }
    S57CatalogRecords again;
    again.load(path.toStdString());
    problem = again.readProblem();
    if (problem.empty())
        return path + QStringLiteral(": it lists no chart that can be read");
    return QString::fromStdString(problem);
}

// What an exchange set's read leaves the user to know, one line per file: the catalogue
// refused or read in part, and every file it lists that is not there (kept, marked, never
// drawn as open water).
QStringList exchangeSetProblems(const QString& path, const std::shared_ptr<S57Chart>& set)
{
    QStringList lines;
    if (const QString problem = catalogueProblem(path, set); !problem.isEmpty())
        lines << problem;
    if (set && set->s57CatalogRecords())
        for (const auto& record : set->s57CatalogRecords()->s57CatalogRecordsSortedByPath())
            if (record->fileMissing())
                lines << QString::fromStdString(record->path())
                             + QStringLiteral(": listed in the catalogue, but the file is not there");
    return lines;
}

// The files of a raster folder that could not be read, in a fixed order.
QStringList sortedProblems(QStringList problems)
{
    problems.sort(Qt::CaseInsensitive);
    return problems;
}

} // namespace

// ---- loading the shown catalogs ----

bool ChartManagerController::loadCatalog(const QVariant& argument)
{
    return loadCatalogs(argument, {});
}

std::vector<std::shared_ptr<OldCatalog>> ChartManagerController::shownUnreadCatalogs() const
{
    std::vector<std::shared_ptr<OldCatalog>> catalogs;
    for (const auto& catalog : model_->catalogs())
        if (catalog->isVisible() && !catalog->loaded() && !catalog->absent())
            catalogs.push_back(catalog);
    return catalogs;
}

void ChartManagerController::readOffMainThread(std::vector<std::shared_ptr<OldCatalog>> sets,
                                               std::function<void(const ReadSets&)> takeIn)
{
    if (ChartLibraryView* view = view_.load())
        view->startProgress();
    // Until their step, other walks of the list (an add of one path, a catalog shown again)
    // leave these sets to the read: none is read twice, nor on the main thread meanwhile.
    struct ToRead {
        const OldCatalog* catalog;
        QString path;
        bool exchangeSet;
    };
    std::vector<ToRead> toRead;
    toRead.reserve(sets.size());
    for (const auto& catalog : sets) {
        toRead.push_back({catalog.get(), catalog->path(), catalog->isS57Catalog()});
        leftToARead_.insert(catalog.get());
    }
    beingRead_ = std::move(sets);
    // The thread reads only the paths it was handed: the list is the main thread's.
    const ChartLibraryS57Model* model = s57Model_;
    std::weak_ptr<int> alive = alive_;
    catalogRead_ = ThreadRegistry::shared().start(
        "Library read", [this, model, alive, toRead = std::move(toRead), takeIn = std::move(takeIn)](std::stop_token stop) {
            ReadSets read;
            for (const ToRead& one : toRead) {
                if (stop.stop_requested())
                    return;  // quitting: nothing was taken from the list
                ReadSet& got = read[one.catalog];
                got.path = one.path;
                // A raster folder is a new one, added to the shared raster model in the step.
                if (!one.exchangeSet) {
                    QStringList refused;
                    got.folder = BSBChartsModel::readFolder(one.path, stop, &refused);
                    got.problems = sortedProblems(std::move(refused));
                } else if (model) {
                    got.set = model->readS57Catalog(one.path);
                    got.problems = exchangeSetProblems(one.path, got.set);
                }
            }
            if (stop.stop_requested())
                return;  // a folder's scan cut short is no answer
            MainQueue::async([this, alive, read = std::move(read), takeIn] {
                if (alive.expired())
                    return;
                const std::shared_ptr<RegisteredThread> finished = std::move(catalogRead_);
                for (const auto& catalog : beingRead_)
                    leftToARead_.erase(catalog.get());
                beingRead_.clear();
                takeIn(read);
            });
        });
}

void ChartManagerController::loadCatalogInBackground(const QVariant& argument, std::function<void(bool)> done)
{
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    std::vector<std::shared_ptr<OldCatalog>> toRead = shownUnreadCatalogs();
    if (toRead.empty() || catalogRead_) {
        const bool loaded = loadCatalog(argument);
        if (done)
            done(loaded);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    readOffMainThread(std::move(toRead), [this, alive, argument, done = std::move(done)](const ReadSets& read) {
        const bool loaded = loadCatalogs(argument, read, false);
        // Paths added in one go while this read ran are read next.
        if (!addsWaiting_.empty())
            startAddRead();
        // The chart's notifications on the next turn: "showImage" rebuilds every set's outline
        // at the chart's scale (35 ms at 2,000 sets), after the step that took them in (as long
        // again). The answer follows them, as it does loadCatalog's.
        MainQueue::async([this, alive, argument, done, loaded] {
            if (alive.expired())
                return;
            postLoadNotifications(argument);
            if (done)
                done(loaded);
        });
    });
}

ChartManagerController::LoadWalk ChartManagerController::walkCatalogs(const ReadSets& read)
{
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    const std::vector<std::shared_ptr<OldCatalog>> list = model_->catalogs();
    LoadWalk walk;
    // A read off the main thread started the progress.
    ChartLibraryView* view = view_.load();
    if (list.empty()) {
        if (view && !read.empty())
            view->stopProgress();
        open();
        return walk;
    }
    if (view && read.empty())
        view->startProgress();
    // Over a copy: a catalog that fails is taken off the list, and the walk goes on.
    for (const auto& catalog : list) {
        // One not there at the start stays listed, unread, until it is there again.
        if (!catalog->isVisible() || catalog->loaded() || catalog->absent() || leftToARead_.contains(catalog.get()))
            continue;
        const QString path = catalog->path();
        const qsizetype problemsBefore = walk.problems.size();
        const auto noteProblems = qScopeGuard([&] {
            if (walk.problems.size() > problemsBefore)
                walk.withProblems.insert(catalog.get());
        });
        if (catalog->isS57Catalog()) {
            std::shared_ptr<S57Chart> set;
            // Held in memory: whatever a read of its path found (nothing, or a kept catalogue no
            // longer whole) is not this set.
            if (const auto held = heldInMemory_.find(path); held != heldInMemory_.end() && s57Model_) {
                set = held->second;
                s57Model_->addS57Chart(set);
            } else if (const auto it = read.find(catalog.get()); it != read.end() && it->second.path == path) {
                set = it->second.set;
                walk.problems.append(it->second.problems);
                if (set && s57Model_)
                    s57Model_->addS57Chart(set);
            } else if (s57Model_) {
                set = s57Model_->loadS57Catalog(path);
                walk.problems.append(exchangeSetProblems(path, set));
            }
            if (!set && !ChartManagerVolumes::isPresent(path)) {
                // Its medium went while it was read: kept, not present, as at the start, and
                // what the read found missing is no problem of the set's.
                walk.problems.resize(problemsBefore);
                catalog->setAbsent(true);
                qCWarning(lcLibrary).noquote() << "chart library: not present, kept in the list:" << path;
                continue;
            }
            if (!set) {
                qCInfo(lcLibrary) << "exchange set not readable, taken off the library:" << path;
                model_->removeCatalog(catalog);
                walk.unreadable.push_back(catalog);
                continue;
            }
            catalog->setS57Chart(set);
        } else {
            std::shared_ptr<BSBChartsFolder> folder;
            if (const auto it = read.find(catalog.get()); it != read.end() && it->second.path == path) {
                folder = it->second.folder;
                walk.problems.append(it->second.problems);
                BSBChartsModel::bsbCharts()->addFolder(folder);
            } else {
                QStringList refused;
                folder = BSBChartsModel::bsbCharts()->loadFolder(path, &refused);
                walk.problems.append(sortedProblems(std::move(refused)));
            }
            if (!folder) {
                if (!walk.first)
                    model_->removeCatalog(catalog);
                walk.unreadable.push_back(catalog);
                continue;
            }
            if (s57Controller_)
                folder->buildExtents(*s57Controller_, BSBChartsModel::bsbCharts()->loadedChart());
            catalog->setBSBChartsFolder(folder);
        }
        delegateDidLoadItem(catalog);
        catalog->setLoaded(true);
        if (!walk.first)
            walk.first = catalog;
    }
    if (view)
        view->stopProgress();
    return walk;
}

bool ChartManagerController::loadCatalogs(const QVariant& argument, const ReadSets& read, bool notify,
                                         QStringList* problems)
{
    const LoadWalk walk = walkCatalogs(read);
    if (walk.first)
        showLoaded(walk.first, argument);
    if (notify)
        postLoadNotifications(argument);
    if (problems)
        problems->append(walk.problems);
    else if (!walk.problems.isEmpty())
        tellUser(QStringLiteral("NSChartFilesNotRead"), walk.problems.join(QLatin1Char('\n')));
    return walk.first != nullptr;
}

void ChartManagerController::showLoaded(const std::shared_ptr<OldCatalog>& first, const QVariant& argument)
{
    if (s57Model_)
        s57Model_->consolidateS57Catalogs();
    // The search cleared first, so the list is reloaded once with every row.
    resetSearch();
    reloadCharts();
    if (argument.typeId() == QMetaType::Bool && argument.toBool())
        selectCatalog(first, true);
}

void ChartManagerController::postLoadNotifications(const QVariant& argument) const
{
    postChartNotification(QStringLiteral("showImage"));
    if (argument.typeId() == QMetaType::QString)
        postChartNotification(argument.toString());
}

// ---- adding ----

bool ChartManagerController::isS57CellFile(const QString& path)
{
    const QString extension = QFileInfo(path).suffix();
    return extension.size() == 3 && extension != QLatin1String("031")
        && std::all_of(extension.begin(), extension.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool ChartManagerController::addCatalogWithPath(const QString& path, const QString& name, bool andOpen)
{
    if (path.isEmpty())
        return false;
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    QFileInfo info(path);
    // A path that is not there is refused without a word, as before: the download manager adds
    // the folders of its installs through here, and says itself what did not arrive.
    if (!info.exists())
        return false;
    if (info.isFile() && !isS57CellFile(path) && info.suffix() != QLatin1String("031")) {
        tellUser(QStringLiteral("NSChartFilesNotRead"),
                 path + QStringLiteral(": ") + Alert::localizedStringWithKey(QStringLiteral("NSNotACatalogueOrCell")));
        return false;
    }
    // A cell stands for its folder, as choosing the folder does: the set's catalogue, or one
    // written for its cells. The name the caller gave as the cell's path follows.
    QString shownName = name;
    QString cell;
    if (info.isFile() && isS57CellFile(path)) {
        cell = info.absoluteFilePath();
        if (name == path)
            shownName = info.absolutePath();
        info = QFileInfo(info.absolutePath());
    }
    QString catalogPath = info.absoluteFilePath();
    if (info.isDir()) {
        const QString found = ChartManagerVolumes::catalogInFolder(catalogPath);
        if (!found.isEmpty()) {
            catalogPath = found;
        } else {
            // A cell a listed set holds already: a catalogue written into its folder would only
            // make an empty set (its records go to the set that had them) and a file in the
            // user's exchange set.
            if (!cell.isEmpty()) {
                if (const ListedHolder holder = listedHolderOf(cell); holder.catalog) {
                    if (andOpen)
                        sayInLibrary(holder, cell);
                    return false;
                }
            }
            // A set on a DOD_ROOT volume is refused before anything is written for it.
            if (ChartManagerVolumes::isOnDodRootVolume(QDir(catalogPath).filePath(QStringLiteral("Catalog.031")))) {
                Alert::showMessageWithKey(QStringLiteral("NSUnableToUseCatalogDirectlyFromENCROOTFolder"));
                return false;
            }
            catalogPath = writeCatalogueForCells(catalogPath, cell);
            if (catalogPath.isEmpty())
                return false;
        }
    }
    if (ChartManagerVolumes::isOnDodRootVolume(catalogPath)) {
        Alert::showMessageWithKey(QStringLiteral("NSUnableToUseCatalogDirectlyFromENCROOTFolder"));
        return false;
    }
    const std::shared_ptr<OldCatalog> added = newCatalog(catalogPath, shownName);
    if (added && heldInMemory_.contains(catalogPath))
        added->setHeldInMemory(true);
    if (!added) {
        // Listed already: one that was not there comes back now; the user who asked sees it.
        const std::shared_ptr<OldCatalog> listed = model_->catalogForPath(catalogPath);
        if (listed && listed->absent())
            reviveCatalog(listed);
        if (listed && andOpen)
            sayInLibrary({listed, cell.isEmpty() ? nullptr : recordOfFile(*listed, cell)},
                         cell.isEmpty() ? catalogPath : cell);
        return false;
    }
    if (!loadCatalog(true))
        return false;
    if (andOpen)
        open();
    setCheckForCharts();
    return true;
}

std::shared_ptr<S57CatalogRecord> ChartManagerController::recordOfFile(const OldCatalog& catalog,
                                                                      const QString& file) const
{
    const auto set = catalog.s57Chart();
    if (!set || !s57Model_)
        return nullptr;
    const QFileInfo wanted(file);
    const QString key = wanted.fileName();
    const std::vector<std::shared_ptr<S57CatalogRecord>> records = s57Model_->s57CatalogRecords(*set);
    for (const auto& record : records) {
        // By name first: a set may list thousands of files, and only a namesake is worth a look
        // at the disk.
        if (QString::fromStdString(record->key()) != key)
            continue;
        const QFileInfo listed(QString::fromStdString(record->path()));
        if (listed.absoluteFilePath() != wanted.absoluteFilePath()
            && listed.canonicalFilePath() != wanted.canonicalFilePath())
            continue;
        // An update's row is its base cell's.
        if (record->extension() != "000")
            for (const auto& base : records)
                if (base->key() == record->baseName() + ".000")
                    return base;
        return record;
    }
    return nullptr;
}

ChartManagerController::ListedHolder ChartManagerController::listedHolderOf(const QString& cell) const
{
    const QString canonical = QFileInfo(cell).canonicalFilePath();
    for (const auto& catalog : model_->catalogs()) {
        if (!catalog->isS57Catalog())
            continue;
        if (catalog->s57Chart()) {
            if (auto record = recordOfFile(*catalog, cell))
                return {catalog, record};
            continue;
        }
        // Not read (yet, or hidden, or not there): its catalogue, when the cell lies below it, is
        // read here. A set lists cells of its own folder and those under it.
        const QString folder = QFileInfo(catalog->path()).canonicalPath();
        if (folder.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
            continue;
        S57CatalogRecords records;
        records.load(catalog->path().toStdString());
        for (const auto& record : records.s57CatalogRecords())
            if (QFileInfo(QString::fromStdString(record->path())).canonicalFilePath() == canonical)
                return {catalog, nullptr};
    }
    return {};
}

void ChartManagerController::sayInLibrary(const ListedHolder& holder, const QString& file)
{
    open();
    if (holder.record)
        selectS57CatalogRecord(holder.record, true);
    else
        selectCatalog(holder.catalog, true);
    tellUser(Alert::localizedStringWithKey(QStringLiteral("NSChartAlreadyInLibrary"))
                 .arg(file, holder.catalog->name()));
}

bool ChartManagerController::reviveCatalog(const std::shared_ptr<OldCatalog>& catalog)
{
    if (!catalog || !catalog->absent() || !model_ || !ChartManagerModel::recheckPresence(*catalog))
        return false;
    // Read as the start reads the listed catalogs (the chosen one is not selected again: it is).
    if (!catalog->isVisible() || !loadCatalog())
        reloadCharts();
    setCheckForCharts();
    return true;
}

bool ChartManagerController::keptCatalogueIsWhole(const QString& folder, const QString& kept)
{
    const QFileInfo link(QFileInfo(kept).dir().filePath(QLatin1String(ChartManagerVolumes::kCellsLink)));
    if (!QFileInfo::exists(kept) || !link.isSymLink()
        || QFileInfo(link.symLinkTarget()).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        return false;
    S57CatalogRecords records;
    if (!records.load(kept.toStdString()) || !records.readProblem().empty())
        return false;
    QSet<QString> listed;
    for (const auto& record : records.s57CatalogRecords())
        listed.insert(QString::fromStdString(record->key()));
    // Every base cell beside it listed (its updates go with it).
    const QStringList cells = QDir(folder).entryList({QStringLiteral("*.000")}, QDir::Files);
    return std::all_of(cells.begin(), cells.end(), [&](const QString& cell) { return listed.contains(cell); });
}

QString ChartManagerController::writeCatalogueForCells(const QString& folder, const QString& cell)
{
    const auto text = [](const char* key) { return Alert::localizedStringWithKey(QString::fromLatin1(key)); };
    // Cells of the folder that the written catalogue could not list are named, not dropped.
    const auto sayUnlisted = [this](const QString& unlisted) {
        if (!unlisted.isEmpty())
            tellUser(QStringLiteral("NSChartFilesNotRead"), unlisted);
    };
    QString why;
    const QString beside = QDir(folder).filePath(QStringLiteral("Catalog.031"));
    if (const std::optional<SaveFailure> refused = ChartManagerVolumes::cannotWrite(beside); !refused) {
        if (s57Model_ && s57Model_->saveS57Catalog(beside, &why, QString())) {
            Alert::showMessage(text("NSNoCatalogExists").arg(beside));
            sayUnlisted(why);
            return beside;
        }
    } else {
        // A write-protected stick, a disc, a folder of another user's: the catalogue is kept in
        // the data folder and reaches the cells where they are, through a link.
        qCInfo(lcLibrary).noquote() << "no catalogue can be written beside the cells:" << refused->detail;
        const QString kept = ChartManagerVolumes::keptCatalogueFolder(folder) + QStringLiteral("/CATALOG.031");
        // Added before: refused as listed, as a set whose catalogue is there (or held in memory).
        if (model_ && (QFileInfo::exists(kept) || heldInMemory_.contains(kept))) {
            const auto listed = model_->catalogs();
            if (std::any_of(listed.begin(), listed.end(), [&](const auto& c) { return c->path() == kept; }))
                return kept;
        }
        // Kept by an earlier run and listing every cell of the folder: used as it is, so a data
        // folder that takes no file now (read-only, full) does not refuse a set it holds whole.
        if (keptCatalogueIsWhole(folder, kept))
            return kept;
        SaveFailure notKept;
        if (!ChartManagerVolumes::prepareKeptCatalogueFolder(folder, &notKept)) {
            why = refused->line() + QLatin1Char('\n') + notKept.line();
        } else if (s57Model_ && s57Model_->saveS57Catalog(kept, &why, QLatin1String(ChartManagerVolumes::kCellsLink))) {
            Alert::showMessage(text("NSCatalogueKeptInDataFolder").arg(folder, refused->reason(), kept));
            sayUnlisted(why);
            return kept;
        } else {
            // Both places said: why not beside the cells, and why not in the data folder.
            why = refused->line() + QLatin1Char('\n') + why;
        }
        // The folder made for a catalogue that was never written is not left behind.
        if (!QFileInfo::exists(kept)) {
            const QString keptFolder = QFileInfo(kept).absolutePath();
            const QString link = keptFolder + QLatin1Char('/') + QLatin1String(ChartManagerVolumes::kCellsLink);
            if (QFileInfo(link).isSymLink())
                QFile::remove(link);
            QDir().rmdir(keptFolder);
        }
        // Kept nowhere: the cells that can be read are shown for this run from a list held in
        // memory, and the user is told the set will not be in the library at the next start.
        QString unlisted;
        if (std::shared_ptr<S57Chart> held = s57Model_ ? s57Model_->listS57Cells(folder, &unlisted) : nullptr) {
            heldInMemory_[kept] = std::move(held);
            tellUser(QStringLiteral("NSCatalogueNotKept"),
                     folder + QStringLiteral(":\n") + why + (unlisted.isEmpty() ? QString() : QLatin1Char('\n') + unlisted));
            return kept;
        }
    }
    // A cell handed over is named once, with why its folder got no catalogue (an empty or
    // unreadable cell); a folder chosen is told it got none.
    if (!cell.isEmpty()) {
        tellUser(QStringLiteral("NSChartFilesNotRead"),
                 cell + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("it cannot be read") : why));
        return {};
    }
    qCWarning(lcLibrary).noquote() << "no catalogue written for" << folder << ":" << why;
    Alert::showMessage(text("NSUnableToCreateCatalog").arg(why.isEmpty() ? folder : why));
    return {};
}

bool ChartManagerController::addFolderWithPaths(const QStringList& paths, const QString& name, bool andOpen,
                                                std::function<void(bool)> done)
{
    if (paths.isEmpty())
        return false;
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    // One path is read at once, unless it is a raster folder (a header read per chart: a tenth of
    // a second at a thousand) and the caller takes the answer later: then it goes the way of
    // several paths below.
    auto catalog = OldCatalog::catalog();
    catalog->setPath(paths.front());
    if (paths.size() == 1 && (!done || catalog->isS57Catalog())) {
        const bool added = addOnePath(paths.front(), name, andOpen, std::nullopt);
        if (done)
            done(added);
        return added;
    }
    // Several paths (thousands from a disc of exchange sets), or one raster folder: listed now, so
    // the refusals are those of adding one by one, but read off the main thread, where reading
    // each catalogue and each chart's header in this one task held the window for a second and more.
    PendingAdd add;
    add.andOpen = andOpen;
    add.done = std::move(done);
    for (const QString& path : paths) {
        auto catalog = OldCatalog::catalog();
        catalog->setPath(path);
        catalog->setName(name.isNull() ? path : name);
        if (!model_->addCatalog(catalog)) {
            add.listedAlready = true;
            continue;
        }
        leftToARead_.insert(catalog.get());
        add.catalogs.push_back(std::move(catalog));
    }
    if (add.catalogs.empty()) {
        // Every path was listed already: nothing to read, as when they are added one by one.
        if (andOpen)
            open();
        setCheckForCharts();
        if (add.done)
            MainQueue::async([alive = std::weak_ptr<int>(alive_), done = std::move(add.done)] {
                if (!alive.expired())
                    done(true);
            });
        return true;
    }
    addsWaiting_.push_back(std::move(add));
    // One read at a time: a read running takes its own sets in first, then starts this one.
    if (!catalogRead_)
        startAddRead();
    return true;
}

bool ChartManagerController::addReadFolder(const QString& path, const QString& name, bool andOpen,
                                           std::shared_ptr<BSBChartsFolder> read)
{
    if (path.isEmpty())
        return false;
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    return addOnePath(path, name, andOpen, std::move(read));
}

bool ChartManagerController::addOnePath(const QString& path, const QString& name, bool andOpen,
                                        std::optional<std::shared_ptr<BSBChartsFolder>> read)
{
    auto catalog = OldCatalog::catalog();
    catalog->setPath(path);
    catalog->setName(name.isNull() ? path : name);
    bool added = true;
    QStringList problems;
    if (model_->addCatalog(catalog, read)) {
        ReadSets given;
        // An exchange set's path has no raster read to take: it is read in the walk.
        if (read && !catalog->isS57Catalog()) {
            given[catalog.get()] = ReadSet{catalog->path(), nullptr, std::move(*read)};
            // The walk stops the progress a read off the main thread started: started here, so
            // the view sees the start and stop of a folder read in the walk.
            if (ChartLibraryView* view = view_.load())
                view->startProgress();
        }
        added = loadCatalogs(true, given, true, &problems);
    }
    // One message: the files that could not be read and why, or that there were no charts.
    if (!problems.isEmpty())
        tellUser(QStringLiteral("NSChartFilesNotRead"), problems.join(QLatin1Char('\n')));
    else if (!added)
        tellUser(QStringLiteral("NSNoChartsFound"));
    if (added && andOpen)
        open();
    if (added)
        setCheckForCharts();
    return added;
}

void ChartManagerController::startAddRead()
{
    addsReading_ = std::move(addsWaiting_);
    addsWaiting_.clear();
    std::vector<std::shared_ptr<OldCatalog>> toRead = shownUnreadCatalogs();
    if (toRead.empty()) {
        takeInAdds({});
        return;
    }
    readOffMainThread(std::move(toRead), [this](const ReadSets& read) { takeInAdds(read); });
}

void ChartManagerController::takeInAdds(const ReadSets& read)
{
    std::vector<PendingAdd> adds = std::move(addsReading_);
    addsReading_.clear();
    for (const auto& add : adds)
        for (const auto& catalog : add.catalogs)
            leftToARead_.erase(catalog.get());
    const LoadWalk walk = walkCatalogs(read);
    // What the adds listed and could not be read leaves the list, as each add of one path
    // has it (the walk keeps a raster folder when something was loaded before it).
    std::set<const OldCatalog*> unreadable;
    for (const auto& catalog : walk.unreadable)
        unreadable.insert(catalog.get());
    struct Outcome {
        int unreadable = 0;  // without a line of the problems said
        bool loaded = false;
    };
    std::vector<Outcome> outcomes(adds.size());
    std::shared_ptr<OldCatalog> selected;
    for (std::size_t i = 0; i < adds.size(); ++i) {
        for (const auto& catalog : adds[i].catalogs) {
            if (unreadable.contains(catalog.get())) {
                model_->removeCatalog(catalog);
                if (!walk.withProblems.contains(catalog.get()))
                    ++outcomes[i].unreadable;
            } else if (catalog->loaded()) {
                outcomes[i].loaded = true;
                // The last one read is selected, as it is after adding the paths one by one.
                selected = catalog;
            }
        }
    }
    if (walk.first)
        showLoaded(selected ? selected : walk.first, true);
    if (!addsWaiting_.empty())
        startAddRead();
    // The chart's notifications on the next turn (see loadCatalogInBackground), then what the
    // user is told and the callers' answers, with the window up to date.
    std::weak_ptr<int> alive = alive_;
    MainQueue::async([this, alive, adds = std::move(adds), outcomes = std::move(outcomes), problems = walk.problems] {
        if (alive.expired())
            return;
        postLoadNotifications(true);
        // A path that held no chart and no file refused is said as an add of it alone says it;
        // the files refused or read in part, with their reasons, once for the whole add, last.
        for (std::size_t i = 0; i < adds.size(); ++i)
            for (int n = 0; n < outcomes[i].unreadable; ++n)
                tellUser(QStringLiteral("NSNoChartsFound"));
        if (!problems.isEmpty())
            tellUser(QStringLiteral("NSChartFilesNotRead"), problems.join(QLatin1Char('\n')));
        for (std::size_t i = 0; i < adds.size(); ++i) {
            const bool added = adds[i].listedAlready || outcomes[i].loaded;
            if (added && adds[i].andOpen)
                open();
            if (added)
                setCheckForCharts();
            if (adds[i].done)
                adds[i].done(added);
        }
    });
}

std::shared_ptr<OldCatalog> ChartManagerController::newCatalog(const QString& path, const QString& name, const QString& kelv)
{
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    auto catalog = OldCatalog::catalog();
    catalog->setPath(path);
    catalog->setName(name);
    if (!kelv.isNull())
        catalog->setKELV(kelv);
    if (!model_->addCatalog(catalog))
        return nullptr;
    return catalog;
}

} // namespace marlix
