#pragma once
// The models and windows the chart window controller and its palette reach beyond the chart
// view: the item lists that cache chart points, the charts models, the overview, the chart
// manager, the chart-view delegate and the position mailer. The two controllers talk to them
// only through this class, so a test can watch every call and the window works before all of
// them exist.
//
// This base reaches the shared objects below the chart window and the chart-view delegate it
// is handed. What lives in other windows (the chart manager, the waypoint window, the loaded
// raster chart, the world base chart, the presentation library's symbols) the composition
// root's peers (app/AppChartWindowPeers) deliver; here those operations do the least harmful
// thing (nothing, or an answer of "none"), which is what tests and tools without the other
// windows get. Main thread only.

#include "core/ChartProjection.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace marlix {

class AnnotateController;
class BSBChart;
class ChartViewDelegate;
class OverViewController;
class S57CatalogRecord;
class S57Controller;

class ChartWindowPeers {
public:
    ChartWindowPeers() = default;
    virtual ~ChartWindowPeers();
    ChartWindowPeers(const ChartWindowPeers&) = delete;
    ChartWindowPeers& operator=(const ChartWindowPeers&) = delete;

    // ---- the application's chart-view delegate (the tile caches listen) ----
    // Not owned; without one the reports go nowhere.
    void setChartViewDelegate(ChartViewDelegate* delegate) { delegate_ = delegate; }
    ChartViewDelegate* chartViewDelegate() const { return delegate_; }
    virtual void chartViewWillScrollToPoint(const QPointF& origin);
    virtual void chartViewDidScrollToPoint(const QPointF& origin);
    virtual void chartViewWillZoomToScale(int scale);
    virtual void chartViewDidZoomToScale(int scale);
    // View menu option numbers: 0 low light ... 14 raster chart view.
    virtual void viewMenuOptionDidChangeToValue(int option, bool value);

    // ---- own-ship values for the other windows (x longitude, y latitude) ----
    virtual void waypointPlotPosition(const QPointF& fix);
    virtual void routePlotPosition(const QPointF& fix);
    // The chart manager (which cell covers the ship); nothing here.
    virtual void chartManagerPlotPosition(const QPointF& fix);
    // The position mailer.
    virtual void transponderPlotPosition(const QPointF& fix);
    virtual void waypointSetCog(float degrees);
    virtual void waypointSetSog(float knots);
    virtual void transponderSetCog(float degrees);
    virtual void transponderSetSog(float knots);
    // True while the waypoint controller has an active goto; false here.
    virtual bool hasGotoWaypoint() const;

    // ---- rebuilding after a change of scale or projection ----
    // Every list that caches chart points or paths drops them: waypoints, tracks, annotations
    // (points and paths), AIS targets, the readable objects' hit paths, the GRIB contours.
    virtual void resetPositionsOnChart();
    // The S-57 charts model resets its paths, takes the scale and the zoom offset and builds its
    // extents with the projection; the raster charts model builds its extents; the track list
    // builds its paths. The chart-loading thread then works over the new outlines (the
    // composition root tells the chart manager).
    virtual void rebuildChartExtents(S57Controller& projection, int scale, int zoom);
    // The minimum depth (metres) of the first loaded cell in draw order whose record is loaded,
    // whose coverage contains `chartPoint` and which has a depth range there; empty when none.
    virtual std::optional<float> chartMinimumDepth(S57Controller& projection, const NavPoint& chartPoint);

    // ---- raster charts ----
    virtual std::shared_ptr<RasterGeoreference> loadedRasterChart() const;
    // Whether the loaded raster chart's extent on the chart holds the chart point.
    virtual bool rasterChartHasPositionOnChart(const NavPoint& chartPoint) const;
    // Title and depth units of the raster chart the chart manager shows; empty when none.
    virtual std::optional<std::pair<QString, QString>> shownRasterChartTitleAndDepthUnits() const;
    // Writes the loaded raster chart as a TIFF image; false when none is loaded.
    virtual bool writeRasterChartTiff(const QString& path);

    // ---- chart manager (nothing here) ----
    virtual void setCheckForCharts();
    virtual void selectS57CatalogRecord(const S57CatalogRecord* record);
    virtual void selectS57CatalogRecordForChartMarker(const QPointF& position);
    virtual void selectBSBChart(const std::shared_ptr<BSBChart>& chart);

    // ---- overview ----
    // Not owned; without one the overview operations do nothing.
    void setOverViewController(OverViewController* controller);
    virtual void overviewOpen();
    virtual void overviewClose();
    virtual void overviewUpdate();
    virtual void overviewSetSize(const QSizeF& chartSize);
    virtual void overviewChartViewScrolled();
    virtual void overviewSetShowExtents(bool show);

    // ---- world base chart and presentation library ----
    virtual bool baseChartValid() const;
    virtual void setBaseChartShow(bool show);
    virtual void setSimplifiedSymbols(bool simplified);

    // ---- quitting ----
    virtual bool waypointsChanged() const;
    // Saves the list without a dialog (the quit's save step runs it); false when it could not
    // be saved: the list keeps its changed mark, the file stays as it was and the failure goes
    // to SaveReports, which the quit asks about.
    virtual bool saveWaypoints();
    virtual bool routesChanged() const;
    virtual bool saveRoutes();
    // A quit nobody could be asked about keeps the changed lists: each is saved as the Save offer
    // would save it, without a word (no dialog may open on the quit path; a failed save is logged
    // by the list, kept for the next start and leaves the file as it was).
    virtual void keepChangedLists();

    // ---- palette ----
    // The annotation switch (the View menu's item); not owned. Without it annotations show.
    void setAnnotateController(AnnotateController* controller);
    virtual bool annotationsShown() const;
    virtual void setShowAnnotation(bool show);
    // The S-57 charts model's zoom offset (the slider), and the readable objects' hit paths.
    virtual void setChartsZoom(int zoom);
    virtual void resetHitPath();
    // The route controller's waypoint menu at `anchor`; `picked` runs with the chosen
    // waypoint's position. The base offers no menu.
    virtual void popUpWaypointMenu(QWidget* anchor, const QPointF& position,
                                   std::function<void(const QPointF&)> picked);

    // A short system sound.
    virtual void beep();

    // ---- the File and View menus and the window's delegate ----
    // Entries in the chart library (the chart manager's list).
    virtual int chartLibraryCount() const;
    // Whether the world base chart is shown now; false here.
    virtual bool baseChartShown() const;
    // The loaded raster chart's header version and file path; empty when none is loaded.
    struct RasterChartFile {
        unsigned version = 0;
        QString path;
    };
    virtual std::optional<RasterChartFile> loadedRasterChartFile() const;
    virtual void overviewSetShowDepthContours(bool show);
    // The overview docks its window to `window`.
    virtual void overviewDockToWindow(QWidget* window);
    // Ends the waypoint window's goto; nothing here.
    virtual void cancelWaypoint();
    // The second chart engine's large-text switch (its settings document); nothing here.
    virtual void setSecondEngineLargeText(bool on);

private:
    ChartViewDelegate* delegate_ = nullptr;
    QPointer<AnnotateController> annotateController_;
    QPointer<OverViewController> overViewController_;
};

} // namespace marlix
