#include "navdata/TracksModel.h"

#include <algorithm>

#include "core/NSAwaFormatter.h"
#include "core/NSAwsFormatter.h"
#include "core/NSCogFormatter.h"
#include "core/NSDptFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSTmpFormatter.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/TrackChartView.h"
#include "navdata/TracksTableModel.h"
#include "platform/MainQueue.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace marlix {

namespace {

NavPoint navPoint(const Track& t)
{
    return NavPoint{double(t.longitude()), double(t.latitude())};
}

// Counts the editors it opened that still exist, so the list knows a cell is being edited.
class TracksTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            ++open_;
            QObject::connect(editor, &QObject::destroyed, this, [this] { --open_; });
        }
        return editor;
    }
    bool editing() const { return open_ > 0; }

private:
    mutable int open_ = 0;
};

// The base's view of the tracks table: its editing state and its column widths by identifier.
class TracksMarkerTable : public ChartMarkerTable {
public:
    explicit TracksMarkerTable(QTableView* table) : table_(table) {}
    bool editing() const override
    {
        const auto* delegate = table_ ? dynamic_cast<const TracksTableDelegate*>(table_->itemDelegate()) : nullptr;
        return delegate && delegate->editing();
    }
    void reloadData() override {}
    std::optional<double> columnWidth(const QString& identifier) const override
    {
        const int c = TracksTableModel::columnOf(identifier);
        if (!table_ || c < 0)
            return std::nullopt;
        return table_->columnWidth(c);
    }
    void setColumnWidth(const QString& identifier, double width) override
    {
        const int c = TracksTableModel::columnOf(identifier);
        if (table_ && c >= 0 && std::isfinite(width) && width > 0 && width < 100000)
            table_->setColumnWidth(c, int(std::lround(width)));
    }

private:
    QPointer<QTableView> table_;
};

} // namespace

TracksModel* TracksModel::tracks()
{
    static TracksModel* instance = new TracksModel();
    return instance;
}

TracksModel::TracksModel()
    : cogFormatter_(std::make_unique<NSCogFormatter>()), sogFormatter_(std::make_unique<NSSogFormatter>()),
      headingFormatter_(std::make_unique<NSCogFormatter>()), speedFormatter_(std::make_unique<NSSogFormatter>()),
      dptFormatter_(std::make_unique<NSDptFormatter>()), tmpFormatter_(std::make_unique<NSTmpFormatter>()),
      awaFormatter_(std::make_unique<NSAwaFormatter>()), awsFormatter_(std::make_unique<NSAwsFormatter>()),
      table_(new TracksTableModel(*this))
{
}

TracksModel::~TracksModel()
{
    // Saves asked for during the read are written with the file's points, the read awaited.
    if (reading_.active() && !pendingSaves_.empty())
        finishReading();
    // A read under way is stopped and joined; its report, if queued, finds the list gone.
    alive_.reset();
    reading_.stopAndJoin();
}

// ---- the list ----

bool TracksModel::add(std::shared_ptr<Track> point, unsigned interval)
{
    if (!point)
        return false;
    const std::shared_ptr<Track> last = lastTrack();
    if (last && last->date().isValid() && point->date().isValid() && !addNext_ && interval != 0) {
        if (last->date().msecsTo(point->date()) < qint64(interval) * 1000)
            return false;
    }
    if (interval == 0 && point->date().isValid()) {
        const Markers& markers = chartMarkerArray();
        for (std::size_t i = 0; i < markers.size(); ++i) {
            if (static_cast<const Track*>(markers[i].get())->date() == point->date()) {
                replace(qsizetype(i), std::move(point));
                return false;
            }
        }
    }
    const Track* added = point.get();
    ChartMarkersModel::add(std::move(point));
    if (count() > kMaximumCount) {
        // One erase for the whole excess: the list may be over the cap after a file import.
        const qsizetype excess = count() - kMaximumCount;
        for (qsizetype i = 0; i < excess; ++i)
            ChartMarkersModel::remove(0);
    }
    addNext_ = false;
    if (interval != 0)
        setChanged(added);
    return true;
}

