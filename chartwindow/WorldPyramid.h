#pragma once
// The world picture held as the views need it: a pyramid of levels, level 0 the picture itself
// and each next level half the size of the one before (rounded up), down to one that fits a
// single tile. Every level is cut into tiles of 256 x 256 pixels, each decoded from the picture
// file the first time a draw needs it (a JPEG decodes a reduced, cropped part directly, without
// the whole picture in memory) and kept in a cache of a fixed budget that drops the least
// recently drawn tiles. A draw takes the level whose pixels lie nearest to the device's
// (between 0.71 and 1.41 level pixels to a device pixel), so a view holds about twice its own
// pixels of the picture, whatever the scale: the 8046 x 4446 picture whole would be 143 MB.
//
// One pyramid serves both engines: the chart picture and the overview draw on the main thread
// and never wait for a decode (a missing tile is asked of the "World decode" thread, the part is
// drawn from a coarser tile already there, and the caller is told on the main thread when the
// tiles it missed are in); the second engine's tile threads decode what they miss themselves.
//
// Coordinates: picture pixels, rows counted from the top, as QPainter::drawImage takes them.
//
// Threads: every member may be called from any thread; the cache is guarded by a lock that is
// never held while decoding.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace marlix {

class SerialQueue;

class WorldPyramid {
public:
    static constexpr int kTileSize = 256;
    // 96 tiles of 256 KB: some four times what one full-screen view (1920 x 1200) draws.
    static constexpr std::size_t kDefaultBudget = std::size_t{24} << 20;
    // Tiles drawn by the last few draws are never dropped, even over the budget: a view larger
    // than the budget would otherwise drop, ask for and redraw its own tiles for ever.
    static constexpr std::uint64_t kKeptDraws = 4;

    // How a draw gets the tiles it misses.
    enum class Decode {
        // Decoded there and then, on the caller's thread (worker threads, tests, printing).
        onCaller,
        // Asked of the "World decode" thread; the draw uses coarser tiles meanwhile.
        onWorker,
    };

    // `size`: the picture's size in pixels, as its header gives it.
    WorldPyramid(QString path, QSize size, std::size_t budgetBytes = kDefaultBudget);
    ~WorldPyramid();
    WorldPyramid(const WorldPyramid&) = delete;
    WorldPyramid& operator=(const WorldPyramid&) = delete;

    QSize size() const { return size_; }
    int levels() const { return int(levelSizes_.size()); }
    QSize levelSize(int level) const { return levelSizes_.at(std::size_t(level)); }
    // The level for `devicePerPixel` device pixels to one picture pixel.
    int levelFor(double devicePerPixel) const;

    // Draws `source` (picture pixels) into `target` (the painter's coordinates), like
    // QPainter::drawImage, at the level the painter's device needs, and only the part of it
    // that lies inside the painter's clip (or window). Tile edges are not anti-aliased, so the
    // tiles meet without seams. True when every tile needed was there (or could not be
    // decoded: that part stays undrawn); false when some part waits for "World decode" (drawn
    // coarser or not at all meanwhile), and then `ready` runs on the main thread once those
    // tiles are in.
    bool draw(QPainter& painter, const QRectF& target, const QRectF& source, Decode mode,
              std::function<void()> ready = {});

    // True once a tile failed to decode (the file went or is damaged); it is logged once.
    bool broken() const { return broken_.load(); }

    // What the cache holds now, and the tiles decoded since creation.
    std::size_t bytes() const;
    std::size_t tileCount() const;
    std::uint64_t decodedTiles() const { return decoded_.load(); }
    std::size_t budget() const { return budget_; }

    // Runs the decodes asked for so far and ends the "World decode" thread; a later request
    // starts it again. The model lives as long as the process, so whoever ends a session
    // without the quit path (which joins every thread) hands the thread back here.
    void finishDecodes();

private:
    struct Key {
        int level;
        int column;
        int row;
    };
    struct Entry {
        QImage image;
        bool failed = false;
        std::uint64_t lastDraw = 0;
        std::list<std::uint64_t>::iterator lru;
    };

    static std::uint64_t packed(const Key& key);
    static Key unpacked(std::uint64_t key);
    // The tile's rectangle in its level's pixels (cut at the level's edges).
    QRect tileRect(const Key& key) const;
    // The tile if cached (touched for draw `stamp`); found false when neither it nor its failure
    // is known.
    QImage cached(const Key& key, std::uint64_t stamp, bool& found);
    // Decodes the missing tiles among `keys` (one read per level and row) and caches them.
    void decode(const std::vector<Key>& keys);
    void store(const Key& key, QImage image, bool failed);
    void evict();
    void request(std::vector<Key> keys, std::function<void()> ready);

    const QString path_;
    const QSize size_;
    const std::size_t budget_;
    std::vector<QSize> levelSizes_;

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> tiles_;
    std::list<std::uint64_t> lru_;  // least recently drawn first
    std::size_t bytes_ = 0;
    std::uint64_t draws_ = 0;
    std::unordered_set<std::uint64_t> queued_;
    std::atomic<bool> broken_{false};
    std::atomic<std::uint64_t> decoded_{0};

    // Last: stopped (its queued decodes run) before the cache goes.
    std::shared_ptr<SerialQueue> queue_;
};

} // namespace marlix
