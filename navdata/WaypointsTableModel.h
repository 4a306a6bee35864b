#pragma once
// The waypoint window's table as an item model: one row per waypoint of the search-match list
// (WaypointsModel::matchArray), nine columns. It is also the table's drag source: dragged rows
// carry their waypoints' names, in row order, under "WaypointTableViewDataType" (a UTF-8 JSON
// array of texts; only this program reads it).
//
// Columns (identifier, header key, width, minimum width; the header roles carry them):
//   waypointShow           NSShow         32   32   check box: the shown flag
//   waypointName           NSName         56   56   text, editable
//   waypointIcon           NSIcon        156   54   pop-up of the icons (value: the index)
//   waypointLatitude       NSLatitude     84        the latitude formatter's text
//   waypointLatitudeEdit   NSEdit         24        "..." button: opens the latitude entry
//   waypointLongitude      NSLongitude    94        the longitude formatter's text
//   waypointLongitudeEdit  NSEdit         24        "..." button: opens the longitude entry
//   waypointDescription    NSDescription 160        text, editable
//   waypointGroups         NSGroups      160        the group names (Waypoint::allGroups)
//
// Setting a value follows the list's rules: a name that another waypoint has is refused
// ("NSWaypointAlreadyExists" and a beep); setting the show column inverts the flag whatever
// the value. Main thread only.

#include "core/TableColumn.h"
#include <QAbstractTableModel>
#include <QMimeData>
#include <QStringList>

#include <optional>

namespace marlix {

class Waypoint;
class WaypointsModel;

class WaypointsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ShowColumn, NameColumn, IconColumn, LatitudeColumn, LatitudeEditColumn, LongitudeColumn,
                  LongitudeEditColumn, DescriptionColumn, GroupsColumn, ColumnCount };
    enum Role {
        // The cell's value: bool (show), QString (name, description, groups), qint64 (icon),
        // float (latitude, longitude).
        ValueRole = Qt::UserRole + 1,
        // Header roles: the column identifier, its width and minimum width in points (int; no
        // minimum width: invalid).
        ColumnIdentifierRole = marlix::ColumnIdentifierRole,
        ColumnWidthRole = marlix::ColumnWidthRole,
        ColumnMinimumWidthRole = marlix::ColumnMinimumWidthRole,
    };

    static QString mimeType() { return QStringLiteral("WaypointTableViewDataType"); }
    // The names a drag of waypoint rows carries; empty when the data is missing or is not a
    // list of texts.
    static std::optional<QStringList> namesFromMimeData(const QMimeData* data);

    explicit WaypointsTableModel(WaypointsModel& list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The list calls these as its match list changes.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void beginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void endRemove() { endRemoveRows(); }
    // Every cell may have changed (the row count has not).
    void cellsChanged();
    // The cells of one waypoint's row, when it is in the match list.
    void waypointChanged(const Waypoint* waypoint);

private:
    WaypointsModel& list_;
};

} // namespace marlix
