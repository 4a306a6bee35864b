#pragma once
// The chart overlay benches' common ground: an overlay that collects the area its requests
// invalidate, its view at 1:50,000 centred on the own ship, the display pass the chart container
// runs, and the fix road timed over it.

#include "chartwindow/NSChartAnnotateView.h"
#include "core/S57Controller.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <benchmark/benchmark.h>

namespace marlix::bench {

class CollectingOverlay : public NSChartAnnotateView {
public:
    QRectF dirty;
    void setNeedsDisplayInRect(const QRectF& rect) override { dirty = dirty.united(rect); }
};

// Puts `overlay` on `projection` at 1:50,000 with a 10-minute velocity vector and a visible rect
// of `size` centred on `fix`, and returns that rect.
inline QRectF setUpOverlayView(S57Controller& projection, NSChartAnnotateView& overlay, QPointF fix, QSizeF size)
{
    projection.setScale(50000);
    projection.chartSize();
    overlay.setS57Controller(&projection);
    NSChartAnnotateView::OwnShipSettings prefs;
    prefs.velocityVector = 10;
    overlay.setOwnShipSettingsSource([prefs] { return prefs; });
    const NavPoint c = projection.positionToPoint(NavPoint{fix.x(), fix.y()});
    const QRectF visible(c.x - size.width() / 2.0, c.y - size.height() / 2.0, size.width(), size.height());
    overlay.setVisibleRect(visible);
    return visible;
}

// The chart container's display pass over `rect`: flipped to chart coordinates, cleared, drawn.
inline void paintOverlay(QImage& image, NSChartAnnotateView& overlay, const QRectF& rect)
{
    const QRectF v = overlay.visibleRect();
    QPainter painter(&image);
    painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
    painter.setClipRect(rect);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    overlay.drawRect(painter, rect);
}

// Times the fix road over a scene with `overlay`, `nextFix()` and `paint(rect)`: each fix handed
// on, then only the area its requests invalidated painted; "dirty_px" is that area per fix.
template <class Scene>
void timeFixRoad(benchmark::State& state, Scene& s)
{
    double area = 0;
    for (auto _ : state) {
        s.nextFix();
        s.paint(s.overlay.dirty);
        area += s.overlay.dirty.width() * s.overlay.dirty.height();
    }
    state.counters["dirty_px"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
}

} // namespace marlix::bench
