#pragma once
// One layer of the chart container view (NSChartView): the chart picture below, the overlay
// above. A layer draws a rect of the chart and may take the chart area's input events; the
// container owns the scrolling, the buffers and the mapping between the viewport and chart
// points.
//
// Main thread only.

class QEvent;
class QPainter;
class QRectF;

namespace marlix {

class ChartViewLayer {
public:
    virtual ~ChartViewLayer() = default;

    // Draws `rect` (chart points, y up) on `painter`, whose transform maps chart points to the
    // device and whose clip holds the rect. The picture draws into the container's buffer (or a
    // tile, or a printer page), the overlay onto the window over it: neither may assume a
    // widget is being painted.
    virtual void drawRect(QPainter& painter, const QRectF& rect) = 0;
    // The last drawRect stopped before its end (its time was up, or the program quits): what
    // it drew is not a whole picture, and the container keeps the last one instead.
    virtual bool lastPassAbandoned() const { return false; }

    // An input event of the chart area (mouse, wheel, key, context menu, enter, leave, hover);
    // positions are viewport pixels, NSChartView::mapToChart turns them into chart points.
    // True when the layer took it.
    virtual bool chartEvent(QEvent* event) { (void)event; return false; }
};

} // namespace marlix
