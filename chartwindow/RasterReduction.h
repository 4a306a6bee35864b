#pragma once
// A raster chart's block-mean reduction held between paints (NSChartImageView::drawRaster): the
// blocks of the part of the picture in view and a quarter of the view around them, each the mean
// of its pixels' colours.
//
// Made on the thread "Raster reduction" when the owner gives a `ready` function: the paint that
// asks for it draws the picture as Qt scales it meanwhile, and `ready` runs on the main thread once
// the reduction is held, so the owner draws again. Reading the picture's pixels in view once costs
// tenths of a second for a large chart far below its scale (bench/README.md, bench_raster_reduction),
// which the paint of every zoom or long scroll spent on the main thread. Without `ready` (a printed
// page, which cannot be drawn again) the reduction is made at once in the paint.
//
// Budget: one held reduction and one being made, each about 1.5 x 1.5 times the view's device
// pixels at 4 bytes a pixel (about 18 MB for a 1920 x 1080 view); a reduction asked by another
// factor or picture lets the held one go at once, and one that is no longer wanted stops at its
// next row of blocks. Everything but the worker's making is main-thread only.

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

namespace marlix {

class SerialQueue;

class RasterReduction {
public:
    explicit RasterReduction(std::function<void()> ready = {});
    // A reduction being made is dropped (the worker stops at its next row of blocks).
    ~RasterReduction();
    RasterReduction(const RasterReduction&) = delete;
    RasterReduction& operator=(const RasterReduction&) = delete;

    // The held reduction: the picture's QImage::cacheKey, the picture pixels a block across and
    // down, the blocks held (of the whole picture's blocks) and one pixel a block. Empty: none.
    qint64 key() const { return held_.key; }
    QSize factor() const { return held_.factor; }
    QRect blocks() const { return held_.blocks; }
    const QImage& image() const { return held_.image; }

    // Whether the held reduction is of `picture` by `factor` and holds the blocks `needed`.
    bool holds(const QImage& picture, QSize factor, const QRect& needed) const;
    // Asks for the blocks `needed` of `picture` reduced by `factor`, and a quarter of their
    // width and height more on each side (a short scroll finds its blocks made); true when they
    // are held. Without `ready` they are made now (false: no memory for them). With `ready`, they
    // are queued unless the reduction being made holds `needed`; the held reduction stays only
    // when it is of the same picture and factor.
    bool ask(const QImage& picture, QSize factor, const QRect& needed);
    // Whether a reduction is being made.
    bool making() const;
    // Lets the held reduction go and drops the one being made.
    void clear();

    // The blocks `blocks` of `image` (in `factor` blocks counted from its top left corner; those
    // at its right and bottom edges partial), each the mean of its pixels' colours, see-through
    // ones weighed by their alpha. Null when `stopped` answers true (asked once a row of blocks)
    // or there is no memory for it. Any thread.
    static QImage reduceByAreaMean(const QImage& image, QSize factor, const QRect& blocks,
                                   const std::function<bool()>& stopped = {});

private:
    struct Made {
        qint64 key = 0;
        QSize factor;
        QRect blocks;
        QImage image;
    };
    // What the worker and the main thread share: the number of the reduction wanted now (a task
    // whose number is not it stops), and the place a finished one is handed to.
    struct Shared;

    // On the main thread: a reduction made on the worker (empty: there was no memory for it).
    void take(Made made);

    std::function<void()> ready_;
    Made held_;
    Made asked_; // the one being made (no image), while `making_`
    bool making_ = false;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace marlix
