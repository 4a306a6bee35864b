#include "navdata/WaypointsModel.h"

#include "core/Alert.h"
#include "navdata/ChartMarkerView.h"
#include "core/NameOrder.h"
#include "navdata/WaypointChartView.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsTableDelegate.h"
#include "navdata/WaypointsTableModel.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/ColumnFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <utility>


namespace marlix {

namespace {

// The search's text compared with names and descriptions, case ignored exactly as QString's
// case-insensitive startsWith and contains compare, without a call into Qt's Unicode tables per
// character: an ASCII text is compared through a fold of A-Z while the characters it meets are
// ASCII too. A name holding any other character is handed to Qt whole, since some fold onto an
// ASCII letter (the Kelvin sign onto "k", the long s onto "s").
class SearchText {
public:
    explicit SearchText(const QString& text) : text_(text)
    {
        folded_.reserve(std::size_t(text.size()));
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                ascii_ = false;
                break;
            }
            folded_.push_back(fold(c.unicode()));
        }
    }

    // A shorter text never begins with it.
    bool begins(const QString& s) const
    {
        if (!ascii_)
            return s.startsWith(text_, Qt::CaseInsensitive);
        const std::size_t m = folded_.size();
        if (std::size_t(s.size()) < m)
            return false;
        const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
        for (std::size_t i = 0; i < m; ++i) {
            if (p[i] >= 0x80)
                return s.startsWith(text_, Qt::CaseInsensitive);
            if (fold(p[i]) != folded_[i])
                return false;
        }
        return true;
    }

    bool contains(const QString& s) const
    {
        if (!ascii_)
            return s.contains(text_, Qt::CaseInsensitive);
        const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
        const std::size_t n = std::size_t(s.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] >= 0x80)
                return s.contains(text_, Qt::CaseInsensitive);
        }
        const std::size_t m = folded_.size();
        if (m == 0)
            return true;
        for (std::size_t i = 0; i + m <= n; ++i) {
            if (fold(p[i]) != folded_[0])
                continue;
            std::size_t k = 1;
            while (k < m && fold(p[i + k]) == folded_[k])
                ++k;
            if (k == m)
                return true;
        }
        return false;
    }

private:
    static char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

    QString text_;
    std::u16string folded_;
    bool ascii_ = true;
};

// The base's view of the waypoint table: its editing state and its column widths by identifier.
class TableViewMarkerTable : public ChartMarkerTable {
public:
    explicit TableViewMarkerTable(QTableView* table) : table_(table) {}

    // An editor the table's delegate opened and has not closed yet.
    bool editing() const override
    {
        const auto* delegate = table_ ? qobject_cast<const WaypointsTableDelegate*>(table_->itemDelegate()) : nullptr;
        return delegate && delegate->editing();
    }
    void reloadData() override {}
    std::optional<double> columnWidth(const QString& identifier) const override
    {
        const int c = column(identifier);
        if (c < 0)
            return std::nullopt;
        return table_->columnWidth(c);
    }
    void setColumnWidth(const QString& identifier, double width) override
    {
        const int c = column(identifier);
        if (c >= 0 && std::isfinite(width) && width > 0 && width < 100000)
            table_->setColumnWidth(c, int(std::lround(width)));
    }

private:
    int column(const QString& identifier) const
    {
        if (!table_ || !table_->model())
            return -1;
        QAbstractItemModel* model = table_->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal, WaypointsTableModel::ColumnIdentifierRole).toString() == identifier)
                return c;
        }
        return -1;
    }

    QPointer<QTableView> table_;
};

} // namespace

WaypointsModel* WaypointsModel::waypoints()
{
    static WaypointsModel* instance = new WaypointsModel();
    return instance;
}

WaypointsModel::WaypointsModel()
    : groups_(new GroupsModel(this)), table_(new WaypointsTableModel(*this))
{
    groups_->setWaypoints(this);
    // The chart overlay finds the waypoints of the area it draws through it.
    fileByPosition();
}

