#include "navdata/RouteController.h"

namespace marlix {

RouteController::RouteController(QObject* parent) : QObject(parent) {}

RouteController::~RouteController() = default;

void RouteController::awakeFromNib()
{
    loadSettings();
}

void RouteController::loadSettings() {}

void RouteController::saveSettings() {}

void RouteController::applicationWillSleep(const Notification&) {}

void RouteController::applicationWillWake(const Notification&) {}

} // namespace marlix
