/*
 * Presents the waypoint list's current matches as table rows and turns cell edits into changes on
 * the waypoints. No row data is kept here: data and setData fetch the waypoint by row from list_
 * on each call, so a row number holds only until the match list changes. Edits of the flag, name,
 * icon and description tell the views through dataChanged and the list through setChanged; a new
 * flag or name also reloads the list. For drags, mimeData packs waypoint names as JSON and
 * namesFromMimeData reads them back.
 */
#include "navdata/WaypointsTableModel.h"

#include "core/NSPositionFormatter.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace marlix {

namespace {

// headerData picks an entry by section number, so the order here must follow enum Column. A last
// value of 0 stands for no minimum width.
constexpr std::array<TableColumn, WaypointsTableModel::ColumnCount> kColumns = {{
    {"waypointShow", "NSShow", 32, 32},
    {"waypointName", "NSName", 56, 56},
    {"waypointIcon", "NSIcon", 156, 54},
    {"waypointLatitude", "NSLatitude", 84, 0},
    {"waypointLatitudeEdit", "NSEdit", 24, 0},
    {"waypointLongitude", "NSLongitude", 94, 0},
    {"waypointLongitudeEdit", "NSEdit", 24, 0},
    {"waypointDescription", "NSDescription", 160, 0},
    {"waypointGroups", "NSGroups", 160, 0},
}};

// Icons in the pop-up and the icon column are shown at 16 x 16 points.
constexpr int kIconSide = 16;

} // namespace

// The list is also the QObject parent, so the model does not outlive the list that list_ refers
// to.
WaypointsTableModel::WaypointsTableModel(WaypointsModel& list) : QAbstractTableModel(&list), list_(list) {}

int WaypointsTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invalid root index has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(list_.countMatch());
}

int WaypointsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WaypointsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= list_.count())
        return {};
    const std::shared_ptr<Waypoint> w = list_.waypointMatch(index.row());
    if (!w)
        return {};
    switch (index.column()) {
    case ShowColumn:
        if (role == Qt::CheckStateRole)
            return w->show() ? Qt::Checked : Qt::Unchecked;
        if (role == ValueRole)
            return w->show();
        return {};
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == ValueRole)
            return w->name();
        return {};
    case IconColumn:
        if (role == Qt::DisplayRole)
            return WaypointsModel::iconLabel(w->iconIndex());
        if (role == Qt::DecorationRole) {
            const QImage image = list_.iconImage(w->iconIndex());
            if (image.isNull())
                return {};
            return QPixmap::fromImage(
                image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        // EditRole hands the delegate the number by which it preselects the pop-up's item, while
        // DisplayRole above gives the label.
        if (role == Qt::EditRole || role == ValueRole)
            return w->iconIndex();
        return {};
    case LatitudeColumn:
    case LongitudeColumn: {
        const bool latitude = index.column() == LatitudeColumn;
        const float value = latitude ? w->latitude() : w->longitude();
        if (role == ValueRole)
            return value;
        if (role == Qt::DisplayRole) {
            const NSPositionFormatter& f =
                latitude ? list_.latitudePositionFormatter() : list_.longitudePositionFormatter();
            return f.stringForObjectValue(QVariant(value)).value_or(QString());
        }
        return {};
    }
    case LatitudeEditColumn:
    case LongitudeEditColumn:
        if (role == Qt::DisplayRole)
            return QStringLiteral("...");
        return {};
    case DescriptionColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == ValueRole)
            return w->description();
        return {};
    case GroupsColumn:
        if (role == Qt::DisplayRole || role == ValueRole)
            return w->allGroups();
        return {};
    default:
        return {};
    }
}

QVariant WaypointsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return tableColumnHeader(kColumns[std::size_t(section)], role);
}

Qt::ItemFlags WaypointsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    switch (index.column()) {
    case ShowColumn:
        return f | Qt::ItemIsUserCheckable;
    case NameColumn:
    case DescriptionColumn:
    case IconColumn:
    case LatitudeEditColumn:
    case LongitudeEditColumn:
        return f | Qt::ItemIsEditable;
    // Latitude, longitude and groups cannot be edited in place, and setData refuses them too;
    // positions are changed by way of the button columns.
    default:
        return f;
    }
}

