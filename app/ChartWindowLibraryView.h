#pragma once
// The chart library's view of the real chart window: the chart controller's container view
// (NSChartView) and the chart-settings palette. The views are looked up at every call, so it
// can be handed to the chart manager before the chart window has built them (the visible
// area is empty until then, and the loading thread stays idle). Main thread only, like the
// views, except the progress calls.

#include "library/ChartLibraryView.h"

#include <QPointer>

namespace marlix {

class ChartController;
class ChartSettingsController;
class NSChartView;

class ChartWindowLibraryView : public ChartLibraryView {
public:
    explicit ChartWindowLibraryView(ChartController* chartController);

    QRectF visibleRect() const override;
    QSizeF scrollViewSize() const override;
    bool inLiveResize() const override;
    bool mouseDragging() const override;
    int dragMode() const override;

    bool rasterChart() const override;
    bool intersectingBSBChartAutomatic() const override;
    std::shared_ptr<BSBChart> selectedIntersectingBSBChart() const override;
    void setSelectedIntersectingBSBChart(const std::shared_ptr<BSBChart>& chart) override;
    void setIntersectingBSBCharts(const std::vector<std::shared_ptr<BSBChart>>& charts) override;

    void setChartImageNeedsDisplay() override;
    void setChartAnnotateNeedsDisplay() override;
    void setNeedsDisplayForScale() override;
    void scrollPoint(const QPointF& point) override;
    QPointF positionOnChartForFeature(S57ChartItems& cell, S57Feature& feature) override;

    void startProgress() override;
    void stopProgress() override;
    void setZoomForS57CatalogRecord(S57CatalogRecord& record) override;
    void bestZoom(const QRectF& view, const QRectF& fit) override;
    void showS57Objects(const std::vector<std::shared_ptr<S57Object>>& objects, const QPointF& position) override;
    void clearObjectsFields() override;

private:
    NSChartView* view() const;
    ChartSettingsController* palette() const;

    QPointer<ChartController> chartController_;
};

} // namespace marlix
