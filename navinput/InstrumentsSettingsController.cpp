#include "navinput/InstrumentsSettingsController.h"

namespace marlix {

InstrumentsSettingsController::InstrumentsSettingsController(QObject* parent) : QObject(parent) {}

InstrumentsSettingsController::~InstrumentsSettingsController() = default;

void InstrumentsSettingsController::awakeFromNib()
{
    loadSettings();
}

void InstrumentsSettingsController::loadSettings() {}

void InstrumentsSettingsController::saveSettings() {}

} // namespace marlix
