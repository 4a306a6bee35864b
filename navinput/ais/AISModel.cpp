/*
 * Holds the AIS targets behind a Qt table model. One map owns the targets by MMSI, and a vector of
 * raw pointers gives the row order, so an insertion or removal must update both. An own fix goes
 * into plotPosition(), which now and then sorts by the distances already stored in the targets;
 * updateDistances() writes those distances and must run first if the sort is to reflect the new
 * fix. data() turns a target's fields into cell values and text. A side table of time-out states,
 * written whenever a whole row is signalled, lets refreshRows() find the rows that went stale
 * silently.
 */
#include "navinput/ais/AISModel.h"

#include "core/NameOrder.h"
#include "core/NoPosition.h"
#include "core/UnitsModel.h"
#include "platform/Bundle.h"
#include "platform/DimImages.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <unordered_map>

namespace marlix {

namespace {

// Indexed directly by the Column enumerators, so the rows here must stay in the enum's order. A
// row moved on one side only would put a header and identifier over another column's cells.
constexpr TableColumn kColumns[AISModel::ColumnCount] = {
    {"aisShow", "NSShow", 32, 32},
    {"aisName", "NSName", 160, 0},
    {"aisLength", "NSLength", 56, 0},
    {"aisBeam", "NSBeam", 48, 0},
    {"aisTime", "NSTime", 72, 0},
    {"aisCog", "NSCOG", 70, 0},
    {"aisSog", "NSSOG", 70, 0},
    {"aisBearing", "NSBearing", 80, 0},
    {"aisDistance", "NSDistance", 80, 0},
};

} // namespace

AISModel* AISModel::ais()
{
    // The model belongs to the thread that makes the first call, and the thread assertion compares
    // against that thread, so the first call has to come from the main thread.
    static AISModel* shared = new AISModel();
    return shared;
}

// The sort clock starts at construction, not at zero: a known fix that arrives within the first 5
// seconds is only remembered in lastFix_, and the table stays in name order until a later fix is
// due.
AISModel::AISModel(QObject* parent) : QAbstractTableModel(parent), lastSortDate_(AISPosition::now()) {}

AISModel::~AISModel() = default;

// ---- targets ----

// Models change on the thread that owns them (the main thread) only.
#define MARLIX_AIS_CHECK_THREAD() Q_ASSERT_X(QThread::currentThread() == thread(), Q_FUNC_INFO, "AISModel off its thread")

AISPosition* AISModel::aisPositionWithMMSI(std::int32_t mmsi)
{
    MARLIX_AIS_CHECK_THREAD();
    const auto it = positions_.find(mmsi);
    if (it != positions_.end())
        return it->second.get();
    auto position = std::make_shared<AISPosition>();
    position->setMMSI(mmsi);
    position->setName(mmsi >= 1 ? QStringLiteral("~%1").arg(mmsi) : QStringLiteral("~???"));
    // Taken before the shared pointer is moved into the map, which leaves the local one empty.
    AISPosition* raw = position.get();
    // The row is announced and added at the end, where no other row shifts. sortPositions() then
    // moves it to its place as a separate layout change.
    const int row = static_cast<int>(sorted_.size());
    beginInsertRows(QModelIndex(), row, row);
    positions_.emplace(mmsi, std::move(position));
    sorted_.push_back(raw);
    endInsertRows();
    // Views read the new row on insertion, so its time-out state counts as shown; otherwise the
    // next refreshRows() would repaint it needlessly.
    rowSignalled(raw);
    sortPositions();
    return raw;
}

AISPosition* AISModel::aisPosition(qint64 index) const
{
    // This also turns kNotFound into nullptr, as it is the largest qint64, so a result of
    // indexOfPosition() can be passed in unchecked.
    if (index < 0 || static_cast<std::size_t>(index) >= sorted_.size())
        return nullptr;
    return sorted_[static_cast<std::size_t>(index)];
}

// A linear scan that compares addresses and doesn't read the target. The row holds only until the
// next sort, insertion or removal.
qint64 AISModel::indexOfPosition(const AISPosition* position) const
{
    const auto it = std::find(sorted_.begin(), sorted_.end(), position);
    return it == sorted_.end() ? kNotFound : static_cast<qint64>(it - sorted_.begin());
}

std::shared_ptr<AISPosition> AISModel::sharedPosition(const AISPosition* position) const
{
    if (!position)
        return nullptr;
    // Looks up by MMSI, then compares the address, so another object with the same MMSI yields an
    // empty pointer instead of the table's target. The argument is read here and must still be
    // alive.
    const auto it = positions_.find(position->mmsi());
    return it != positions_.end() && it->second.get() == position ? it->second : nullptr;
}

void AISModel::removePosition(const AISPosition* position)
{
    MARLIX_AIS_CHECK_THREAD();
    if (!position)
        return;
    const auto it = positions_.find(position->mmsi());
    if (it == positions_.end())
        return;
    // Done while `position` can still be read: it may be the table's own target, which the erase
    // from positions_ frees if nobody else shares it.
    timedOutShown_.erase(position->mmsi());
    const qint64 row = indexOfPosition(it->second.get());
    if (row != kNotFound) {
        beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
        // The raw pointer leaves the row list before the map lets go of its owner, so sorted_ does
        // not hold a freed target when endRemoveRows() makes the views read the model again.
        sorted_.erase(sorted_.begin() + row);
        positions_.erase(it);
        endRemoveRows();
    } else {
        positions_.erase(it);
    }
    sortPositions();
}

void AISModel::removeAll()
{
    MARLIX_AIS_CHECK_THREAD();
    beginResetModel();
    sorted_.clear();
    positions_.clear();
    timedOutShown_.clear();
    endResetModel();
    // The empty table counts as freshly sorted, which restarts the 5 second interval. The stored
    // own position and last fix are kept, so new targets sort by the same rule as before.
    lastSortDate_ = AISPosition::now();
}

std::vector<AISPosition*> AISModel::positionEnumerator() const
{
    std::vector<AISPosition*> all;
    all.reserve(positions_.size());
    for (const auto& [mmsi, position] : positions_)
        all.push_back(position.get());
    return all;
}

void AISModel::positionChanged(const AISPosition* position)
{
    MARLIX_AIS_CHECK_THREAD();
    const qint64 row = indexOfPosition(position);
    // A target that isn't in the table is ignored, and no time-out entry is made for it.
    if (row == kNotFound)
        return;
    rowSignalled(position);
    Q_EMIT dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), ColumnCount - 1));
}

