#pragma once
// What the chart window controller asks of the chart container view: the document of chart
// points inside the scroll area, its scroll origin, the own-ship values for the overlay and
// the redraw requests. Coordinates are chart points of the window's projection, y growing
// northwards; the scroll origin is the lower-left corner of the visible rectangle.
//
// Every operation has a harmless default (nothing happens, a query answers "no"), so the
// controller works with no view and a test view overrides only what it watches.
// Main thread only.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QWheelEvent;
class QWidget;

namespace marlix {

class ChartDocumentView {
public:
    ChartDocumentView() = default;
    virtual ~ChartDocumentView();
    ChartDocumentView(const ChartDocumentView&) = delete;
    ChartDocumentView& operator=(const ChartDocumentView&) = delete;

    // The widget the window shows (null: nothing to show).
    virtual QWidget* widget() { return nullptr; }

    // The document (the whole chart plane at the current scale).
    virtual QSizeF frameSize() const { return {}; }
    virtual void setFrameSize(const QSizeF&) {}
    // The visible part of the document: the scroll view's content bounds.
    virtual QRectF visibleRect() const { return {}; }
    // Makes `origin` the lower-left corner of the visible rectangle.
    virtual void scrollPoint(const QPointF&) {}
    virtual void scrollWheel(QWheelEvent*) {}

    // Own ship and anchor for the overlay.
    virtual void plotPosition(const QPointF&) {}
    virtual void setCog(float) {}
    virtual void setSog(float) {}
    virtual void setHeading(float) {}
    virtual void setAnchorAlarm(const QPointF&) {}

    virtual bool mouseDragging() const { return false; }
    virtual bool editingWaypoint() const { return false; }

    virtual void buildRoutePath() {}
    virtual void clearIntersectingBSBCharts() {}

    // Redraw requests.
    virtual void setChartImageNeedsDisplay() {}
    virtual void setChartImageNeedsDisplayInRect(const QRectF&) {}
    virtual void setChartAnnotateNeedsDisplay() {}
    virtual void setNeedsDisplayForScale() {}
    // A zoom: the picture at `previousScale` is held before the scale changes, and shown scaled
    // as a stand-in once the new scale's frame and origin are set, until the new frame is drawn.
    virtual void holdZoomStandIn(int /*previousScale*/) {}
    virtual void showZoomStandIn(int /*scale*/) {}

    // Display switches.
    virtual void setShowExtents(bool) {}
    virtual void setShowScale(bool) {}
    virtual void setShowBorders(bool) {}
    // A switch of the chart view's S-57 renderer, named by its settings key
    // ("viewObjectsSoundings", ..., "largeText").
    virtual void setRenderSwitch(const QString&, bool) {}
};

} // namespace marlix
