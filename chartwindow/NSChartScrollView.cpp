/*
 * Hosts the chart view as a scroll area's viewport and translates between its double-precision
 * origin, with y pointing up, and integer scroll bars that run down. Bar moves and wheel input
 * both end in the document view's scrollPoint, which clamps the origin and, if it changed, calls
 * back into updateScrollBars and reflectScrolledClipView. The settingBars_ flag keeps that
 * write-back from being taken for a user's move. Input events are offered to the chart's overlay
 * before the scroll area acts on them.
 */
#include "chartwindow/NSChartScrollView.h"

#include "chartwindow/ChartViewDelegate.h"
#include "chartwindow/NSChartView.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace marlix {

namespace {

// Rounds to the nearest whole point and clamps to 0..INT_MAX. The negated test also sends NaN to
// 0, which a plain value <= 0 would let through.
int toBarValue(double value)
{
    if (!(value > 0))
        return 0;
    return static_cast<int>(std::min<double>(std::lround(value), INT_MAX));
}

} // namespace

NSChartScrollView::NSChartScrollView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    documentView_ = new NSChartView;
    // The scroll area takes ownership of its viewport, so documentView_ is never deleted here.
    setViewport(documentView_);
    documentView_->setScrollView(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    updateScrollBars();
}

NSChartScrollView::~NSChartScrollView() = default;

QSize NSChartScrollView::sizeHint() const
{
    return QSize(800, 600);
}

void NSChartScrollView::setNeedsDisplayForScale()
{
    documentView_->setNeedsDisplayForScale();
}

void NSChartScrollView::chartViewScrolled()
{
    documentView_->chartViewScrolled();
}

void NSChartScrollView::reflectScrolledClipView()
{
    chartViewScrolled();
    // The point is a constant: it tells the delegate that the view moved, not where to. Wheel and
    // programmatic scrolls arrive here as well as drags.
    if (delegate_)
        delegate_->chartViewDidScrollToPointByDragging(QPointF(0, 0));
}

void NSChartScrollView::updateScrollBars()
{
    // setRange and setValue can re-enter scrollContentsBy; without the flag the rounded bar values
    // would overwrite the origin's fractions.
    settingBars_ = true;
    const QSizeF document = documentView_->frameSize();
    const QSize view = documentView_->size();
    const QPointF origin = documentView_->scrollOrigin();
    // A document smaller than the view gives a negative difference, hence an empty range and no
    // bar.
    const int maxX = toBarValue(document.width() - view.width());
    const int maxY = toBarValue(document.height() - view.height());
    horizontalScrollBar()->setRange(0, maxX);
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(static_cast<int>(kPointsPerNotch));
    horizontalScrollBar()->setValue(toBarValue(origin.x()));
    // The bar runs downwards, chart points upwards: the top of the document is value 0.
    verticalScrollBar()->setRange(0, maxY);
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(static_cast<int>(kPointsPerNotch));
    // With a document 2000 high and a view of 600, origin y 0 gives 1400 (bar at the bottom) and
    // origin y 1400 gives 0. The range must be set first, as setValue clamps to it.
    verticalScrollBar()->setValue(toBarValue(document.height() - view.height() - origin.y()));
    settingBars_ = false;
}

void NSChartScrollView::scrollContentsBy(int, int)
{
    if (settingBars_)
        return;
    // The user moved a bar: the origin follows the bars.
    const QSizeF document = documentView_->frameSize();
    const double top = std::max(0.0, document.height() - documentView_->height());
    // Inverse of the mapping in updateScrollBars: for 2000 and 600, top is 1400, so bar value 300
    // gives origin y 1100.
    documentView_->scrollPoint(QPointF(horizontalScrollBar()->value(), top - verticalScrollBar()->value()));
}

void NSChartScrollView::scrollWheelBy(const QPointF& delta)
{
    setNeedsDisplayForScale();
    const QPointF origin = documentView_->visibleRect().topLeft(); // lower-left in chart points
    // One notch up has delta.y 10, so the origin rises 20 points.
    documentView_->scrollPoint(QPointF(origin.x() - 2.0 * delta.x(), origin.y() + 2.0 * delta.y()));
    setNeedsDisplayForScale();
}

void NSChartScrollView::scrollWheel(const QWheelEvent* event)
{
    QPointF delta;
    // Pixel deltas are finer and win when present. Angle deltas are divided in floating point, so
    // a quarter notch of 30 still yields 2.5 points.
    if (!event->pixelDelta().isNull())
        delta = QPointF(event->pixelDelta());
    else
        delta = QPointF(event->angleDelta()) / 120.0 * kPointsPerNotch;
    if (event->inverted())
        delta = -delta;
    scrollWheelBy(delta);
}

void NSChartScrollView::wheelEvent(QWheelEvent* event)
{
    scrollWheel(event);
    event->accept();
}

void NSChartScrollView::keyPressEvent(QKeyEvent* event)
{
    if (ChartViewLayer* overlay = documentView_->chartAnnotateLayer(); overlay && overlay->chartEvent(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void NSChartScrollView::keyReleaseEvent(QKeyEvent* event)
{
    if (ChartViewLayer* overlay = documentView_->chartAnnotateLayer(); overlay && overlay->chartEvent(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void NSChartScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Filters events before the viewport gets them: false lets the document view handle the event
// itself, true ends delivery, so NSChartView::event does not offer a consumed event to the overlay
// again.
bool NSChartScrollView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
        // The document view paints and sizes itself.
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverMove:
    case QEvent::NativeGesture:
        // Every input of the chart area goes to the overlay first.
        if (ChartViewLayer* overlay = documentView_->chartAnnotateLayer()) {
            if (overlay->chartEvent(event)) {
                event->accept();
                return true;
            }
        }
        return QAbstractScrollArea::viewportEvent(event);
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

} // namespace marlix
