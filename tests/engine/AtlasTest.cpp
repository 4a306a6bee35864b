// The atlas: the tile grid and keys, the drawing order, and tiles rendered offscreen over real
// exchange sets (the Maui approach and harbour cells, with coverage areas; the ECDIS Chart 1
// cells, without) with a recording view — the quick image first, the final one once the chart
// cache has loaded; a truncated cell, a catalog hidden and reloaded, and the main thread reading
// tiles while the engine pool renders them. Probe positions were checked with ogrinfo (GDAL).

#include "EngineFixtures.h"
#include "SteppedExecutor.h"
#include "charts/s57/S57CatalogRecord.h"
#include "chartwindow/BaseChartModel.h"
#include "core/S57Controller.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Chart.h"
#include "engine/render/FeatureClasses.h"
#include "engine/render/Librarian.h"
#include "engine/render/SettingsEnginePeers.h"
#include "engine/render/Style.h"
#include "engine/render/World.h"
#include "charts/s52/S52Render.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <deque>
#include <typeinfo>
#include <sstream>

namespace marlix::test::atlas_test {
namespace {

class RecordingView : public AtlasView {
public:
    void setNeedsDisplay() override { ++whole; }
    void setNeedsDisplayInRect(const QRectF& rect) override { rects.push_back(rect); }
    int whole = 0;
    std::vector<QRectF> rects;
};

const char* const kApproach = "s57/maui/US4HA23M_ENC_ROOT/CATALOG.031";
const char* const kHarbour = "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031";
const char* const kChart1 = "ecdis-chart1/ENC_ROOT/CATALOG.031";
// Land in both Maui cells; a depth area of 9.1 m in the harbour cell over 5.4 m in the approach
// cell (inside the harbour's coverage, some 50 m from either area's edge).
const QPointF kMauiLand(-156.66, 20.88);
const QPointF kMauiDepth(-156.689119, 20.899048);
// Land in the Chart 1 cell AA5C1FOO.
const QPointF kChart1Land(-5.012877, 15.113053);
// Open sea, far from any test cell.
const QPointF kPacific(-140.0, 10.0);

QColor token(const char* name)
{
    const auto ccie = Style::sharedS52Render().s52CcieForToken(name);
    EXPECT_TRUE(ccie) << name;
    return ccie ? ccie->color() : QColor();
}

class AtlasTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        controller_->setScale(20000);
        controller_->chartSize();
        atlas_->setView(view_);
    }

    std::shared_ptr<const Map> map() const { return std::make_shared<const Map>(nullptr, controller_); }
    void setScale(int scale)
    {
        controller_->setScale(scale);
        controller_->chartSize();
    }
    // A 256-point tile centred on a position.
    static QRectF tileAround(const Map& map, const QPointF& lonLat)
    {
        const QPointF c = map.pointOf(lonLat);
        return {std::round(c.x()) - 128, std::round(c.y()) - 128, 256, 256};
    }
    static QColor probe(const QImage& image, const QRectF& tile, const Map& map, const QPointF& lonLat)
    {
        const QPointF p = map.pointOf(lonLat);
        return image.pixelColor(int(p.x() - tile.x()), int(tile.y() + tile.height() - p.y()));
    }
    // One display pass over the tile alone (dirty and visible rectangle the same).
    QImage pass(const std::shared_ptr<const Map>& m, const QRectF& tile)
    {
        QImage image = atlas_->tileImage(m, tile, tile);
        pump();
        return image;
    }
    std::shared_ptr<Tile> tile(const std::shared_ptr<const Map>& m, const QRectF& rect)
    {
        return atlas_->tileScramMap()->tile(TileKey(m, rect));
    }

    std::shared_ptr<S57Controller> controller_ = std::make_shared<S57Controller>();
    std::shared_ptr<RecordingView> view_ = std::make_shared<RecordingView>();
};