void AISModel::rowSignalled(const AISPosition* position)
{
    // Call this wherever a whole row is signalled. If an entry is out of date, refreshRows()
    // either repaints for nothing or skips a row that shows the wrong state.
    timedOutShown_[position->mmsi()] = position->timedOut();
}

std::pair<std::uint32_t, std::uint32_t> AISModel::units()
{
    const UnitsModel* units = UnitsModel::units();
    return {units->surfaceDistanceUnits(), units->boatSpeedUnits()};
}

// ---- order ----

void AISModel::plotPosition(const NavPoint& own)
{
    lastFix_ = own;
    const QDateTime now = AISPosition::now();
    // With the last sort at 12:00:00, a fix at 12:00:03 gives 3000 ms against 5000 and is only
    // remembered; one at 12:00:05 reaches 5000 and sorts. Sorts caused by adding or removing a
    // target restart the interval too. A lost fix does not wait, so the table returns to name
    // order at once.
    if (lastSortDate_.msecsTo(now) >= kSortInterval * 1000 || !isKnown(own)) {
        positionOnGPS_ = own;
        sortPositions();
    }
}

void AISModel::sortPositions()
{
    MARLIX_AIS_CHECK_THREAD();
    // Sorts a copy, because applyOrder() needs the old order in sorted_ to tell which target each
    // persistent index pointed at.
    std::vector<AISPosition*> order = sorted_;
    if (!isKnown(positionOnGPS_)) {
        static const QString kEmpty = QStringLiteral("ZZ");
        std::sort(order.begin(), order.end(), [](const AISPosition* a, const AISPosition* b) {
            const int c = NameOrder::compare(a->name().isEmpty() ? kEmpty : a->name(), b->name().isEmpty() ? kEmpty : b->name());
            return c != 0 ? c < 0 : a->mmsi() < b->mmsi();
        });
    } else {
        // A comparison in which a missing distance equals everything is no ordering (and
        // undefined for std::sort): targets without one go last, keeping their order.
        std::stable_sort(order.begin(), order.end(), [](const AISPosition* a, const AISPosition* b) {
            // A distance below 0 means none. For distances 3, -1 and 1 the order becomes 1, 3, -1:
            // known ones come first, and only two known ones are compared by value.
            const bool ka = a->distanceFromPosition() >= 0, kb = b->distanceFromPosition() >= 0;
            if (ka != kb)
                return ka;
            if (!ka)
                return false;
            if (a->distanceFromPosition() != b->distanceFromPosition())
                return a->distanceFromPosition() < b->distanceFromPosition();
            return a->mmsi() < b->mmsi();
        });
    }
    applyOrder(std::move(order));
    lastSortDate_ = AISPosition::now();
}

