/*
 * Draws a part of a large picture from cached tiles of reduced copies of it. A draw picks a level
 * and a range of tiles, looks each one up, and either decodes the missing ones itself or hands
 * them to a serial queue. Decoding reads a band of the file per row of tiles, cuts it up and
 * stores the pieces, and storing drops old tiles once the budget is passed. A second lookup then
 * paints whatever is there. The tile map, its recency list, the byte count, the draw counter and
 * the set of queued keys change together under one mutex.
 */
#include "chartwindow/WorldPyramid.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>

namespace marlix {

namespace {

// A tile is at most 256 KB; a read of one row of tiles across the whole picture some 8 MB.
constexpr int kReadLimitMegabytes = 64;

// A null image passes through unchanged, so a failed read still shows as a size mismatch in
// `decode`.
QImage drawable(QImage image)
{
    if (image.isNull())
        return image;
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
}

} // namespace

// Halving rounds up, so no edge row or column is lost: 8046 x 4446 gives 4023 x 2223, 2012 x 1112,
// 1006 x 556, 503 x 278 and 252 x 139, six levels in all. An empty or invalid size gives no
// levels, and `draw` then returns at once.
WorldPyramid::WorldPyramid(QString path, QSize size, std::size_t budgetBytes)
    : path_(std::move(path)), size_(size), budget_(budgetBytes)
{
    QSize level = size_;
    while (level.isValid() && !level.isEmpty()) {
        levelSizes_.push_back(level);
        if (level.width() <= kTileSize && level.height() <= kTileSize)
            break;
        level = QSize((level.width() + 1) / 2, (level.height() + 1) / 2);
    }
}

WorldPyramid::~WorldPyramid() = default;

int WorldPyramid::levelFor(double devicePerPixel) const
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (levelSizes_.empty() || !(devicePerPixel > 0) || !std::isfinite(devicePerPixel))
        return 0;
    // Rounds in powers of two: 0.3 device pixels per picture pixel gives log2(3.33) = 1.74, so
    // level 2. An enlarged picture gives a negative number, which the clamp turns into level 0.
    const int level = int(std::lround(std::log2(1.0 / devicePerPixel)));
    return std::clamp(level, 0, levels() - 1);
}

// Column and row have 24 bits each and the level sits above them; a negative or larger column or
// row would spill into its neighbour and name another tile.
std::uint64_t WorldPyramid::packed(const Key& key)
{
    return (std::uint64_t(std::uint32_t(key.level)) << 48) | (std::uint64_t(std::uint32_t(key.column)) << 24)
           | std::uint64_t(std::uint32_t(key.row));
}

WorldPyramid::Key WorldPyramid::unpacked(std::uint64_t key)
{
    return Key{int(key >> 48), int((key >> 24) & 0xffffff), int(key & 0xffffff)};
}

QRect WorldPyramid::tileRect(const Key& key) const
{
    const QRect whole(QPoint(0, 0), levelSize(key.level));
    // Edge tiles come out smaller: at level 0 of an 8046 x 4446 picture, column 31 starts at 7936
    // and is 110 pixels wide.
    return QRect(key.column * kTileSize, key.row * kTileSize, kTileSize, kTileSize).intersected(whole);
}

std::size_t WorldPyramid::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t WorldPyramid::tileCount() const
{
    std::lock_guard lock(mutex_);
    return tiles_.size();
}

// A tile that failed to decode is reported as found with a null image, so callers must test both.
QImage WorldPyramid::cached(const Key& key, std::uint64_t stamp, bool& found)
{
    std::lock_guard lock(mutex_);
    const auto it = tiles_.find(packed(key));
    found = it != tiles_.end();
    if (!found)
        return {};
    Entry& entry = it->second;
    // Draws on several threads overlap, so an older draw's stamp must not lower a newer one.
    entry.lastDraw = std::max(entry.lastDraw, stamp);
    // Splicing moves the node without invalidating the iterator kept in the entry.
    lru_.splice(lru_.end(), lru_, entry.lru);
    return entry.image;
}

void WorldPyramid::store(const Key& key, QImage image, bool failed)
{
    std::lock_guard lock(mutex_);
    const std::uint64_t k = packed(key);
    // Cleared even when the tile is already there; a key left behind would stop `request` from
    // asking for that tile again after it is dropped.
    queued_.erase(k);
    // Two threads can decode the same tile at once; the first result stays and its bytes are
    // counted once.
    if (tiles_.count(k))
        return;
    Entry entry;
    entry.image = std::move(image);
    entry.failed = failed;
    // A fresh tile counts as drawn now: the draw that asked for it comes back for it.
    entry.lastDraw = draws_;
    entry.lru = lru_.insert(lru_.end(), k);
    bytes_ += std::size_t(entry.image.sizeInBytes());
    tiles_.emplace(k, std::move(entry));
    evict();
}

