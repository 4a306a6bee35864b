#include "chartwindow/ChartWindowPeers.h"

#include "chartwindow/OverViewController.h"

#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57ObjectsModel.h"
#include "chartwindow/AnnotateController.h"
#include "chartwindow/ChartViewDelegate.h"
#include "library/ChartManagerModel.h"
#include "navdata/AnnotateModel.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointsModel.h"
#include "navinput/TransponderModel.h"
#include "navinput/ais/AISModel.h"
#include "weather/GribModel.h"

#include <QApplication>
#include <QPainterPath>

namespace marlix {

ChartWindowPeers::~ChartWindowPeers() = default;

void ChartWindowPeers::chartViewWillScrollToPoint(const QPointF& origin)
{
    if (ChartViewDelegate* d = delegate_)
        d->chartViewWillScrollToPoint(origin);
}

void ChartWindowPeers::chartViewDidScrollToPoint(const QPointF& origin)
{
    if (ChartViewDelegate* d = delegate_)
        d->chartViewDidScrollToPoint(origin);
}

void ChartWindowPeers::chartViewWillZoomToScale(int scale)
{
    if (ChartViewDelegate* d = delegate_)
        d->chartViewWillZoomToScale(scale);
}

void ChartWindowPeers::chartViewDidZoomToScale(int scale)
{
    if (ChartViewDelegate* d = delegate_)
        d->chartViewDidZoomToScale(scale);
}

void ChartWindowPeers::viewMenuOptionDidChangeToValue(int option, bool value)
{
    if (ChartViewDelegate* d = delegate_)
        d->viewMenuOption(option, value);
}

// The waypoint window is the composition root's to reach (AppChartWindowPeers).
void ChartWindowPeers::waypointPlotPosition(const QPointF&) {}
void ChartWindowPeers::waypointSetCog(float) {}
void ChartWindowPeers::waypointSetSog(float) {}
// The route window is the composition root's to reach (AppChartWindowPeers).
void ChartWindowPeers::routePlotPosition(const QPointF&) {}

// The position mailer is the shared transponder.
void ChartWindowPeers::transponderPlotPosition(const QPointF& fix)
{
    TransponderModel::transponder()->plotPosition(fix);
}

void ChartWindowPeers::transponderSetCog(float degrees)
{
    TransponderModel::transponder()->setCog(degrees);
}

void ChartWindowPeers::transponderSetSog(float knots)
{
    TransponderModel::transponder()->setSog(knots);
}

// The chart manager and the waypoint window are the composition root's to reach.
void ChartWindowPeers::chartManagerPlotPosition(const QPointF&) {}

bool ChartWindowPeers::hasGotoWaypoint() const
{
    return false;
}

void ChartWindowPeers::resetPositionsOnChart()
{
    WaypointsModel::waypoints()->resetPositionOnChart();
    TracksModel::tracks()->resetPositionOnChart();
    AnnotateModel* annotations = AnnotateModel::annotate();
    annotations->resetPositionOnChart();
    annotations->resetPath();
    AISModel::ais()->resetPositionOnChart();
    S57ObjectsModel::s57Objects().resetHitPath();
    GribModel::grib()->resetContourPathsAndLabels();
}

void ChartWindowPeers::rebuildChartExtents(S57Controller& projection, int scale, int zoom)
{
    S57ChartsModel* charts = S57ChartsModel::s57Charts();
    charts->resetPaths();
    charts->setScale(scale);
    charts->setZoom(zoom);
    charts->buildExtents(projection);
    // The raster outlines too: the loading thread picks, and the picture clips, by them.
    BSBChartsModel::bsbCharts()->buildExtents(projection);
    TracksModel::tracks()->buildTrackPaths();
}

std::optional<float> ChartWindowPeers::chartMinimumDepth(S57Controller& projection, const NavPoint& chartPoint)
{
    // A copy: the chart-loading thread may change the order while the cells are asked.
    const std::vector<std::shared_ptr<S57ChartItems>> order = S57ChartsModel::s57Charts()->order();
    const QPointF point(chartPoint.x, chartPoint.y);
    for (const std::shared_ptr<S57ChartItems>& cell : order) {
        if (!cell || !cell->s57CatalogRecord() || !cell->s57CatalogRecord()->loaded())
            continue;
        // A cell whose coverage outline is missing is not passed over (its alarm would be
        // lost silently): its own depth areas decide whether the point is on it.
        const QPainterPath& coverage = cell->coveragePath(projection);
        if (!coverage.isEmpty() && !coverage.contains(point))
            continue;
        if (const S57DepthRange* range = cell->s57DepthRangeForPositionOnChart(projection, chartPoint))
            return range->minimumDepth();
    }
    return std::nullopt;
}

// The raster charts model, the world base chart and the presentation library are the
// composition root's to join (AppChartWindowPeers); here: none, nothing.
std::shared_ptr<RasterGeoreference> ChartWindowPeers::loadedRasterChart() const { return nullptr; }
bool ChartWindowPeers::rasterChartHasPositionOnChart(const NavPoint&) const { return false; }

std::optional<std::pair<QString, QString>> ChartWindowPeers::shownRasterChartTitleAndDepthUnits() const
{
    return std::nullopt;
}

bool ChartWindowPeers::writeRasterChartTiff(const QString&) { return false; }

void ChartWindowPeers::setCheckForCharts() {}
// The chart manager window's outline selects the cell (app/AppChartWindowPeers); no window here.
void ChartWindowPeers::selectS57CatalogRecord(const S57CatalogRecord*) {}
void ChartWindowPeers::selectS57CatalogRecordForChartMarker(const QPointF&) {}
void ChartWindowPeers::selectBSBChart(const std::shared_ptr<BSBChart>&) {}

void ChartWindowPeers::setOverViewController(OverViewController* controller)
{
    overViewController_ = controller;
}

void ChartWindowPeers::overviewOpen()
{
    if (overViewController_)
        overViewController_->open();
}

void ChartWindowPeers::overviewClose()
{
    if (overViewController_)
        overViewController_->close();
}

void ChartWindowPeers::overviewUpdate()
{
    if (overViewController_)
        overViewController_->update();
}

void ChartWindowPeers::overviewSetSize(const QSizeF& chartSize)
{
    if (overViewController_)
        overViewController_->setSize(chartSize);
}

void ChartWindowPeers::overviewChartViewScrolled()
{
    if (overViewController_)
        overViewController_->chartViewScrolled();
}

void ChartWindowPeers::overviewSetShowExtents(bool show)
{
    if (overViewController_)
        overViewController_->setShowExtents(show);
}

bool ChartWindowPeers::baseChartValid() const { return false; }
void ChartWindowPeers::setBaseChartShow(bool) {}
void ChartWindowPeers::setSimplifiedSymbols(bool) {}

bool ChartWindowPeers::waypointsChanged() const
{
    return WaypointsModel::waypoints()->changed();
}

bool ChartWindowPeers::saveWaypoints()
{
    return WaypointsModel::waypoints()->save(WaypointsModel::defaultPath());
}

bool ChartWindowPeers::routesChanged() const
{
    return RoutesModel::routes()->changed();
}

bool ChartWindowPeers::saveRoutes()
{
    return RoutesModel::routes()->save(RoutesModel::defaultPath());
}

void ChartWindowPeers::keepChangedLists()
{
    // What fails is reported by the list itself (SaveReports): the quit logs it and keeps it
    // for the next start.
    if (waypointsChanged())
        (void)saveWaypoints();
    if (routesChanged())
        (void)saveRoutes();
}

void ChartWindowPeers::setAnnotateController(AnnotateController* controller)
{
    annotateController_ = controller;
}

bool ChartWindowPeers::annotationsShown() const
{
    return !annotateController_ || annotateController_->showAnnotation();
}

void ChartWindowPeers::setShowAnnotation(bool show)
{
    if (annotateController_)
        annotateController_->setShowAnnotation(show);
}

// The base offers no menu; the application's peers open the routes window's waypoint pop-up.
void ChartWindowPeers::popUpWaypointMenu(QWidget*, const QPointF&, std::function<void(const QPointF&)>) {}

void ChartWindowPeers::setChartsZoom(int zoom)
{
    S57ChartsModel::s57Charts()->setZoom(zoom);
}

void ChartWindowPeers::resetHitPath()
{
    S57ObjectsModel::s57Objects().resetHitPath();
}

void ChartWindowPeers::beep()
{
    QApplication::beep();
}

int ChartWindowPeers::chartLibraryCount() const
{
    return ChartManagerModel::chartManager()->count();
}

bool ChartWindowPeers::baseChartShown() const { return false; }

std::optional<ChartWindowPeers::RasterChartFile> ChartWindowPeers::loadedRasterChartFile() const
{
    return std::nullopt;
}

void ChartWindowPeers::overviewSetShowDepthContours(bool show)
{
    if (overViewController_)
        overViewController_->setShowDepthContours(show);
}

void ChartWindowPeers::overviewDockToWindow(QWidget* window)
{
    if (overViewController_)
        overViewController_->dockChartWindowToParentWindow(window);
}

// The waypoint window and the chart account are the composition root's to reach.
void ChartWindowPeers::cancelWaypoint() {}
void ChartWindowPeers::setSecondEngineLargeText(bool) {}

} // namespace marlix