void TracksModel::remove(qsizetype index, bool notify)
{
    const std::shared_ptr<Track> t = track(index);
    if (!t)
        return;
    if (notify)
        setChanged(t.get());
    ChartMarkersModel::remove(index);
}

void TracksModel::removeAll()
{
    // What a read under way brings would undo the removal; so would a stopped read's file.
    if (reading_.active())
        readDropped_ = true;
    unread_.clear();
    if (count() == 0)
        return;
    ChartMarkersModel::removeAll();
    reloadData();
    setChanged(nullptr);
}

std::shared_ptr<Track> TracksModel::track(qsizetype index) const
{
    return std::static_pointer_cast<Track>(chartMarker(index));
}

bool TracksModel::hasPointNamed(const QString& name) const
{
    // Newest first: a taken name is almost always a recent import's.
    const auto& markers = chartMarkerArray();
    return std::any_of(markers.rbegin(), markers.rend(), [&name](const auto& m) { return m->name() == name; });
}

qsizetype TracksModel::indexOfTrack(const Track* point) const
{
    if (!point)
        return kNotFound;
    const Markers& markers = chartMarkerArray();
    const auto valid = [&](qsizetype i) {
        return i >= 0 && i < qsizetype(markers.size()) && markers[std::size_t(i)].get() == point;
    };
    // Walks ask for the points in turn from one end (the chart's track paths ask for each point
    // as they place it): the neighbours of the last answer and the ends come first, so a walk
    // over a list just taken in or trimmed at the front neither rebuilds the index nor searches it.
    const qsizetype last = qsizetype(markers.size()) - 1;
    for (const qsizetype guess : {lastFound_ + 1, lastFound_, lastFound_ - 1, qsizetype(0), last})
        if (valid(guess))
            return lastFound_ = guess;
    if (auto it = indexCache_.constFind(point); it != indexCache_.cend() && valid(*it))
        return lastFound_ = *it;
    indexCache_.clear();
    indexCache_.reserve(qsizetype(markers.size()));
    for (std::size_t i = 0; i < markers.size(); ++i)
        indexCache_.insert(static_cast<const Track*>(markers[i].get()), qsizetype(i));
    const auto it = indexCache_.constFind(point);
    if (it == indexCache_.cend() || !valid(*it))
        return kNotFound;
    return lastFound_ = *it;
}

std::shared_ptr<Track> TracksModel::previousTrack(const Track* point) const
{
    const qsizetype i = indexOfTrack(point);
    return i > 0 ? track(i - 1) : nullptr;
}

std::shared_ptr<Track> TracksModel::nextTrack(const Track* point) const
{
    const qsizetype i = indexOfTrack(point);
    return i >= 0 ? track(i + 1) : nullptr;
}

bool TracksModel::isStartAt(qsizetype index) const
{
    if (index < 0 || index >= count())
        return false;
    if (index == 0)
        return true;
    const auto* p = static_cast<const Track*>(chartMarkerArray()[std::size_t(index)].get());
    const auto* q = static_cast<const Track*>(chartMarkerArray()[std::size_t(index - 1)].get());
    // A missing date gives no gap.
    const double d = p->date().isValid() && q->date().isValid() ? q->date().msecsTo(p->date()) / 1000.0 : 0.0;
    if (d > startTrackInterval_ + 30.0 && startTrackInterval_ < 10800.0)
        return true;
    return p->red() != q->red() || p->green() != q->green() || p->blue() != q->blue();
}

bool TracksModel::isStart(const Track* point) const
{
    return isStartAt(indexOfTrack(point));
}

