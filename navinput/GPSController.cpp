#include "navinput/GPSController.h"

namespace marlix {

GPSController::GPSController(QObject* parent) : QObject(parent) {}

GPSController::~GPSController() = default;

void GPSController::awakeFromNib()
{
    loadSettings();
}

void GPSController::loadSettings() {}

void GPSController::saveSettings() {}

void GPSController::applicationWillSleep(const Notification&) {}

void GPSController::applicationWillWake(const Notification&) {}

} // namespace marlix
