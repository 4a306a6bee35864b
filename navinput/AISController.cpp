#include "navinput/AISController.h"

namespace marlix {

AISController::AISController(QObject* parent) : QObject(parent) {}

AISController::~AISController() = default;

void AISController::awakeFromNib()
{
    loadSettings();
}

void AISController::loadSettings() {}

void AISController::saveSettings() {}

void AISController::applicationWillSleep(const Notification&) {}

void AISController::applicationWillWake(const Notification&) {}

} // namespace marlix
