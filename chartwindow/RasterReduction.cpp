#include "chartwindow/RasterReduction.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QList>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

namespace marlix {

struct RasterReduction::Shared {
    // The number of the reduction wanted now; a task with another stops at its next row.
    std::atomic<quint64> wanted{0};
    // Main thread only: null once the owner has gone.
    RasterReduction* owner = nullptr;
};

RasterReduction::RasterReduction(std::function<void()> ready)
    : ready_(std::move(ready)), shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
}

RasterReduction::~RasterReduction()
{
    shared_->wanted.fetch_add(1, std::memory_order_relaxed);
    shared_->owner = nullptr;
    // Joins the worker, which stops at its next row of blocks.
    queue_.reset();
}

bool RasterReduction::holds(const QImage& picture, QSize factor, const QRect& needed) const
{
    return !held_.image.isNull() && held_.key == picture.cacheKey() && held_.factor == factor &&
           held_.blocks.contains(needed);
}

bool RasterReduction::making() const
{
    return making_;
}

void RasterReduction::clear()
{
    held_ = Made{};
    if (making_)
        shared_->wanted.fetch_add(1, std::memory_order_relaxed);
    making_ = false;
    asked_ = Made{};
}

bool RasterReduction::ask(const QImage& picture, QSize factor, const QRect& needed)
{
    if (picture.isNull() || factor.isEmpty() || needed.isEmpty())
        return false;
    const QRect whole(0, 0, (picture.width() + factor.width() - 1) / factor.width(),
                      (picture.height() + factor.height() - 1) / factor.height());
    const QRect blocks =
        needed.adjusted(-needed.width() / 4, -needed.height() / 4, needed.width() / 4, needed.height() / 4) & whole;
    const qint64 key = picture.cacheKey();
    if (holds(picture, factor, needed))
        return true;
    if (!ready_) {
        // The old reduction goes before the new one is made: one at a time.
        held_ = Made{};
        QImage made = reduceByAreaMean(picture, factor, blocks);
        if (made.isNull())
            return false;
        held_ = Made{key, factor, blocks, std::move(made)};
        return true;
    }
    if (making_ && asked_.key == key && asked_.factor == factor && asked_.blocks.contains(needed))
        return false;
    // A reduction of another picture or factor is no use meanwhile: its memory goes now. One of
    // the same (a scroll past it) is drawn until the new one comes.
    if (held_.key != key || held_.factor != factor)
        held_ = Made{};
    if (!queue_)
        queue_ = std::make_unique<SerialQueue>("Raster reduction");
    const quint64 number = shared_->wanted.fetch_add(1, std::memory_order_relaxed) + 1;
    SerialQueue* queue = queue_.get();
    making_ = queue->async([shared = shared_, number, picture, factor, blocks, key, queue] {
        const auto stopped = [&] {
            return shared->wanted.load(std::memory_order_relaxed) != number || queue->stopRequested();
        };
        if (stopped())
            return;
        QImage made = reduceByAreaMean(picture, factor, blocks, stopped);
        if (made.isNull() && stopped())
            return;
        // A reduction that found no memory comes back empty: the chart stays as Qt scales it.
        MainQueue::async([shared, number, made = Made{key, factor, blocks, std::move(made)}]() mutable {
            if (shared->owner && shared->wanted.load(std::memory_order_relaxed) == number)
                shared->owner->take(std::move(made));
        });
    });
    asked_ = making_ ? Made{key, factor, blocks, {}} : Made{};
    return false;
}

void RasterReduction::take(Made made)
{
    making_ = false;
    asked_ = Made{};
    if (made.image.isNull())
        return;
    held_ = std::move(made);
    if (ready_)
        ready_();
}

