/*
 * Builds the text by which tile keys are hashed and compared, and guards a tile's images and flags
 * with one mutex. Each call locks on its own, so two reads in a row may straddle a write;
 * isFinished and bytes therefore look at their fields under a single lock.
 */
#include "engine/render/Tile.h"

#include <QHashFunctions>
#include <QLocale>

namespace marlix {

namespace {

QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

} // namespace

TileKey::TileKey(std::shared_ptr<const Map> map, const QRectF& rect) : map_(std::move(map)), rect_(rect)
{
    const ProjectionKey projection = map_ ? map_->key() : ProjectionKey{};
    // The projection key's text less its leading scale: "[W x H][R @ (X, Y)]".
    QString rest = projection.description();
    // Cuts through the first closing bracket; with none, indexOf gives -1 and the whole text
    // stays.
    rest = rest.mid(rest.indexOf(u']') + 1);
    text_ = "[" + QString::number(projection.scale) + "][(" + number(rect.x()) + ", " + number(rect.y()) + ", "
            + number(rect.width()) + ", " + number(rect.height()) + ")]" + rest;
}

std::size_t TileKey::hash(const TileKey& key) { return qHash(key.text_); }

QImage Tile::quickImage() const
{
    std::lock_guard lock(mutex_);
    return quickImage_;
}

QImage Tile::finalImage() const
{
    std::lock_guard lock(mutex_);
    return finalImage_;
}

bool Tile::empty() const
{
    std::lock_guard lock(mutex_);
    return empty_;
}

bool Tile::progress() const
{
    std::lock_guard lock(mutex_);
    return progress_;
}

void Tile::setQuickImage(QImage image)
{
    std::lock_guard lock(mutex_);
    quickImage_ = std::move(image);
}

void Tile::setFinalImage(QImage image)
{
    // Declared outside the locked block, so the quick image's reference is released after the
    // mutex, and freeing its pixels holds up no reader.
    QImage dropped;
    {
        std::lock_guard lock(mutex_);
        finalImage_ = std::move(image);
        dropped = std::exchange(quickImage_, QImage());
    }
}

void Tile::setEmpty(bool empty)
{
    std::lock_guard lock(mutex_);
    empty_ = empty;
}

void Tile::setProgress(bool progress)
{
    std::lock_guard lock(mutex_);
    progress_ = progress;
}

bool Tile::isFinished() const
{
    std::lock_guard lock(mutex_);
    // An empty tile still waits for its quick image.
    return !finalImage_.isNull() || (empty_ && !quickImage_.isNull());
}

std::size_t Tile::bytes() const
{
    std::lock_guard lock(mutex_);
    // A null image adds 0; one 256 x 256 image at 4 bytes a pixel gives 512 + 262144 = 262656.
    return kBytesPerTile + static_cast<std::size_t>(quickImage_.sizeInBytes())
           + static_cast<std::size_t>(finalImage_.sizeInBytes());
}

} // namespace marlix