bool WaypointsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    // Holding a shared_ptr keeps the waypoint alive through the calls below, even if the list
    // should let go of it meanwhile.
    const std::shared_ptr<Waypoint> w = list_.waypointMatch(index.row());
    if (!w)
        return false;
    switch (index.column()) {
    case ShowColumn: {
        if (role != Qt::CheckStateRole && role != Qt::EditRole)
            return false;
        // The value is not looked at: a click always turns the flag over.
        list_.setNeedsDisplayForWaypoint(w.get());
        w->setShow(!w->show());
        // Sent before reloadData, while index still stands for this waypoint's row; a reload may
        // change which rows match.
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole, ValueRole});
        list_.reloadData();
        list_.setChanged(w.get());
        return true;
    }
    case NameColumn: {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString();
        // A text that names this waypoint is no change (so "A,B" for "A B" is not refused as a
        // duplicate of itself).
        if (WaypointsModel::comparableName(text) == WaypointsModel::comparableName(w->name()))
            return false;
        // This waypoint's own name was ruled out above, so a hit is another waypoint. Refusing
        // comes before any change, which leaves the old name in place.
        if (list_.waypointFromName(text)) {
            list_.refuse(QStringLiteral("NSWaypointAlreadyExists"));
            return false;
        }
        list_.setNeedsDisplayForWaypoint(w.get());
        w->setName(text);
        list_.setChanged(w.get());
        RoutesModel* routes = RoutesModel::routes();
        // Routes are told of the new name only if they use this waypoint.
        if (routes->hasWaypoint(w.get()))
            routes->setChanged(nullptr, w.get());
        Q_EMIT dataChanged(index, index);
        list_.reloadData();
        return true;
    }
    case DescriptionColumn:
        if (role != Qt::EditRole)
            return false;
        w->setDescription(value.toString());
        Q_EMIT dataChanged(index, index);
        list_.setChanged(w.get());
        return true;
    case IconColumn: {
        if (role != Qt::EditRole)
            return false;
        bool ok = false;
        const qlonglong icon = value.toLongLong(&ok);
        // Accepts 0 to kCount - 1. The sign must be tested before the cast to unsigned, where -1
        // would turn into 4294967295.
        if (!ok || icon < 0 || icon >= qlonglong(WaypointIcons::kCount))
            return false;
        w->setIconIndex(unsigned(icon));
        Q_EMIT dataChanged(index, index);
        list_.setChanged(w.get());
        return true;
    }
    case LatitudeEditColumn:
    case LongitudeEditColumn:
        if (role != Qt::EditRole)
            return false;
        // 0 asks for latitude, 1 for longitude. This branch itself writes no coordinate and sends
        // no dataChanged; true only says that the entry was asked for.
        list_.editWaypointPosition(w, index.column() == LatitudeEditColumn ? 0 : 1);
        return true;
    default:
        return false;
    }
}

QStringList WaypointsTableModel::mimeTypes() const
{
    return {mimeType()};
}

QMimeData* WaypointsTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        // The view passes one index per selected cell, so a fully selected row can arrive as nine
        // indexes; the contains test keeps its number once.
        if (index.isValid() && index.model() == this && !rows.contains(index.row()))
            rows.append(index.row());
    }
    const QStringList names = list_.waypointsFromIndexes(rows);
    // With null the view starts no drag.
    if (names.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // Two waypoints named A and B travel as ["A","B"].
    data->setData(mimeType(), QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    return data;
}

std::optional<QStringList> WaypointsTableModel::namesFromMimeData(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType()))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data->data(mimeType()), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    // An empty array gives an empty list, not nullopt; one element that is no text rejects the
    // whole array.
    QStringList names;
    for (const QJsonValue& v : document.array()) {
        if (!v.isString())
            return std::nullopt;
        names.append(v.toString());
    }
    return names;
}

Qt::DropActions WaypointsTableModel::supportedDragActions() const
{
    // Copy only, so the view does not remove the dragged rows once the drop is done.
    return Qt::CopyAction;
}

void WaypointsTableModel::cellsChanged()
{
    // With no rows the last index would be at row -1 and so invalid. For 3 rows the range runs
    // from (0, 0) to (2, 8).
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void WaypointsTableModel::waypointChanged(const Waypoint* waypoint)
{
    const qsizetype row = list_.indexOfMatch(waypoint);
    // A waypoint that is not among the matches has no row, so no signal is sent.
    if (row != WaypointsModel::kNotFound)
        Q_EMIT dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
}

} // namespace marlix