QImage RasterReduction::reduceByAreaMean(const QImage& image, QSize factor, const QRect& blocks,
                                         const std::function<bool()>& stopped)
{
    const int fx = std::max(1, factor.width()), fy = std::max(1, factor.height());
    const QRect in = blocks & QRect(0, 0, (image.width() + fx - 1) / fx, (image.height() + fy - 1) / fy);
    if (image.isNull() || in.isEmpty())
        return QImage();
    // Means of premultiplied colours: a see-through pixel adds its share, not its colour. A raster
    // chart is indexed: its colours come from the table, the picture is not expanded.
    const bool indexed = image.format() == QImage::Format_Indexed8;
    const QImage source = indexed ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A colour as four 16-bit lanes of one word: 257 pixels add up in one lane without a carry,
    // so a pixel costs one addition.
    const auto lanes = [](QRgb c) {
        return quint64(qRed(c)) | quint64(qGreen(c)) << 16 | quint64(qBlue(c)) << 32 | quint64(qAlpha(c)) << 48;
    };
    constexpr int kInLanes = 257;
    std::array<quint64, 256> table{};
    bool opaque = !source.hasAlphaChannel();
    if (indexed) {
        const QList<QRgb> colours = image.colorTable();
        opaque = true;
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < colours.size() ? colours[i] : qRgb(0, 0, 0);
            table[std::size_t(i)] = lanes(qPremultiply(c));
            opaque = opaque && (i >= colours.size() || qAlpha(c) == 255);
        }
    }
    // ARGB32, not RGB32 or premultiplied: Qt samples those two turned pictures with 1/16 steps of
    // weight, and where the steps fall depends on the clip (the chart's outline or none), so the same
    // place came out up to 13 levels apart with and without it. ARGB32 is sampled in full.
    QImage out(in.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    // A block of at most 257 pixels adds up in lanes; a larger one row part by row part into
    // 32-bit sums (at most 4096 × 4096 pixels of 255).
    const bool blockInLanes = qint64(fx) * fy <= kInLanes;
    std::vector<quint64> packed(std::size_t(in.width()));
    std::vector<std::array<quint32, 4>> sums(std::size_t(in.width()));
    const auto unpack = [](quint64 v, std::array<quint32, 4>& sum) {
        for (std::size_t c = 0; c < 4; ++c)
            sum[c] += quint32((v >> (16 * c)) & 0xffff);
    };
    for (int by = in.top(); by <= in.bottom(); ++by) {
        if (stopped && stopped())
            return QImage();
        std::fill(packed.begin(), packed.end(), 0);
        std::fill(sums.begin(), sums.end(), std::array<quint32, 4>{});
        const int y0 = by * fy, y1 = std::min(image.height(), y0 + fy);
        for (int y = y0; y < y1; ++y) {
            const uchar* line = source.constScanLine(y);
            const QRgb* pixels = reinterpret_cast<const QRgb*>(line);
            for (int bx = in.left(); bx <= in.right(); ++bx) {
                const std::size_t at = std::size_t(bx - in.left());
                const int x1 = std::min(image.width(), (bx + 1) * fx);
                for (int x = bx * fx; x < x1;) {
                    const int part = std::min(x1, x + kInLanes);
                    quint64 v = 0;
                    if (indexed)
                        for (; x < part; ++x)
                            v += table[line[x]];
                    else
                        for (; x < part; ++x)
                            v += lanes(pixels[x]);
                    if (blockInLanes)
                        packed[at] += v;
                    else
                        unpack(v, sums[at]);
                }
            }
        }
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(by - in.top()));
        for (int bx = in.left(); bx <= in.right(); ++bx) {
            const std::size_t at = std::size_t(bx - in.left());
            if (blockInLanes)
                unpack(packed[at], sums[at]);
            const quint32 n = quint32(std::min(image.width(), (bx + 1) * fx) - bx * fx) * quint32(y1 - y0);
            const std::array<quint32, 4>& sum = sums[at];
            const auto mean = [n](quint32 total) { return int((total + n / 2) / n); };
            const QRgb premultiplied = qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), opaque ? 255 : mean(sum[3]));
            row[at] = opaque ? premultiplied : qUnpremultiply(premultiplied);
        }
    }
    return out;
}

} // namespace marlix
