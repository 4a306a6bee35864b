#pragma once
// The chart container view: the document of the chart window's scroll view (NSChartScrollView)
// holding the two chart layers, the chart picture (NSChartImageView) below and the overlay
// (NSChartAnnotateView) above. It is also the display target the rest of the system is given:
// item lists ask it to redraw single items, which it passes to the overlay.
//
// A chart at 1:2,500 is some 42 million points wide, beyond any widget, so the document is
// virtual: a size and a scroll origin in double precision, y growing upwards like chart
// points, the origin being the lower-left corner of the visible rectangle. The widget itself is
// the scroll view's viewport. It keeps the picture in a viewport-sized buffer and paints the
// overlay over it, so an overlay redraw (a fix, a target) repaints no chart; a picture redraw
// re-renders only the asked part of the buffer, and a scroll by whole device pixels moves the
// buffer and renders only the uncovered strips.
//
// Where the document is smaller than the viewport it sits at the viewport's lower-left
// corner; the rest shows the scroll view's background.
//
// Main thread only.

#include "chartwindow/ChartViewLayer.h"
#include "platform/ObserverToken.h"

#include <QBrush>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include <functional>

class QPrinter;

namespace marlix {

class NSChartScrollView;
struct Notification;

class NSChartView : public QWidget {
    Q_OBJECT
public:
    explicit NSChartView(QWidget* parent = nullptr);
    ~NSChartView() override;

    // ---- layers (not owned here: the window that makes them keeps them) ----
    void setChartImageView(ChartViewLayer* layer);
    void setChartAnnotateView(ChartViewLayer* layer);
    ChartViewLayer* chartImageView() const { return chartImageView_; }
    ChartViewLayer* chartAnnotateView() const { return chartAnnotateView_; }

    // ---- the document (chart points, y up) ----
    QSizeF frameSize() const { return frameSize_; }
    // The layers take the same size; the scroll origin is kept inside the new document.
    void setFrameSize(const QSizeF& size);
    QRectF bounds() const { return QRectF(QPointF(0, 0), frameSize_); }
    // The visible part of the document: the viewport at the scroll origin, cut to the document.
    QRectF visibleRect() const;
    // The viewport at the scroll origin, whatever the document size (the scroll view's
    // content-view bounds).
    QRectF contentBounds() const;
    QPointF scrollOrigin() const { return origin_; }
    // Makes `origin` the lower-left corner of the visible rectangle, held inside the document.
    // Ends in the scroll view's reflectScrolledClipView when the origin moved.
    void scrollPoint(const QPointF& origin);

    // Viewport pixels (logical, y down) to chart points and back.
    QPointF mapToChart(const QPointF& viewportPoint) const;
    QPointF mapFromChart(const QPointF& chartPoint) const;
    QRectF mapRectToChart(const QRectF& viewportRect) const;
    QRectF mapRectFromChart(const QRectF& chartRect) const;
    // Chart points to viewport pixels (logical).
    QTransform chartTransform() const;

    // True while the window is being resized (the picture lowers its detail meanwhile).
    bool inLiveResize() const { return liveResize_; }
    void setInLiveResize(bool on);

    void setScrollView(NSChartScrollView* scrollView);
    NSChartScrollView* scrollView() const { return scrollView_; }
    // What shows where the document does not reach.
    void setBackgroundBrush(const QBrush& brush);

    // ---- redraw requests ----
    void setChartImageNeedsDisplay();
    // Chart points. While the picture shows a raster chart (the hook below says so) the whole
    // picture is redrawn, whatever rect was asked.
    void setChartImageNeedsDisplayInRect(const QRectF& rect);
    void setChartAnnotateNeedsDisplay();
    void setChartAnnotateNeedsDisplayInRect(const QRectF& rect);
    // Whether the picture currently shows a raster chart (its delegate's switch); none: false.
    void setRasterChartQuery(std::function<bool()> query) { rasterChartQuery_ = std::move(query); }
    bool rasterChart() const { return rasterChartQuery_ ? rasterChartQuery_() : false; }

    // ---- light ----
    // "lightNotification": "dayLight" turns low light off, "duskLight" and "nightLight" on; the
    // raster charts model and the hook (the window's renderer) follow. Other objects: nothing.
    void light(const Notification& notification);
    bool lowLight() const { return lowLight_; }
    void setLowLightHandler(std::function<void(bool)> handler) { lowLightHandler_ = std::move(handler); }

    // ---- scrolling road ----
    // Told by the scroll view whenever the visible part moved; passed on to the hook (the
    // overlay, which tells the chart window controller).
    void chartViewScrolled();
    void setChartViewScrolledHandler(std::function<void()> handler) { scrolledHandler_ = std::move(handler); }

    // ---- printing: one page, the visible part of the chart ----
    bool knowsPageRange(int& firstPage, int& lastPage) const;
    QRectF rectForPage(int page) const;
    // Draws rectForPage(1) scaled by the printer's resolution / 72 (one point is 1/72 inch).
    bool print(QPrinter& printer);
    // Draws `chartRect` of both layers on `painter` with `scale` device units per point, the
    // rect's upper-left corner at the painter's origin.
    void render(QPainter& painter, const QRectF& chartRect, qreal scale);

    // Picture renders made since creation (a redraw of the overlay alone makes none).
    quint64 pictureRenderCount() const { return pictureRenderCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void clampOrigin();
    void ensureBuffer();
    void renderPicture(const QRegion& region);
    QRect deviceRectFor(const QRectF& chartRect) const;

    ChartViewLayer* chartImageView_ = nullptr;
    ChartViewLayer* chartAnnotateView_ = nullptr;
    QPointer<NSChartScrollView> scrollView_;
    QSizeF frameSize_;
    QPointF origin_;
    bool liveResize_ = false;
    bool lowLight_ = false;
    QBrush background_;

    // The picture of the viewport at bufferOrigin_, and the part of it (viewport pixels) still
    // to be rendered.
    QImage buffer_;
    QPointF bufferOrigin_;
    QRegion pictureDirty_;
    quint64 pictureRenderCount_ = 0;

    std::function<bool()> rasterChartQuery_;
    std::function<void(bool)> lowLightHandler_;
    std::function<void()> scrolledHandler_;
    ObserverToken lightObserver_;
};

} // namespace marlix