WaypointsModel::~WaypointsModel()
{
    // A read under way is stopped and joined; its report, if queued, finds the list gone.
    alive_.reset();
    reading_.stopAndJoin();
}

// ---- the name index ----

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QString WaypointsModel::comparableStoredName(const QString& stored)
{
    if (stored.contains(u',')) {
        QString folded = stored;
        folded.replace(u',', u' ');
        return Group::trimmedName(folded);
    }
    const bool blankEnd = !stored.isEmpty() && (isBlank(stored.front()) || isBlank(stored.back()));
    return blankEnd ? Group::trimmedName(stored) : stored;
}

WaypointNameIndex::WaypointNameIndex(const ChartMarkersModel::Markers& waypoints)
{
    first_.reserve(qsizetype(waypoints.size()));
    for (const std::shared_ptr<ChartMarker>& marker : waypoints) {
        const QString key = WaypointsModel::comparableStoredName(marker->name());
        if (!first_.contains(key))
            first_.insert(key, std::static_pointer_cast<Waypoint>(marker));
    }
}

std::shared_ptr<Waypoint> WaypointNameIndex::find(const QString& text) const
{
    if (text.isNull())
        return nullptr;
    return first_.value(WaypointsModel::comparableName(text));
}

// ---- the list ----

void WaypointsModel::add(std::shared_ptr<Waypoint> waypoint, bool insert)
{
    if (!waypoint)
        return;
    const Waypoint* w = waypoint.get();
    if (insert)
        ChartMarkersModel::insert(std::move(waypoint));
    else
        ChartMarkersModel::add(std::move(waypoint));
    setChanged(w);
}

void WaypointsModel::addAll(Waypoints waypoints)
{
    const qsizetype before = count();
    ChartMarkersModel::addAll(Markers(std::make_move_iterator(waypoints.begin()), std::make_move_iterator(waypoints.end())));
    if (count() != before)
        setChanged(nullptr);
}

std::shared_ptr<Waypoint> WaypointsModel::waypoint(qsizetype index) const
{
    return std::static_pointer_cast<Waypoint>(chartMarker(index));
}

std::shared_ptr<Waypoint> WaypointsModel::waypointFromName(const QString& text) const
{
    if (text.isNull())
        return nullptr;
    // Commas are read as blanks: a name "A B" is found for "A,B" too. Names turned their commas
    // into blanks when they were stored before, so a file named "A,B" imported again finds the
    // "A B" its first import made instead of making a second one; such a name may end in a
    // blank ("Pier," stored as "Pier "): both sides are compared without blanks at the ends,
    // so the stored name (as a drag or a route reference carries it) finds its waypoint too.
    const QString name = comparableName(text);
    for (const std::shared_ptr<ChartMarker>& marker : chartMarkerArray()) {
        if (comparableStoredName(marker->name()) == name)
            return std::static_pointer_cast<Waypoint>(marker);
    }
    return nullptr;
}

QString WaypointsModel::comparableName(const QString& text)
{
    return comparableStoredName(ChartMarker::normalizedName(text));
}

QString WaypointsModel::uniqueName() const
{
    QSet<QString> taken;
    for (const std::shared_ptr<ChartMarker>& marker : chartMarkerArray())
        taken.insert(marker->name());
    for (unsigned n = 1; n <= 9999; ++n) {
        const QString name = QStringLiteral("WP%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!taken.contains(name))
            return name;
    }
    return QString();
}

void WaypointsModel::setUniqueName(Waypoint& waypoint) const
{
    const QString name = uniqueName();
    if (!name.isNull())
        waypoint.setName(name);
}

WaypointsModel::Waypoints WaypointsModel::sortedByDistanceFromPosition() const
{
    Waypoints sorted;
    sorted.reserve(chartMarkerArray().size());
    for (const std::shared_ptr<ChartMarker>& marker : chartMarkerArray())
        sorted.push_back(std::static_pointer_cast<Waypoint>(marker));
    // A missing figure (not a number) goes last: "equal to everything" would be no ordering.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const float da = a->distanceFromPosition(), db = b->distanceFromPosition();
        if (std::isnan(da) || std::isnan(db))
            return !std::isnan(da) && std::isnan(db);
        return da < db;
    });
    return sorted;
}

