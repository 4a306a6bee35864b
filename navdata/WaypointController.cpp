#include "navdata/WaypointController.h"

namespace marlix {

WaypointController::WaypointController(QObject* parent) : WindowController(parent) {}

WaypointController::~WaypointController() = default;

std::shared_ptr<Waypoint> WaypointController::gotoWaypoint() const
{
    return nullptr;
}

} // namespace marlix
