/*
 * Keeps an ordered list of shared markers and, on request, files the same markers in a grid by
 * position. List operations keep the grid and the markers' order numbers in step, and those that
 * move or drop existing markers report it through listChanged so that kept indexes can follow. Two
 * counters, one for the list and one for setChanged, tell a finished save whether anything changed
 * while it ran. Saving turns markers into a dictionary keyed by name, on the spot or from copies
 * on a queue; loading reads a file into loose markers and then takes them into the list.
 */
#include "navdata/ChartMarkersModel.h"

#include "navdata/WaypointController.h"
#include "navdata/formats/CSVExport.h"
#include "navdata/formats/CSVImport.h"
#include "navdata/formats/GPXExport.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/KMLExport.h"
#include "navdata/formats/KMLImport.h"

#include "core/Alert.h"
#include "core/NSPositionFormatter.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "navdata/Annotate.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/MarkerGrid.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <iterator>
#include <numeric>

namespace marlix {

namespace {

QString columnWidthKey(const QString& identifier)
{
    return QStringLiteral("%1ColumnWidth").arg(identifier);
}

std::optional<QVariantMap> entriesOfMarkers(const ChartMarkersModel::Markers& markers, const QString& file)
{
    return ChartMarkersModel::entriesOf(
        qsizetype(markers.size()), [&markers](qsizetype i) -> const ChartMarker& { return *markers[std::size_t(i)]; },
        file);
}

// A copy of the marker with its own values, of its own kind, for a save off the main thread
// (the list may change while the file is written). An annotation's drawn path is the
// overlay's, not the point's: not copied.
std::shared_ptr<ChartMarker> copyOf(const ChartMarker& marker)
{
    // The copy is made as the type the cast proves, so its own fields come along. A kind with no
    // branch here would be copied as a plain ChartMarker and saved with the base fields alone.
    if (const auto* track = dynamic_cast<const Track*>(&marker))
        return std::make_shared<Track>(*track);
    if (const auto* waypoint = dynamic_cast<const Waypoint*>(&marker))
        return std::make_shared<Waypoint>(*waypoint);
    if (const auto* annotate = dynamic_cast<const Annotate*>(&marker)) {
        auto copied = std::make_shared<Annotate>(*annotate);
        copied->setPath({});
        return copied;
    }
    return std::make_shared<ChartMarker>(marker);
}

} // namespace

std::optional<QVariantMap> ChartMarkersModel::entriesOf(qsizetype count,
                                                        const std::function<const ChartMarker&(qsizetype)>& at,
                                                        const QString& file)
{
    QStringList keys;
    QVariantList entries;
    for (qsizetype i = 0; i < count; ++i) {
        const ChartMarker& m = at(i);
        m.buildKey(keys);
        m.buildDictionary(entries);
    }
    // Entries are matched to names by position, so unequal counts would file values under the
    // wrong names; nothing is written then.
    if (keys.size() != entries.size()) {
        qCWarning(lcNavData).noquote() << "marker list for" << file << "has" << keys.size() << "names for"
                                       << entries.size() << "entries; not saved";
        return std::nullopt;
    }
    // Of two markers with one name, the later one is written.
    QVariantMap root;
    for (qsizetype i = 0; i < keys.size(); ++i)
        root.insert(keys.at(i), entries.at(i));
    return root;
}

ChartMarkersModel::EntriesJob ChartMarkersModel::entriesForSave() const
{
    Markers copies;
    copies.reserve(markers_.size());
    for (const auto& m : markers_)
        copies.push_back(copyOf(*m));
    // The copies move into the job, which then uses nothing of the model and can run on another
    // thread while the list changes or goes.
    return [copies = std::move(copies)](const QString& file) { return entriesOfMarkers(copies, file); };
}

ChartMarkersModel::FileAccess ChartMarkersModel::defaultFileAccess()
{
    FileAccess access;
    access.folderWritable = [](const QString& folder) {
        const QFileInfo info(folder);
        return info.isDir() && info.isWritable();
    };
    access.write = [](const QString& path, const QVariant& root, SaveFailure* failure) {
        return PropertyList::writeFile(path, root, nullptr, failure);
    };
    return access;
}

ChartMarkersModel::ChartMarkersModel()
    : latitudeFormatter_(std::make_unique<NSPositionFormatter>(0)),
      longitudeFormatter_(std::make_unique<NSPositionFormatter>(1)),
      lastSaveDate_(QDateTime::currentDateTimeUtc()),
      access_(defaultFileAccess())
{
}

ChartMarkersModel::~ChartMarkersModel() = default;

// ---- the list ----

void ChartMarkersModel::add(std::shared_ptr<ChartMarker> marker)
{
    if (marker) {
        if (grid_) {
            // The order number is set before filing, so the grid receives the marker with its
            // place already known. Appending leaves existing indexes as they were.
            marker->setListOrder(++lastOrder_);
            grid_->insert(*marker);
        }
        markers_.push_back(std::move(marker));
        ++revision_;
    }
}

void ChartMarkersModel::addAll(Markers markers)
{
    // One insertion of the whole range: appending 200,000 one at a time cost tens of
    // milliseconds in the sanitizer build.
    markers.erase(std::remove(markers.begin(), markers.end(), nullptr), markers.end());
    if (markers.empty())
        return;
    const std::size_t from = markers_.size();
    markers_.insert(markers_.end(), std::make_move_iterator(markers.begin()), std::make_move_iterator(markers.end()));
    if (grid_) {
        for (std::size_t i = from; i < markers_.size(); ++i)
            markers_[i]->setListOrder(++lastOrder_);
        grid_->insertAll(markers_, from);
    }
    ++revision_;
}

void ChartMarkersModel::insert(std::shared_ptr<ChartMarker> marker)
{
    if (marker) {
        if (grid_) {
            // Numbers grow downwards at the front. Three markers numbered 1 to 3 get 0 put before
            // them, then -1, without renumbering the others. An empty list takes its number from
            // the back counter instead.
            marker->setListOrder(markers_.empty() ? ++lastOrder_ : --firstOrder_);
            grid_->insert(*marker);
        }
        markers_.insert(markers_.begin(), std::move(marker));
        ++revision_;
        listChanged(ListChange::inserted, 0, nullptr);
    }
}

void ChartMarkersModel::replace(qsizetype index, std::shared_ptr<ChartMarker> marker)
{
    if (index >= 0 && index < count() && marker) {
        std::shared_ptr<ChartMarker>& at = markers_[static_cast<std::size_t>(index)];
        // The newcomer takes over the old marker's order number, so its place against its
        // neighbours holds. Putting a marker in its own place skips the grid, as it is filed there
        // already.
        if (grid_ && at != marker) {
            grid_->remove(*at);
            marker->setListOrder(at->listOrder());
            grid_->insert(*marker);
        }
        at = std::move(marker);
        ++revision_;
        listChanged(ListChange::replaced, index, nullptr);
    }
}

void ChartMarkersModel::remove(qsizetype index)
{
    if (index >= 0 && index < count()) {
        // Done while the marker is surely alive: erasing may drop the last reference to it.
        if (grid_)
            grid_->remove(*markers_[static_cast<std::size_t>(index)]);
        markers_.erase(markers_.begin() + index);
        ++revision_;
        listChanged(ListChange::removed, index, nullptr);
    }
}

void ChartMarkersModel::removeIf(const std::function<bool(const ChartMarker&)>& leaves)
{
    const qsizetype before = count();
    std::vector<qsizetype> kept;
    kept.reserve(markers_.size());
    Markers staying;
    staying.reserve(markers_.size());
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        if (leaves(*markers_[i]))
            continue;
        kept.push_back(qsizetype(i));
        // Staying markers are moved out of the list, which leaves null in their slots; whatever is
        // still set there afterwards is a marker that leaves.
        staying.push_back(std::move(markers_[i]));
    }
    if (qsizetype(staying.size()) == before) {
        // Nothing left: the moved markers go back where they were.
        for (std::size_t i = 0; i < staying.size(); ++i)
            markers_[i] = std::move(staying[i]);
        return;
    }
    if (grid_) {
        // The leaving markers are alive until `staying` (the old list) goes.
        std::vector<ChartMarker*> leaving;
        for (const std::shared_ptr<ChartMarker>& marker : markers_)
            if (marker)
                leaving.push_back(marker.get());
        grid_->removeAll(leaving);
    }
    markers_.swap(staying);
    ++revision_;
    // kept holds the old index of each marker that stays. If 1 and 3 leave a list of five, it is
    // 0, 2, 4 and before is 5. The order numbers are not redone: with gaps they still rise.
    listChanged(ListChange::thinned, before, &kept);
}