namespace {

bool earlier(const ChartMarker& a, const ChartMarker& b)
{
    const QDateTime& da = static_cast<const Track&>(a).date();
    const QDateTime& db = static_cast<const Track&>(b).date();
    if (!da.isValid() || !db.isValid())
        return !da.isValid() && db.isValid();
    return da < db;
}

// The missing courses and speeds of points in date order.
void fillCoursesAndSpeeds(const ChartMarkersModel::Markers& markers)
{
    for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
        auto* p = static_cast<Track*>(markers[i].get());
        const auto* n = static_cast<const Track*>(markers[i + 1].get());
        if (!isKnown(p->positionOnGPS()) || !isKnown(n->positionOnGPS()))
            continue;
        if (p->cog() == Track::kNoValue)
            p->setCog(NavMath::bearingFromPoint(navPoint(*p), navPoint(*n)));
        if (p->sog() == Track::kNoValue && p->hasDate() && n->hasDate()) {
            // Equal dates give no speed: the quotient would not be a number.
            const double seconds = p->date().msecsTo(n->date()) / 1000.0;
            if (seconds > 0.0)
                p->setSog(float(double(NavMath::distanceFromPoint(navPoint(*p), navPoint(*n))) / seconds * 3600.0));
        }
    }
}

} // namespace

void TracksModel::sort()
{
    if (count() == 0)
        return;
    ChartMarkersModel::sort(earlier);
    fillCoursesAndSpeeds(chartMarkerArray());
}

void TracksModel::sortPoints(Markers& points)
{
    std::stable_sort(points.begin(), points.end(),
                     [](const std::shared_ptr<ChartMarker>& a, const std::shared_ptr<ChartMarker>& b) {
                         return earlier(*a, *b);
                     });
    fillCoursesAndSpeeds(points);
}

bool TracksModel::loadInBackground(const QString& path, std::function<void(bool)> done)
{
    if (reading_.active() || !QFileInfo::exists(resolvedPath(path)))
        return false;
    readDropped_ = false;
    readPath_ = path;
    if (resolvedPath(unread_) == resolvedPath(path))
        unread_.clear();  // this read brings that file's points
    std::weak_ptr<int> alive = alive_;
    // The points are made on the thread and handed over whole: no other thread sees them
    // until the main thread takes them in.
    reading_.start(ThreadRegistry::shared().start(
        "Track read", [this, alive, path, done = std::move(done)](std::stop_token stop) {
            MarkersRead read = readChartMarkers(path, [] { return Track::track(); }, stop);
            if (stop.stop_requested())
                return;
            sortPoints(read.markers);
            if (stop.stop_requested())
                return;  // quitting: the file stays as it is, nothing was taken from it
            MainQueue::async([this, alive, read = std::move(read), done]() mutable {
                if (alive.expired())
                    return;
                const std::shared_ptr<RegisteredThread> finished = reading_.taken();
                if (readDropped_)
                    read.markers.clear();
                const bool ok = takeChartMarkers(std::move(read), true);
                startPendingSaves();
                if (done)
                    done(ok);
                if (!alive.expired())
                    reading_.runWaiting(alive);
            });
        }));
    return reading_.active();
}

void TracksModel::finishReading()
{
    // A read stopped by the quit path reports nothing.
    if (!reading_.awaitReport())
        return;
    // Stopped (the quit path): nothing was taken in. The saves asked for go ahead as any save
    // after it does, reading the file in first; what waited for the read is dropped.
    if (!readDropped_)
        unread_ = readPath_;
    startPendingSaves();
}

void TracksModel::stopReading()
{
    reading_.stop();
}

void TracksModel::whenRead(std::function<void()> then)
{
    reading_.whenRead(std::move(then));
}

void TracksModel::readUnread(const QString& savePath)
{
    // A save of that file now would replace it with what was captured since the start. Rare (a
    // save after the quit path stopped the read) and slow: the file is read here, whole.
    if (unread_.isEmpty() || resolvedPath(unread_) != resolvedPath(savePath))
        return;
    const QString file = std::exchange(unread_, {});
    MarkersRead read = readChartMarkers(file, [] { return Track::track(); });
    sortPoints(read.markers);
    takeChartMarkers(std::move(read), true);
}

void TracksModel::startPendingSaves()
{
    for (PendingSave& pending : std::exchange(pendingSaves_, {})) {
        readUnread(pending.path);
        if (!saveChartMarkersInBackground(pending.path, pending.done) && pending.done)
            pending.done(false);
    }
}

