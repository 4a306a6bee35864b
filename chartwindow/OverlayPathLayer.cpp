#include "chartwindow/OverlayPathLayer.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace marlix {

namespace {

bool sameLinearPart(const QTransform& a, const QTransform& b)
{
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22();
}

bool whole(double v)
{
    return std::isfinite(v) && v == std::round(v) && std::abs(v) < 1e9;
}

} // namespace

void OverlayPathLayer::shift(QImage& image, const QPoint& by)
{
    const int w = image.width();
    const int h = image.height();
    const int dx = by.x();
    const int dy = by.y();
    if (image.depth() != 32 || std::abs(dx) >= w || std::abs(dy) >= h || (dx == 0 && dy == 0))
        return;
    const qsizetype line = image.bytesPerLine();
    uchar* bits = image.bits();
    const std::size_t bytes = std::size_t(w - std::abs(dx)) * 4;
    const int fromX = dx < 0 ? -dx : 0;
    const int toX = dx > 0 ? dx : 0;
    const auto move = [&](int from, int to) {
        std::memmove(bits + to * line + toX * 4, bits + from * line + fromX * 4, bytes);
    };
    // Rows are taken before they are written over: from the bottom when moving down.
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y)
            move(y - dy, y);
    } else {
        for (int y = 0; y < h + dy; ++y)
            move(y - dy, y);
    }
}

void OverlayPathLayer::prepare(QSize pixels, qreal ratio)
{
    if (!pixels.isEmpty() && image_.size() != pixels && qint64(pixels.width()) * pixels.height() <= kMaxPixels)
        ahead_.prepare(pixels, ratio);
}

void OverlayPathLayer::clear()
{
    image_ = QImage();
    kept_ = QRegion();
}

void OverlayPathLayer::invalidate(const QRectF& chartRect)
{
    if (image_.isNull() || kept_.isEmpty() || chartRect.isNull())
        return;
    // Anti-aliasing reaches the pixel beyond.
    const QRect pixels = toDevice_.mapRect(chartRect).toAlignedRect().adjusted(-1, -1, 1, 1).translated(-origin_);
    kept_ -= pixels;
}

void OverlayPathLayer::paint(QPainter& painter, const QRectF& area, const QRectF& view, const QRectF& reach,
                             const Stroke& stroke)
{
    const QTransform toDevice = painter.deviceTransform();
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    const QRect viewPixels = toDevice.mapRect(view).toAlignedRect();
    // A page, an export of another area or a turned painter: what is kept stays for the view.
    if (!raster || toDevice.type() > QTransform::TxScale || !toDevice.isInvertible() || viewPixels.isEmpty() ||
        qint64(viewPixels.width()) * viewPixels.height() > kMaxPixels ||
        !viewPixels.contains(toDevice.mapRect(area).toAlignedRect())) {
        stroke(painter, area);
        return;
    }

    // What is kept is good for this mapping, or for one moved by whole pixels (the pixels move
    // with it); anything else is stroked afresh.
    const double sx = toDevice.dx() - toDevice_.dx();
    const double sy = toDevice.dy() - toDevice_.dy();
    if (image_.isNull() || image_.size() != viewPixels.size() || !sameLinearPart(toDevice, toDevice_) || !whole(sx) ||
        !whole(sy)) {
        if (image_.size() != viewPixels.size()) {
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            if (std::optional<PictureBuffers::Pair> made = ahead_.take(viewPixels.size(), ratio)) {
                image_ = std::move(made->picture);
                // Drawn into in device pixels.
                image_.setDevicePixelRatio(1);
            } else {
                image_ = QImage(viewPixels.size(), QImage::Format_ARGB32_Premultiplied);
            }
        }
        kept_ = QRegion();
    } else {
        const QPoint by = QPoint(int(sx), int(sy)) + origin_ - viewPixels.topLeft();
        if (!by.isNull()) {
            shift(image_, by);
            kept_ = kept_.translated(by) & QRegion(image_.rect());
        }
    }
    toDevice_ = toDevice;
    origin_ = viewPixels.topLeft();

    // Only where the lines can paint: elsewhere the image is transparent.
    const QRect reachPixels = toDevice.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect part = toDevice.mapRect(area).toAlignedRect() & reachPixels & viewPixels;
    if (part.isEmpty())
        return;
    const QRect inImage = part.translated(-origin_);
    const QRegion missing = QRegion(inImage) - kept_;
    if (!missing.isEmpty()) {
        const QTransform toImage = toDevice * QTransform::fromTranslate(-origin_.x(), -origin_.y());
        const QTransform toChart = toImage.inverted();
        // A region left ragged by small redraws is stroked as its bounds: a stroke costs a walk
        // of the lines however small its area.
        const QRegion strips = missing.rectCount() <= 4 ? missing : QRegion(missing.boundingRect());
        QPainter p(&image_);
        p.setRenderHints(painter.renderHints());
        for (const QRect& r : strips) {
            p.setWorldTransform(QTransform());
            p.setClipRect(r);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(r, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setWorldTransform(toImage);
            stroke(p, toChart.mapRect(QRectF(r)));
        }
        kept_ += strips;
    }

    // The kept pixels go on the device one to one: the painter is set to map device pixels.
    painter.save();
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    const QImage& kept = image_;
    const QImage source(kept.constScanLine(inImage.y()) + qsizetype(inImage.x()) * 4, inImage.width(),
                        inImage.height(), kept.bytesPerLine(), kept.format());
    painter.drawImage(QPointF(part.topLeft()), source);
    painter.restore();
}

} // namespace marlix