void ChartMarkersModel::removeAll()
{
    if (grid_)
        grid_->clear();
    markers_.clear();
    ++revision_;
    listChanged(ListChange::cleared, 0, nullptr);
}

std::shared_ptr<ChartMarker> ChartMarkersModel::chartMarker(qsizetype index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return markers_[static_cast<std::size_t>(index)];
}

std::shared_ptr<ChartMarker> ChartMarkersModel::firstChartMarker() const
{
    return markers_.empty() ? nullptr : markers_.front();
}

std::shared_ptr<ChartMarker> ChartMarkersModel::lastChartMarker() const
{
    return markers_.empty() ? nullptr : markers_.back();
}

qsizetype ChartMarkersModel::indexOf(const ChartMarker* marker) const
{
    if (!marker)
        return kNotFound;
    const auto it = std::find_if(markers_.begin(), markers_.end(),
                                 [marker](const auto& m) { return m.get() == marker; });
    return it == markers_.end() ? kNotFound : static_cast<qsizetype>(it - markers_.begin());
}

std::shared_ptr<ChartMarker> ChartMarkersModel::newChartMarker() const
{
    return ChartMarker::chartMarker();
}

// The base list keeps the order it was given. takeChartMarkers calls this after appending, so a
// subclass that overrides it gets its list sorted on load.
void ChartMarkersModel::sort() {}

