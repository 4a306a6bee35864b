/*
 * Presents the group list to Qt's views and turns their edits, drops and drags into changes of
 * groups and waypoint memberships. Groups are fetched from GroupsModel at each call, so what is
 * held here is little more than the row count and the folder image. A rename ends in setData, a
 * drop passes canDropMimeData and then joins waypoints to the group, and a drag out writes a file
 * in mimeData. After the list changes refresh has to run, since rowCount answers from the count
 * last taken over.
 */
#include "navdata/GroupsTableModel.h"

#include "navdata/GroupsModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsModel.h"
#include "navdata/WaypointsTableModel.h"
#include "navdata/formats/GPXExport.h"
#include "platform/DimImages.h"
#include "platform/Paths.h"

#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace marlix {

namespace {

constexpr TableColumn kGroupColumn{"groupName", "NSGroups", 150, 0};

} // namespace

// Both models are kept by reference and must outlive this one. The starting count includes row 0:
// three user groups make 4 rows.
GroupsTableModel::GroupsTableModel(GroupsModel& groups, WaypointsModel& waypoints, QObject* parent)
    : ReloadingTableModel(parent, int(groups.count())), groups_(groups), waypoints_(waypoints)
{
}

QString GroupsTableModel::dragFilePath()
{
    return QDir(Paths::tempDir()).filePath(QStringLiteral("waypoints.gpx"));
}

QImage GroupsTableModel::folderImage() const
{
    // A failed load is not remembered: while the image is null, each call tries again.
    if (folder_.isNull())
        folder_ = WaypointIcons::folderImage(kFolderSide);
    return folder_;
}

int GroupsTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : rows_;
}

int GroupsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant GroupsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    // Between a removal from the list and refresh, a view can still ask for a row whose group is
    // gone; the null group then leaves the cell blank.
    const std::shared_ptr<Group> group = groups_.group(index.row());
    if (!group)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return group->name();
    if (role == Qt::DecorationRole) {
        // In Low Light (a dark palette) the folder no brighter than the names beside it.
        const QImage image = folderImage();
        // A ceiling of 255 hands out the stored image unchanged. A lower one, say 180, gives a
        // dimmed image at each call and leaves the stored one bright, so a palette change needs no
        // reset here.
        const int ceiling = paletteCeiling(QGuiApplication::palette());
        return image.isNull() ? QVariant() : QVariant(ceiling < 255 ? dimmedTo(image, ceiling) : image);
    }
    return {};
}

QVariant GroupsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section != 0)
        return {};
    return tableColumnHeader(kGroupColumn, role);
}

Qt::ItemFlags GroupsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const std::shared_ptr<Group> group = groups_.group(index.row());
    if (group && group->canChangeName())
        f |= Qt::ItemIsEditable;
    return f;
}

bool GroupsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0)
        return false;
    const std::shared_ptr<Group> group = groups_.group(index.row());
    const QString text = value.toString();
    // An unchanged name stops here, before the lookup below, which would find the group itself and
    // refuse the edit as a duplicate.
    if (!group || !group->canChangeName() || text == group->name())
        return false;
    // A name that trims to nothing names no group: the members would lose their membership.
    if (Group::trimmedName(text).isEmpty())
        return false;
    if (groups_.groupFromName(text)) {
        waypoints_.refuse(QStringLiteral("NSGroupAlreadyExists"));
        return false;
    }
    // Must come before setName: the old name is read from the group here, and once the group has
    // the new one nothing tells which memberships to move.
    waypoints_.renameGroupsInWaypoints(group->name(), text);
    group->setName(text);
    Q_EMIT dataChanged(index, index);
    waypoints_.reloadData();
    return true;
}

QStringList GroupsTableModel::mimeTypes() const
{
    return {WaypointsTableModel::mimeType()};
}

QMimeData* GroupsTableModel::mimeData(const QModelIndexList& indexes) const
{
    // The indexes may come in any order, so the lowest row is searched for: rows 5, 2 and 7 give
    // 2. It stays -1 when no index is valid.
    int first = -1;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && (first < 0 || index.row() < first))
            first = index.row();
    }
    const std::shared_ptr<Group> group = first >= 0 ? groups_.group(first) : nullptr;
    if (!group)
        return nullptr;
    const QString path = dragFilePath();
    // The file is written as the drag starts, before anything is dropped. Returning null keeps
    // Qt's views from starting the drag.
    if (!GPXExport().exportWaypointsFromGroup(group.get(), path))
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

Qt::DropActions GroupsTableModel::supportedDragActions() const
{
    // The file is ours to rewrite at the next drag: a receiver may take it away.
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions GroupsTableModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

// Qt reports a drop on an item as row -1 with that item as parent: on row 2 the parent's row is 2.
// A drop between rows comes with a row of 0 or more and is refused.
bool GroupsTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const
{
    (void)column;
    // On a row, never between rows.
    return data && action == Qt::CopyAction && row == -1 && parent.isValid() && groups_.group(parent.row())
        && data->hasFormat(WaypointsTableModel::mimeType());
}

bool GroupsTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent)
{
    // Repeated here for callers that did not ask first; the code below relies on a valid parent
    // with a group.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const std::optional<QStringList> names = WaypointsTableModel::namesFromMimeData(data);
    if (!names)
        return false;
    const std::shared_ptr<Group> group = groups_.group(parent.row());
    if (groups_.isAllGroup(group.get()))
        return true;
    // The drag carries names, not pointers, so each is looked up afresh in the waypoint list.
    for (const QString& name : *names) {
        const std::shared_ptr<Waypoint> waypoint = waypoints_.waypointFromName(name);
        if (!waypoint)
            continue;
        waypoint->addGroup(*group);
        waypoints_.setChanged(waypoint.get());
        waypoints_.reloadData();
    }
    return true;
}

void GroupsTableModel::refresh()
{
    // Counted as in the constructor, row 0 included: two groups added to three take the table from
    // 4 rows to 6.
    reloadRows(int(groups_.count()));
}

} // namespace marlix
