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
    // After the outlines, the chart manager's loading thread starts a pass over them.
    void rebuildChartExtents(S57Controller& projection, int scale, int zoom) override;
    void selectS57CatalogRecordForChartMarker(const QPointF& position) override;
    // A Ctrl-click on a chart outline: the chart manager selects that cell or raster chart.
    void selectS57CatalogRecord(const S57CatalogRecord* record) override;
    void selectBSBChart(const std::shared_ptr<BSBChart>& chart) override;
    // The own ship to the route window (leg advance); after the waypoint window's.
    void setRouteController(RouteController* routes) { routes_ = routes; }
    void routePlotPosition(const QPointF& fix) override;
    // The route window's waypoint pop-up ("NSPosition" first when the position is known).
    void popUpWaypointMenu(QWidget* anchor, const QPointF& position, std::function<void(const QPointF&)> picked) override;

    // The chart window's File and View menus: the loaded raster chart of the raster charts
    // model (the projection attaches it, the title and Save As read it), the world base chart,
    // the presentation library's point symbols, the goto and the second engine's large text.
    std::shared_ptr<RasterGeoreference> loadedRasterChart() const override;
    bool rasterChartHasPositionOnChart(const NavPoint& chartPoint) const override;
    std::optional<std::pair<QString, QString>> shownRasterChartTitleAndDepthUnits() const override;
    bool writeRasterChartTiff(const QString& path) override;
    std::optional<RasterChartFile> loadedRasterChartFile() const override;
    bool baseChartValid() const override;
    bool baseChartShown() const override;
    void setBaseChartShow(bool show) override;
    void setSimplifiedSymbols(bool simplified) override;
    void cancelWaypoint() override;
    void setSecondEngineLargeText(bool on) override;

private:
    QPointer<ChartManagerController> chartManager_;
    QPointer<WaypointController> waypoints_;
    QPointer<RouteController> routes_;
};

} // namespace marlix