void ChartMarkersModel::sort(const std::function<bool(const ChartMarker&, const ChartMarker&)>& less)
{
    if (markers_.size() < 2)
        return;
    // The order is sorted rather than the markers, so that indexes kept into the list can follow.
    std::vector<qsizetype> order(markers_.size());
    // order holds old indexes at their new places: values 5, 3, 9 give 1, 0, 2, meaning that the
    // second marker comes first.
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto lessAt = [this, &less](qsizetype a, qsizetype b) {
        return less(*markers_[std::size_t(a)], *markers_[std::size_t(b)]);
    };
    // A list made of a few runs already in order (points captured while a file was read, then
    // the file's points) is merged run by run, not sorted whole: 50,000 track points held the
    // main thread for most of 100 ms. Stable merges of consecutive runs give what a stable sort
    // gives.
    constexpr std::size_t kMostRuns = 8;
    std::vector<std::vector<qsizetype>::iterator> runs { order.begin() };
    // runs collects the boundaries between ordered stretches. Values 1, 4, 7, 2, 5 give 0, 3 and
    // 5: two runs and one merge. An already ordered list gives a single run and no merge.
    while (runs.back() != order.end() && runs.size() <= kMostRuns)
        runs.push_back(std::is_sorted_until(runs.back(), order.end(), lessAt));
    // Nine boundaries without reaching the end mean more than eight runs, so the whole list is
    // sorted instead.
    if (runs.back() != order.end()) {
        std::stable_sort(order.begin(), order.end(), lessAt);
    } else {
        // Everything before runs[i - 1] is already merged, and each step joins the next run to it.
        // On equal markers the earlier run wins, which keeps the sort stable.
        for (std::size_t i = 2; i < runs.size(); ++i)
            std::inplace_merge(order.begin(), runs[i - 1], runs[i], lessAt);
    }
    Markers sorted;
    sorted.reserve(markers_.size());
    // The comparison must not be used from here on: it reads markers_, whose pointers are being
    // moved out.
    for (const qsizetype from : order)
        sorted.push_back(std::move(markers_[std::size_t(from)]));
    markers_.swap(sorted);
    renumber();
    ++revision_;
    listChanged(ListChange::reordered, 0, &order);
}