// ---- the search-match list ----

std::shared_ptr<Waypoint> WaypointsModel::waypointMatch(qsizetype index) const
{
    if (index < 0 || index >= countMatch())
        return nullptr;
    return waypoint(matches_[std::size_t(index)]);
}

qsizetype WaypointsModel::indexOfMatch(const Waypoint* waypoint) const
{
    const qsizetype at = indexOf(waypoint);
    if (at == kNotFound)
        return kNotFound;
    const auto row = std::find(matches_.begin(), matches_.end(), int(at));
    return row == matches_.end() ? kNotFound : qsizetype(row - matches_.begin());
}

WaypointsModel::Waypoints WaypointsModel::matchArray() const
{
    Waypoints rows;
    rows.reserve(matches_.size());
    for (const int at : matches_)
        rows.push_back(waypoint(at));
    return rows;
}

void WaypointsModel::setMatch(const QString& text)
{
    matchText_ = text;
    const QString trimmed = text.isNull() ? QString() : Group::trimmedName(text);
    std::vector<int> rows = indexesThatMatch(trimmed);
    table_->beginReset();
    matches_.swap(rows);
    table_->endReset();
}

WaypointsModel::Waypoints WaypointsModel::waypointsThatMatch(const QString& text) const
{
    Waypoints found;
    const std::vector<int> at = indexesThatMatch(text);
    found.reserve(at.size());
    for (const int i : at)
        found.push_back(waypoint(i));
    return found;
}

std::vector<int> WaypointsModel::indexesThatMatch(const QString& text) const
{
    std::vector<int> found;
    const std::shared_ptr<Group> group = groups_->selectedGroup();
    if (!group)
        return found;
    const Markers& markers = chartMarkerArray();
    const bool everyGroup = groups_->isAllGroup(group.get());
    const bool all = text.isEmpty();
    if (all && everyGroup) {
        // Every waypoint: no waypoint needs to be looked at.
        found.resize(markers.size());
        std::iota(found.begin(), found.end(), 0);
        return found;
    }
    const QString& groupName = group->name();
    const SearchText search(text);
    const bool anywhere = text.size() >= 2;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const auto* w = static_cast<const Waypoint*>(markers[i].get());
        if (!everyGroup && !w->hasGroup(groupName))
            continue;
        // Containing the text includes beginning with it.
        const QString& name = w->name();
        const QString& description = w->description();
        if (all || (anywhere ? search.contains(name) || search.contains(description)
                             : search.begins(name) || search.begins(description)))
            found.push_back(int(i));
    }
    return found;
}

void WaypointsModel::removeMatch(qsizetype index)
{
    if (index < 0 || index >= countMatch())
        return;
    const std::shared_ptr<Waypoint> w = waypointMatch(index);
    const bool routeChanged = routeLinks_.removingWaypoint && routeLinks_.removingWaypoint(chartView(), w.get());
    setChanged(w.get());
    if (routeChanged && routeLinks_.routesLostWaypoint)
        routeLinks_.routesLostWaypoint(w.get());
    // The row first, so the list's removal finds it gone and only moves the rows after it.
    const qsizetype row = indexOfMatch(w.get());
    const qsizetype at = row == kNotFound ? indexOf(w.get()) : qsizetype(matches_[std::size_t(row)]);
    if (row != kNotFound) {
        table_->beginRemove(int(row));
        matches_.erase(matches_.begin() + row);
        table_->endRemove();
    }
    if (at != kNotFound)
        remove(at);
    if (routeLinks_.waypointRemoved)
        routeLinks_.waypointRemoved();
}