TEST(AtlasGrid, TilesOfTheVisibleArea)
{
    struct Case {
        const char* name;
        QRectF dirty, visible;
        std::vector<QRectF> tiles;
    };
    std::vector<QRectF> twelve;
    for (double x : {0, 256, 512, 768})
        for (double y : {0, 256, 512})
            twelve.emplace_back(x, y, 256, 256);
    const std::vector<Case> cases = {
        {"the visible rectangle itself", {10, 20, 300, 200}, {10, 20, 300, 200}, {{10, 20, 300, 200}}},
        {"column by column, each from the lowest y", {256, 256, 256, 256}, {0, 0, 1000, 600}, twelve},
        {"a dirty rectangle far away steps back by division", {256.0 * 100000, 0, 256, 600}, {0, 0, 300, 600},
         {{0, 0, 256, 600}, {256, 0, 256, 600}}},
        {"one far before it starts at the visible origin", {-256.0 * 100000, -600, 256, 600}, {0, 0, 300, 600},
         {{0, 0, 256, 600}, {256, 0, 256, 600}}},
        {"no width", {0, 0, 0, 256}, {0, 0, 1000, 600}, {}},
        {"no height", {0, 0, 256, -1}, {0, 0, 1000, 600}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Atlas::tileGrid(c.dirty, c.visible), c.tiles);
    }
}

TEST(AtlasGrid, KeysDifferByScaleAndTurnAndAgreeOtherwise)
{
    auto controller = std::make_shared<S57Controller>();
    controller->setScale(20000);
    controller->chartSize();
    const QRectF r(0, 0, 256, 256);
    const TileKey a(std::make_shared<const Map>(nullptr, controller), r);
    const TileKey same(std::make_shared<const Map>(nullptr, controller), r);
    EXPECT_EQ(a, same);
    EXPECT_EQ(TileKey::hash(a), TileKey::hash(same));
    EXPECT_TRUE(a.description().startsWith("[20000][(0, 0, 256, 256)]")) << a.description().toStdString();
    EXPECT_FALSE(a == TileKey(a.map(), QRectF(0, 0, 256, 255)));
    controller->setRotate(30);
    const TileKey turned(std::make_shared<const Map>(nullptr, controller), r);
    EXPECT_FALSE(a == turned);
    controller->setRotate(0);
    controller->setScale(20001);
    controller->chartSize();
    EXPECT_FALSE(a == TileKey(std::make_shared<const Map>(nullptr, controller), r));
}

TEST(AtlasOrder, DrawOrderThenDepthsDeepestFirstThenReverseChartOrder)
{
    auto depth = [](float minimum, float maximum) {
        auto f = std::make_shared<DepthFeature>();
        f->minimum = minimum;
        f->maximum = maximum;
        return f;
    };
    const float nan = std::nanf("");
    const auto shallow = depth(2, 5);
    const auto deep = depth(10, 20);
    const auto deeperMax = depth(10, 30);
    const auto unknown = depth(nan, 5);
    const auto twinA = depth(3, 4);
    const auto twinB = depth(3, 4);
    const auto plainA = std::make_shared<Feature>();  // order 20
    const auto plainB = std::make_shared<Feature>();
    const auto land = std::make_shared<LandFeature>();  // order 8
    const std::vector<std::shared_ptr<Feature>> in = {plainA, shallow, twinA, deep, land, unknown, plainB,
                                                      deeperMax, twinB};
    const std::vector<std::shared_ptr<Feature>> expected = {unknown, deeperMax, deep, twinA, twinB, shallow,
                                                            land, plainB, plainA};
    EXPECT_EQ(Atlas::drawingOrder(in), expected);
}

