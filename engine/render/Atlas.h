#pragma once
// The second engine's drawing service: the chart cache and the tile map.
//
// The map view asks, in each display pass on the main thread, for the image of the rectangle it
// redraws (`tileImage`). The answer comes at once: the best image the tile has, or the
// placeholder "Clouds"; meanwhile the tiles of the visible area render on the engine pool, first
// a quick image cut from the world picture (with a thin grey frame), then, once every chart under
// the tile is in the chart cache, a final image with the charts' features drawn over it. Each
// time a tile gains an image the view redraws that tile's rectangle; each chart load has it
// redraw whole.
//
// The chart cache ("chart", reporting) loads each base cell when a tile needs it and keeps it
// within its budget (`kChartBudgetBytes`, estimated from the cells' file sizes); a header whose
// load gave nothing is settled too (the tiles over it draw the charts that did load). The tile
// map ("tile", silent) keeps tiles within its budget (`kTileBudgetBytes` of images) and drops
// them all when it is replaced: after a settings save (SettingsPeers::resetEngineTiles), after a
// rebuild of the chart index (a catalog shown, hidden or installed changes what tiles show) and
// when the view moves to another screen. Both drop the least recently used first and never what
// a pass draws with or the view in sight needs (WorkMaps.h); what is dropped is made again, the
// same, when it is needed again.
//
// Which charts a tile draws: those under it (Librarian::chartHeaders, smallest first) whose
// coverage meets what smaller charts chosen before them left uncovered; a chart without a
// coverage area that is not negative (no M_COVR) is clipped by its extent instead. They are
// drawn largest first. Within a chart features go by an explicit key, sorted stably: draw order
// (unsigned); for depth areas deeper minimum first, then deeper maximum (a missing depth counts
// deepest), then chart order; every other feature in reverse chart order.
//
// Threads: `tileImage`, `requestTiles`, `resetTiles` and the view on the main thread; the render
// and the loads on the engine pool. Off the main thread only QImage and QPainter are used.

#include "engine/render/ChartHeader.h"
#include "engine/render/GeoRect.h"
#include "engine/render/Map.h"
#include "engine/render/Tile.h"
#include "engine/render/WorkMaps.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace marlix {

class Chart;
class Feature;
class World;

// What the atlas asks of the view that shows its tiles (the engine's map view, or a test's).
// Main thread only.
class AtlasView {
public:
    virtual ~AtlasView() = default;
    // Redraw everything.
    virtual void setNeedsDisplay() = 0;
    // Redraw the rectangle (view points).
    virtual void setNeedsDisplayInRect(const QRectF& rect) = 0;
};

struct ChartHeaderKeys {
    static std::size_t hash(const ChartHeaderRef& header) { return header ? qHash(header->key()) : 0; }
    static bool equal(const ChartHeaderRef& a, const ChartHeaderRef& b)
    {
        return a == b || (a && b && a->key() == b->key());
    }
    static QString text(const ChartHeaderRef& header) { return header ? header->key() : QString(); }
};

using ChartAsyncMap = AsyncMap<ChartHeaderRef, std::shared_ptr<const Chart>, ChartHeaderKeys>;
using TileScramMap = ScramMap<TileKey, std::shared_ptr<Tile>, TileKey>;

class Atlas : public std::enable_shared_from_this<Atlas> {
public:
    struct Options {
        // None: the engine pool.
        std::shared_ptr<Executor> executor;
        // Where the chart cache reports; none: standard output.
        std::ostream* report = nullptr;
        // None: World::shared().
        World* world = nullptr;
        // What the tiles' images and the cached charts may hold (the maximum: no limit).
        std::size_t tileBudgetBytes = kTileBudgetBytes;
        std::size_t chartBudgetBytes = kChartBudgetBytes;
    };

