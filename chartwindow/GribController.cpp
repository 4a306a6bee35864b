#include "chartwindow/GribController.h"

namespace marlix {

GribController::GribController(QObject* parent) : WindowController(parent) {}

GribController::~GribController() = default;

bool GribController::openGRIB(const QString&)
{
    return false;
}

void GribController::onScrollTo(QObject*) {}

} // namespace marlix
