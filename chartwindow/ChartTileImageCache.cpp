/*
 * Paints a view from stored square images and renders a square when none is held at the painter's
 * pixel ratio. drawThroughCache chooses the way: the drawing function is called directly while the
 * cache is inactive or a tile is being rendered, otherwise drawTile runs for the squares in sight
 * and evict trims the store afterwards. The tile map, the recency list and the byte count describe
 * the same images and must change together. A full clear also advances a generation number, by
 * which a rendering under way learns that its image is stale.
 */
#include "chartwindow/ChartTileImageCache.h"

#include "platform/Prefault.h"
#include "platform/YUpPainter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>

namespace marlix {

namespace {

// Larger than any row index (at most 8388607), so no two tiles share a key; the largest column
// times this factor is about 8.4e16 and fits 64 bits.
constexpr uint64_t kKeyRowFactor = 10000000000ULL;
// Tile coordinates are unsigned 32-bit points: [0, 2^32).
constexpr double kDomainEnd = 4294967296.0;
constexpr int64_t kLastTileIndex = (int64_t{1} << 32) / ChartTileImageCache::kTileSize - 1;

// The limits are tested after rounding to float, since rounding can reach the end of the range:
// 4294967295 becomes 4294967296, which no longer fits uint32_t, and converting it would be
// undefined.
uint32_t clampedCoordinate(double value)
{
    const float rounded = static_cast<float>(value);
    if (!(rounded > 0.0f)) // negative, zero or NaN
        return 0;
    if (static_cast<double>(rounded) >= kDomainEnd)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rounded);
}

// Both indexes must be non-negative. Column 2, row 3 gives 20000000003.
uint64_t keyOf(int64_t column, int64_t row)
{
    return static_cast<uint64_t>(column) * kKeyRowFactor + static_cast<uint64_t>(row);
}

} // namespace

ChartTileImageCache& ChartTileImageCache::chartImageCache()
{
    // Held through a pointer that is not deleted, so no destructor runs at exit, whatever the
    // order in which other statics go.
    static ChartTileImageCache* cache = new ChartTileImageCache();
    return *cache;
}

ChartTileImageCache& ChartTileImageCache::overviewCache()
{
    static ChartTileImageCache* cache = new ChartTileImageCache();
    return *cache;
}

void ChartTileImageCache::bindView(QObject* view, Redisplay redisplay)
{
    view_ = view;
    // Tells a binding made without a view, which stays bound, from one whose view has since been
    // destroyed, as view_ is null in both cases.
    viewGuarded_ = view != nullptr;
    redisplay_ = std::move(redisplay);
    dropTiles();
    ++generation_;
}

// Leaves generation_ and the redisplay to the callers; a caller that did not advance the
// generation would let a tile under way be stored after the drop.
void ChartTileImageCache::dropTiles()
{
    // A clear is followed by a pass that renders the same tiles again: a few of their images
    // are kept for it, so it neither maps nor faults in their megabytes anew. The pass lets go
    // of those it did not take.
    for (auto& [key, kept] : tiles_) {
        if (spare_.size() >= kSpareTiles)
            break;
        // An image still shared elsewhere is not kept, because painting into it would first copy
        // it and save nothing.
        if (kept.image.isDetached())
            spare_.push_back(std::move(kept.image));
    }
    tiles_.clear();
    recent_.clear();
    bytes_ = 0;
}

// Works from the back of the list, the least recently drawn end. With a 64 MB budget and 70 tiles
// of 1 MB, ten of them spared, the six oldest go; if all 70 are spared, none goes and the budget
// stays exceeded.
void ChartTileImageCache::evict(std::size_t spared)
{
    while (bytes_ > budgetBytes_ && recent_.size() > spared) {
        const auto kept = tiles_.find(recent_.back());
        if (kept != tiles_.end()) {
            bytes_ -= static_cast<std::size_t>(kept->second.image.sizeInBytes());
            tiles_.erase(kept);
        }
        recent_.pop_back();
    }
}

void ChartTileImageCache::unbindView()
{
    view_ = nullptr;
    viewGuarded_ = false;
    redisplay_ = nullptr;
}

bool ChartTileImageCache::isBound() const
{
    if (!redisplay_)
        return false;
    return !viewGuarded_ || !view_.isNull();
}

bool ChartTileImageCache::isActive() const
{
    // A larger number is a smaller chart scale. The comparison is strict, so exactly 150000 is
    // inactive.
    return scale_ > threshold_ && !rasterChartShown_;
}