// The caller holds `mutex_`. The budget can stay exceeded, since recent tiles are kept: with
// `draws_` at 10, a tile last drawn by draw 6 may go (6 + 4 is not above 10), one from draw 7
// stays.
void WorldPyramid::evict()
{
    while (bytes_ > budget_ && !lru_.empty()) {
        const auto it = tiles_.find(lru_.front());
        if (it->second.lastDraw + kKeptDraws > draws_)
            return; // the oldest was drawn lately, and so was everything after it
        bytes_ -= std::size_t(it->second.image.sizeInBytes());
        lru_.pop_front();
        tiles_.erase(it);
    }
}

void WorldPyramid::decode(const std::vector<Key>& keys)
{
    // One read per level and row of tiles: a JPEG is read from its start down to the rows asked
    // for, so reading a row of tiles at once costs what one tile costs.
    std::map<std::pair<int, int>, std::vector<int>> rows;
    {
        std::lock_guard lock(mutex_);
        for (const Key& key : keys) {
            if (tiles_.count(packed(key)))
                queued_.erase(packed(key));
            else
                rows[{key.level, key.row}].push_back(key.column);
        }
    }
    for (auto& [levelRow, columns] : rows) {
        const auto [level, row] = levelRow;
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        const QRect first = tileRect(Key{level, columns.front(), row});
        const QRect last = tileRect(Key{level, columns.back(), row});
        // The band spans any gap between the columns: columns 2 and 4 read x from 512 to 1280, and
        // column 3 is decoded but not kept.
        const QRect band = first.united(last);
        QImageReader reader(path_);
        reader.setAllocationLimit(kReadLimitMegabytes);
        QImage read;
        if (level == 0) {
            reader.setClipRect(band);
            read = drawable(reader.read());
        } else if (reader.format() == "jpeg") {
            reader.setScaledSize(levelSize(level));
            // This clip is in the pixels of the scaled level, as `tileRect` gives them, not in
            // picture pixels.
            reader.setScaledClipRect(band);
            read = drawable(reader.read());
        } else {
            // Only JPEG reduces while decoding; other readers reduce the picture in its own
            // format, which loses an indexed picture's colours: converted first, then reduced.
            reader.setAllocationLimit(0);
            const QImage whole = drawable(reader.read());
            // A picture whose size differs from the one given at construction leaves `read` null
            // and counts as failed.
            if (whole.size() == size_)
                read = whole.scaled(levelSize(level), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(band);
        }
        const bool failed = read.size() != band.size();
        if (failed && !broken_.exchange(true))
            qCWarning(lcChartWindow) << "world base chart" << path_ << "unreadable:" << reader.errorString();
        for (int column : columns) {
            const Key key{level, column, row};
            const QRect rect = tileRect(key);
            // The band's corner is subtracted to find the tile within it: with columns 2 to 4,
            // column 4 at x 1024 is copied from 512. The copy has its own pixels, so a cached tile
            // does not keep the whole band in memory. A failure is stored too, which spares a new
            // read at every draw.
            store(key, failed ? QImage() : read.copy(rect.translated(-band.topLeft())), failed);
            ++decoded_;
        }
    }
}

void WorldPyramid::request(std::vector<Key> keys, std::function<void()> ready)
{
    std::vector<Key> fresh;
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(mutex_);
        for (const Key& key : keys)
            if (queued_.insert(packed(key)).second)
                fresh.push_back(key);
        if (!queue_)
            queue_ = std::make_shared<SerialQueue>("World decode");
        // The local reference keeps the queue alive if `finishDecodes` takes the member away
        // before the task is added.
        queue = queue_;
    }
    // Tasks run in order: a request whose tiles an earlier one decodes is ready after it.
    queue->async([this, fresh = std::move(fresh), ready = std::move(ready)] {
        if (!fresh.empty())
            decode(fresh);
        if (ready)
            MainQueue::async(ready);
    });
}

void WorldPyramid::finishDecodes()
{
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // Moving leaves the member null, which is what makes a later `request` create a new queue.
        queue = std::move(queue_);
    }
    // Outside the lock: the queued decodes store their tiles under it.
    queue.reset();
}