void ChartMarkersModel::listChanged(ListChange, qsizetype, const std::vector<qsizetype>*) {}

void ChartMarkersModel::fileByPosition()
{
    if (grid_)
        return;
    grid_ = std::make_unique<MarkerGrid>();
    grid_->rebuild(markers_);
    renumber();
}

void ChartMarkersModel::renumber()
{
    if (!grid_)
        return;
    // Starts both counters afresh: n markers get 1 to n, the next one appended n + 1 and the next
    // one put in front 0.
    firstOrder_ = 1;
    lastOrder_ = 0;
    for (const std::shared_ptr<ChartMarker>& marker : markers_)
        marker->setListOrder(++lastOrder_);
}

void ChartMarkersModel::resetPositionOnChart()
{
    for (const auto& m : markers_)
        m->resetPositionOnChart();
}

// ---- changes and windows ----

void ChartMarkersModel::setChanged()
{
    changed_ = true;
    // Counts each mark, even when the flag is already set, so a background save can tell that an
    // edit came after its copies were made.
    ++changes_;
    if (parentWindow_)
        parentWindow_->setWindowModified(true);
}

void ChartMarkersModel::setParentWindow(QWidget* window)
{
    parentWindow_ = window;
}

bool ChartMarkersModel::editing() const
{
    return table_ && table_->editing();
}

void ChartMarkersModel::reloadData()
{
    // A reload asked for during an edit is dropped, not put off; a caller that still wants it has
    // to ask again once the edit ends.
    if (table_ && !editing())
        table_->reloadData();
}

void ChartMarkersModel::scrollToChartMarker(const ChartMarker& marker)
{
    if (view_)
        view_->scrollToChartMarker(marker);
}

void ChartMarkersModel::loadColumnWidth(const QString& identifier)
{
    if (!table_ || !table_->columnWidth(identifier))
        return;
    const QVariant width = OldSettings::item(columnWidthKey(identifier), SettingClass::Number);
    if (width.isValid())
        table_->setColumnWidth(identifier, width.toDouble());
}

void ChartMarkersModel::saveColumnWidth(const QString& identifier)
{
    if (!table_)
        return;
    if (const auto width = table_->columnWidth(identifier))
        OldSettings::setItem(columnWidthKey(identifier), *width);
}

// ---- the marker-list file ----

QString ChartMarkersModel::resolvedPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Loading and saving both use this form of the path, so a file noted as unreadable on load is
    // recognised when a save is about to replace it.
    return QDir::cleanPath(OSXUtil::systemPath(OSXUtil::libraryFolder, path));
}

QString ChartMarkersModel::importRefusedMessage(const QString& path, const QString& error)
{
    QString message = Alert::localizedStringWithKey(QStringLiteral("NSImportIncomplete"));
    if (!error.isEmpty())
        message += QStringLiteral("\n\n") + QFileInfo(path).fileName() + QStringLiteral(": ") + error;
    return message;
}

