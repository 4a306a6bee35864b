#pragma once
// The waypoint groups as the groups table of the waypoint window lists them: row 0 is the
// all-waypoints group (named with the text of "NSAll", never renamable, never stored), rows 1,
// 2, ... the user groups in list order. Groups have no file: the list is rebuilt from the
// waypoints' memberships when the waypoints are loaded (WaypointsModel::createGroupsFromWaypoints).
//
// The window keeps the selected row and the editing state here, so the list and the waypoint
// filter work before and without the window. Main thread only.

#include "navdata/Group.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QTableView;

namespace marlix {

class GroupsTableModel;
class NSTextFieldImageCell;
class WaypointsModel;

class GroupsModel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kNotFound = -1;

    explicit GroupsModel(QObject* parent = nullptr);
    ~GroupsModel() override;

    // User groups plus one.
    qsizetype count() const { return qsizetype(groups_.size()) + 1; }
    // Row 0: the all-waypoints group; row r: user group r - 1; null from count() on.
    std::shared_ptr<Group> group(qsizetype row) const;
    // The group that groupFromName finds for `name`; else a new renamable group named `name`
    // (a null name: uniqueName, or the empty name when all are taken), appended unsorted; the
    // table is reloaded.
    std::shared_ptr<Group> createGroup(const QString& name = QString());
    // Appends a group (null ignored).
    void add(std::shared_ptr<Group> group);
    // Removes the user group of that row; row 0 and rows from count() on are ignored.
    void remove(qsizetype row);
    // Its index among the user groups (row - 1), or kNotFound (also for the all-waypoints group).
    qsizetype indexOf(const Group* group) const;
    // The user groups, in table order (a copy: the list may change while it is walked).
    std::vector<std::shared_ptr<Group>> userGroups() const { return groups_; }

    // "GP0001" ... "GP9999": the first that groupFromName does not find; null when all are taken.
    QString uniqueName() const;
    // Gives the group uniqueName; the name stays when there is none.
    void setUniqueName(Group& group) const;
    // Trims the text; the all-waypoints group when its name equals it exactly, else the first
    // user group whose name does, else null.
    std::shared_ptr<Group> groupFromName(const QString& text) const;

    // The selected row of the groups table (-1: none); the window keeps it current.
    void setSelectedRow(qsizetype row) { selectedRow_ = row; }
    qsizetype selectedRow() const { return selectedRow_; }
    // The group of the selected row; the all-waypoints group when no row (or no group) is selected.
    std::shared_ptr<Group> selectedGroup() const;
    bool isAllGroup(const Group* group) const { return group && group == allGroup_.get(); }
    const std::shared_ptr<Group>& allGroup() const { return allGroup_; }

    // A cell of the groups table is being edited; the window keeps it current.
    void setEditing(bool editing) { editing_ = editing; }
    bool editing() const { return editing_; }
    // Has the table read the list again, unless a cell is being edited.
    void reloadData();

    // Sorts the user groups by name (NameOrder).
    void sort();

    // ---- the groups table ----
    // The waypoint list whose memberships the table's renames, drops and drags touch (the
    // list that owns these groups sets itself; not owned).
    void setWaypoints(WaypointsModel* waypoints) { waypoints_ = waypoints; }
    // The table's model, made on first use; null without a waypoint list.
    GroupsTableModel* tableModel();
    // Keeps the table; when its model has a column "groupName" (or it has none yet) the table
    // gets this model, the image-and-text cell with the folder image, editing of renamable
    // rows, drops of waypoint rows (on a row, as a copy) and drags of group rows out.
    void setupTableView(QTableView* table);
    QTableView* tableView() const;

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

private:
    std::shared_ptr<Group> allGroup_;
    std::vector<std::shared_ptr<Group>> groups_;
    WaypointsModel* waypoints_ = nullptr;
    GroupsTableModel* tableModel_ = nullptr;
    QPointer<QTableView> table_;
    qsizetype selectedRow_ = -1;
    bool editing_ = false;
};

} // namespace marlix
