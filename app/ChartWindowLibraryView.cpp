/*
 * Passes the chart library's questions and orders on to the chart window, holding no chart state
 * of its own. Questions about the visible area, dragging and raster charts go to the chart view,
 * while zoom, progress, drag mode and object fields go to the settings palette. Each call finds
 * its target through view() or palette() and checks it for null. With no target, a question gets a
 * neutral answer and an order is dropped, not kept for later.
 */
#include "app/ChartWindowLibraryView.h"

#include "charts/bsb/BSBChart.h"
#include "charts/s52/S57ObjectRender.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "core/NoPosition.h"

namespace marlix {

ChartWindowLibraryView::ChartWindowLibraryView(ChartController* chartController) : chartController_(chartController) {}

// Null in two cases: the chart controller is gone, which the QPointer notices, or its chart view
// is missing or not an NSChartView, where the cast fails.
NSChartView* ChartWindowLibraryView::view() const
{
    return chartController_ ? dynamic_cast<NSChartView*>(chartController_->chartView()) : nullptr;
}

ChartSettingsController* ChartWindowLibraryView::palette() const
{
    return chartController_ ? chartController_->chartSettingsController() : nullptr;
}

QRectF ChartWindowLibraryView::visibleRect() const
{
    NSChartView* v = view();
    return v ? v->contentBounds() : QRectF();
}

// Taken from the same contentBounds() as visibleRect(), so size and rectangle agree while the view
// is unchanged.
QSizeF ChartWindowLibraryView::scrollViewSize() const
{
    NSChartView* v = view();
    return v ? v->contentBounds().size() : QSizeF();
}

bool ChartWindowLibraryView::inLiveResize() const
{
    NSChartView* v = view();
    return v && v->inLiveResize();
}

bool ChartWindowLibraryView::mouseDragging() const
{
    NSChartView* v = view();
    return v && v->mouseDragging();
}

// Without a palette the answer is 0, which a caller cannot tell from a palette that reports 0.
int ChartWindowLibraryView::dragMode() const
{
    ChartSettingsController* p = palette();
    return p ? p->getDragMode() : 0;
}

bool ChartWindowLibraryView::rasterChart() const
{
    NSChartView* v = view();
    return v && v->rasterChart();
}

// Unlike the other yes-or-no questions, this one answers true without a view, which fits
// selectedIntersectingBSBChart() giving null then.
bool ChartWindowLibraryView::intersectingBSBChartAutomatic() const
{
    NSChartView* v = view();
    return !v || v->intersectingBSBChartAutomatic();
}

std::shared_ptr<BSBChart> ChartWindowLibraryView::selectedIntersectingBSBChart() const
{
    NSChartView* v = view();
    return v ? v->selectedIntersectingBSBChart() : nullptr;
}

void ChartWindowLibraryView::setSelectedIntersectingBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (NSChartView* v = view())
        v->setSelectedIntersectingBSBChart(chart);
}

void ChartWindowLibraryView::setIntersectingBSBCharts(const std::vector<std::shared_ptr<BSBChart>>& charts)
{
    if (NSChartView* v = view())
        v->setIntersectingBSBCharts(charts);
}

void ChartWindowLibraryView::setChartImageNeedsDisplay()
{
    if (NSChartView* v = view())
        v->setChartImageNeedsDisplay();
}

void ChartWindowLibraryView::setChartAnnotateNeedsDisplay()
{
    if (NSChartView* v = view())
        v->setChartAnnotateNeedsDisplay();
}

void ChartWindowLibraryView::setNeedsDisplayForScale()
{
    if (NSChartView* v = view())
        v->setNeedsDisplayForScale();
}

void ChartWindowLibraryView::scrollPoint(const QPointF& point)
{
    if (NSChartView* v = view())
        v->scrollPoint(point);
}

// Without a view or its renderer, both coordinates are kNoPosition, so callers must test for that
// before using the point.
QPointF ChartWindowLibraryView::positionOnChartForFeature(S57ChartItems& cell, S57Feature& feature)
{
    NSChartView* v = view();
    S57ObjectRender* render = v ? v->s57ObjectRender() : nullptr;
    if (!render)
        return {kNoPosition, kNoPosition};
    S57ObjectRenderParameter parameter;
    // The parameter holds its cell and feature shared; the caller keeps both alive meanwhile.
    parameter.setS57ChartItems(std::shared_ptr<S57ChartItems>(std::shared_ptr<S57ChartItems>(), &cell));
    parameter.setS57Feature(std::shared_ptr<S57Feature>(std::shared_ptr<S57Feature>(), &feature));
    const NavPoint p = render->positionOnChartForFeature(parameter);
    return {p.x, p.y};
}

void ChartWindowLibraryView::startProgress()
{
    if (ChartSettingsController* p = palette())
        p->startProgress();
}

void ChartWindowLibraryView::stopProgress()
{
    if (ChartSettingsController* p = palette())
        p->stopProgress();
}

void ChartWindowLibraryView::setZoomForS57CatalogRecord(S57CatalogRecord& record)
{
    if (ChartSettingsController* p = palette())
        p->setZoomForS57CatalogRecord(record);
}

void ChartWindowLibraryView::bestZoom(const QRectF& visible, const QRectF& fit)
{
    if (ChartSettingsController* p = palette())
        p->bestZoom(visible, fit);
}

void ChartWindowLibraryView::showS57Objects(const std::vector<std::shared_ptr<S57Object>>& objects,
                                            const QPointF& position)
{
    if (ChartSettingsController* p = palette())
        p->showS57Objects(objects, position);
}

void ChartWindowLibraryView::clearObjectsFields()
{
    if (ChartSettingsController* p = palette())
        p->clearObjectsFields();
}

} // namespace marlix