TEST_F(AtlasTest, MauiQuickImageThenChartsWithTheHarbourOverTheApproach)
{
    Library library;
    library.add(dataPath(kApproach));
    library.add(dataPath(kHarbour));
    library.reload();
    const auto m = map();
    const QRectF land = tileAround(*m, kMauiLand);
    const QRectF depth = tileAround(*m, kMauiDepth);
    ASSERT_EQ(Librarian::chartHeaders(m->scale(), {-156.7, 20.89, 0.02, 0.02}).size(), 2u);

    // Nothing yet: the placeholder, and the tile is asked for.
    const QImage placeholder = atlas_->tileImage(m, depth, depth);
    EXPECT_EQ(placeholder.size(), Atlas::placeholder().size());
    EXPECT_GT(executor_->queued(), 0u);
    pump();

    // The first pass made the quick image (world picture and frame) and asked for both charts.
    const QImage quick = tile(m, depth)->quickImage();
    ASSERT_FALSE(quick.isNull());
    EXPECT_TRUE(tile(m, depth)->finalImage().isNull());
    EXPECT_EQ(quick.pixelColor(0, 128), Atlas::frameColor());
    EXPECT_EQ(quick.pixelColor(128, 255), Atlas::frameColor());
    const QImage& picture = BaseChartModel::baseChart()->baseChartImage();
    const QPointF at = World::shared().pixel(*m, m->pointOf(kMauiDepth));
    // Smoothly scaled: within the colours of the picture pixels around that one.
    const QColor seen = quick.pixelColor(128, 128);
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = picture.pixelColor(int(at.x()) + dx, int(at.y()) + dy);
            const int rgb[3] = {c.red(), c.green(), c.blue()};
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], rgb[i]);
                high[i] = std::max(high[i], rgb[i]);
            }
        }
    const int got[3] = {seen.red(), seen.green(), seen.blue()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(got[i], low[i] - 2) << i;
        EXPECT_LE(got[i], high[i] + 2) << i;
    }
    std::vector<std::string> complete;
    std::istringstream lines(report_.str());
    for (std::string line; std::getline(lines, line);)
        if (line.find("complete [") != std::string::npos)
            complete.push_back(line);
    std::sort(complete.begin(), complete.end());
    EXPECT_EQ(complete, (std::vector<std::string>{"[ chart ] complete [ US4HA23M.000 ]",
                                                  "[ chart ] complete [ US5HA24M.000 ]"}));
    EXPECT_GE(view_->whole, 2);  // one redraw per loaded chart
    EXPECT_FALSE(view_->rects.empty());
    EXPECT_EQ(view_->rects.front(), depth);

    // The next pass draws the charts over it; until then the view gets the quick image.
    EXPECT_EQ(pass(m, depth), quick);
    const QImage finalImage = tile(m, depth)->finalImage();
    EXPECT_EQ(atlas_->tileImage(m, depth, depth), finalImage);
    ASSERT_FALSE(finalImage.isNull());
    EXPECT_TRUE(tile(m, depth)->quickImage().isNull());
    EXPECT_TRUE(atlas_->tileScramMap()->isCompleted(TileKey(m, depth)));
    EXPECT_EQ(probe(finalImage, depth, *m, kMauiDepth), token("DEPDW"));
    pass(m, land);
    pass(m, land);
    const QImage landImage = tile(m, land)->finalImage();
    ASSERT_FALSE(landImage.isNull());
    EXPECT_EQ(probe(landImage, land, *m, kMauiLand), token("LANDA"));

    // A catalog hidden and the index rebuilt: the tiles go, the view redraws, the harbour leaves.
    const int redraws = view_->whole;
    library.model.catalogs().back()->setVisible(false);
    library.reload();
    EXPECT_EQ(view_->whole, redraws + 1);
    EXPECT_TRUE(tile(m, depth)->finalImage().isNull());
    pass(m, depth);
    pass(m, depth);
    const QImage approachOnly = tile(m, depth)->finalImage();
    ASSERT_FALSE(approachOnly.isNull());
    EXPECT_EQ(probe(approachOnly, depth, *m, kMauiDepth), token("DEPMD"));
}

