#include "app/AppChartWindowPeers.h"

#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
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

void AppChartWindowPeers::selectS57CatalogRecord(const S57CatalogRecord* record)
{
    if (!chartManager_ || !record)
        return;
    // The chart manager takes the record as the charts model shares it.
    for (const auto& chart : S57ChartsModel::s57Charts()->s57ChartsArray()) {
        if (!chart || !chart->s57CatalogRecords())
            continue;
        for (const auto& candidate : chart->s57CatalogRecords()->s57CatalogRecords()) {
            if (candidate.get() == record) {
                chartManager_->selectS57CatalogRecord(candidate, true);
                return;
            }
        }
    }
}

void AppChartWindowPeers::selectBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (chartManager_ && chart)
        chartManager_->selectBSBChart(chart, true);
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
