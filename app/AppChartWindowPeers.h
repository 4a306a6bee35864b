#pragma once
// The chart window's peers as the composition root joins them: the base's shared models and
// chart-view delegate, and the windows the chart window has no business naming itself, the
// chart manager (which cell covers the ship, a pass of the loading thread) and the waypoint
// window (the active goto). The main interface makes one for the chart window and its palette.
// Main thread only.

#include "chartwindow/ChartWindowPeers.h"

#include <QPointer>

namespace marlix {

class ChartManagerController;
class RouteController;
class WaypointController;

class AppChartWindowPeers : public ChartWindowPeers {
public:
    AppChartWindowPeers(ChartManagerController* chartManager, WaypointController* waypoints);

    void chartManagerPlotPosition(const QPointF& fix) override;
    // The own ship to the waypoint window (the goto's alarms and figures).
    void waypointPlotPosition(const QPointF& fix) override;
    void waypointSetCog(float degrees) override;
    void waypointSetSog(float knots) override;
    bool hasGotoWaypoint() const override;
    void setCheckForCharts() override;
    void selectS57CatalogRecordForChartMarker(const QPointF& position) override;
    // A Ctrl-click on a chart outline: the chart manager selects that cell or raster chart.
    void selectS57CatalogRecord(const S57CatalogRecord* record) override;
    void selectBSBChart(const std::shared_ptr<BSBChart>& chart) override;
    // The own ship to the route window (leg advance); after the waypoint window's.
    void setRouteController(RouteController* routes) { routes_ = routes; }
    void routePlotPosition(const QPointF& fix) override;
    // The route window's waypoint pop-up ("NSPosition" first when the position is known).
    void popUpWaypointMenu(QWidget* anchor, const QPointF& position, std::function<void(const QPointF&)> picked) override;

private:
    QPointer<ChartManagerController> chartManager_;
    QPointer<WaypointController> waypoints_;
    QPointer<RouteController> routes_;
};

} // namespace marlix