namespace {

// Whether the non-null waypoints are all in the list, in its order (a waypoint the list holds
// once, asked twice, is not).
bool inListOrder(const ChartMarkersModel::Markers& list, const WaypointsModel::Waypoints& waypoints)
{
    auto next = waypoints.begin();
    const auto skipNull = [&] {
        while (next != waypoints.end() && !*next)
            ++next;
    };
    skipNull();
    for (const std::shared_ptr<ChartMarker>& m : list) {
        if (next == waypoints.end())
            break;
        if (m.get() == next->get()) {
            ++next;
            skipNull();
        }
    }
    return next == waypoints.end();
}

// A set of waypoint addresses in one array (open addressing, linear probing, at most half
// full): made in one pass with no allocation per entry, asked in about one probe. The routes'
// test of 200,000 leaving waypoints; a std::unordered_set allocated a node for each.
class AddressSet {
public:
    explicit AddressSet(std::size_t count)
    {
        std::size_t size = 16;
        int bits = 4;
        while (size < 2 * count) {
            size *= 2;
            ++bits;
        }
        slots_.assign(size, nullptr);
        shift_ = 64 - bits;
    }
    void insert(const Waypoint* w)
    {
        for (std::size_t i = slot(w);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == w)
                return;
            if (!slots_[i]) {
                slots_[i] = w;
                return;
            }
        }
    }
    // False for null.
    bool contains(const Waypoint* w) const
    {
        if (!w)
            return false;
        for (std::size_t i = slot(w);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == w)
                return true;
            if (!slots_[i])
                return false;
        }
    }

private:
    // Fibonacci hashing: the multiplication's top bits.
    std::size_t slot(const Waypoint* w) const
    {
        return std::size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(w)) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::vector<const Waypoint*> slots_;
    int shift_ = 60;
};