bool WorldPyramid::draw(QPainter& painter, const QRectF& target, const QRectF& source, Decode mode,
                        std::function<void()> ready)
{
    const QRectF picture(QPointF(0, 0), QSizeF(size_));
    if (levelSizes_.empty() || target.isEmpty() || source.isEmpty() || !source.intersects(picture))
        return true;
    const QTransform toDevice = painter.deviceTransform();
    // The length of the transformed unit vector gives the scale even under rotation. A painter
    // scale of 2 with a 2000 pixel source in a 500 wide target gives 2 * 500 / 2000 = 0.5, so
    // level 1.
    const double perPixelX = std::hypot(toDevice.m11(), toDevice.m12()) * target.width() / source.width();
    const double perPixelY = std::hypot(toDevice.m21(), toDevice.m22()) * target.height() / source.height();
    // When the axes are scaled differently the larger scale decides, so the finer level is taken.
    const int level = levelFor(std::max(perPixelX, perPixelY));

    // Only what the painter can show: a chart at 1:200,000 is some 600,000 points wide.
    QRectF shown = painter.worldTransform().inverted().mapRect(QRectF(painter.window()));
    if (painter.hasClipping())
        shown = shown.intersected(painter.clipBoundingRect());
    shown = shown.intersected(target);
    if (shown.isEmpty())
        return true;
    const double toSourceX = source.width() / target.width();
    const double toSourceY = source.height() / target.height();
    // The visible part carried back into picture pixels: with a 2000 wide source in a 500 wide
    // target, both starting at 0, 100 to 200 becomes 400 to 800. The source may reach past the
    // picture, hence the last cut.
    const QRectF wanted = QRectF(source.x() + (shown.x() - target.x()) * toSourceX,
                                 source.y() + (shown.y() - target.y()) * toSourceY, shown.width() * toSourceX,
                                 shown.height() * toSourceY)
                              .intersected(source)
                              .intersected(picture);
    if (wanted.isEmpty())
        return true;
    const auto toTarget = [&](const QRectF& part) {
        return QRectF(target.x() + (part.x() - source.x()) / toSourceX, target.y() + (part.y() - source.y()) / toSourceY,
                      part.width() / toSourceX, part.height() / toSourceY);
    };

    std::uint64_t stamp;
    {
        std::lock_guard lock(mutex_);
        // One stamp serves all lookups of this draw, and raising the counter ages the tiles of
        // earlier draws.
        stamp = ++draws_;
    }
    // Level pixels per picture pixel: a level is the picture scaled to its (rounded up) size.
    const auto scaleOf = [this](int of) {
        // Taken from the real level size, since rounding up makes it differ from a power of two:
        // 1112 / 4446 is slightly above 0.25. Using 0.25 would shift tiles against each other
        // between levels.
        return QSizeF(double(levelSize(of).width()) / size_.width(), double(levelSize(of).height()) / size_.height());
    };
    const QSizeF scale = scaleOf(level);
    const int firstColumn = int(std::floor(wanted.left() * scale.width() / kTileSize));
    // An edge exactly on a tile border does not bring in the next tile: 512 level pixels end in
    // column 1, 513 in column 2.
    const int lastColumn = int(std::ceil(wanted.right() * scale.width() / kTileSize)) - 1;
    const int firstRow = int(std::floor(wanted.top() * scale.height() / kTileSize));
    const int lastRow = int(std::ceil(wanted.bottom() * scale.height() / kTileSize)) - 1;

    const int top = levels() - 1;
    const Key coarsest{top, 0, 0};
    std::vector<Key> missing;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const Key key{level, column, row};
            bool found = false;
            // The image is not used yet; the lookup marks the tile as drawn now, so it is not
            // dropped while the missing ones are decoded.
            cached(key, stamp, found);
            if (!found)
                missing.push_back(key);
        }
    if (!missing.empty() && mode == Decode::onCaller) {
        decode(missing);
        // Emptied so that the draw reports completion; `ready` is not called in this mode.
        missing.clear();
    }
    QImage standIn;
    if (!missing.empty()) {
        // The coarsest level (one tile) stands in for what is missing, and is asked for too.
        bool found = false;
        standIn = cached(coarsest, stamp, found);
        // At the top level this key may be in the list already; `request` drops the duplicate.
        if (!found)
            missing.push_back(coarsest);
        request(missing, std::move(ready));
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QSizeF standInScale = scaleOf(top);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QRectF tileInPicture(column * kTileSize / scale.width(), row * kTileSize / scale.height(),
                                       kTileSize / scale.width(), kTileSize / scale.height());
            const QRectF part = tileInPicture.intersected(wanted);
            if (part.isEmpty())
                continue;
            bool found = false;
            // Looked up again, so tiles decoded since the first pass are used.
            const QImage tile = cached(Key{level, column, row}, stamp, found);
            if (found && tile.isNull())
                continue; // failed to decode: left undrawn
            if (found) {
                // From picture pixels to pixels of this tile: at level 1 with scale 0.5, x 1000 is
                // 500 in the level and 500 - 256 = 244 in column 1.
                const QRectF inTile(part.x() * scale.width() - column * kTileSize, part.y() * scale.height() - row * kTileSize,
                                    part.width() * scale.width(), part.height() * scale.height());
                painter.drawImage(toTarget(part), tile, inTile);
            } else if (!standIn.isNull()) {
                const QRectF inTile(part.x() * standInScale.width(), part.y() * standInScale.height(),
                                    part.width() * standInScale.width(), part.height() * standInScale.height());
                painter.drawImage(toTarget(part), standIn, inTile);
            }
        }
    painter.restore();
    return missing.empty();
}

} // namespace marlix
