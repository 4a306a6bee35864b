#include "navdata/WaypointController.h"

namespace marlix {

WaypointController::WaypointController(QObject* parent) : QObject(parent) {}

WaypointController::~WaypointController() = default;

void WaypointController::awakeFromNib()
{
    loadSettings();
}

void WaypointController::loadSettings() {}

void WaypointController::saveSettings() {}

void WaypointController::applicationWillSleep(const Notification&) {}

void WaypointController::applicationWillWake(const Notification&) {}

std::shared_ptr<Waypoint> WaypointController::gotoWaypoint() const
{
    return nullptr;
}

} // namespace marlix