// The non-null waypoints' addresses, sorted (each once).
void sortedAddresses(const WaypointsModel::Waypoints& waypoints, std::vector<const Waypoint*>& out)
{
    out.reserve(waypoints.size());
    for (const std::shared_ptr<Waypoint>& w : waypoints) {
        if (w)
            out.push_back(w.get());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace

void WaypointsModel::removeMatches(const Waypoints& waypoints)
{
    // Those of them in the list, found in one walk of it, without a std::unordered_set: its
    // node for each of 200,000 waypoints was a fifth of a Delete of that many rows. The routes'
    // test is made when they first ask: most deleted waypoints are in no route.
    //
    // `byAddress`: the leaving ones sorted by address, when they were asked out of list order
    // (or the routes changed the list), for the removal and the routes' test.
    auto byAddress = std::make_shared<std::vector<const Waypoint*>>();
    const auto addressed = [byAddress](const Waypoint* w) {
        return std::binary_search(byAddress->begin(), byAddress->end(), w);
    };
    std::function<bool(const ChartMarker&)> leaves;
    LeavingTest leaving;
    auto first = std::find_if(waypoints.begin(), waypoints.end(), [](const auto& w) { return bool(w); });
    const bool inOrder = inListOrder(chartMarkerArray(), waypoints);
    if (inOrder) {
        // A table's rows come in list order: every one is listed, each once, and the list's walk
        // meets them in step (removeIf asks in list order, each once).
        if (first == waypoints.end())
            return;
        leaves = [at = first, end = waypoints.end()](const ChartMarker& m) mutable {
            if (at == end || at->get() != &m)
                return false;
            do
                ++at;
            while (at != end && !*at);
            return true;
        };
        leaving = [set = std::make_shared<std::optional<AddressSet>>(), &waypoints](const Waypoint* w) {
            if (!*set) {
                set->emplace(waypoints.size());
                for (const std::shared_ptr<Waypoint>& x : waypoints) {
                    if (x)
                        (*set)->insert(x.get());
                }
            }
            return (*set)->contains(w);
        };
    } else {
        // Else the asked ones sorted by address, each once, kept when the list holds it.
        std::vector<const Waypoint*> asked;
        sortedAddresses(waypoints, asked);
        std::vector<char> listed(asked.size(), 0);
        for (const std::shared_ptr<ChartMarker>& m : chartMarkerArray()) {
            const auto at = std::lower_bound(asked.begin(), asked.end(), static_cast<const Waypoint*>(m.get()));
            if (at != asked.end() && *at == m.get())
                listed[std::size_t(at - asked.begin())] = 1;
        }
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (listed[i])
                byAddress->push_back(asked[i]);
        }
        if (byAddress->empty())
            return;
        leaves = [addressed](const ChartMarker& m) { return addressed(static_cast<const Waypoint*>(&m)); };
        leaving = addressed;
    }
    // Asked one by one, each waypoint walked every route's references: for 10,000 waypoints in
    // 100 routes of 100, 10^8 steps. Together the routes are walked once.
    const bool together = bool(routeLinks_.removingWaypoints);
    {
        // One changed mark, redraw and routes-outline reload for them all.
        const WaypointsBatch batch(this);
        if (together) {
            setChanged(nullptr);
            if (routeLinks_.removingWaypoints(chartView(), leaving) && routeLinks_.routesLostWaypoint)
                routeLinks_.routesLostWaypoint(nullptr);
        } else {
            // Each listed one once, in the order asked.
            std::vector<char> told(inOrder ? 0 : byAddress->size(), 0);
            for (auto it = first; it != waypoints.end(); ++it) {
                const Waypoint* w = it->get();
                if (!w)
                    continue;
                if (!inOrder) {
                    const auto at = std::lower_bound(byAddress->begin(), byAddress->end(), w);
                    if (at == byAddress->end() || *at != w || told[std::size_t(at - byAddress->begin())])
                        continue;
                    told[std::size_t(at - byAddress->begin())] = 1;
                }
                const bool routeChanged = routeLinks_.removingWaypoint && routeLinks_.removingWaypoint(chartView(), w);
                setChanged(w);
                if (routeChanged && routeLinks_.routesLostWaypoint)
                    routeLinks_.routesLostWaypoint(w);
            }
        }
        if (inOrder && !inListOrder(chartMarkerArray(), waypoints)) {
            // What the routes did when told changed the list: the walk in step would stop at a
            // waypoint that has gone.
            if (byAddress->empty())
                sortedAddresses(waypoints, *byAddress);
            leaves = [addressed](const ChartMarker& m) { return addressed(static_cast<const Waypoint*>(&m)); };
        }
        removeIf(leaves);
    }
    if (routeLinks_.waypointRemoved)
        routeLinks_.waypointRemoved();
}

void WaypointsModel::listChanged(ListChange change, qsizetype index, const std::vector<qsizetype>* order)
{
    switch (change) {
    case ListChange::inserted:
        for (int& at : matches_) {
            if (at >= index)
                ++at;
        }
        break;
    case ListChange::replaced:
        // The row stays and shows the waypoint now at that place.
        table_->waypointChanged(waypoint(index).get());
        break;
    case ListChange::removed: {
        // The waypoint left behind the match list's back: its row goes too.
        const auto gone = std::find(matches_.begin(), matches_.end(), int(index));
        for (int& at : matches_) {
            if (at > index)
                --at;
        }
        if (gone != matches_.end()) {
            const int row = int(gone - matches_.begin());
            table_->beginRemove(row);
            matches_.erase(gone);
            table_->endRemove();
        }
        break;
    }
    case ListChange::cleared:
        table_->beginReset();
        matches_.clear();
        table_->endReset();
        break;
    case ListChange::thinned: {
        // The rows of the waypoints that left go, the others follow theirs.
        std::vector<int> moved(std::size_t(index), -1);
        for (std::size_t to = 0; to < order->size(); ++to)
            moved[std::size_t((*order)[to])] = int(to);
        std::vector<int> rows;
        rows.reserve(matches_.size());
        for (const int at : matches_) {
            if (moved[std::size_t(at)] >= 0)
                rows.push_back(moved[std::size_t(at)]);
        }
        if (rows.size() == matches_.size()) {
            matches_.swap(rows);
            break;
        }
        table_->beginReset();
        matches_.swap(rows);
        table_->endReset();
        break;
    }
    case ListChange::reordered: {
        // Each row keeps its waypoint at its new place.
        std::vector<int> moved(order->size());
        for (std::size_t to = 0; to < order->size(); ++to)
            moved[std::size_t((*order)[to])] = int(to);
        for (int& at : matches_)
            at = moved[std::size_t(at)];
        break;
    }
    }
}

QStringList WaypointsModel::waypointsFromIndexes(const QList<int>& rows) const
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList names;
    for (int row : sorted) {
        if (const std::shared_ptr<Waypoint> w = waypointMatch(row))
            names.append(w->name());
    }
    return names;
}

