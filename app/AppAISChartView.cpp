/*
 * Forwards redraw and centring requests to the chart's overlay and controller, and drops a request
 * whose receiver has been destroyed.
 */
#include "app/AppAISChartView.h"

#include "chartwindow/ChartController.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "navinput/ais/AISPosition.h"

namespace marlix {

AppAISChartView::AppAISChartView(ChartController* chart, NSChartAnnotateView* overlay, QObject* parent)
    : QObject(parent)
    , chart_(chart)
    , overlay_(overlay)
{
}

void AppAISChartView::setNeedsDisplayForAISPosition(const AISPosition* position)
{
    if (overlay_)
        overlay_->setNeedsDisplayForAISPosition(position);
}

void AppAISChartView::scrollToAISPosition(const AISPosition* position)
{
    // A target without a position leaves the chart where it is. The point is longitude first, as
    // x, then latitude.
    if (chart_ && position && position->hasPosition())
        chart_->centerToGPS(QPointF(position->longitude(), position->latitude()));
}

} // namespace marlix
