#pragma once
// The groups table of the waypoint window as an item model: one row per row of GroupsModel
// (row 0 the all-waypoints group), one column "groupName" with the group's name and the folder
// image ("folder.tif" scaled to 18 x 18 points) as its decoration, drawn by
// NSTextFieldImageCell.
//
// Editing: a row is editable exactly when its group may be renamed. A name that trims to
// nothing is refused (the members would lose their membership). A new name that
// groupFromName finds (the all-waypoints group's included; looked up trimmed) is refused with
// "NSGroupAlreadyExists" and a beep (WaypointsModel::refuse); otherwise the memberships move to
// it, the group takes it and the waypoints table is reloaded.
//
// Drops: rows of the waypoints table ("WaypointTableViewDataType") dropped on a row (not
// between rows), as a copy, join that row's group; row 0 adds nothing; names that match no
// waypoint are skipped; the drop is accepted even when none matched. Data that is not a list
// of names is refused.
//
// Drags: the first dragged row's group is written as "waypoints.gpx" in the private temporary
// folder (Paths::tempDir) and offered as a file URL (text/uri-list); each drag overwrites that
// file. A failed export (a group without waypoints, a write error) refuses the drag.
//
// Main thread only.

#include "core/ReloadingTableModel.h"
#include "core/TableColumn.h"

#include <QImage>

namespace marlix {

class GroupsModel;
class WaypointsModel;

class GroupsTableModel : public ReloadingTableModel {
    Q_OBJECT
public:
    static constexpr int kFolderSide = 18;

    GroupsTableModel(GroupsModel& groups, WaypointsModel& waypoints, QObject* parent = nullptr);

    // The file a dragged group is written to.
    static QString dragFilePath();
    // "folder.tif" at 18 x 18 points (null when the resource is missing).
    QImage folderImage() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The groups list changed: rows added or removed at the end are announced as such (so the
    // table keeps its selection), every name as changed.
    void refresh();

private:
    GroupsModel& groups_;
    WaypointsModel& waypoints_;
    mutable QImage folder_;
};

} // namespace marlix
