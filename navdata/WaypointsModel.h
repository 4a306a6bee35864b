#pragma once
// The shared waypoint list. stand-in: filled by the waypoint list; until then it holds no
// waypoints.

#include <QObject>

namespace marlix {

class GroupsModel;

class WaypointsModel : public QObject {
    Q_OBJECT
public:
    // The shared instance, made on first use and kept for the whole run.
    static WaypointsModel* waypoints();

    // Has the table that shows the list read it again.
    void reloadData();

    // The waypoint groups shown in the waypoint window.
    GroupsModel* groups() const;

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

protected:
    WaypointsModel();

private:
    GroupsModel* groups_;
};

} // namespace marlix