bool TracksModel::save(const QString& path)
{
    finishReading();
    readUnread(path);
    return saveChartMarkers(path);
}

bool TracksModel::saveInBackground(const QString& path, std::function<void(bool)> done)
{
    // A read stopped by the quit path never reports: there is nothing to wait for.
    if (reading_.stopRequested())
        finishReading();
    if (reading_.active()) {
        // Waiting here for the read held the window for seconds (an import's save at start).
        pendingSaves_.push_back({path, std::move(done)});
        return true;
    }
    readUnread(path);
    return saveChartMarkersInBackground(path, std::move(done));
}

ChartMarkersModel::EntriesJob TracksModel::entriesForSave() const
{
    std::vector<Track> points;
    points.reserve(chartMarkerArray().size());
    for (const auto& m : chartMarkerArray()) {
        const auto* point = dynamic_cast<const Track*>(m.get());
        if (!point)
            return ChartMarkersModel::entriesForSave(); // a marker of another kind: copied as itself
        points.push_back(*point);
    }
    return [points = std::move(points)](const QString& file) {
        return entriesOf(
            qsizetype(points.size()), [&points](qsizetype i) -> const ChartMarker& { return points[std::size_t(i)]; },
            file);
    };
}

std::shared_ptr<ChartMarker> TracksModel::newChartMarker() const
{
    return Track::track();
}

bool TracksModel::gpxImport(const QString& path, const QColor& color, WaypointController* delegate)
{
    if (!ChartMarkersModel::gpxImport(path, color, delegate))
        return false;
    sort();
    return true;
}

bool TracksModel::kmlImport(const QString& path, WaypointController* delegate)
{
    if (!ChartMarkersModel::kmlImport(path, delegate))
        return false;
    sort();
    return true;
}

// ---- changes and the chart ----

void TracksModel::setChanged(const Track* point)
{
    ChartMarkersModel::setChanged();
    buildTrackPaths();
    setNeedsDisplayForTrack(point);
}

void TracksModel::buildTrackPaths()
{
    if (auto* view = dynamic_cast<TrackChartView*>(chartView()))
        view->buildTrackPaths();
}

void TracksModel::setNeedsDisplayForTrack(const Track* point)
{
    if (auto* view = dynamic_cast<TrackChartView*>(chartView()))
        view->setNeedsDisplayForTrack(point);
}

void TracksModel::reloadData()
{
    ChartMarkersModel::reloadData();
    if (editing())
        return;
    table_->reload();
    Q_EMIT dataReloaded();
}

// ---- the table ----

void TracksModel::setCompassVariation(float degrees)
{
    if (cogFormatter_->variation() == degrees)
        return;
    cogFormatter_->setVariation(degrees);
    reloadData();
}

void TracksModel::setMagnetic(bool magnetic)
{
    headingFormatter_->setMagnetic(magnetic);
    reloadData();
}

void TracksModel::setupTableView(QTableView* table)
{
    if (!table)
        return;
    tableAdaptor_ = std::make_unique<TracksMarkerTable>(table);
    ChartMarkersModel::setupTableView(tableAdaptor_.get());
    table->setModel(table_);
    table->setItemDelegate(new TracksTableDelegate(table));
    QHeaderView* header = table->horizontalHeader();
    header->setMinimumSectionSize(24);
    for (int c = 0; c < TracksTableModel::ColumnCount; ++c)
        header->resizeSection(c, table_->headerData(c, Qt::Horizontal, TracksTableModel::ColumnWidthRole).toInt());
    setTableViewTrackInstruments(table, false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragOnly);
    table->setDefaultDropAction(Qt::MoveAction);
    table_->reload();
}

void TracksModel::setTableViewTrackInstruments(QTableView* table, bool on)
{
    if (!table)
        return;
    for (int c = TracksTableModel::kFirstInstrumentColumn; c < TracksTableModel::ColumnCount; ++c)
        table->setColumnHidden(c, !on);
}

} // namespace marlix