void AISModel::applyOrder(std::vector<AISPosition*> order)
{
    // An unchanged order sends no layout signals, which spares the views a relayout on sorts that
    // move nothing.
    if (order == sorted_)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<const AISPosition*, int> newRow;
    newRow.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        newRow.emplace(order[i], static_cast<int>(i));
    // Read after layoutAboutToBeChanged, since views and proxies may create persistent indexes in
    // response to that signal, and those must be moved as well.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // sorted_ still has the old order here, so the index's old row gives its target and newRow
        // gives the new row. If the target at row 4 moves to row 1, an index (4, column) becomes
        // (1, column). Assigning sorted_ before this loop would leave selections on the wrong
        // targets.
        const auto it = newRow.find(sorted_[static_cast<std::size_t>(index.row())]);
        to.append(it == newRow.end() ? QModelIndex() : createIndex(it->second, index.column()));
    }
    sorted_ = std::move(order);
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- distances ----

void AISModel::setOwnPositionProvider(OwnPositionProvider provider)
{
    ownPositionProvider_ = std::move(provider);
}

NavPoint AISModel::ownPosition() const
{
    // The fallback is the latest fix, not positionOnGPS_, which can lag behind it between sorts.
    return ownPositionProvider_ ? ownPositionProvider_() : lastFix_;
}

bool AISModel::ownPositionKnown() const
{
    // Tests the position used for the last fix-driven sort, so the bearing and distance cells are
    // filled under the same condition that selects distance order.
    return isKnown(positionOnGPS_);
}

// Sets the target's figures from `own` (known); true when they changed.
bool AISModel::setFigures(AISPosition* position, const NavPoint& own)
{
    // Both start as not computed, so a target that has lost its position also loses its old
    // figures.
    float distance = AISPosition::kNotComputed, bearing = AISPosition::kNotComputed;
    if (position->hasPosition()) {
        const NavPoint target = position->positionOnGPS();
        distance = NavMath::distanceFromPoint(own, target);
        bearing = NavMath::bearingFromPoint(own, target);
    }
    // An exact comparison is intended: equal inputs give equal floats, so a target and own ship
    // that haven't moved cause no signal.
    if (distance == position->distanceFromPosition() && bearing == position->bearingFromPosition())
        return false;
    position->setDistanceFromPosition(distance);
    position->setBearingFromPosition(bearing);
    return true;
}

void AISModel::updateDistances(const NavPoint& own)
{
    MARLIX_AIS_CHECK_THREAD();
    if (!isKnown(own))
        return;
    // Only figures change here, not the order, so the row numbers stay valid through the loop.
    // Rows move at the next sort.
    for (std::size_t row = 0; row < sorted_.size(); ++row) {
        if (setFigures(sorted_[row], own))
            Q_EMIT dataChanged(index(static_cast<int>(row), BearingColumn), index(static_cast<int>(row), DistanceColumn));
    }
}

