#include "app/PreferencesController.h"

namespace marlix {

PreferencesController::PreferencesController(QObject* parent) : QObject(parent) {}

PreferencesController::~PreferencesController() = default;

void PreferencesController::awakeFromNib()
{
    loadSettings();
}

void PreferencesController::loadSettings() {}

void PreferencesController::saveSettings() {}

} // namespace marlix
