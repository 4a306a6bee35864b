#pragma once
// What the chart library reports to the chart window's delegate: library entries, cells and
// raster charts loaded and unloaded, and the programmatic scrolls it makes. The chart window's
// delegate (ChartViewDelegate, which adds the window's own reports) implements it; the
// composition root hands it to the chart manager once the application delegate made it.
//
// Every report is made on the main thread, except chartViewDidLoadItem, which the chart
// manager sends from its chart-loading thread. Points are chart-view points (y up).

#include <QPointF>

namespace marlix {

class BSBChart;
class OldCatalog;
class S57CatalogRecord;
class S57Chart;

class ChartLibraryDelegate {
public:
    virtual ~ChartLibraryDelegate() = default;

    // The scroll origin about to be set / just set by a programmatic scroll.
    virtual void chartViewWillScrollToPoint(const QPointF& point) = 0;
    virtual void chartViewDidScrollToPoint(const QPointF& point) = 0;
    // A chart-library entry loaded (from the chart-loading thread) / about to be / just unloaded.
    virtual void chartViewDidLoadItem(const OldCatalog* item) = 0;
    virtual void chartViewDidLoadS57Chart(const S57Chart* chart, const S57CatalogRecord* cell) = 0;
    virtual void chartViewWillUnloadItem(const OldCatalog* item) = 0;
    virtual void chartViewDidUnloadItem(const OldCatalog* item) = 0;
    virtual void chartViewWillUnloadS57Chart(const S57Chart* chart, const S57CatalogRecord* cell) = 0;
    virtual void chartViewDidUnloadS57Chart(const S57Chart* chart, const S57CatalogRecord* cell) = 0;
    virtual void chartViewWillUnloadBSBChart(const BSBChart* chart) = 0;
    virtual void chartViewDidUnloadBSBChart(const BSBChart* chart) = 0;
};

} // namespace marlix