TEST_F(AtlasTest, ATruncatedCellIsSettledAndTheOthersAreDrawn)
{
    QTemporaryDir dir;
    const QString set = dir.filePath("US5HA24M_ENC_ROOT");
    ASSERT_TRUE(QDir().mkpath(set + "/US5HA24M"));
    ASSERT_TRUE(QFile::copy(dataPath(kHarbour), set + "/CATALOG.031"));
    QFile source(dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile cut(set + "/US5HA24M/US5HA24M.000");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Cut inside the data descriptive record: no record of the cell can be read.
    cut.write(source.read(100));
    cut.close();

    Library library;
    library.add(dataPath(kApproach));
    library.add(set + "/CATALOG.031");
    library.reload();
    const auto m = map();
    const QRectF depth = tileAround(*m, kMauiDepth);
    pass(m, depth);
    EXPECT_EQ(report_.str().find("complete [ US5HA24M.000 ]"), std::string::npos);
    const auto harbour = Librarian::chartHeaderIndex()->find("US5HA24M.000");
    ASSERT_TRUE(harbour);
    EXPECT_TRUE(atlas_->chartAsyncMap().isCompleted(harbour));
    pass(m, depth);
    const QImage image = tile(m, depth)->finalImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(probe(image, depth, *m, kMauiDepth), token("DEPMD"));
}

TEST_F(AtlasTest, ChartCacheBatchOfThreeWithOneFailing)
{
    Library library;
    library.add(dataPath(kApproach));
    library.add(dataPath(kHarbour));
    library.reload();
    const auto index = Librarian::chartHeaderIndex();
    auto record = std::make_shared<S57CatalogRecord>();
    record->setPath(QDir::temp().filePath("no-such-dir/XX5GONE1.000").toStdString());
    const auto gone = ChartHeader::make(record);
    ASSERT_TRUE(gone);
    pump();
    const int before = view_->whole;
    atlas_->chartAsyncMap().request({index->find("US4HA23M.000"), index->find("US5HA24M.000"), gone});
    pump();
    std::vector<std::string> lines;
    std::istringstream in(report_.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" ] complete [") != std::string::npos; }),
              2);
    EXPECT_EQ(lines.front(), "[ chart ] concurrent starting");
    EXPECT_EQ(lines.back(), "[ chart ] concurrent completed");
    EXPECT_EQ(view_->whole, before + 3);
    EXPECT_TRUE(atlas_->chartAsyncMap().isCompleted(gone));
    EXPECT_FALSE(atlas_->chartAsyncMap().value(gone));
    // Asked again: settled, nothing loads.
    atlas_->chartAsyncMap().request({gone});
    pump();
    EXPECT_EQ(view_->whole, before + 3);
}

TEST_F(AtlasTest, OneCacheEntryPerCellFileName)
{
    // The same cell name in two exchange sets: the first asked for is loaded, the other shares it.
    auto header = [](const QString& path) {
        auto record = std::make_shared<S57CatalogRecord>();
        record->setPath(path.toStdString());
        return ChartHeader::make(record);
    };
    const auto real = header(dataPath("s57/maui/US4HA23M_ENC_ROOT/US4HA23M/US4HA23M.000"));
    const auto other = header(QDir::temp().filePath("elsewhere/US4HA23M.000"));
    ASSERT_TRUE(real && other);
    atlas_->chartAsyncMap().request({real, other});
    pump();
    const std::string report = report_.str();
    EXPECT_EQ(report.find("request [ US4HA23M.000 ]"), report.rfind("request [ US4HA23M.000 ]"));
    const auto shared = atlas_->chartAsyncMap().value(other);
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, atlas_->chartAsyncMap().value(real));
}

TEST_F(AtlasTest, Chart1CellsWithoutCoverageAreClippedByTheirExtent)
{
    Library library;
    library.add(dataPath(kChart1));
    library.reload();
    const auto foo = Librarian::chartHeaderIndex()->find("AA5C1FOO.000");
    ASSERT_TRUE(foo);
    // A display scale at which the cell's paper height is 2 m.
    setScale(static_cast<int>(foo->height() * 1609.344 / 2));
    const auto m = map();
    const QRectF land = tileAround(*m, kChart1Land);
    pass(m, land);
    pass(m, land);
    const QImage image = tile(m, land)->finalImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(probe(image, land, *m, kChart1Land), token("LANDA"));
}

TEST_F(AtlasTest, ATileWithNoChartIsFinishedAfterOnePass)
{
    Library library;
    library.add(dataPath(kApproach));
    library.reload();
    const auto m = map();
    const QRectF sea = tileAround(*m, kPacific);
    pass(m, sea);
    const auto t = tile(m, sea);
    EXPECT_TRUE(t->empty());
    EXPECT_FALSE(t->quickImage().isNull());
    EXPECT_TRUE(atlas_->tileScramMap()->isCompleted(TileKey(m, sea)));
    EXPECT_EQ(atlas_->tileImage(m, sea, sea), t->quickImage());
    EXPECT_EQ(executor_->queued(), 0u);
    // An empty dirty rectangle gives the placeholder and asks for nothing.
    EXPECT_EQ(atlas_->tileImage(m, QRectF(0, 0, 0, 0), sea), Atlas::placeholder());
    EXPECT_EQ(executor_->queued(), 0u);
}

