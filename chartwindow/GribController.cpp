#include "chartwindow/GribController.h"

namespace marlix {

GribController::GribController(QObject* parent) : QObject(parent) {}

GribController::~GribController() = default;

void GribController::awakeFromNib()
{
    loadSettings();
}

void GribController::loadSettings() {}

void GribController::saveSettings() {}

bool GribController::openGRIB(const QString&)
{
    return false;
}

void GribController::onScrollTo(QObject*) {}

} // namespace marlix
