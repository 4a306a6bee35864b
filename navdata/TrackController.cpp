#include "navdata/TrackController.h"

namespace marlix {

TrackController::TrackController(QObject* parent) : QObject(parent) {}

TrackController::~TrackController() = default;

void TrackController::awakeFromNib()
{
    loadSettings();
}

void TrackController::loadSettings() {}

void TrackController::saveSettings() {}

QColor TrackController::trackColor() const
{
    return QColor(Qt::black);
}

} // namespace marlix