bool ChartTileImageCache::isInactive()
{
    if (isActive())
        return false;
    if (!tiles_.empty())
        clear(false);
    // Must follow the clear, which itself moves images into spare_.
    spare_.clear();
    return true;
}

void ChartTileImageCache::redisplay(bool wholeView)
{
    if (isBound())
        redisplay_(wholeView);
}

void ChartTileImageCache::clear(bool redisplayWholeView)
{
    // Tiles go and the generation advances before the callback runs, so the view is told when the
    // cache is already empty.
    dropTiles();
    ++generation_;
    redisplay(redisplayWholeView);
}

void ChartTileImageCache::applyEvent(int kind, int32_t scale)
{
    // Judged by the scale before the event. A zoom from 200000 to 100000 is therefore handled
    // here: the new scale is stored, the tiles go, and the next event finds the cache inactive.
    if (isActive()) {
        switch (kind) {
        case kEventZoom:
            scale_ = scale;
            clear(false);
            break;
        case kEventS57ChartLoaded:
        case kEventS57ChartUnloaded:
        case kEventBSBChartUnloaded:
            clear(false);
            break;
        default:
            break;
        }
        return;
    }
    if (kind == kEventZoom)
        scale_ = scale;
    // An inactive cache can still hold tiles, for instance after setRasterChartShown, which sets
    // its flag and clears nothing.
    if (!tiles_.empty())
        clear(false);
    else if (tellsEveryChartEvent_)
        redisplay(false);
}

void ChartTileImageCache::chartEvent(int kind, int32_t scale)
{
    chartImageCache().applyEvent(kind, scale);
    overviewCache().applyEvent(kind, scale);
}

uint64_t ChartTileImageCache::tileKey(double x, double y)
{
    return keyOf(clampedCoordinate(x) / kTileSize, clampedCoordinate(y) / kTileSize);
}

QPointF ChartTileImageCache::tileOrigin(double x, double y)
{
    // Clears the low nine bits, so 1000 becomes 512. This works because the tile size is a power
    // of two.
    const uint32_t mask = ~static_cast<uint32_t>(kTileSize - 1);
    return QPointF(clampedCoordinate(x) & mask, clampedCoordinate(y) & mask);
}

void ChartTileImageCache::reset()
{
    unbindView();
    dropTiles();
    spare_.clear();
    budgetBytes_ = kBudgetBytes;
    // Advanced rather than set back to 0, so that a number noted before the reset cannot match
    // again.
    ++generation_;
    rendering_ = false;
    discardRendering_ = false;
    scale_ = kInitialScale;
    rasterChartShown_ = false;
    tellsEveryChartEvent_ = false;
    renderCount_ = 0;
}

