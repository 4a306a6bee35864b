#include "app/AppChartWindowPeers.h"

#include "library/ChartManagerController.h"
#include "navdata/WaypointController.h"

namespace marlix {

AppChartWindowPeers::AppChartWindowPeers(ChartManagerController* chartManager, WaypointController* waypoints)
    : chartManager_(chartManager), waypoints_(waypoints)
{
}

void AppChartWindowPeers::chartManagerPlotPosition(const QPointF& fix)
{
    if (chartManager_)
        chartManager_->plotPosition(fix);
}

bool AppChartWindowPeers::hasGotoWaypoint() const
{
    return waypoints_ && waypoints_->gotoWaypoint() != nullptr;
}

void AppChartWindowPeers::setCheckForCharts()
{
    if (chartManager_)
        chartManager_->setCheckForCharts();
}

} // namespace marlix
