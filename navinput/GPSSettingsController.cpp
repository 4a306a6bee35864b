#include "navinput/GPSSettingsController.h"

namespace marlix {

GPSSettingsController::GPSSettingsController(QObject* parent) : QObject(parent) {}

GPSSettingsController::~GPSSettingsController() = default;

void GPSSettingsController::awakeFromNib()
{
    loadSettings();
}

void GPSSettingsController::loadSettings() {}

void GPSSettingsController::saveSettings() {}

} // namespace marlix
