#include "navdata/RoutesModel.h"

namespace marlix {

RoutesModel* RoutesModel::routes()
{
    static RoutesModel* instance = new RoutesModel();
    return instance;
}

RoutesModel::RoutesModel() = default;

void RoutesModel::reloadData()
{
    Q_EMIT dataReloaded();
}

// stand-in: filled by the route list; without routes there is nothing to redraw, remove or mark.
void RoutesModel::setNeedsDisplay(ChartMarkerView*, Route*, const Waypoint*) {}

bool RoutesModel::removeWaypoint(const Waypoint*)
{
    return false;
}

bool RoutesModel::hasWaypoint(const Waypoint*) const
{
    return false;
}

void RoutesModel::setChanged(Route*, const Waypoint*) {}

} // namespace marlix