// Budgets of two tiles and of no chart at all: tiles and charts beyond them leave, least recently
// used first, and a tile drawn again after both its image and its charts left is the same picture.
TEST_F(AtlasTest, ATileDrawnAgainAfterItsImageAndChartsLeftIsTheSame)
{
    const std::size_t tileBytes = 256 * 256 * 4 + Tile::kBytesPerTile;
    atlas_ = Atlas::make({executor_, &report_, nullptr, 2 * tileBytes, 1});
    atlas_->setView(view_);
    Library library;
    library.add(dataPath(kApproach));
    library.add(dataPath(kHarbour));
    library.add(dataPath(kChart1));
    library.reload();
    const auto m = map();
    const QRectF depth = tileAround(*m, kMauiDepth);
    pass(m, depth);
    pass(m, depth);
    const QImage first = tile(m, depth)->finalImage();
    ASSERT_FALSE(first.isNull());

    // Two more tiles: the first leaves, with its key no longer finished.
    const auto tiles = atlas_->tileScramMap();
    for (const QRectF& other : {depth.translated(256, 0), depth.translated(0, 256)}) {
        pass(m, other);
        pass(m, other);
        EXPECT_FALSE(tile(m, other)->finalImage().isNull());
    }
    EXPECT_FALSE(tiles->contains(TileKey(m, depth)));
    EXPECT_FALSE(tiles->isCompleted(TileKey(m, depth)));
    EXPECT_LE(tiles->cost(), 2 * tileBytes);

    // Two other cells loaded in batches of their own: the Maui charts, used two batches ago and
    // held by nothing, leave.
    const auto index = Librarian::chartHeaderIndex();
    auto& charts = atlas_->chartAsyncMap();
    for (const char* cell : {"AA5C1FOO.000", "AA5C1HIO.000"}) {
        charts.request({index->find(cell)});
        pump();
    }
    EXPECT_FALSE(charts.isCompleted(index->find("US4HA23M.000")));
    EXPECT_FALSE(charts.isCompleted(index->find("US5HA24M.000")));
    EXPECT_GT(Atlas::chartBytes(*index->find("US4HA23M.000")), 1u);

    // Drawn again: both charts load a second time, and the picture is the same, pixel for pixel.
    for (int i = 0; i < 3 && tile(m, depth)->finalImage().isNull(); ++i)
        pass(m, depth);
    const QImage again = tile(m, depth)->finalImage();
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again, first);
    const std::string report = report_.str();
    for (const char* cell : {"complete [ US4HA23M.000 ]", "complete [ US5HA24M.000 ]"})
        EXPECT_NE(report.find(cell), report.rfind(cell)) << cell;
}

