#include "navdata/WaypointController.h"

#include "navdata/WaypointsModel.h"

namespace marlix {

WaypointController::WaypointController(QObject* parent) : WindowController(parent)
{
    // The waypoints first, then the groups their memberships name; routes, loaded after this,
    // refer to waypoints by name. The table's search starts empty: every waypoint is listed.
    WaypointsModel* list = WaypointsModel::waypoints();
    list->load(WaypointsModel::defaultPath());
    list->createGroupsFromWaypoints();
    list->setMatch(QString());
}

WaypointController::~WaypointController() = default;

std::shared_ptr<Waypoint> WaypointController::gotoWaypoint() const
{
    return nullptr;
}

} // namespace marlix
