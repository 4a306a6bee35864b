#include "navinput/InstrumentsController.h"

namespace marlix {

InstrumentsController::InstrumentsController(QObject* parent) : QObject(parent) {}

InstrumentsController::~InstrumentsController() = default;

void InstrumentsController::awakeFromNib()
{
    loadSettings();
}

void InstrumentsController::loadSettings() {}

void InstrumentsController::saveSettings() {}

void InstrumentsController::applicationWillSleep(const Notification&) {}

void InstrumentsController::applicationWillWake(const Notification&) {}

} // namespace marlix
