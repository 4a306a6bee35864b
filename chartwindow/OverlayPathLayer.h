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
// When nothing is kept for the painter's mapping (the first paint, a zoom, a resize, another
// device pixel ratio) and the owner hands a copy of its lines, the whole view is stroked on the
// thread "Overlay strokes" into a new image, which a later paint takes; the owner is told on
// the main thread when it is ready (setReady) and asks for that paint. Until then the paints
// show the pixels kept before, mapped to the new view by the painter (nothing at the first
// paint). What changes meanwhile (invalidate) is stroked again on the main thread once the image
// is taken; an image stroked for a mapping the painter no longer has stands in as the pixels
// kept before. The main thread never waits for the worker.
//
// Memory: one premultiplied 32-bit image of the view's size in device pixels (8.3 MB for a
// 1920 x 1080 view at a device pixel ratio of 1), kept while the lines are painted, and while a
// new one is stroked, the old one held for the paints until then. A view larger than
// kMaxPixels, a painter that is not the raster engine's (a printer page), one that turns or
// shears, and an area beyond the view (an export) are stroked directly.
// Main thread only, but for the copy handed to the worker.

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <functional>
#include <memory>

class QPainter;

namespace marlix {

class OverlayPathLayer {
public:
    // 4096 x 4096 device pixels: 64 MB.
    static constexpr qint64 kMaxPixels = qint64(4096) * 4096;

    // Strokes, with `painter` in chart points, what the lines paint within `area` (chart points).
    using Stroke = std::function<void(QPainter& painter, const QRectF& area)>;
    // A Stroke that reads only what it holds (copies of the lines), so it may run on the worker.
    using StrokeCopy = std::function<Stroke()>;

    OverlayPathLayer() = default;
    // Whatever the worker still strokes for this layer is dropped, unwaited for.
    ~OverlayPathLayer();
    OverlayPathLayer(const OverlayPathLayer&) = delete;
    OverlayPathLayer& operator=(const OverlayPathLayer&) = delete;

    // Called on the main thread when pixels stroked on the worker are ready to be taken, with
    // the chart rectangle they cover: the owner asks for a paint of it.
    void setReady(std::function<void(const QRectF&)> ready) { ready_ = std::move(ready); }

    // Paints what `stroke` paints within `area` (chart points) on `painter` (in chart points):
    // the kept pixels, after stroking those of `area` not kept yet. `view` is the chart
    // rectangle the kept image covers (the visible rectangle); `reach` is where the lines can
    // paint at all (their bounds grown by the pen's reach; chart points). With `copy`, a view
    // with nothing kept is stroked on the worker (see above); without, here.
    void paint(QPainter& painter, const QRectF& area, const QRectF& view, const QRectF& reach, const Stroke& stroke,
               const StrokeCopy& copy = {});
    // The lines changed within `chartRect`: its pixels are stroked again at the next paint.
    void invalidate(const QRectF& chartRect);
    // Every point of the lines was placed anew on the chart plane, at `oldToNew` of where it
    // was (a zoom): nothing kept holds, but it is shown so mapped until stroked afresh.
    void remap(const QTransform& oldToNew);
    // Keeps nothing, frees the images and drops the worker's stroke.
    void clear();

    // What it holds: the image's bytes, and the device pixels of it that are up to date.
    qint64 bytes() const { return image_.sizeInBytes(); }
    const QRegion& kept() const { return kept_; }
    // Pixels are being stroked on the worker.
    bool stroking() const { return job_ != nullptr; }
    // The lines' changes matter: pixels are kept or being stroked.
    bool holds() const { return !kept_.isEmpty() || job_; }

    // Moves the pixels of a 32-bit image by `by` in place; the pixels uncovered keep what they
    // held.
    static void shift(QImage& image, const QPoint& by);

    // Waits until the worker has done every stroke queued so far (tests; the main thread never
    // does). False when the worker is gone (the program is quitting).
    static bool waitForWorker();
    // Queues `task` on the worker (tests hold it with a latch to change the lines mid-stroke).
    static bool queueOnWorker(std::function<void()> task);

private:
    struct Job;

    // Starts the worker's stroke of the view for `toDevice`; false when the worker takes no work.
    bool startJob(const QTransform& toDevice, const QRect& viewPixels, const QRect& reachPixels,
                  QPainter& painter, const StrokeCopy& copy);
    // Takes the worker's image when it is done: as the kept pixels when it was stroked for
    // `toDevice` (or one moved by whole pixels) at this size, else as the pixels shown meanwhile.
    void takeJob(const QTransform& toDevice, const QSize& pixels);
    void dropJob();
    // The kept pixels become those shown until new ones are stroked.
    void holdAsStandIn();
    void drawStandIn(QPainter& painter) const;

    QImage image_;
    // The device pixel of the image's top left corner, and the chart-to-device mapping the kept
    // pixels were stroked with.
    QPoint origin_;
    QTransform toDevice_;
    // The image's pixels (image coordinates) that hold what the lines paint there.
    QRegion kept_;
    // Shown while the worker strokes: earlier pixels (transparent where they were not up to
    // date) and the mapping of chart points to them.
    QImage standIn_;
    QTransform standInFromChart_;
    std::shared_ptr<Job> job_;
    std::function<void(const QRectF&)> ready_;
};

} // namespace marlix
