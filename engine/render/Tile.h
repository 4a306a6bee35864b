#pragma once
// One tile of the second engine's map view: its key (a drawing request and a rectangle in view
// points) and the images the renderer has made for it so far.
//
// `TileKey` is immutable. Two keys are the same tile when their texts are equal:
// "[SCALE][(x, y, width, height)][WIDTH x HEIGHT][ROTATE @ (X, Y)]" — the scale, the rectangle
// (each number in its shortest exact decimal form) and the rest of the map's projection key.
// The scale alone would not do: once the chart turns at the same scale the old tiles would be
// shown. While nothing turns the projection key changes exactly when the scale does.
//
// `Tile` is written by the renderer on a pool thread while the main thread reads it, so every
// field is behind the tile's own lock; images are QImages (implicitly shared, so a read hands out
// a reference to pixels nobody changes afterwards).

#include "engine/render/Map.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>

namespace marlix {

class TileKey {
public:
    TileKey(std::shared_ptr<const Map> map, const QRectF& rect);

    const std::shared_ptr<const Map>& map() const { return map_; }
    const QRectF& rect() const { return rect_; }
    const QString& description() const { return text_; }

    friend bool operator==(const TileKey& a, const TileKey& b) { return a.text_ == b.text_; }

    // For the work map.
    static std::size_t hash(const TileKey& key);
    static bool equal(const TileKey& a, const TileKey& b) { return a == b; }
    static QString text(const TileKey& key) { return key.text_; }

private:
    std::shared_ptr<const Map> map_;
    QRectF rect_;
    QString text_;
};

class Tile {
public:
    explicit Tile(TileKey key) : key_(std::move(key)) {}
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    const TileKey& key() const { return key_; }

    QImage quickImage() const;
    QImage finalImage() const;
    bool empty() const;
    bool progress() const;

    void setQuickImage(QImage image);
    // Drops the quick image: the final one is drawn over it.
    void setFinalImage(QImage image);
    void setEmpty(bool empty);
    void setProgress(bool progress);

    // The tile needs no more work: a final image, or no chart under it and a quick image.
    bool isFinished() const;
    // What the tile holds, in bytes: its images' pixels and a fixed share for the tile and its
    // key (so tiles without an image count too).
    std::size_t bytes() const;
    static constexpr std::size_t kBytesPerTile = 512;

private:
    const TileKey key_;
    mutable std::mutex mutex_;
    QImage quickImage_;
    QImage finalImage_;
    bool empty_ = false;
    bool progress_ = false;
};

} // namespace marlix
