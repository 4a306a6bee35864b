#include "navinput/GPSSimulateController.h"

namespace marlix {

GPSSimulateController::GPSSimulateController(QObject* parent) : WindowController(parent) {}

GPSSimulateController::~GPSSimulateController() = default;

} // namespace marlix