// ---- changes ----

void WaypointsModel::setChanged(const Waypoint* waypoint)
{
    if (WaypointsBatch::defer(this))
        return;
    ChartMarkersModel::setChanged();
    if (saveButton_)
        saveButton_->setEnabled(true);
    if (chartView())
        setNeedsDisplay(chartView(), waypoint);
    if (routeLinks_.waypointChanged)
        routeLinks_.waypointChanged();
}

void WaypointsModel::setSaveButton(QAbstractButton* button)
{
    saveButton_ = button;
}

void WaypointsModel::reloadData()
{
    ChartMarkersModel::reloadData();
    if (editing())
        return;
    table_->cellsChanged();
    Q_EMIT dataReloaded();
}

// ---- the waypoints file ----

bool WaypointsModel::save(const QString& path)
{
    finishReading();
    return saveChartMarkers(path);
}

std::optional<WaypointsModel::SavedRead> WaypointsModel::readSaved(const QString& path, const AlongRead& along,
                                                                   std::stop_token stop)
{
    SavedRead saved;
    saved.read = readChartMarkers(path, [] { return Waypoint::waypoint(); }, stop);
    if (stop.stop_requested())
        return std::nullopt;
    // sort()'s order: a stable sort by name, as the list's sort of the file's entries gives.
    std::stable_sort(saved.read.markers.begin(), saved.read.markers.end(),
                     [](const std::shared_ptr<ChartMarker>& a, const std::shared_ptr<ChartMarker>& b) {
                         return NameOrder::less(a->name(), b->name());
                     });
    QSet<QString> seen;
    for (const std::shared_ptr<ChartMarker>& marker : saved.read.markers) {
        const QVariantMap& groups = static_cast<const Waypoint*>(marker.get())->groups();
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                saved.groupNames.append(it.key());
            }
        }
    }
    if (along)
        saved.along = along(saved.read.markers, stop);
    if (stop.stop_requested())
        return std::nullopt;
    return saved;
}

bool WaypointsModel::takeSaved(SavedRead saved)
{
    const bool listIsRead = count() == 0;
    const bool ok = takeChartMarkers(std::move(saved.read), true);
    if (ok && listIsRead) {
        // What createGroupsFromWaypoints does, from the names gathered on the read thread.
        for (const QString& name : saved.groupNames) {
            if (!groups_->groupFromName(name)) {
                std::shared_ptr<Group> group = Group::group();
                group->setName(name);
                groups_->add(std::move(group));
            }
        }
        groups_->sort();
        groups_->reloadData();
    } else if (ok) {
        createGroupsFromWaypoints();
    }
    if (saved.along)
        saved.along(listIsRead);
    if (ok) {
        setMatch(matchText_);
        reloadData();
        setNeedsDisplayForWaypoint(nullptr);
    }
    Q_EMIT savedWaypointsRead();
    return ok;
}

bool WaypointsModel::loadInBackground(const QString& path, AlongRead along, std::function<void(bool)> done)
{
    if (reading_.active() || (!along && !QFileInfo::exists(resolvedPath(path))))
        return false;
    readPath_ = path;
    readAlong_ = along;
    readDone_ = std::move(done);
    std::weak_ptr<int> alive = alive_;
    // The waypoints (and what `along` makes) are made on the thread and handed over whole: no
    // other thread sees them until the main thread takes them in.
    reading_.start(ThreadRegistry::shared().start("Waypoint read", [this, alive, path, along](std::stop_token stop) {
        std::optional<SavedRead> saved = readSaved(path, along, stop);
        if (!saved)
            return; // quitting: the files stay as they are, nothing was taken from them
        auto handed = std::make_shared<SavedRead>(std::move(*saved));
        MainQueue::async([this, alive, handed] {
            if (alive.expired() || !reading_.active())
                return;
            const std::shared_ptr<RegisteredThread> finished = reading_.taken();
            readDone(takeSaved(std::move(*handed)));
        });
    }));
    return reading_.active();
}

