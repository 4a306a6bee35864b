#include "app/UnitsController.h"

namespace marlix {

UnitsController::UnitsController(QObject* parent) : QObject(parent) {}

UnitsController::~UnitsController() = default;

void UnitsController::awakeFromNib()
{
    loadSettings();
}

void UnitsController::loadSettings() {}

void UnitsController::saveSettings() {}

} // namespace marlix
