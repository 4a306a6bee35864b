/*
 * Carries the chart window's requests to the chart manager, waypoint and route controllers and to
 * the shared chart models. The controllers are held weakly and tested before use, so a request
 * made after one is gone does nothing or answers that there is none. The route controller is set
 * after construction, and route requests are dropped until then. Raster questions go to the raster
 * model's loaded chart, except the title and depth units, which come from the chart the manager
 * reports as shown.
 */
#include "app/AppChartWindowPeers.h"

#include "account/Derovoz.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s52/S52Model.h"
#include "chartwindow/BaseChartModel.h"
#include "store/persist/Settings.h"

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

void AppChartWindowPeers::rebuildChartExtents(S57Controller& projection, int scale, int zoom)
{
    // The base goes first: the manager is told that the extents are rebuilt, which is true only
    // once this call has returned.
    ChartWindowPeers::rebuildChartExtents(projection, scale, zoom);
    if (chartManager_)
        chartManager_->extentsRebuilt();
}

void AppChartWindowPeers::selectS57CatalogRecordForChartMarker(const QPointF& position)
{
    if (chartManager_)
        chartManager_->selectS57CatalogRecordForChartMarker(position);
}

// Looks for the shared pointer that owns this raw record by comparing addresses, so a copy with
// equal contents does not match. A record that none of the listed charts holds selects nothing.
void AppChartWindowPeers::selectS57CatalogRecord(const S57CatalogRecord* record)
{
    if (!chartManager_ || !record)
        return;
    // The chart manager takes the record as the charts model shares it.
    for (const auto& chart : S57ChartsModel::s57Charts()->s57ChartsArray()) {
        // A chart without catalog records is passed over and the search goes on with the next.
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
    // With no waypoint chosen `picked` is not called, so a caller cannot count on it running. It
    // receives the chosen waypoint's own position, not the one the menu was opened with.
    if (chosen && picked)
        picked(chosen->positionOnGPS());
}

std::shared_ptr<RasterGeoreference> AppChartWindowPeers::loadedRasterChart() const
{
    // The caller shares ownership, so the chart stays alive in its hands even if the model lets go
    // of it. Null when no chart is loaded.
    return BSBChartsModel::bsbCharts()->loadedChart();
}

bool AppChartWindowPeers::rasterChartHasPositionOnChart(const NavPoint& chartPoint) const
{
    // The local pointer keeps the chart alive from the test to the end of the call.
    const std::shared_ptr<BSBChart> chart = BSBChartsModel::bsbCharts()->loadedChart();
    return chart && chart->hasPositionOnChart(chartPoint);
}

std::optional<std::pair<QString, QString>> AppChartWindowPeers::shownRasterChartTitleAndDepthUnits() const
{
    // The loaded chart only while it meets the view: the title names what the window shows.
    const std::shared_ptr<BSBChart> chart = chartManager_ ? chartManager_->shownBSBChart() : nullptr;
    if (!chart)
        return std::nullopt;
    return std::make_pair(chart->title(), chart->depthUnits());
}

bool AppChartWindowPeers::writeRasterChartTiff(const QString& path)
{
    // The answer is false when no chart is loaded as well as when the write reports failure.
    const std::shared_ptr<BSBChart> chart = BSBChartsModel::bsbCharts()->loadedChart();
    return chart && chart->writeTiffImage(path);
}

std::optional<ChartWindowPeers::RasterChartFile> AppChartWindowPeers::loadedRasterChartFile() const
{
    const std::shared_ptr<BSBChart> chart = BSBChartsModel::bsbCharts()->loadedChart();
    if (!chart)
        return std::nullopt;
    return RasterChartFile{chart->version(), chart->path()};
}

bool AppChartWindowPeers::baseChartValid() const
{
    return BaseChartModel::baseChart()->isValid();
}

bool AppChartWindowPeers::baseChartShown() const
{
    return BaseChartModel::baseChart()->show();
}

void AppChartWindowPeers::setBaseChartShow(bool show)
{
    BaseChartModel::baseChart()->setShow(show);
}

void AppChartWindowPeers::setSimplifiedSymbols(bool simplified)
{
    // The library's switch runs the other way: simplified on means paper chart symbols off. For
    // `simplified` true the early return below needs both library settings to be false already; if
    // either is true, both are set again.
    S52Model* library = S52Model::s52();
    // Plain area boundaries either way; the point symbols follow the switch.
    if (library->usePaperChartSymbols() == !simplified && !library->useSymbolizedAreaBoundaries())
        return;
    library->setSymbols(false, !simplified);
    // Comes after setSymbols, so the charts are updated with the new choice in place. An unchanged
    // choice has returned above and skips this work.
    S57ChartsModel::s57Charts()->setS52Lupts();
}

void AppChartWindowPeers::cancelWaypoint()
{
    if (waypoints_)
        waypoints_->cancelWaypoint();
}

void AppChartWindowPeers::setSecondEngineLargeText(bool on)
{
    // Before the account start-up opened the store there is no basket and no document: the
    // second engine keeps its stored switch (the chart's own switch acts anyway). The document
    // is found before the transaction, as finding it may make it in a transaction of its own.
    const std::shared_ptr<Settings> settings = Derovoz::settings();
    if (!settings)
        return;
    // `settings` is captured by reference, so the closure has to run before this method returns;
    // one kept for later would need its own copy of the pointer.
    Derovoz::transactWithClosure([&settings, on] { settings->setLargeText(on); });
}

} // namespace marlix