void WaypointsModel::finishReading()
{
    // A read stopped by the quit path reports nothing.
    if (!reading_.awaitReport())
        return;
    // Stopped: what follows would otherwise save or build on a list without the file's
    // waypoints. Rare (after the quit path stopped the read) and slow: read here, whole.
    std::optional<SavedRead> saved = readSaved(readPath_, readAlong_, {});
    readDone(saved && takeSaved(std::move(*saved)));
}

void WaypointsModel::stopReading()
{
    reading_.stop();
}

void WaypointsModel::whenRead(std::function<void()> then)
{
    reading_.whenRead(std::move(then));
}

void WaypointsModel::readDone(bool ok)
{
    readAlong_ = {};
    const std::function<void(bool)> done = std::exchange(readDone_, {});
    std::weak_ptr<int> alive = alive_;
    if (done)
        done(ok);
    if (!alive.expired())
        reading_.runWaiting(alive);
}

void WaypointsModel::sort()
{
    ChartMarkersModel::sort([](const ChartMarker& a, const ChartMarker& b) { return NameOrder::less(a.name(), b.name()); });
}

std::shared_ptr<ChartMarker> WaypointsModel::newChartMarker() const
{
    return Waypoint::waypoint();
}

// ---- icons ----

QImage WaypointsModel::iconImage(qint64 index) const
{
    if (index < 0 || index >= qint64(WaypointIcons::kCount))
        return QImage();
    if (icons_.empty()) {
        icons_.reserve(WaypointIcons::kCount);
        for (const WaypointIconEntry& entry : WaypointIcons::entries()) {
            const QString path = Bundle::pathForResource(QString::fromLatin1(entry.fileName), QString(),
                                                         WaypointIcons::subdirectory());
            QImage image(path);
            if (image.isNull())
                qWarning("waypoint icon %s cannot be read", entry.fileName);
            icons_.push_back(image);
        }
    }
    return icons_[std::size_t(index)];
}

QString WaypointsModel::iconLabel(qint64 index)
{
    if (index < 0 || index >= qint64(WaypointIcons::kCount))
        return QString();
    return Bundle::localizedString(QString::fromLatin1(WaypointIcons::entries()[std::size_t(index)].labelKey));
}

qsizetype WaypointsModel::iconIndex(const QString& name)
{
    for (const WaypointIconEntry& entry : WaypointIcons::entries()) {
        if (WaypointIcons::imageName(entry.fileName) == name)
            return entry.index;
    }
    return 0;
}

// ---- the chart view ----

QRectF WaypointsModel::setNeedsDisplay(ChartMarkerView* view, const Waypoint* waypoint)
{
    if (auto* v = dynamic_cast<WaypointChartView*>(view))
        return v->setNeedsDisplayForWaypoint(waypoint);
    return QRectF();
}

void WaypointsModel::setNeedsDisplay(ChartMarkerView* view)
{
    if (auto* v = dynamic_cast<WaypointChartView*>(view))
        v->setNeedsDisplayForCrossTrack();
}

void WaypointsModel::gotoChanged()
{
    if (auto* v = dynamic_cast<WaypointChartView*>(chartView()))
        v->gotoChanged();
}

// ---- the table ----