// Returns the file to write, or an empty text when the save must not go on. failure is filled for
// a folder that cannot be made or written; an empty path and a file that must not be overwritten
// are refused without it, so callers test the result and not failure.
QString ChartMarkersModel::savableFile(const QString& path, const FileAccess& access, UnreadableFiles& unreadable,
                                       std::optional<SaveFailure>* failure)
{
    const QString file = resolvedPath(path);
    if (file.isEmpty())
        return QString();
    const QString folder = QFileInfo(file).absolutePath();
    // Our own folders under the library (Preferences) do not exist before the first save.
    const bool ours = !QDir::isAbsolutePath(path) && !path.startsWith(QLatin1Char('~'));
    QString why;
    int errorNumber = 0;
    // A path that is absolute or starts with "~" gets no folder made for it; if the folder is
    // missing, the check below refuses.
    if (ours && !QFileInfo(folder).isDir() && !Paths::ensureDir(folder, &why, &errorNumber)) {
        qCWarning(lcNavData).noquote() << "cannot make the folder" << folder << "for" << file << ":" << why;
        if (failure)
            *failure = SaveFailure{file, errorNumber, why};
        return QString();
    }
    if (!access.folderWritable(folder)) {
        // The system's own answer when it has one (a read-only disk), else "not writable".
        int why = QFileInfo(folder).isDir() ? EACCES : ENOENT;
        // The system is asked again just for the reason. If it sees no obstacle, the first guess
        // stays: EACCES for a folder that exists, ENOENT for one that does not.
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 && errno != 0)
            why = errno;
        if (failure)
            *failure = SaveFailure{file, why, QStringLiteral("%1: the folder %2 cannot be written").arg(file, folder)};
        return QString();
    }
    if (!unreadable.mayOverwrite(file))
        return QString();
    return file;
}

void ChartMarkersModel::markSaved(quint64 changes)
{
    lastSaveDate_ = QDateTime::currentDateTimeUtc();
    // changes is the sum of both counters when the entries were taken. Taken at 12 and followed by
    // one more setChanged, it meets 13 here: the save date moves on, but the changed flag and the
    // window's mark stay.
    if (changes != changes_ + revision_)
        return; // changed since the entries were taken: still to be saved
    changed_ = false;
    if (parentWindow_)
        parentWindow_->setWindowModified(false);
}

bool ChartMarkersModel::saveChartMarkers(const QString& path)
{
    // A background save still waiting holds older copies; were it to run after this write, it
    // would put the old list back in the file.
    finishSaves();
    std::optional<SaveFailure> refused;
    const QString file = savableFile(path, access_, unreadable_, &refused);
    std::optional<QVariantMap> root;
    if (!file.isEmpty())
        root = entriesOfMarkers(markers_, file);
    if (!root) {
        if (refused)
            noteSaveFailure(*refused);
        return false;
    }
    SaveFailure failure{file, 0, {}};
    if (!access_.write(file, *root, &failure)) {
        failure.file = file;
        qCWarning(lcNavData).noquote() << "cannot save" << file << ":" << failure.detail;
        noteSaveFailure(failure);
        return false;
    }
    noteSaved(file);
    markSaved(changes_ + revision_);
    return true;
}

void ChartMarkersModel::noteSaveFailure(const SaveFailure& failure)
{
    lastSaveFailure_ = failure;
    SaveReports::failed(failure);
}

void ChartMarkersModel::noteSaved(const QString& file)
{
    lastSaveFailure_.reset();
    SaveReports::saved(file);
}

