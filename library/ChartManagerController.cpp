#include "library/ChartManagerController.h"

namespace marlix {

ChartManagerController::ChartManagerController(QObject* parent) : QObject(parent) {}

ChartManagerController::~ChartManagerController() = default;

void ChartManagerController::awakeFromNib()
{
    loadSettings();
}

void ChartManagerController::loadSettings() {}

void ChartManagerController::saveSettings() {}

std::shared_ptr<OldCatalog> ChartManagerController::newCatalog(const QString&, const QString&, const QString&)
{
    return nullptr;
}

} // namespace marlix
