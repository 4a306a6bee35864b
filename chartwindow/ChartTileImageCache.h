#pragma once
// A cache of 512 x 512-point images of one view, keyed by tile, so a view drawn at small
// scales (the overview) repaints from stored images instead of through the renderers. There
// are two, each living until the process ends: chartImageCache() bound to the chart picture
// and overviewCache() bound to the overview. Every chart event goes to both.
//
// A cache is active while its scale is above 1:150000 (threshold) and the raster chart view is
// off; an inactive cache holds no tiles. All tiles leave when the cache is cleared (zoom, cells
// loaded or unloaded, raster chart unloaded); between clears the cache keeps at most its budget
// of images (`kBudgetBytes`), the least recently drawn leaving first at the end of a drawing
// pass. The tiles of the pass itself are never dropped, so a view larger than the budget is
// still drawn whole from the cache; a dropped tile is rendered again, the same, when it is next
// in sight.
//
// Coordinates are the bound view's points, y up. A tile is the square of 512 points whose
// origin coordinates are multiples of 512, for coordinates in [0, 2^32); a tile is rendered by
// calling the view's drawing function on an offscreen QImage (at the painter's device pixel
// ratio), never by re-entering a paint event. Parts of a rect outside that range are drawn
// directly.
//
// Main thread only.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

class QPainter;

namespace marlix {

class ChartTileImageCache {
public:
    static constexpr int32_t kThreshold = 150000;
    static constexpr int32_t kInitialScale = 20000000;
    static constexpr int kTileSize = 512;
    // About three views of 1920 x 1080 points at device pixel ratio 1 (a tile is 1 MB there).
    static constexpr std::size_t kBudgetBytes = std::size_t{64} << 20;

    // Event kinds of chartEvent().
    enum EventKind : int {
        kEventZoom = 0,
        kEventS57ChartLoaded = 2,
        kEventS57ChartUnloaded = 3,
        kEventBSBChartUnloaded = 5,
    };

    // Asks the bound view to repaint: its visible rect, and with `wholeView` the whole view.
    // It must only schedule the repaint (QWidget::update and kin): a clear can happen while the
    // view is painting, and that paint carries on.
    using Redisplay = std::function<void(bool wholeView)>;
    // Draws the rect (view points, y up) on the painter, whose transform maps the view's y-up
    // points to the device and whose clip is already set to the rect.
    using DrawFunction = std::function<void(QPainter& painter, const QRectF& rect)>;

    static ChartTileImageCache& chartImageCache();
    static ChartTileImageCache& overviewCache();

    // Holds `view` (weakly: a destroyed view is simply no longer bound) and how to redisplay
    // it, and empties the tile map. A null view binds `redisplay` alone; unbindView() undoes it.
    void bindView(QObject* view, Redisplay redisplay);
    void unbindView();
    bool isBound() const;

    // True when the cache is not in force; an inactive cache first drops the tiles it holds
    // (and schedules a redisplay of the bound view).
    bool isInactive();
    bool isActive() const;

    // Drops every tile, then schedules a redisplay of the bound view's visible rect (with
    // `redisplayWholeView`, of the whole view as well). Nothing is redisplayed while unbound.
    void clear(bool redisplayWholeView);

    // Draws `rect` of the bound view on `painter` (y-up transform set by the caller): through
    // the cache when active, drawing every tile that meets the rect (each rendered once, on
    // first need), else by calling `draw` for the rect.
    void drawThroughCache(QPainter& painter, const QRectF& rect, const DrawFunction& draw);

    // The tile being rendered is drawn this once and not kept (its picture still lacks what the
    // next paints add); nothing outside a tile's rendering.
    void keepNothingOfTheTileBeingRendered()
    {
        if (rendering_)
            discardRendering_ = true;
    }

    // Applies one event to the chart picture's cache and then to the overview's.
    static void chartEvent(int kind, int32_t scale);
    // One event on this cache alone.
    void applyEvent(int kind, int32_t scale);

    // Key of the tile holding (x, y): (x div 512) * 10^10 + (y div 512), with x and y rounded
    // to single precision and truncated to unsigned 32 bits; out-of-range values (negative,
    // beyond 2^32 - 1, NaN) are clamped to that range.
    static uint64_t tileKey(double x, double y);
    // Origin of the tile holding (x, y), from the same clamped coordinates.
    static QPointF tileOrigin(double x, double y);

    int32_t threshold() const { return threshold_; }
    int32_t scale() const { return scale_; }
    bool rendering() const { return rendering_; }
    bool rasterChartShown() const { return rasterChartShown_; }
    // The bound view draws without the tiles (the overview's picture on its worker): every chart
    // event is told to it, also while the cache is inactive and holds no tile to clear.
    void setTellsEveryChartEvent(bool on) { tellsEveryChartEvent_ = on; }
    void setRasterChartShown(bool shown) { rasterChartShown_ = shown; }
    size_t tileCount() const { return tiles_.size(); }
    bool hasTile(uint64_t key) const { return tiles_.count(key) != 0; }
    // What the tiles' images hold, in bytes, and what they may hold between passes.
    std::size_t bytes() const { return bytes_; }
    std::size_t budgetBytes() const { return budgetBytes_; }
    void setBudgetBytes(std::size_t bytes) { budgetBytes_ = bytes; }
    // Images a clear kept for the next pass to render into (at most kSpareTiles; the pass lets
    // the rest go, and an inactive cache keeps none).
    static constexpr std::size_t kSpareTiles = 4;
    std::size_t spareCount() const { return spare_.size(); }
    // Tiles rendered since creation (a tile drawn from the map is not counted).
    uint64_t renderCount() const { return renderCount_; }

    // Back to the state at creation, unbound (tests start from it).
    void reset();

private:
    ChartTileImageCache() = default;
    void redisplay(bool wholeView);
    // Draws one tile; answers whether it is kept (a tile rendered across a clear is not).
    bool drawTile(QPainter& painter, int64_t column, int64_t row, const DrawFunction& draw);
    void dropTiles();
    // A spare image of `pixels` square, or a null image.
    QImage takeSpare(int pixels);
    // Drops the least recently drawn tiles beyond the budget, sparing the `spared` most recent.
    void evict(std::size_t spared);

    struct Kept {
        QImage image;
        std::list<uint64_t>::iterator at; // in recent_
    };

    int32_t threshold_ = kThreshold;
    QPointer<QObject> view_;
    bool viewGuarded_ = false;
    Redisplay redisplay_;
    std::unordered_map<uint64_t, Kept> tiles_;
    std::vector<QImage> spare_;
    // Tile keys, the most recently drawn first.
    std::list<uint64_t> recent_;
    std::size_t bytes_ = 0;
    std::size_t budgetBytes_ = kBudgetBytes;
    bool rendering_ = false;
    bool discardRendering_ = false;
    int32_t scale_ = kInitialScale;
    bool rasterChartShown_ = false;
    bool tellsEveryChartEvent_ = false;
    // Bumped by every clear, so a tile whose rendering saw a clear is drawn but not stored.
    uint64_t generation_ = 0;
    uint64_t renderCount_ = 0;
};

} // namespace marlix