    // About six views of 1920 x 1080 points in tiles at device pixel ratio 1.
    static constexpr std::size_t kTileBudgetBytes = std::size_t{96} << 20;
    // About two large harbour cells drawn whole at every scale their features keep paths for
    // (US4MD81M, 3.6 MB of file: 21 MB converted, 106 MB so drawn).
    static constexpr std::size_t kChartBudgetBytes = std::size_t{256} << 20;
    // What a chart keeps per byte of its base file once drawn whole at the projection keys its
    // features keep paths for (Feature::kProjectionKeysKept): converted, 3 to 7 bytes (the US
    // and Chart 1 test cells); each key's paths add about 5 more, and the first key the runs
    // the paths are made from. US4MD81M comes to 30, US4HA23M 25, US1AK90M 20, the Chart 1
    // cells at most 19, the small harbour cell US5HA24M 38. Counted at the conversion alone,
    // a cache of charts drawn at several scales would hold four times its budget.
    static constexpr std::size_t kChartBytesPerFileByte = 30;
    // The estimate of what the chart of `header` keeps: its base file's size times the above.
    static std::size_t chartBytes(const ChartHeader& header);

    static std::shared_ptr<Atlas> make(Options options);
    static std::shared_ptr<Atlas> make() { return make(Options{}); }

    // The chart cache; made on first use, never replaced.
    ChartAsyncMap& chartAsyncMap();
    // The tile map in place now.
    std::shared_ptr<TileScramMap> tileScramMap();
    // A fresh, empty tile map ("tile", no report).
    std::shared_ptr<TileScramMap> generateTileScramMap();
    // Main thread: a fresh tile map in place of the old one (whose work finishes on its own),
    // and, when `redraw`, the view redraws whole (a move to another screen repaints anyway).
    void resetTiles(bool redraw = true);
    // Main thread, after every rebuild of the chart index: every atlas resets its tiles (a
    // catalog shown, hidden or installed must appear in them or leave them).
    static void indexReloaded();

    // Main thread.
    void setView(std::weak_ptr<AtlasView> view);
    std::shared_ptr<AtlasView> view() const;

    // Main thread: the best image at hand for the dirty rectangle `rect`, never null; requests
    // the tile grid of `visibleRect` when the tile still needs work.
    QImage tileImage(const std::shared_ptr<const Map>& map, const QRectF& rect, const QRectF& visibleRect);
    // The tiles of `visibleRect` in the size of `rect`, column by column, each from the lowest
    // y up; none for a rectangle without positive width and height.
    static std::vector<QRectF> tileGrid(const QRectF& rect, const QRectF& visibleRect);
    void requestTiles(const std::shared_ptr<const Map>& map, const QRectF& rect, const QRectF& visibleRect);

    // The tile map's work: one render pass over the tile (pool thread).
    void renderTile(const TileKey& key, Tile& tile);
    // The tile map's progress: the view redraws the tile's rectangle (queued on the main thread).
    void tileProgressed(const TileKey& key);

    // The chart cache's worker: the engine chart of a base cell, none for a missing or
    // unreadable file, a cell that does not convert or an update file.
    static std::shared_ptr<const Chart> loadChart(const ChartHeader& header);
    // The chart cache's completion: the view redraws whole (queued on the main thread).
    void chartLoaded(const ChartHeaderRef& header);

    // The charts a tile over `geo` draws, from `charts` (smallest first): see the header.
    static std::vector<std::shared_ptr<const Chart>> clipToCoverage(
        const std::vector<std::shared_ptr<const Chart>>& charts, const GeoRect& geo);
    // `features` in drawing order (see the header).
    static std::vector<std::shared_ptr<Feature>> drawingOrder(std::vector<std::shared_ptr<Feature>> features);

    // The placeholder "Clouds", made once.
    static QImage placeholder();

    // The grey of the quick image's frame: white blended 20% to black.
    static QColor frameColor();

private:
    explicit Atlas(Options options);

    Options options_;
    World& world_;
    std::once_flag chartMapOnce_;
    std::unique_ptr<ChartAsyncMap> chartMap_;
    mutable std::mutex tileMapMutex_;
    std::shared_ptr<TileScramMap> tileMap_;
    std::weak_ptr<AtlasView> view_;
};

// The engine's one atlas, made on first use and never freed.
Atlas& sharedAtlas();

} // namespace marlix