bool ChartTileImageCache::drawTile(QPainter& painter, int64_t column, int64_t row,
                                   const DrawFunction& draw)
{
    const double size = kTileSize;
    const QRectF tileRect(column * size, row * size, size, size);
    const uint64_t key = keyOf(column, row);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    auto found = tiles_.find(key);
    // The key does not contain the pixel ratio. A tile stored at another ratio is rendered anew
    // and replaces the old image in the same entry.
    if (found == tiles_.end() || found->second.image.devicePixelRatio() != ratio) {
        // Rounded up so the image covers the whole tile: ratio 1.25 gives 640 pixels, ratio 1.33
        // gives 681.
        const int pixels = static_cast<int>(std::ceil(size * ratio));
        QImage image = takeSpare(pixels);
        if (image.isNull()) {
            image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            // A megabyte of new pages: mapped in one request rather than one fault each in the fill.
            prefaultForWriting(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
        }
        image.setDevicePixelRatio(ratio);
        // Needed for both sources: a spare still shows its former tile, and a new QImage starts
        // with undefined pixels.
        image.fill(Qt::transparent);
        const uint64_t generation = generation_;
        // While this is set, a nested drawThroughCache draws directly instead of starting another
        // tile.
        rendering_ = true;
        {
            // The inner block ends this painter before the image is drawn or moved.
            QPainter tilePainter(&image);
            tilePainter.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
            // y-up tile points to the image: (x, y) -> (x - x0, y0 + 512 - y).
            tilePainter.setTransform(QTransform(1, 0, 0, -1, -tileRect.x(), tileRect.y() + size));
            tilePainter.setClipRect(tileRect);
            draw(tilePainter, tileRect);
        }
        rendering_ = false;
        ++renderCount_;
        if (generation != generation_ || std::exchange(discardRendering_, false)) {
            // Cleared while it was drawn: show it this once, keep nothing stale.
            YUpPainter::drawImage(painter, tileRect, image);
            return false;
        }
        // Looked up again: the drawing function may have cleared the map meanwhile.
        found = tiles_.find(key);
        if (found == tiles_.end()) {
            recent_.push_front(key);
            found = tiles_.emplace(key, Kept{QImage(), recent_.begin()}).first;
        }
        // The old image's size comes off first: zero for a new entry, the former size when the
        // ratio changed.
        bytes_ -= static_cast<std::size_t>(found->second.image.sizeInBytes());
        found->second.image = std::move(image);
        bytes_ += static_cast<std::size_t>(found->second.image.sizeInBytes());
    }
    // Moving the list node leaves the iterator stored in the entry valid, so no entry needs
    // updating.
    recent_.splice(recent_.begin(), recent_, found->second.at);
    YUpPainter::drawImage(painter, tileRect, found->second.image);
    return true;
}

void ChartTileImageCache::drawThroughCache(QPainter& painter, const QRectF& rect,
                                           const DrawFunction& draw)
{
    if (rendering_) {
        // A tile being rendered draws itself (only when drawing functions nest).
        draw(painter, rect);
        return;
    }
    // A rect with negative width or height is turned round first, as isEmpty would otherwise
    // reject it.
    const QRectF normal = rect.normalized();
    if (normal.isEmpty())
        return;
    if (!isActive()) {
        if (!tiles_.empty())
            clear(false); // only schedules a redisplay; this draw carries on
        spare_.clear();
        painter.save();
        painter.setClipRect(normal, Qt::IntersectClip);
        draw(painter, normal);
        painter.restore();
        return;
    }

    // The parts of the rect outside the tile domain are drawn directly.
    const QRectF domain(0.0, 0.0, kDomainEnd, kDomainEnd);
    const QRectF inside = normal.intersected(domain);
    if (inside != normal) {
        // With y up, QRectF's top() is the lower edge, hence the crossed names. For x from -100 to
        // 300 and y from -50 to 200, the strips are x -100 to 0 over the full height and y -50 to
        // 0 for x 0 to 300; the other two are empty and skipped.
        const double left = std::clamp(normal.left(), 0.0, kDomainEnd);
        const double right = std::clamp(normal.right(), 0.0, kDomainEnd);
        const double bottom = std::clamp(normal.top(), 0.0, kDomainEnd);
        const double top = std::clamp(normal.bottom(), 0.0, kDomainEnd);
        const QRectF strips[] = {
            QRectF(QPointF(normal.left(), normal.top()), QPointF(left, normal.bottom())),
            QRectF(QPointF(right, normal.top()), QPointF(normal.right(), normal.bottom())),
            QRectF(QPointF(left, normal.top()), QPointF(right, bottom)),
            QRectF(QPointF(left, top), QPointF(right, normal.bottom())),
        };
        for (const QRectF& strip : strips) {
            if (strip.isEmpty())
                continue;
            painter.save();
            painter.setClipRect(strip, Qt::IntersectClip);
            draw(painter, strip);
            painter.restore();
        }
    }
    if (inside.isEmpty())
        return;

    const auto index = [](double value) {
        return std::clamp<int64_t>(static_cast<int64_t>(std::floor(value / kTileSize)), 0, kLastTileIndex);
    };
    const int64_t firstColumn = index(inside.left());
    // The far edge is exclusive: a rect ending at 512 must stop at column 0, and without the step
    // back column 1 would be rendered unseen.
    const int64_t lastColumn = index(std::nextafter(inside.right(), 0.0));
    const int64_t firstRow = index(inside.top());
    const int64_t lastRow = index(std::nextafter(inside.bottom(), 0.0));
    // The tiles of this pass are the most recent when it ends: the eviction spares them.
    std::size_t drawn = 0;
    for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        for (int64_t row = firstRow; row <= lastRow; ++row)
            drawn += drawTile(painter, column, row, draw) ? 1 : 0;
    }
    // Tiles that drawTile did not keep are not in the count, so it matches the entries this pass
    // put at the front of the list. Trimming waits until here, and the store may exceed its budget
    // during a pass.
    evict(drawn);
    spare_.clear();
}

QImage ChartTileImageCache::takeSpare(int pixels)
{
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        // The pixel ratio is not compared, as the caller sets it. A 512-pixel spare is of no use
        // at ratio 2, which needs 1024.
        if (it->width() == pixels && it->height() == pixels && it->format() == QImage::Format_ARGB32_Premultiplied) {
            QImage image = std::move(*it);
            spare_.erase(it);
            return image;
        }
    }
    return {};
}

} // namespace marlix
