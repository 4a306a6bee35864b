#include "navinput/AISSettingsController.h"

namespace marlix {

AISSettingsController::AISSettingsController(QObject* parent) : QObject(parent) {}

AISSettingsController::~AISSettingsController() = default;

void AISSettingsController::awakeFromNib()
{
    loadSettings();
}

void AISSettingsController::loadSettings() {}

void AISSettingsController::saveSettings() {}

} // namespace marlix
