#pragma once
// What the chart library uses of the chart window: the visible area of its scroll view, the
// raster-chart options and chooser of the chart view, the busy state (live resize, dragging
// with the grab cursor), redisplay, scrolling, and the palette's progress indicator, zooms
// and pick report.
//
// The chart window hands one to ChartManagerController::setScrollView once its views exist;
// until then the chart-loading thread waits. Tests hand in a fake.
//
// Threads: main thread only, except startProgress/stopProgress (any thread; they hop to the
// main queue themselves). The loading thread reaches the rest through MainQueue::sync.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

namespace marlix {

class BSBChart;
class S57CatalogRecord;
class S57ChartItems;
class S57Controller;
class S57Feature;
class S57Object;

class ChartLibraryView {
public:
    virtual ~ChartLibraryView() = default;

    // The scroll view's content bounds: the visible area in chart points.
    virtual QRectF visibleRect() const = 0;
    // The scroll view's own size.
    virtual QSizeF scrollViewSize() const = 0;
    virtual bool inLiveResize() const = 0;
    virtual bool mouseDragging() const = 0;
    // The palette's cursor mode: 0 grab and move, 1 select zoom, 2 measure, 3 waypoint, 4 pen.
    virtual int dragMode() const = 0;

    // The raster-chart view option is on.
    virtual bool rasterChart() const = 0;
    virtual bool intersectingBSBChartAutomatic() const = 0;
    virtual std::shared_ptr<BSBChart> selectedIntersectingBSBChart() const = 0;
    virtual void setSelectedIntersectingBSBChart(const std::shared_ptr<BSBChart>& chart) = 0;
    virtual void setIntersectingBSBCharts(const std::vector<std::shared_ptr<BSBChart>>& charts) = 0;

    virtual void setChartImageNeedsDisplay() = 0;
    virtual void setChartAnnotateNeedsDisplay() = 0;
    virtual void setNeedsDisplayForScale() = 0;
    virtual void scrollPoint(const QPointF& point) = 0;
    // The chart point of the feature's anchor; (-10000, -10000) without one.
    virtual QPointF positionOnChartForFeature(S57ChartItems& cell, S57Feature& feature) = 0;

    virtual void startProgress() = 0;
    virtual void stopProgress() = 0;
    // Chooses the scale entry of the record's usage band and zooms.
    virtual void setZoomForS57CatalogRecord(S57CatalogRecord& record) = 0;
    // Chooses the scale entry that fits `fit` into `view` and zooms.
    virtual void bestZoom(const QRectF& view, const QRectF& fit) = 0;
    virtual void showS57Objects(const std::vector<std::shared_ptr<S57Object>>& objects, const QPointF& position) = 0;
    virtual void clearObjectsFields() = 0;
};

} // namespace marlix