// True means that the write is queued, not that it worked; done gets the result later on the main
// thread. When this returns false, done is not called. Writes run one after another on the list's
// own queue, so a later save is written last.
bool ChartMarkersModel::saveChartMarkersInBackground(const QString& path, std::function<void(bool)> done)
{
    std::optional<SaveFailure> refused;
    const QString file = savableFile(path, access_, unreadable_, &refused);
    if (file.isEmpty()) {
        if (refused)
            noteSaveFailure(*refused);
        return false;
    }
    // The main thread only copies the points (a 50,000-point track: a few milliseconds); their
    // entries are made with the file, from the copies, so the list may change meanwhile.
    EntriesJob entries = entriesForSave();
    if (!saveQueue_)
        saveQueue_ = std::make_unique<SerialQueue>("Marker save");
    ++savesUnderway_;
    const quint64 changes = changes_ + revision_;
    // Expires with the model. The main-thread report checks it before touching any member, since
    // the write may end after the model has gone.
    std::weak_ptr<int> alive = alive_;
    // The file is written even when the list goes meanwhile: stopping the queue runs it.
    const bool queued = saveQueue_->async([this, alive, changes, write = access_.write, file,
                                           entries = std::move(entries), done = std::move(done)] {
        // No entries means that names and entries did not match: ok is then false but failed is
        // too, so done hears of it and no save failure is reported.
        const std::optional<QVariantMap> root = entries(file);
        SaveFailure failure{file, 0, {}};
        const bool ok = root && write(file, *root, &failure);
        failure.file = file;
        if (root && !ok)
            qCWarning(lcNavData).noquote() << "cannot save" << file << ":" << failure.detail;
        MainQueue::async([this, alive, changes, ok, failed = root && !ok, failure, done] {
            // Reported on the main thread before `done`, which may say it itself
            // (SaveReports::toldByCaller); also when the list has gone meanwhile.
            if (failed)
                SaveReports::failed(failure);
            else if (ok)
                SaveReports::saved(failure.file);
            // From here on the model's members are used. If it has gone, done is not called
            // either.
            if (alive.expired())
                return;
            --savesUnderway_;
            if (failed)
                lastSaveFailure_ = failure;
            if (ok) {
                lastSaveFailure_.reset();
                markSaved(changes);
            }
            if (done)
                done(ok);
        });
    });
    if (!queued) {
        // Undoes the count, or finishSaves would wait for a report that does not come.
        --savesUnderway_;
        return false;
    }
    return true;
}

void ChartMarkersModel::finishSaves()
{
    if (savesUnderway_ == 0 || !saveQueue_)
        return;
    // The queue's writes are done once an empty task has run; their reports are queued for the
    // main thread before it, and run here.
    (void)saveQueue_->sync([] {});
    // The reports lower savesUnderway_ on this thread, so it has to run them while it waits; just
    // blocking would keep the count up. The done callbacks can therefore run inside this call. The
    // wait is limited to 60 seconds.
    MainQueue::waitServing([this] { return savesUnderway_ == 0; }, std::chrono::seconds(60));
}

bool ChartMarkersModel::loadChartMarkers(const QString& path)
{
    return takeChartMarkers(readChartMarkers(path, [this] { return newChartMarker(); }));
}

// Touches nothing of the model: the markers, the file and what is wrong with it come back in the
// result, for takeChartMarkers to apply. A path that is empty or names no file gives an empty
// result that is not damaged.
ChartMarkersModel::MarkersRead ChartMarkersModel::readChartMarkers(const QString& path,
                                                                   const std::function<std::shared_ptr<ChartMarker>()>& make,
                                                                   std::stop_token stop)
{
    MarkersRead read;
    const QString file = resolvedPath(path);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return read;
    read.file = file;
    QVariant root;
    QString error;
    const PropertyList::Stopped stopped = [&stop] { return stop.stop_requested(); };
    if (!PropertyList::readFile(file, root, &error, stop.stop_possible() ? stopped : PropertyList::Stopped())) {
        if (stop.stop_requested())
            return read;  // not read to its end: nothing is known against the file
        qCWarning(lcNavData).noquote() << "marker list unreadable:" << error;
        read.damaged = true;
        read.why = error;
        return read;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcNavData).noquote() << "marker list" << file << "does not hold a dictionary";
        read.damaged = true;
        read.why = Bundle::localizedString(QStringLiteral("NSListFileNoDictionary"));
        return read;
    }
    const QVariantMap entries = root.toMap();
    root.clear();
    // A dictionary with nothing in it is a valid empty list, so the file is not held as damaged;
    // one with values but no marker entries is, further down.
    if (entries.isEmpty())
        return read;
    // The factory is asked once an entry: a stop seen there makes no more markers, and the
    // rest of the entries are passed over without being read.
    qsizetype made = 0;
    bool stopSeen = false;
    const auto makeUnlessStopped = [&]() -> std::shared_ptr<ChartMarker> {
        // The token is read on every 2048th entry; stopSeen then makes the answer stick for the
        // rest.
        if (stopSeen || (++made % 2048 == 0 && stop.stop_requested())) {
            stopSeen = true;
            return nullptr;
        }
        return make();
    };
    const ChartMarker::EntriesRead kept = ChartMarker::appendEntries(entries, makeUnlessStopped, read.markers);
    if (stopSeen || stop.stop_requested()) {
        read.markers.clear();
        return read;
    }
    if (kept.dictionaries == 0) {
        // Nothing in it is a marker entry: not a marker list at all, and a save would lose it.
        qCWarning(lcNavData).noquote() << "marker list" << file << "holds no entries";
        read.damaged = true;
        read.why = Bundle::localizedString(QStringLiteral("NSListFileNoEntries"));
    }
    read.leftOut = kept.dictionaries - kept.kept;
    return read;
}

