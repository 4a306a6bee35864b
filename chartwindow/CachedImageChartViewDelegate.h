#pragma once
// The chart-view delegate of the chart views: turns their reports into events for the two
// tile-image caches (ChartTileImageCache); unload reports are also logged. It has no state.

#include "chartwindow/ChartViewDelegate.h"

namespace marlix {

class CachedImageChartViewDelegate : public ChartViewDelegate {
public:
    CachedImageChartViewDelegate();
    ~CachedImageChartViewDelegate() override;

    void chartViewWillScrollToPoint(const QPointF& point) override;
    void chartViewDidScrollToPoint(const QPointF& point) override;
    void chartViewDidScrollToPointByDragging(const QPointF& point) override;
    void chartViewWillZoomToScale(int32_t scale) override;
    // Zoom event with the new scale.
    void chartViewDidZoomToScale(int32_t scale) override;
    // Sent from the chart-loading thread: touches nothing.
    void chartViewDidLoadItem(const OldCatalog* item) override;
    // Cell loaded / unloaded events.
    void chartViewDidLoadS57Chart(const S57Chart* chart, const S57CatalogRecord* cell) override;
    void chartViewWillUnloadItem(const OldCatalog* item) override;
    void chartViewDidUnloadItem(const OldCatalog* item) override;
    void chartViewWillUnloadS57Chart(const S57Chart* chart, const S57CatalogRecord* cell) override;
    void chartViewDidUnloadS57Chart(const S57Chart* chart, const S57CatalogRecord* cell) override;
    void chartViewWillUnloadBSBChart(const BSBChart* chart) override;
    // Logged, then the raster-chart-unloaded event.
    void chartViewDidUnloadBSBChart(const BSBChart* chart) override;
    void chartOverviewWillScrollToPoint(const QPointF& point) override;
    void chartOverviewDidScrollToPoint(const QPointF& point) override;
    // Only the raster chart view option: both caches learn whether it is shown.
    void viewMenuOption(int32_t option, bool value) override;
};

} // namespace marlix
