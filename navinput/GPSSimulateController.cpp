#include "navinput/GPSSimulateController.h"

namespace marlix {

GPSSimulateController::GPSSimulateController(QObject* parent) : QObject(parent) {}

GPSSimulateController::~GPSSimulateController() = default;

void GPSSimulateController::awakeFromNib()
{
    loadSettings();
}

void GPSSimulateController::loadSettings() {}

void GPSSimulateController::saveSettings() {}

} // namespace marlix
