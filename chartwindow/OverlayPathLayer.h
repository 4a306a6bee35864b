#pragma once
// The stroked pixels of long overlay lines (the track), kept between paints.
//
// A dashed line of 50,000 points costs the raster engine some 30 ms to stroke; the chart
// container paints the overlay whole at every scroll, expose and resize. The layer strokes the
// lines once into an image of the view, in device pixels, and puts the image on the painter at
// the next paints. What it keeps stays valid while the painter maps chart points to the device
// the same way; a painter moved by whole device pixels (a scroll) moves the kept pixels and
// strokes only what came into view; the owner says which chart area its lines changed in
// (invalidate), and those pixels are stroked again, alone, at the next paint.
//
// The lines are stroked by the owner's function for an area of chart points: it must paint
// within that area what the whole lines paint there (a stroke cut near the area, with the dash
// phase of the whole line), as the overlay's strokeNear does. The pixels put on the painter are
// then those the direct strokes would have painted, composed first over transparent pixels.
//
// The first touch of a view-sized image costs the main thread 10 to 20 ms of page faults on a
// loaded two-core machine: `prepare` has it made on the chart's buffer thread (PictureBuffers)
// before the paint that needs it, which takes it when it is ready.
//
// Memory: one premultiplied 32-bit image of the view's size in device pixels (8.3 MB for a
// 1920 x 1080 view at a device pixel ratio of 1), kept while the lines are painted. A view
// larger than kMaxPixels, a painter that is not the raster engine's (a printer page), one that
// turns or shears, and an area beyond the view (an export) are stroked directly.
// Main thread only.

#include "chartwindow/PictureBuffers.h"

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <functional>

class QPainter;

namespace marlix {

class OverlayPathLayer {
public:
    // 4096 x 4096 device pixels: 64 MB.
    static constexpr qint64 kMaxPixels = qint64(4096) * 4096;

    // Strokes, with `painter` in chart points, what the lines paint within `area` (chart points).
    using Stroke = std::function<void(QPainter& painter, const QRectF& area)>;

    // Paints what `stroke` paints within `area` (chart points) on `painter` (in chart points):
    // the kept pixels, after stroking those of `area` not kept yet. `view` is the chart
    // rectangle the kept image covers (the visible rectangle); `reach` is where the lines can
    // paint at all (their bounds grown by the pen's reach; chart points).
    void paint(QPainter& painter, const QRectF& area, const QRectF& view, const QRectF& reach, const Stroke& stroke);
    // Has an image of `pixels` (the view's device pixels at `ratio`) made ahead, unless the
    // kept one has that size.
    void prepare(QSize pixels, qreal ratio);
    // The lines changed within `chartRect`: its pixels are stroked again at the next paint.
    void invalidate(const QRectF& chartRect);
    // Keeps nothing and frees the image.
    void clear();

    // What it holds: the image's bytes, and the device pixels of it that are up to date.
    qint64 bytes() const { return image_.sizeInBytes(); }
    const QRegion& kept() const { return kept_; }

    // Moves the pixels of a 32-bit image by `by` in place; the pixels uncovered keep what they
    // held.
    static void shift(QImage& image, const QPoint& by);

private:
    QImage image_;
    PictureBuffers ahead_;
    // The device pixel of the image's top left corner, and the chart-to-device mapping the kept
    // pixels were stroked with.
    QPoint origin_;
    QTransform toDevice_;
    // The image's pixels (image coordinates) that hold what the lines paint there.
    QRegion kept_;
};

} // namespace marlix
