#pragma once
// The overlay drawn as the chart window draws it: chart points y up, one point a pixel, the
// view's visible rect filling the picture.

#include "chartwindow/NSChartAnnotateView.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QTransform>

namespace marlix::test {

// Draws the part `dirty` of the view's visible rect (all of it when null) into `painter`.
inline void drawOverlay(QPainter& painter, NSChartAnnotateView& view, const QRectF& dirty = QRectF())
{
    const QRectF v = view.visibleRect();
    painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
    view.drawRect(painter, dirty.isNull() ? v : dirty);
}

// A new picture of `size`, filled with `fill`, with the overlay drawn into it.
inline QImage overlayPicture(NSChartAnnotateView& view, const QSize& size,
                             QImage::Format format = QImage::Format_ARGB32_Premultiplied,
                             const QColor& fill = Qt::transparent, const QRectF& dirty = QRectF())
{
    QImage image(size, format);
    image.fill(fill);
    {
        QPainter painter(&image);
        drawOverlay(painter, view, dirty);
    }
    return image;
}

} // namespace marlix::test