void AISModel::updateDistance(AISPosition* position)
{
    const NavPoint own = ownPosition();
    if (!position || !isKnown(own))
        return;
    if (setFigures(position, own)) {
        // The figures are set even for a target outside the table; only the signal needs a row.
        const qint64 row = indexOfPosition(position);
        if (row != kNotFound)
            Q_EMIT dataChanged(index(static_cast<int>(row), BearingColumn), index(static_cast<int>(row), DistanceColumn));
    }
}

// ---- chart ----

void AISModel::resetPositionOnChart()
{
    for (const auto& [mmsi, position] : positions_)
        position->resetPositionOnChart();
}

namespace {

// Calls `method` of `view` with the target when the view has such a method.
void invokeOnView(QObject* view, const char* signature, const char* name, const AISPosition* position)
{
    // The view may be null, also because chartView_ is a QPointer that clears itself when the view
    // is destroyed. The signature must match the view's normalised meta-object signature exactly,
    // or the call is silently skipped.
    if (!view || view->metaObject()->indexOfMethod(signature) < 0)
        return;
    // A direct call finishes before this returns, so the raw pointer can't outlive its target in
    // an event queue.
    QMetaObject::invokeMethod(view, name, Qt::DirectConnection, Q_ARG(const marlix::AISPosition*, position));
}

} // namespace

void AISModel::setNeedsDisplay(QObject* view, const AISPosition* position)
{
    invokeOnView(view, "setNeedsDisplayForAISPosition(const marlix::AISPosition*)", "setNeedsDisplayForAISPosition",
                 position);
    Q_EMIT needsDisplay(position);
}

void AISModel::setNeedsDisplayForAISPosition(const AISPosition* position)
{
    setNeedsDisplay(chartView_, position);
}

void AISModel::scrollToAISPosition(const AISPosition* position)
{
    invokeOnView(chartView_, "scrollToAISPosition(const marlix::AISPosition*)", "scrollToAISPosition", position);
}

// ---- display ----

void AISModel::setCompassVariation(float degrees)
{
    if (degrees == cogFormatter_.variation())
        return;
    cogFormatter_.setVariation(degrees);
    if (!sorted_.empty()) {
        const int last = static_cast<int>(sorted_.size()) - 1;
        // Two signals, because the speed column lies between these two and doesn't depend on the
        // variation.
        Q_EMIT dataChanged(index(0, CogColumn), index(last, CogColumn));
        Q_EMIT dataChanged(index(0, BearingColumn), index(last, BearingColumn));
    }
}

void AISModel::reloadData()
{
    for (const AISPosition* position : sorted_)
        rowSignalled(position);
    // Recorded before the signal goes out, so a slot that calls refreshRows() in response finds
    // matching units and doesn't reload again.
    unitsShown_ = units();
    if (!sorted_.empty())
        Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(sorted_.size()) - 1, ColumnCount - 1));
    dataReloaded_ = true;
}

// A target leaves the timed-out state only by a report, whose update signals its row; it enters
// it with the clock alone. So a row whose state equals the one it was last signalled with shows
// it already, and only the others need a repaint.
void AISModel::refreshRows()
{
    if (units() != unitsShown_) {
        reloadData();
        return;
    }
    for (std::size_t row = 0; row < sorted_.size(); ++row) {
        const AISPosition* position = sorted_[row];
        const auto it = timedOutShown_.find(position->mmsi());
        // A row with no entry was never signalled as a whole and is repainted like a changed one.
        if (it != timedOutShown_.end() && it->second == position->timedOut())
            continue;
        rowSignalled(position);
        Q_EMIT dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), ColumnCount - 1));
    }
    dataReloaded_ = true;
}

QString AISModel::columnIdentifier(int column)
{
    if (column < 0 || column >= ColumnCount)
        return QString();
    return QString::fromLatin1(kColumns[column].identifier);
}

// ---- item model ----

int AISModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children, so a valid parent must report 0 rows; otherwise views would treat
    // each cell as a branch.
    return parent.isValid() ? 0 : static_cast<int>(sorted_.size());
}

int AISModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AISModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() >= ColumnCount)
        return QVariant();
    const AISPosition* p = aisPosition(index.row());
    if (!p)
        return QVariant();

    // The value first; the display text is made from it.
    QVariant value;
    switch (index.column()) {
    case ShowColumn:
        if (role == Qt::CheckStateRole)
            return p->show() ? Qt::Checked : Qt::Unchecked;
        return role == ValueRole ? QVariant(p->show()) : QVariant();
    case NameColumn:
        // Timed out is tested before own and GPS, so an own target that has timed out shows grey,
        // not green.
        if (role == Qt::ForegroundRole) {
            // Under Low Light in the night palette's range (grey was brighter than the text).
            if (p->timedOut())
                return inkInPalette(QColor(Qt::gray), QGuiApplication::palette());
            if (p->own() || p->gps())
                return inkInPalette(QColor(Qt::darkGreen), QGuiApplication::palette());
            return QVariant();
        }
        if (role == Qt::FontRole && (p->timedOut() || p->own() || p->gps())) {
            QFont font;
            font.setBold(true);
            font.setPointSize(12);
            return font;
        }
        value = p->name();
        break;
    case LengthColumn:
        // A length of 0 means unknown and leaves the value invalid, which shows as a blank cell.
        // The beam follows the same rule.
        if (p->length() >= 1)
            value = static_cast<uint>(p->length());
        break;
    case BeamColumn:
        if (p->beam() >= 1)
            value = static_cast<uint>(p->beam());
        break;
    case TimeColumn:
        if (!p->cursor())
            value = p->date();
        break;
    case CogColumn:
        if (p->cog() != AISPosition::kMissing)
            value = p->cog();
        break;
    case SogColumn:
        if (p->sog() != AISPosition::kMissing)
            value = p->sog();
        break;
    case BearingColumn:
        // The own position has to be checked as well: after a lost fix the targets keep their last
        // figures, and without this test the cells would go on showing them.
        if (ownPositionKnown() && p->hasPosition() && p->bearingFromPosition() >= 0)
            value = p->bearingFromPosition();
        break;
    case DistanceColumn:
        if (ownPositionKnown() && p->hasPosition() && p->distanceFromPosition() >= 0)
            value = p->distanceFromPosition();
        break;
    default:
        break;
    }
    // Returned before any formatting, so readers of this role get courses and bearings without the
    // variation and in stored units, and an invalid value for a blank cell.
    if (role == ValueRole)
        return value;
    if (role != Qt::DisplayRole || !value.isValid())
        return QVariant();
    std::optional<QString> text;
    switch (index.column()) {
    case NameColumn:
        return value;
    case LengthColumn:
    case BeamColumn:
        text = lengthFormatter_.stringForObjectValue(value);
        break;
    case TimeColumn:
        return value.toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
    case CogColumn:
    case BearingColumn:
        // Bearings share the course formatter, so both columns follow the same variation.
        text = cogFormatter_.stringForObjectValue(value);
        break;
    case SogColumn:
        text = sogFormatter_.stringForObjectValue(value);
        break;
    case DistanceColumn:
        text = distanceFormatter_.stringForObjectValue(value);
        break;
    default:
        break;
    }
    // A formatter that returns no text leaves the cell blank.
    return text ? QVariant(*text) : QVariant();
}

QVariant AISModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return tableColumnHeader(kColumns[section], role);
}

Qt::ItemFlags AISModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ShowColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool AISModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (!index.isValid() || index.column() != ShowColumn || role != Qt::CheckStateRole)
        return false;
    AISPosition* p = aisPosition(index.row());
    if (!p)
        return false;
    // Comes before the toggle, so a view or slot called here directly still sees the old show
    // flag.
    setNeedsDisplayForAISPosition(p);
    p->setShow(!p->show());
    rowSignalled(p);
    // `this->` is needed because the parameter named index hides the method.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

} // namespace marlix
