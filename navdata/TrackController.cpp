#include "navdata/TrackController.h"

namespace marlix {

TrackController::TrackController(QObject* parent) : WindowController(parent) {}

TrackController::~TrackController() = default;

QColor TrackController::trackColor() const
{
    return QColor(Qt::black);
}

} // namespace marlix
