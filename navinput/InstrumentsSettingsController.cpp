#include "navinput/InstrumentsSettingsController.h"

namespace marlix {

InstrumentsSettingsController::InstrumentsSettingsController(QObject* parent) : WindowController(parent) {}

InstrumentsSettingsController::~InstrumentsSettingsController() = default;

} // namespace marlix
