#include "app/AppChartWindowPeers.h"

#include "library/ChartManagerController.h"
#include "navdata/RouteController.h"
#include "navdata/Waypoint.h"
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

void AppChartWindowPeers::waypointPlotPosition(const QPointF& fix)
{
    if (waypoints_)
        waypoints_->plotPosition(fix);
}

void AppChartWindowPeers::waypointSetCog(float degrees)
{
    if (waypoints_)
        waypoints_->setCog(degrees);
}

void AppChartWindowPeers::waypointSetSog(float knots)
{
    if (waypoints_)
        waypoints_->setSog(knots);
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

void AppChartWindowPeers::selectS57CatalogRecordForChartMarker(const QPointF& position)
{
    if (chartManager_)
        chartManager_->selectS57CatalogRecordForChartMarker(position);
}

void AppChartWindowPeers::routePlotPosition(const QPointF& fix)
{
    if (routes_)
        routes_->plotPosition(fix);
}

void AppChartWindowPeers::popUpWaypointMenu(QWidget* anchor, const QPointF& position,
                                            std::function<void(const QPointF&)> picked)
{
    if (!routes_)
        return;
    const std::shared_ptr<Waypoint> chosen = routes_->showWaypointPopUpButton(anchor, nullptr, position);
    if (chosen && picked)
        picked(chosen->positionOnGPS());
}

} // namespace marlix
