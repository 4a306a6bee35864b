#include "chartwindow/ChartSettingsController.h"

namespace marlix {

ChartSettingsController::ChartSettingsController(QObject* parent) : QObject(parent) {}

ChartSettingsController::~ChartSettingsController() = default;

void ChartSettingsController::awakeFromNib()
{
    loadSettings();
}

void ChartSettingsController::loadSettings() {}

void ChartSettingsController::saveSettings() {}

void ChartSettingsController::onCancelGoto(QObject*) {}

} // namespace marlix
