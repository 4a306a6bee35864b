/*
 * Gives a map view tile images without making it wait, and improves them over repeated passes. The
 * view's request looks up the tile and queues the visible grid. A pool pass then draws a quick
 * image from the world picture, collects the charts under the tile and, if some are not settled,
 * asks the chart cache for them and returns. Each chart load makes the view redraw, that redraw
 * requests the tile again, and a later pass finds the charts and composes the final image.
 * Callbacks hold the atlas weakly, so queued work does nothing once it is gone.
 */
#include "engine/render/Atlas.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"
#include "engine/data/ISO8211toIHOS57.h"
#include "engine/render/Chart.h"
#include "engine/render/Feature.h"
#include "engine/render/FeatureClasses.h"
#include "engine/render/IHOS57toDrellow.h"
#include "engine/render/Librarian.h"
#include "engine/render/World.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/YUpPainter.h"

#include <QPainter>
#include <QPen>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace marlix {

namespace {

// Every atlas made, so a rebuild of the chart index reaches the test ones as well as the shared.
std::mutex& atlasesMutex()
{
    // Allocated once and not deleted, so the mutex stays usable while other statics are destroyed
    // at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Guarded by atlasesMutex(). The weak pointers let an atlas die normally; its stale entry stays
// until the next make() erases it.
std::vector<std::weak_ptr<Atlas>>& atlases()
{
    static auto* list = new std::vector<std::weak_ptr<Atlas>>;
    return *list;
}

// The degrees under a tile: the box of its four corners' positions (with the chart turned, the
// two opposite corners alone would leave parts of the tile out).
GeoRect geoOf(const Map& map, const QRectF& rect)
{
    const QPointF corners[] = {map.positionOf(rect.topLeft()), map.positionOf(rect.topRight()),
                               map.positionOf(rect.bottomLeft()), map.positionOf(rect.bottomRight())};
    // Starting from the first corner rather than from zero keeps the point (0, 0) out of a box
    // that does not contain it.
    double x0 = corners[0].x(), x1 = x0, y0 = corners[0].y(), y1 = y0;
    for (const QPointF& c : corners) {
        x0 = std::min(x0, c.x());
        x1 = std::max(x1, c.x());
        y0 = std::min(y0, c.y());
        y1 = std::max(y1, c.y());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Rounds up so that a partly covered pixel still gets storage: 100.5 points at ratio 1.5 are
// 150.75 pixels, hence 151. The floor of 1 keeps an empty rectangle from giving a null image that
// cannot be painted on.
QSize pixelSize(const QRectF& rect, double ratio)
{
    return {std::max(1, static_cast<int>(std::ceil(rect.width() * ratio))),
            std::max(1, static_cast<int>(std::ceil(rect.height() * ratio)))};
}

QImage blankImage(const QRectF& rect, double ratio)
{
    QImage image(pixelSize(rect, ratio), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters work in points: a 256 point tile at ratio 2 has 512 pixels a
    // side but is still painted from 0 to 256.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

std::shared_ptr<Atlas> Atlas::make(Options options)
{
    // The constructor is private, which rules out std::make_shared. The shared pointer must own
    // the atlas before any method calls weak_from_this().
    std::shared_ptr<Atlas> atlas(new Atlas(std::move(options)));
    std::lock_guard lock(atlasesMutex());
    auto& list = atlases();
    std::erase_if(list, [](const std::weak_ptr<Atlas>& a) { return a.expired(); });
    list.push_back(atlas);
    return atlas;
}

// options_ is declared before world_ and so is initialised first; world_ reads the member because
// the parameter has been moved from by then. A World passed in is held by reference and must
// outlive the atlas.
Atlas::Atlas(Options options)
    : options_(std::move(options)), world_(options_.world ? *options_.world : World::shared())
{
}

Atlas& sharedAtlas()
{
    static auto* shared = new std::shared_ptr<Atlas>(Atlas::make());
    return **shared;
}

void Atlas::indexReloaded()
{
    // Strong references are gathered under the lock and used after it is released. resetTiles()
    // calls into views, and a view that made an atlas in response would otherwise block on the
    // same mutex.
    std::vector<std::shared_ptr<Atlas>> live;
    {
        std::lock_guard lock(atlasesMutex());
        for (const auto& a : atlases())
            if (auto atlas = a.lock())
                live.push_back(std::move(atlas));
    }
    for (const auto& atlas : live)
        atlas->resetTiles();
}

// ---- the chart cache ----

ChartAsyncMap& Atlas::chartAsyncMap()
{
    // Built here rather than in the constructor, where weak_from_this() would still be empty.
    // call_once lets pool threads race to the first use.
    std::call_once(chartMapOnce_, [this] {
        const std::weak_ptr<Atlas> self = weak_from_this();
        chartMap_ = std::make_unique<ChartAsyncMap>(
            QStringLiteral("chart"), true,
            [](const ChartHeaderRef& header) -> std::optional<std::shared_ptr<const Chart>> {
                std::shared_ptr<const Chart> chart = header ? loadChart(*header) : nullptr;
                // No value tells the cache that the load gave nothing, which renderTile() sees as
                // a settled header without a chart.
                if (!chart)
                    return std::nullopt;
                return chart;
            },
            [self](const ChartHeaderRef& header) {
                if (auto atlas = self.lock())
                    atlas->chartLoaded(header);
            },
            options_.executor, options_.report);
        // Sets the limit, the cost of an entry and the test for one in use. A use count above 1
        // means someone besides the cache holds the chart, such as a render pass.
        chartMap_->setBudget({
            options_.chartBudgetBytes,
            [](const ChartHeaderRef& header, const std::shared_ptr<const Chart>&) {
                return header ? chartBytes(*header) : 0;
            },
            [](const std::shared_ptr<const Chart>& chart) { return chart.use_count() > 1; },
        });
    });
    return *chartMap_;
}

// An estimate from the file's size on disk: a 2 MB cell counts as 60 MB. A header without a path,
// or a file whose size cannot be read, counts as 0.
std::size_t Atlas::chartBytes(const ChartHeader& header)
{
    const std::shared_ptr<S57CatalogRecord>& record = header.record();
    if (!record || record->path().empty())
        return 0;
    // The error_code overload reports a missing file through `error` instead of throwing.
    std::error_code error;
    const auto size = std::filesystem::file_size(record->path(), error);
    return error ? 0 : static_cast<std::size_t>(size) * kChartBytesPerFileByte;
}

std::shared_ptr<const Chart> Atlas::loadChart(const ChartHeader& header)
{
    const std::shared_ptr<S57CatalogRecord>& record = header.record();
    if (!record || record->path().empty())
        return nullptr;
    // Declared outside the block so that the chart outlives the parsed file and cell, which are
    // freed at the closing brace, before malloc_trim runs.
    std::shared_ptr<const Chart> chart;
    {
        const std::shared_ptr<ISOFile> file = ISO8211Wrap::loadFromPath(record->path());
        if (!file)
            return nullptr;
        const std::shared_ptr<const IHOChart> cell =
            ISO8211toIHOS57::convertChartFrom(*file, header.key().toStdString());
        // A non-zero update number marks an update file, which is not a base cell to draw by
        // itself.
        if (!cell || cell->updateNo() != 0)
            return nullptr;
        chart = IHOS57toDrellow::convert(*cell);
    }
    // The cell's ISO 8211 tree and records, freed now, were twice the chart's own size; the C
    // library keeps what a thread frees for that thread's later use, so a resident peak of a
    // load would stay for the life of the process.
    malloc_trim(0);
    return chart;
}

// This redraw is what restarts tiles that gave up on missing charts: it brings the view back to
// tileImage(), which requests them again. The atlas and view are looked up only when the queued
// call runs, as either may be gone by then.
void Atlas::chartLoaded(const ChartHeaderRef&)
{
    MainQueue::async([self = weak_from_this()] {
        if (auto atlas = self.lock())
            if (auto view = atlas->view())
                view->setNeedsDisplay();
    });
}

// ---- the tile map ----

std::shared_ptr<TileScramMap> Atlas::generateTileScramMap()
{
    // The atlas owns the map, so a strong reference in the map's callbacks would form a cycle and
    // neither would be freed.
    const std::weak_ptr<Atlas> self = weak_from_this();
    TileScramMap::Rules rules{
        [](const TileKey& key) { return std::make_shared<Tile>(key); },
        [](const std::shared_ptr<Tile>& tile) { return tile->isFinished(); },
        [](const std::shared_ptr<Tile>& tile) { return tile->progress(); },
    };
    auto map = std::make_shared<TileScramMap>(
        QStringLiteral("tile"), false,
        [self](const TileKey& key, const std::shared_ptr<Tile>& tile) {
            if (auto atlas = self.lock())
                atlas->renderTile(key, *tile);
        },
        [self](const TileKey& key) {
            if (auto atlas = self.lock())
                atlas->tileProgressed(key);
        },
        std::move(rules), options_.executor, options_.report);
    // Tiles are charged for the bytes they report at the time, and one that is held outside the
    // map counts as in use.
    map->setBudget({
        options_.tileBudgetBytes,
        [](const std::shared_ptr<Tile>& tile) { return tile->bytes(); },
        [](const std::shared_ptr<Tile>& tile) { return tile.use_count() > 1; },
    });
    return map;
}

// Returns a shared pointer, so a caller can go on using its map after resetTiles() has put another
// in place.
std::shared_ptr<TileScramMap> Atlas::tileScramMap()
{
    std::lock_guard lock(tileMapMutex_);
    if (!tileMap_)
        tileMap_ = generateTileScramMap();
    return tileMap_;
}

void Atlas::resetTiles(bool redraw)
{
    // The new map is built before the lock is taken, and `old` is declared outside the locked
    // block, so neither building nor destroying a map happens under the mutex.
    std::shared_ptr<TileScramMap> fresh = generateTileScramMap();
    std::shared_ptr<TileScramMap> old;
    {
        std::lock_guard lock(tileMapMutex_);
        old = std::exchange(tileMap_, std::move(fresh));
    }
    if (!redraw)
        return;
    if (auto v = view())
        v->setNeedsDisplay();
}

void Atlas::setView(std::weak_ptr<AtlasView> view) { view_ = std::move(view); }

std::shared_ptr<AtlasView> Atlas::view() const { return view_.lock(); }

void Atlas::tileProgressed(const TileKey& key)
{
    // The rectangle is copied into the closure because the key is only a reference and may not
    // live until the main thread runs it.
    MainQueue::async([self = weak_from_this(), rect = key.rect()] {
        if (auto atlas = self.lock())
            if (auto view = atlas->view())
                view->setNeedsDisplayInRect(rect);
    });
}

// ---- images for the view ----

QImage Atlas::placeholder()
{
    static const QImage* clouds = [] {
        QImage image(Bundle::pathForResource(QStringLiteral("Clouds"), QStringLiteral("png")));
        if (image.isNull()) {
            qCWarning(lcEngine) << "the placeholder \"Clouds\" is missing; tiles without a picture show light grey";
            // A small plain image stands in for the missing resource, so callers still get an
            // image that is not null.
            image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(236, 240, 244));
        }
        return new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }();
    return *clouds;
}

QColor Atlas::frameColor()
{
    // White blended 20% of the way to black.
    return QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
}

std::vector<QRectF> Atlas::tileGrid(const QRectF& rect, const QRectF& visibleRect)
{
    const double w = rect.width();
    const double h = rect.height();
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. Without these
    // checks the step loops below might not end.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(rect.x())
        || !std::isfinite(rect.y()) || !visibleRect.isValid())
        return {};
    // The last step of the dirty rectangle's grid at or before the visible origin, by division:
    // a dirty rectangle far from the visible origin costs no loop of steps, and one far before
    // it yields no columns of tiles nobody sees.
    auto start = [](double at, double visible, double size) {
        // With at = 1000, visible = 130 and size = 256, 870 / 256 rounds up to 4 steps, giving
        // 1000 - 1024 = -24. That tile spans -24 to 232 and so contains 130.
        double first = at - std::ceil((at - visible) / size) * size;
        // Rounding may leave it one step off.
        while (first > visible)
            first -= size;
        while (first + size <= visible)
            first += size;
        return first;
    };
    const double x0 = start(rect.x(), visibleRect.x(), w);
    const double y0 = start(rect.y(), visibleRect.y(), h);
    const double right = visibleRect.x() + visibleRect.width();
    const double top = visibleRect.y() + visibleRect.height();
    std::vector<QRectF> grid;
    // Columns start while their left edge is before the visible right edge. From x0 = -24 with
    // width 256 and right = 730 they start at -24, 232 and 488; 744 is past the edge.
    for (double x = x0; x < right; x += w)
        for (double y = y0; y < top; y += h)
            grid.emplace_back(x, y, w, h);
    return grid;
}

void Atlas::requestTiles(const std::shared_ptr<const Map>& map, const QRectF& rect, const QRectF& visibleRect)
{
    std::vector<TileKey> keys;
    for (const QRectF& r : tileGrid(rect, visibleRect))
        keys.emplace_back(map, r);
    tileScramMap()->request(std::move(keys));
}

QImage Atlas::tileImage(const std::shared_ptr<const Map>& map, const QRectF& rect, const QRectF& visibleRect)
{
    // Without a map or a usable grid no tile is looked up, so no entry is made for a rectangle
    // that cannot be rendered.
    if (!map || tileGrid(rect, visibleRect).empty())
        return placeholder();
    // Done before the tiles are requested, since their render passes draw from the world picture
    // on pool threads.
    world_.prepare();
    const std::shared_ptr<TileScramMap> tiles = tileScramMap();
    const std::shared_ptr<Tile> tile = tiles->tile(TileKey(map, rect));
    if (QImage image = tile->finalImage(); !image.isNull())
        return image;
    QImage quick = tile->quickImage();
    // A tile known to have no charts and already showing its quick image has nothing more to gain,
    // so it is not requested again. An empty tile without a quick image still is.
    if (!(tile->empty() && !quick.isNull())) {
        requestTiles(map, rect, visibleRect);
        // The images are read again because a render may have finished since the first look.
        if (QImage image = tile->finalImage(); !image.isNull())
            return image;
        quick = tile->quickImage();
    }
    return quick.isNull() ? placeholder() : quick;
}

// ---- the renderer ----

std::vector<std::shared_ptr<const Chart>> Atlas::clipToCoverage(const std::vector<std::shared_ptr<const Chart>>& charts,
                                                                 const GeoRect& geo)
{
    // `blank` is the part of the tile no chosen chart covers yet. For a tile spanning 0 to 10, a
    // small chart over 0 to 5 is chosen first, a larger one over 0 to 10 is chosen for the rest,
    // and a third then finds nothing left and is skipped.
    QPainterPath blank;
    blank.setFillRule(Qt::WindingFill);
    const GeoRect g = geo.standardized();
    blank.addRect(QRectF(g.x, g.y, g.width, g.height));
    std::vector<std::shared_ptr<const Chart>> chosen;
    for (const auto& chart : charts) {
        if (!chart)
            continue;
        QPainterPath coverage = chart->coveragePath();
        // A cell without a coverage area that is not negative (no M_COVR) would never be chosen:
        // its extent stands in for it.
        if (coverage.isEmpty()) {
            const GeoRect e = chart->extent().standardized();
            coverage = QPainterPath();
            coverage.addRect(QRectF(e.x, e.y, e.width, e.height));
        }
        // Under Qt's default odd-even rule, overlapping rings of one coverage that run the same
        // way would leave a hole where they overlap.
        coverage.setFillRule(Qt::WindingFill);
        if (!coverage.intersects(blank))
            continue;
        chosen.push_back(chart);
        blank = blank.subtracted(coverage);
        blank.setFillRule(Qt::WindingFill);
    }
    return chosen;
}

std::vector<std::shared_ptr<Feature>> Atlas::drawingOrder(std::vector<std::shared_ptr<Feature>> features)
{
    struct Entry {
        unsigned order;
        // Depth areas apart from the rest of their order (no other class shares it), so the
        // key stays a strict weak ordering.
        bool depth;
        float minimum;
        float maximum;
        // The position in the input, nulls included, which settles ties between features.
        std::size_t index;
        std::shared_ptr<Feature> feature;
    };
    // NaN compares false with everything and would break the sort's ordering; infinity compares
    // properly and puts an unknown depth first.
    auto deepest = [](float v) { return std::isnan(v) ? std::numeric_limits<float>::infinity() : v; };
    std::vector<Entry> entries;
    entries.reserve(features.size());
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (!features[i])
            continue;
        const auto* depth = dynamic_cast<const DepthFeature*>(features[i].get());
        // Braced initialisers are evaluated left to right, so the feature's order and depths are
        // read before the last element moves the pointer away.
        entries.push_back({static_cast<unsigned>(features[i]->drawOrder()), depth != nullptr,
                           depth ? deepest(depth->minimum) : 0.f, depth ? deepest(depth->maximum) : 0.f, i,
                           std::move(features[i])});
    }
    // What sorts first is painted first and may be covered by what follows. Depth areas with
    // minimums 5, NaN and 20 come out as NaN, 20, 5, so shallower water ends up on top of deeper.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.depth != b.depth)
            return a.depth;
        if (a.depth) {
            if (a.minimum != b.minimum)
                return a.minimum > b.minimum;
            if (a.maximum != b.maximum)
                return a.maximum > b.maximum;
            return a.index < b.index;
        }
        return a.index > b.index;
    });
    std::vector<std::shared_ptr<Feature>> ordered;
    ordered.reserve(entries.size());
    for (Entry& e : entries)
        ordered.push_back(std::move(e.feature));
    return ordered;
}

void Atlas::renderTile(const TileKey& key, Tile& tile)
{
    // Cleared first so that a pass returning early reports no progress; it is set again only when
    // the tile gains an image.
    tile.setProgress(false);
    if (!key.map())
        return;
    const Map& map = *key.map();
    const QRectF& rect = key.rect();
    // The tile in its own coordinates, with the origin at its corner; `rect` is its place in the
    // view.
    const QRectF whole(0, 0, rect.width(), rect.height());
    const double ratio = map.devicePixelRatio();

    // Passes repeat for a tile whose charts were not ready, and this keeps them from drawing the
    // quick image again.
    if (tile.quickImage().isNull() && tile.finalImage().isNull()) {
        QImage image = blankImage(rect, ratio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (world_.drawCrop(painter, map, rect, whole)) {
            painter.setPen(QPen(frameColor(), 2));
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on the tile's edge, so half of its 2 points falls outside the
            // image and a 1 point frame shows.
            painter.drawRect(whole);
            painter.end();
            tile.setQuickImage(std::move(image));
            tile.setProgress(true);
        }
    }

    const GeoRect geo = geoOf(map, rect);
    // Read before the headers are fetched. In the other order, loading could finish in between,
    // and an empty list taken too early would mark the tile as having no charts.
    const bool loaded = Librarian::chartHeadersLoaded();
    const std::vector<ChartHeaderRef> headers = Librarian::chartHeaders(map.scale(), geo);
    if (headers.empty()) {
        if (loaded)
            tile.setEmpty(true);
        return;
    }

    ChartAsyncMap& cache = chartAsyncMap();
    // These references also keep the charts counted as in use by the cache's budget while the tile
    // is drawn.
    std::vector<std::shared_ptr<const Chart>> charts;
    std::vector<ChartHeaderRef> missing;
    for (const ChartHeaderRef& header : headers) {
        // Two levels of optional: an empty outer one means the load has not settled, an empty
        // inner one means it settled without a chart.
        const auto settled = cache.settled(header);
        if (!settled)
            missing.push_back(header);
        else if (*settled && **settled)
            charts.push_back(**settled);
        // Settled without a chart (a file gone, an update, a cell that does not convert): the
        // tile draws the charts that did load instead of waiting for ever.
    }
    if (!missing.empty()) {
        // The pass ends instead of holding a pool thread until the loads finish; chartLoaded()
        // leads to the next attempt.
        cache.request(std::move(missing));
        return;
    }
    // The quick image is the background of the final one, so without it no final image is made.
    const QImage quick = tile.quickImage();
    if (quick.isNull())
        return;

    QImage image = blankImage(rect, ratio);
    QPainter painter(&image);
    painter.drawImage(whole, quick);
    std::vector<std::shared_ptr<const Chart>> chosen = clipToCoverage(charts, geo);
    // Larger extents go first, so smaller charts paint over them where they overlap. The area is
    // in square degrees, and equal areas keep the order they were chosen in.
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
        return a->extent().width * a->extent().height > b->extent().width * b->extent().height;
    });
    // A symbol or label whose position lies just outside the tile paints into it all the same:
    // drawn by the tile that holds its position only, it was cut at the seam.
    const double reach = Feature::kMarkReach;
    // The tile widened by the reach on each side, passed beside the tile's own area so that
    // features() can also return marks positioned just outside.
    const GeoRect marks = geoOf(map, rect.adjusted(-reach, -reach, reach, reach));
    {
        // The block ends this object's life before painter.end(), as it works on that painter.
        YUpPainter yUp(painter, rect.height());
        for (const auto& chart : chosen)
            for (const auto& feature : drawingOrder(chart->features(map.scale(), geo, marks)))
                if (feature->isDrawn())
                    feature->draw(painter, map, rect);
    }
    // Painting must be finished before the image is moved into the tile, because the painter still
    // refers to it.
    painter.end();
    tile.setFinalImage(std::move(image));
    // Set after the image is stored, so whoever reacts to the progress finds the image there.
    tile.setProgress(true);
}

} // namespace marlix
