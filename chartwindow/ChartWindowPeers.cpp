#include "chartwindow/ChartWindowPeers.h"

#include "app/AppController.h"
#include "chartwindow/ChartViewDelegate.h"
#include "navdata/WaypointController.h"

#include <QApplication>

namespace marlix {

ChartWindowPeers::~ChartWindowPeers() = default;

namespace {

// The application's chart-view delegate, fetched at every call (tests swap it).
ChartViewDelegate* chartViewDelegate()
{
    AppController* app = AppController::sharedInstance();
    return app ? app->chartViewDelegate() : nullptr;
}

} // namespace

void ChartWindowPeers::chartViewWillScrollToPoint(const QPointF& origin)
{
    if (ChartViewDelegate* d = chartViewDelegate())
        d->chartViewWillScrollToPoint(origin);
}

void ChartWindowPeers::chartViewDidScrollToPoint(const QPointF& origin)
{
    if (ChartViewDelegate* d = chartViewDelegate())
        d->chartViewDidScrollToPoint(origin);
}

void ChartWindowPeers::chartViewWillZoomToScale(int scale)
{
    if (ChartViewDelegate* d = chartViewDelegate())
        d->chartViewWillZoomToScale(scale);
}

void ChartWindowPeers::chartViewDidZoomToScale(int scale)
{
    if (ChartViewDelegate* d = chartViewDelegate())
        d->chartViewDidZoomToScale(scale);
}

void ChartWindowPeers::viewMenuOptionDidChangeToValue(int option, bool value)
{
    if (ChartViewDelegate* d = chartViewDelegate())
        d->viewMenuOption(option, value);
}

// The lists and the position mailer take fixes once they exist.
void ChartWindowPeers::waypointPlotPosition(const QPointF&) {}
void ChartWindowPeers::routePlotPosition(const QPointF&) {}
void ChartWindowPeers::chartManagerPlotPosition(const QPointF&) {}
void ChartWindowPeers::transponderPlotPosition(const QPointF&) {}
void ChartWindowPeers::waypointSetCog(float) {}
void ChartWindowPeers::waypointSetSog(float) {}
void ChartWindowPeers::transponderSetCog(float) {}
void ChartWindowPeers::transponderSetSog(float) {}

bool ChartWindowPeers::hasGotoWaypoint() const
{
    AppController* app = AppController::sharedInstance();
    return app && app->waypoints() && app->waypoints()->gotoWaypoint() != nullptr;
}

void ChartWindowPeers::resetPositionsOnChart() {}
void ChartWindowPeers::rebuildChartExtents(S57Controller&, int, int) {}

// No charts model answers yet: no depth is known, so no alarm can be raised from the chart.
std::optional<float> ChartWindowPeers::chartMinimumDepth(S57Controller&, const NavPoint&)
{
    return std::nullopt;
}

std::shared_ptr<RasterGeoreference> ChartWindowPeers::loadedRasterChart() const { return nullptr; }
bool ChartWindowPeers::rasterChartHasPositionOnChart(const NavPoint&) const { return false; }

std::optional<std::pair<QString, QString>> ChartWindowPeers::shownRasterChartTitleAndDepthUnits() const
{
    return std::nullopt;
}

bool ChartWindowPeers::writeRasterChartTiff(const QString&) { return false; }

void ChartWindowPeers::setCheckForCharts() {}
void ChartWindowPeers::selectS57CatalogRecord(const S57CatalogRecord*) {}

void ChartWindowPeers::overviewOpen() {}
void ChartWindowPeers::overviewClose() {}
void ChartWindowPeers::overviewUpdate() {}
void ChartWindowPeers::overviewSetSize(const QSizeF&) {}
void ChartWindowPeers::overviewChartViewScrolled() {}
void ChartWindowPeers::overviewSetShowExtents(bool) {}

bool ChartWindowPeers::baseChartValid() const { return false; }
void ChartWindowPeers::setBaseChartShow(bool) {}
void ChartWindowPeers::setSimplifiedSymbols(bool) {}

// Nothing to offer while the lists cannot say they changed.
bool ChartWindowPeers::waypointsChanged() const { return false; }
void ChartWindowPeers::saveWaypoints() {}
bool ChartWindowPeers::routesChanged() const { return false; }
void ChartWindowPeers::saveRoutes() {}

bool ChartWindowPeers::annotationsShown() const { return true; }
void ChartWindowPeers::setShowAnnotation(bool) {}
void ChartWindowPeers::setChartsZoom(int) {}
void ChartWindowPeers::resetHitPath() {}
void ChartWindowPeers::popUpWaypointMenu(QWidget*, const QPointF&, std::function<void(const QPointF&)>) {}

void ChartWindowPeers::beep()
{
    QApplication::beep();
}

} // namespace marlix
