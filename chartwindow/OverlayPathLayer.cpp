#include "chartwindow/OverlayPathLayer.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QPaintEngine>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// Pixels kept for `kept` hold for `now` when it maps as `kept` does, moved by whole pixels.
bool sameUpToWholePixels(const QTransform& now, const QTransform& kept)
{
    return sameLinearPart(now, kept) && whole(now.dx() - kept.dx()) && whole(now.dy() - kept.dy());
}

SerialQueue& worker()
{
    // Lives until the process ends; the quit path stops and joins its thread with the others.
    static auto* queue = new SerialQueue("Overlay strokes");
    return *queue;
}

// Strokes the lines' pixels within `strip` (image pixels) afresh, on whichever thread: the
// worker's image and the main thread's are made by this one function.
void strokeStrip(QPainter& p, const QRect& strip, const QTransform& toImage, const OverlayPathLayer::Stroke& stroke)
{
    p.setWorldTransform(QTransform());
    p.setClipRect(strip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(strip, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setWorldTransform(toImage);
    stroke(p, toImage.inverted().mapRect(QRectF(strip)));
}

} // namespace

// One stroke of the whole view on the worker. What the worker reads is set before it is
// queued and not touched by the main thread after; the result passes under the lock.
struct OverlayPathLayer::Job {
    QTransform toDevice;
    QPoint origin;
    QSize size;
    QTransform toImage;
    QRect strip;
    QPainter::RenderHints hints;
    Stroke stroke;
    std::atomic<bool> dropped{false};

    std::mutex mutex;
    bool done = false;
    QImage result;

    // Main thread only: the chart rectangle stroked, the owner's call when done, and the
    // pixels (image coordinates) whose lines changed since the copy was taken.
    QRectF covers;
    std::function<void(const QRectF&)> ready;
    QRegion changed;
};

OverlayPathLayer::~OverlayPathLayer() { dropJob(); }

bool OverlayPathLayer::waitForWorker()
{
    return worker().sync([] {}).has_value();
}

bool OverlayPathLayer::queueOnWorker(std::function<void()> task)
{
    return worker().async(std::move(task));
}

void OverlayPathLayer::dropJob()
{
    if (!job_)
        return;
    job_->dropped = true;
    job_->ready = nullptr;
    job_.reset();
}

bool OverlayPathLayer::startJob(const QTransform& toDevice, const QRect& viewPixels, const QRect& reachPixels,
                                QPainter& painter, const StrokeCopy& copy)
{
    dropJob();
    auto job = std::make_shared<Job>();
    job->toDevice = toDevice;
    job->origin = viewPixels.topLeft();
    job->size = viewPixels.size();
    job->toImage = toDevice * QTransform::fromTranslate(-job->origin.x(), -job->origin.y());
    job->strip = (reachPixels & viewPixels).translated(-job->origin);
    job->hints = painter.renderHints();
    job->stroke = copy();
    if (!job->stroke || job->strip.isEmpty())
        return false;
    job->covers = job->toImage.inverted().mapRect(QRectF(job->strip));
    job->ready = ready_;
    const bool queued = worker().async([job] {
        if (!job->dropped && !worker().stopRequested()) {
            QImage image(job->size, QImage::Format_ARGB32_Premultiplied);
            if (!image.isNull()) {
                image.fill(Qt::transparent);
                QPainter p(&image);
                p.setRenderHints(job->hints);
                strokeStrip(p, job->strip, job->toImage, job->stroke);
            }
            std::lock_guard lock(job->mutex);
            job->result = std::move(image);
            job->done = true;
        }
        // The copies of the lines go here, not on the main thread.
        job->stroke = nullptr;
        MainQueue::async([weak = std::weak_ptr<Job>(job)] {
            const std::shared_ptr<Job> done = weak.lock();
            if (done && done->ready)
                done->ready(done->covers);
        });
    });
    if (!queued)
        return false;
    job_ = std::move(job);
    return true;
}

void OverlayPathLayer::takeJob(const QTransform& toDevice, const QSize& pixels)
{
    if (!job_)
        return;
    QImage result;
    {
        std::lock_guard lock(job_->mutex);
        if (!job_->done)
            return;
        result = std::move(job_->result);
    }
    const std::shared_ptr<Job> job = std::move(job_);
    job->ready = nullptr;
    if (result.isNull())
        return;
    if (result.size() == pixels && sameUpToWholePixels(toDevice, job->toDevice)) {
        image_ = std::move(result);
        toDevice_ = job->toDevice;
        origin_ = job->origin;
        // What changed meanwhile is stroked again as any invalidated part is.
        kept_ = QRegion(job->strip) - job->changed;
        standIn_ = QImage();
    } else {
        // Stroked for a mapping gone meanwhile (another zoom): the best there is until the next.
        image_ = QImage();
        kept_ = QRegion();
        standIn_ = std::move(result);
        standInFromChart_ = job->toImage;
    }
}

void OverlayPathLayer::holdAsStandIn()
{
    if (!image_.isNull() && !kept_.isEmpty()) {
        standIn_ = std::move(image_);
        standInFromChart_ = toDevice_ * QTransform::fromTranslate(-origin_.x(), -origin_.y());
        // Pixels not up to date (uncovered by a scroll, or stale) are not shown.
        const QRegion stale = QRegion(standIn_.rect()) - kept_;
        if (!stale.isEmpty()) {
            QPainter p(&standIn_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : stale)
                p.fillRect(r, Qt::transparent);
        }
    }
    image_ = QImage();
    kept_ = QRegion();
}

void OverlayPathLayer::drawStandIn(QPainter& painter) const
{
    bool invertible = false;
    const QTransform toChart = standInFromChart_.inverted(&invertible);
    if (standIn_.isNull() || !invertible)
        return;
    painter.save();
    painter.setWorldTransform(toChart * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QPointF(0, 0), standIn_);
    painter.restore();
}

void OverlayPathLayer::remap(const QTransform& oldToNew)
{
    dropJob();
    bool invertible = false;
    const QTransform back = oldToNew.inverted(&invertible);
    holdAsStandIn();
    if (!invertible)
        standIn_ = QImage();
    else if (!standIn_.isNull())
        standInFromChart_ = back * standInFromChart_;
}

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

void OverlayPathLayer::clear()
{
    dropJob();
    image_ = QImage();
    kept_ = QRegion();
    standIn_ = QImage();
}

void OverlayPathLayer::invalidate(const QRectF& chartRect)
{
    if (chartRect.isNull())
        return;
    if (job_)
        job_->changed += job_->toImage.mapRect(chartRect).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (image_.isNull() || kept_.isEmpty())
        return;
    // Anti-aliasing reaches the pixel beyond.
    const QRect pixels = toDevice_.mapRect(chartRect).toAlignedRect().adjusted(-1, -1, 1, 1).translated(-origin_);
    kept_ -= pixels;
}

void OverlayPathLayer::paint(QPainter& painter, const QRectF& area, const QRectF& view, const QRectF& reach,
                             const Stroke& stroke, const StrokeCopy& copy)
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

    takeJob(toDevice, viewPixels.size());
    // Only where the lines can paint: elsewhere the image is transparent.
    const QRect reachPixels = toDevice.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1);

    // What is kept is good for this mapping, or for one moved by whole pixels (the pixels move
    // with it); anything else is stroked afresh, on the worker when the owner gives a copy.
    const bool fits = !image_.isNull() && image_.size() == viewPixels.size() && sameUpToWholePixels(toDevice, toDevice_);
    if (copy && (!fits || kept_.isEmpty()) && reachPixels.intersects(viewPixels)) {
        const bool strokingThis = job_ && job_->size == viewPixels.size() && sameUpToWholePixels(toDevice, job_->toDevice);
        if (!strokingThis) {
            holdAsStandIn();
            startJob(toDevice, viewPixels, reachPixels, painter, copy);
        }
        if (job_) {
            drawStandIn(painter);
            return;
        }
    }
    if (!fits) {
        if (image_.size() != viewPixels.size())
            image_ = QImage(viewPixels.size(), QImage::Format_ARGB32_Premultiplied);
        kept_ = QRegion();
    } else {
        const QPoint by = QPoint(int(toDevice.dx() - toDevice_.dx()), int(toDevice.dy() - toDevice_.dy())) + origin_ -
                          viewPixels.topLeft();
        if (!by.isNull()) {
            shift(image_, by);
            kept_ = kept_.translated(by) & QRegion(image_.rect());
        }
    }
    toDevice_ = toDevice;
    origin_ = viewPixels.topLeft();
    standIn_ = QImage();

    const QRect part = toDevice.mapRect(area).toAlignedRect() & reachPixels & viewPixels;
    if (part.isEmpty())
        return;
    const QRect inImage = part.translated(-origin_);
    const QRegion missing = QRegion(inImage) - kept_;
    if (!missing.isEmpty()) {
        const QTransform toImage = toDevice * QTransform::fromTranslate(-origin_.x(), -origin_.y());
        // A region left ragged by small redraws is stroked as its bounds: a stroke costs a walk
        // of the lines however small its area.
        const QRegion strips = missing.rectCount() <= 4 ? missing : QRegion(missing.boundingRect());
        QPainter p(&image_);
        p.setRenderHints(painter.renderHints());
        for (const QRect& r : strips)
            strokeStrip(p, r, toImage, stroke);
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