void WaypointsModel::setupTableView(QTableView* table)
{
    if (!table)
        return;
    tableAdaptor_ = std::make_unique<TableViewMarkerTable>(table);
    ChartMarkersModel::setupTableView(tableAdaptor_.get());
    table->setModel(table_);
    table->setItemDelegate(new WaypointsTableDelegate(*this, table));
    QHeaderView* header = table->horizontalHeader();
    header->setMinimumSectionSize(24);
    for (int c = 0; c < WaypointsTableModel::ColumnCount; ++c)
        header->resizeSection(c, table_->headerData(c, Qt::Horizontal, WaypointsTableModel::ColumnWidthRole).toInt());
    // Names read whole until the user sizes the column.
    fitColumnToContents(table, WaypointsTableModel::NameColumn);
    // Every row is one height, never asked of the rows: a reset of 200,000 rows costs the view no
    // walk over them.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragOnly);
    table->setDefaultDropAction(Qt::CopyAction);
}

void WaypointsModel::editWaypointPosition(const std::shared_ptr<Waypoint>& waypoint, int coordinate)
{
    if (waypoint && (coordinate == 0 || coordinate == 1))
        Q_EMIT positionEditRequested(waypoint, coordinate);
}

void WaypointsModel::refuse(const QString& key) const
{
    if (refuse_) {
        refuse_(key);
        return;
    }
    Alert::showMessageWithKey(key);
    QApplication::beep();
}

// ---- groups ----

void WaypointsModel::createGroupsFromWaypoints()
{
    for (const std::shared_ptr<ChartMarker>& marker : chartMarkerArray()) {
        const auto* w = static_cast<const Waypoint*>(marker.get());
        for (auto it = w->groups().cbegin(); it != w->groups().cend(); ++it) {
            if (!groups_->groupFromName(it.key())) {
                std::shared_ptr<Group> group = Group::group();
                group->setName(it.key());
                groups_->add(std::move(group));
            }
        }
    }
    groups_->sort();
    groups_->reloadData();
}

void WaypointsModel::renameGroupsInWaypoints(const QString& oldName, const QString& newName)
{
    const std::shared_ptr<Group> old = groups_->groupFromName(oldName);
    if (!old)
        return;
    Group renamed;
    renamed.setName(newName);
    for (const std::shared_ptr<ChartMarker>& marker : chartMarkerArray()) {
        auto* w = static_cast<Waypoint*>(marker.get());
        if (!w->hasGroup(old->name()))
            continue;
        w->removeGroup(*old);
        w->addGroup(renamed);
        setChanged(w);
    }
}

void WaypointsModel::assignGroup(Waypoint* waypoint, AssignRule rule)
{
    if (!waypoint)
        return;
    switch (rule) {
    case AssignRule::selectedGroup: {
        const std::shared_ptr<Group> selected = groups_->selectedGroup();
        if (!groups_->isAllGroup(selected.get()))
            waypoint->addGroup(*selected);
        break;
    }
    case AssignRule::importGroup: {
        const QString name = Bundle::localizedString(QStringLiteral("NSImported"));
        std::shared_ptr<Group> group = groups_->groupFromName(name);
        if (!group) {
            group = groups_->createGroup(name);
            group->setCanChangeName(false);
        }
        if (!groupHasWaypoint(group.get(), *waypoint)) {
            waypoint->addGroup(*group);
            setChanged(waypoint);
        }
        break;
    }
    case AssignRule::none:
        break;
    }
}

bool WaypointsModel::groupHasWaypoint(const Group* group, const Waypoint& waypoint) const
{
    if (!group)
        return false;
    return groups_->isAllGroup(group) || waypoint.hasGroup(group->name());
}

bool WaypointsModel::selectedGroupHasWaypoint(const Waypoint& waypoint) const
{
    return groupHasWaypoint(groups_->selectedGroup().get(), waypoint);
}

WaypointsModel::Waypoints WaypointsModel::waypointsForGroup(const Group* group) const
{
    Waypoints found;
    for (const std::shared_ptr<ChartMarker>& marker : chartMarkerArray()) {
        auto w = std::static_pointer_cast<Waypoint>(marker);
        if (groupHasWaypoint(group, *w))
            found.push_back(std::move(w));
    }
    return found;
}

} // namespace marlix