// Answers false whenever no markers came, be the file missing, empty or damaged. sorted is the
// caller's word that the markers are in list order already; it counts just for an empty list, as
// otherwise they must be sorted in with the ones there.
bool ChartMarkersModel::takeChartMarkers(MarkersRead read, bool sorted)
{
    // A damaged file is noted in the same record that savableFile asks, so that a later save can
    // be kept from writing over it.
    if (read.damaged)
        unreadable_.keepAndTell(read.file, read.why, parentWindow_);
    else
        UnreadableFiles::tellLeftOut(read.file, read.leftOut, parentWindow_);
    if (read.markers.empty())
        return false;
    if (sorted && markers_.empty()) {
        markers_ = std::move(read.markers);
        if (grid_) {
            grid_->insertAll(markers_, 0);
            renumber();
        }
        ++revision_;
        return true;
    }
    const std::size_t from = markers_.size();
    markers_.insert(markers_.end(), std::make_move_iterator(read.markers.begin()),
                    std::make_move_iterator(read.markers.end()));
    // A list read from its file joins the grid as any other: the overlay finds what it draws there.
    if (grid_)
        grid_->insertAll(markers_, from);
    sort();
    // The base sort() does nothing, so the appended markers may still lack order numbers here.
    renumber();
    return true;
}

// ---- import and export ----

bool ChartMarkersModel::csvImportWaypoints(const QString& path, WaypointController* delegate)
{
    CSVImport importer;
    const bool ok = importer.importWaypoints(path, delegate);
    // An error left by an earlier import is cleared on success; the report is taken either way.
    // The other imports below follow the same pattern.
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

bool ChartMarkersModel::csvImportTracks(const QString& path, const QColor& color)
{
    CSVImport importer;
    const bool ok = importer.importTracks(path, color);
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

bool ChartMarkersModel::gpxImport(const QString& path, const QColor& color, WaypointController* delegate)
{
    GPXImport importer;
    const bool ok = importer.import(path, color, delegate);
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

bool ChartMarkersModel::kmlImport(const QString& path, WaypointController* delegate)
{
    KMLImport importer;
    const bool ok = importer.import(path, delegate);
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

// The exporters are given the path and nothing of this list; each is made for one call.
bool ChartMarkersModel::csvExportWaypoints(const QString& path) { return CSVExport().exportWaypoints(path); }
bool ChartMarkersModel::csvExportTracks(const QString& path) { return CSVExport().exportTracks(path); }
bool ChartMarkersModel::gpxExportWaypoints(const QString& path) { return GPXExport().exportWaypoints(path); }
bool ChartMarkersModel::gpxExportTracks(const QString& path) { return GPXExport().exportTracks(path); }
bool ChartMarkersModel::kmlExportWaypoints(const QString& path) { return KMLExport().exportWaypoints(path); }
bool ChartMarkersModel::kmlExportTracks(const QString& path) { return KMLExport().exportTracks(path); }

} // namespace marlix