// A view drawn in two tiles is the view drawn in one about a mark just left of their seam: a
// feature that meets only the left tile paints its symbol into the right one too, which drew
// nothing of it and cut the symbol at the seam. The first small feature of the Chart 1 cells whose
// symbol reaches past its extent and the seam, where the charts paint every pixel compared.
TEST_F(AtlasTest, AMarkNearASeamIsDrawnWholeByBothTiles)
{
    Library library;
    library.add(dataPath(kChart1));
    library.reload();
    const auto m = map();
    const auto finished = [&](const QRectF& rect, const QRectF& visible) {
        QImage image;
        for (int i = 0; i < 3 && image.isNull(); ++i) {
            atlas_->tileImage(m, rect, visible);
            pump();
            image = tile(m, rect)->finalImage();
        }
        return image;
    };
    int tried = 0;
    for (const auto& header : Librarian::chartHeaderIndex()->headers()) {
        const QString cell = header->key();
        // The atlas's own chart: its features keep the rectangles their symbols were drawn in.
        atlas_->chartAsyncMap().request({header});
        pump();
        const auto loaded = atlas_->chartAsyncMap().value(header);
        ASSERT_TRUE(loaded && *loaded);
        const std::shared_ptr<const Chart> chart = *loaded;
        for (const auto& feature : chart->features()) {
            if (tried > 0)
                break;
            if (typeid(*feature) != typeid(Feature) || !feature->hasPositions())
                continue;
            const GeoRect e = feature->extent();
            const QPointF low = m->pointOf(QPointF(e.x, e.y));
            const QPointF high = m->pointOf(QPointF(e.x + e.width, e.y + e.height));
            if (high.x() - low.x() > 20 || high.y() - low.y() > 20)
                continue;
            // The seam 2 points right of the feature; tiles on whole points as a view's.
            const double seam = std::ceil(high.x()) + 2;
            const QRectF left(seam - 256, std::round((low.y() + high.y()) / 2) - 128, 256, 256);
            const QRectF both = left.adjusted(0, 0, 256, 0);
            const QImage one = finished(both, both);
            ASSERT_FALSE(one.isNull());
            const std::optional<QRectF> symbol = feature->hitRect(*m);
            if (!symbol || symbol->right() < seam + 2)
                continue;
            // 40 points either side of the seam and about the mark, painted opaque.
            const QRect window(256 - 40, 128 - 40, 80, 80);
            bool opaque = true;
            for (int y = window.top(); y <= window.bottom() && opaque; ++y)
                for (int x = window.left(); x <= window.right() && opaque; ++x)
                    opaque = qAlpha(one.pixel(x, y)) == 255;
            if (!opaque)
                continue;
            ++tried;
            const QImage halves[2] = {finished(left, both), finished(left.translated(256, 0), both)};
            ASSERT_FALSE(halves[0].isNull() || halves[1].isNull());
            int differ = 0;
            for (int y = window.top(); y <= window.bottom(); ++y)
                for (int x = window.left(); x <= window.right(); ++x)
                    differ += one.pixel(x, y) != halves[x / 256].pixel(x % 256, y);
            EXPECT_EQ(differ, 0) << cell.toStdString() << " " << feature->objectType().caseName();
        }
    }
    EXPECT_EQ(tried, 1);
}

// The main thread reads tiles while the engine pool renders eight of them (run under ASan, and
// ThreadSanitizer in the race tree).
TEST(AtlasRace, TheMainThreadReadsTilesWhileEightRender)
{
    if (!S52::shared())
        S52::loadShared();
    Library library;
    library.add(dataPath(kApproach));
    library.add(dataPath(kHarbour));
    library.reload();
    auto controller = std::make_shared<S57Controller>();
    controller->setScale(20000);
    controller->chartSize();
    const auto m = std::make_shared<const Map>(nullptr, controller);
    std::ostringstream report;
    const auto atlas = Atlas::make({nullptr, &report, nullptr});
    const QPointF c = m->pointOf(kMauiDepth);
    const QRectF visible(std::round(c.x()) - 512, std::round(c.y()) - 256, 1024, 512);
    const QRectF first(visible.x(), visible.y(), 256, 256);
    const std::vector<QRectF> grid = Atlas::tileGrid(first, visible);
    ASSERT_EQ(grid.size(), 8u);
    const bool done = MainQueue::waitServing(
        [&] {
            bool all = true;
            for (const QRectF& r : grid) {
                const QImage image = atlas->tileImage(m, r, visible);
                EXPECT_FALSE(image.isNull());
                all = all && atlas->tileScramMap()->isCompleted(TileKey(m, r));
            }
            return all;
        },
        std::chrono::seconds(120));
    EXPECT_TRUE(done);
    Librarian::reloadCatalogs({});
}

TEST(SettingsEnginePeers, ASaveReplacesTheSharedTilesAndRedrawsTheView)
{
    auto view = std::make_shared<RecordingView>();
    sharedAtlas().setView(view);
    const auto before = sharedAtlas().tileScramMap();
    SettingsEnginePeers().resetEngineTiles();
    EXPECT_NE(sharedAtlas().tileScramMap(), before);
    EXPECT_EQ(view->whole, 1);
    sharedAtlas().setView({});
}

} // namespace
} // namespace marlix::test::atlas_test
