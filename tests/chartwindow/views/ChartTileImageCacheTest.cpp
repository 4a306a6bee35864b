// The tile-image caches and the chart-view delegate that feeds them.

#include "chartwindow/CachedImageChartViewDelegate.h"
#include "chartwindow/ChartTileImageCache.h"
#include "platform/YUpPainter.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marlix {
namespace {

class TileCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChartTileImageCache::chartImageCache().reset();
        ChartTileImageCache::overviewCache().reset();
        bind(ChartTileImageCache::chartImageCache(), chartRedisplays);
        bind(ChartTileImageCache::overviewCache(), overviewRedisplays);
    }
    void TearDown() override
    {
        ChartTileImageCache::chartImageCache().reset();
        ChartTileImageCache::overviewCache().reset();
    }
    static void bind(ChartTileImageCache& cache, int& counter)
    {
        cache.bindView(nullptr, [&counter](bool) { ++counter; });
    }
    // Draws a rect through the cache on a throw-away 1024-point square target.
    static void drawSomething(ChartTileImageCache& cache, const QRectF& rect)
    {
        QImage target(1024, 1024, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        painter.setTransform(YUpPainter::flip(1024));
        cache.drawThroughCache(painter, rect, [](QPainter&, const QRectF&) {});
    }

    int chartRedisplays = 0;
    int overviewRedisplays = 0;
    CachedImageChartViewDelegate delegate;
};

TEST_F(TileCacheTest, ZoomEventsSwitchTheCacheAtTheThreshold)
{
    ChartTileImageCache& chart = ChartTileImageCache::chartImageCache();
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();

    delegate.chartViewDidZoomToScale(1000000);
    EXPECT_TRUE(chart.isActive());
    drawSomething(overview, QRectF(0, 0, 100, 100));
    EXPECT_EQ(overview.tileCount(), 1u);

    // 1:150000 is not above the threshold: the tiles go at once and the cache is inactive.
    overviewRedisplays = 0;
    delegate.chartViewDidZoomToScale(150000);
    EXPECT_EQ(overview.tileCount(), 0u);
    EXPECT_EQ(overviewRedisplays, 1);
    EXPECT_TRUE(overview.isInactive());
    EXPECT_TRUE(chart.isInactive());
    int direct = 0;
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&target);
        overview.drawThroughCache(painter, QRectF(0, 0, 64, 64), [&](QPainter&, const QRectF&) { ++direct; });
    }
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(overview.tileCount(), 0u);

    delegate.chartViewDidZoomToScale(150001);
    EXPECT_FALSE(overview.isInactive());
    EXPECT_EQ(overview.scale(), 150001);
    EXPECT_EQ(chart.scale(), 150001);
}

TEST_F(TileCacheTest, RasterChartViewSuspendsTheCacheButNotTheScale)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    drawSomething(overview, QRectF(0, 0, 10, 10));
    ASSERT_EQ(overview.tileCount(), 1u);

    delegate.viewMenuOption(ChartViewDelegate::kOptionRasterChartView, true);
    EXPECT_TRUE(overview.isInactive()); // drops the tile it still held
    EXPECT_EQ(overview.tileCount(), 0u);
    delegate.chartViewDidZoomToScale(3000000);
    EXPECT_EQ(overview.scale(), 3000000);
    EXPECT_FALSE(overview.isActive());

    // Other options change nothing; switching the raster view off makes it active at once.
    delegate.viewMenuOption(ChartViewDelegate::kOptionBorders, false);
    EXPECT_FALSE(overview.isActive());
    delegate.viewMenuOption(ChartViewDelegate::kOptionRasterChartView, false);
    EXPECT_TRUE(overview.isActive());
    EXPECT_TRUE(ChartTileImageCache::chartImageCache().isActive());
}

TEST_F(TileCacheTest, ChartEventsClearBothCachesAndRedisplayTheirViews)
{
    struct Case {
        const char* name;
        std::function<void(CachedImageChartViewDelegate&)> report;
        bool clears;
    };
    const Case cases[] = {
        {"cell loaded", [](auto& d) { d.chartViewDidLoadS57Chart(nullptr, nullptr); }, true},
        {"cell unloaded", [](auto& d) { d.chartViewDidUnloadS57Chart(nullptr, nullptr); }, true},
        {"raster chart unloaded", [](auto& d) { d.chartViewDidUnloadBSBChart(nullptr); }, true},
        {"raster chart about to unload", [](auto& d) { d.chartViewWillUnloadBSBChart(nullptr); }, false},
        {"catalog unloaded", [](auto& d) { d.chartViewDidUnloadItem(nullptr); }, false},
        {"scrolled", [](auto& d) { d.chartViewDidScrollToPoint(QPointF(5, 5)); }, false},
        {"will zoom", [](auto& d) { d.chartViewWillZoomToScale(20000); }, false},
    };
    delegate.chartViewDidZoomToScale(3000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawSomething(ChartTileImageCache::chartImageCache(), QRectF(0, 0, 10, 10));
        drawSomething(ChartTileImageCache::overviewCache(), QRectF(0, 0, 10, 10));
        chartRedisplays = overviewRedisplays = 0;
        c.report(delegate);
        EXPECT_EQ(ChartTileImageCache::chartImageCache().tileCount(), c.clears ? 0u : 1u);
        EXPECT_EQ(ChartTileImageCache::overviewCache().tileCount(), c.clears ? 0u : 1u);
        EXPECT_EQ(chartRedisplays, c.clears ? 1 : 0);
        EXPECT_EQ(overviewRedisplays, c.clears ? 1 : 0);
        EXPECT_EQ(ChartTileImageCache::chartImageCache().scale(), 3000000);
    }
}

TEST_F(TileCacheTest, UnboundOrDestroyedViewIsNotRedisplayed)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    int calls = 0;
    {
        QWidget view;
        overview.bindView(&view, [&](bool) { ++calls; });
        overview.clear(true);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_FALSE(overview.isBound());
    overview.clear(true);
    EXPECT_EQ(calls, 1);
}

// A dirty rect spanning tiles draws every tile it meets, each through one offscreen rendering,
// and the picture is the one drawing directly would give.
TEST_F(TileCacheTest, EveryTileTheRectMeetsIsDrawnAndMatchesDirectDrawing)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    const auto drawChart = [](QPainter& painter, const QRectF&) {
        painter.fillRect(QRectF(490, 500, 44, 30), Qt::red);    // across x = 512 and y = 512
        painter.fillRect(QRectF(100, 600, 20, 10), Qt::blue);   // upper-left tile only
    };
    const QRectF dirty(480, 480, 64, 64); // centre (512, 512): four tiles meet it
    QImage cached(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    cached.fill(Qt::white);
    {
        QPainter painter(&cached);
        painter.setTransform(YUpPainter::flip(1024));
        overview.drawThroughCache(painter, dirty, drawChart);
    }
    EXPECT_EQ(overview.tileCount(), 4u);
    EXPECT_EQ(overview.renderCount(), 4u);
    for (double x : {0.0, 512.0})
        for (double y : {0.0, 512.0})
            EXPECT_TRUE(overview.hasTile(ChartTileImageCache::tileKey(x, y))) << x << "," << y;

    QImage direct(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::white);
    {
        QPainter painter(&direct);
        painter.setTransform(YUpPainter::flip(1024));
        drawChart(painter, QRectF(0, 0, 1024, 1024));
    }
    EXPECT_EQ(cached, direct);
    // y up: chart (500, 505) is image row 1024 - 505.
    EXPECT_EQ(cached.pixelColor(500, 1024 - 505), QColor(Qt::red));
    EXPECT_EQ(cached.pixelColor(520, 1024 - 520), QColor(Qt::red));
    EXPECT_EQ(cached.pixelColor(110, 1024 - 605), QColor(Qt::blue));

    // Later draws copy the stored tiles: the drawing function is not called again.
    int calls = 0;
    QImage again(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::white);
    {
        QPainter painter(&again);
        painter.setTransform(YUpPainter::flip(1024));
        overview.drawThroughCache(painter, QRectF(0, 0, 1024, 1024), [&](QPainter& p, const QRectF& r) {
            ++calls;
            drawChart(p, r);
        });
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(again, direct);
}

// A clear keeps a few of its tiles' images for the next pass to render into: that pass draws
// what drawing directly gives (nothing of the picture before the clear shows through), it lets
// go of the spares it did not take, and an inactive cache keeps none.
TEST_F(TileCacheTest, APassAfterAClearRendersIntoTheClearedImagesAndShowsNothingOld)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    const auto drawInto = [&](const QRectF& rect, const ChartTileImageCache::DrawFunction& draw) {
        QImage target(1536, 1536, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setTransform(YUpPainter::flip(1536));
        overview.drawThroughCache(painter, rect, draw);
        painter.end();
        return target;
    };
    const auto before = [](QPainter& painter, const QRectF&) { painter.fillRect(QRectF(0, 0, 1536, 1536), Qt::red); };
    const auto after = [](QPainter& painter, const QRectF&) { painter.fillRect(QRectF(500, 500, 30, 30), Qt::blue); };
    drawInto(QRectF(0, 0, 1536, 1536), before);
    ASSERT_EQ(overview.tileCount(), 9u);

    overview.clear(false);
    EXPECT_EQ(overview.tileCount(), 0u);
    EXPECT_EQ(overview.spareCount(), ChartTileImageCache::kSpareTiles);
    const QRectF dirty(480, 480, 64, 64); // four tiles: each takes a spare
    const QImage cached = drawInto(dirty, after);
    EXPECT_EQ(overview.renderCount(), 9u + 4u);
    EXPECT_EQ(overview.spareCount(), 0u);
    QImage direct(1536, 1536, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::white);
    {
        QPainter painter(&direct);
        painter.setTransform(YUpPainter::flip(1536));
        painter.setClipRect(QRectF(0, 0, 1024, 1024));
        after(painter, QRectF());
    }
    EXPECT_EQ(cached, direct);

    // A pass over one tile lets the three spares it did not take go.
    overview.clear(false);
    drawInto(QRectF(10, 10, 20, 20), after);
    EXPECT_EQ(overview.spareCount(), 0u);
    // An inactive cache keeps no spare.
    drawInto(dirty, after);
    overview.clear(false);
    ASSERT_GT(overview.spareCount(), 0u);
    overview.applyEvent(ChartTileImageCache::kEventZoom, 50000);
    EXPECT_TRUE(overview.isInactive());
    EXPECT_EQ(overview.spareCount(), 0u);
}

// A tile whose drawing says its picture is not whole yet is drawn that once and not kept; the
// next pass renders it again and keeps it. Outside a tile's rendering the ask does nothing.
TEST_F(TileCacheTest, ATileDrawnWithoutWhatIsStillToComeIsNotKept)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    bool whole = false;
    const auto draw = [&](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, whole ? Qt::green : Qt::red);
        if (!whole)
            overview.keepNothingOfTheTileBeingRendered();
    };
    const auto drawInto = [&] {
        QImage target(512, 512, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        painter.setTransform(YUpPainter::flip(512));
        overview.drawThroughCache(painter, QRectF(10, 10, 20, 20), draw);
        painter.end();
        return target.pixelColor(20, 512 - 20);
    };
    overview.keepNothingOfTheTileBeingRendered();
    EXPECT_EQ(drawInto(), QColor(Qt::red)) << "drawn all the same";
    EXPECT_EQ(overview.tileCount(), 0u);
    whole = true;
    EXPECT_EQ(drawInto(), QColor(Qt::green));
    EXPECT_EQ(overview.tileCount(), 1u);
    EXPECT_EQ(overview.renderCount(), 2u);
}

// A budget of two tiles: a pass keeps all the tiles it draws, the least recently drawn leave
// after it, and a view drawn again from re-rendered tiles is the same picture.
TEST_F(TileCacheTest, TilesBeyondTheBudgetLeaveLeastRecentlyDrawnFirst)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    const std::size_t tileBytes = 512 * 512 * 4;
    overview.setBudgetBytes(2 * tileBytes);
    const auto drawChart = [](QPainter& painter, const QRectF&) {
        painter.fillRect(QRectF(490, 500, 44, 30), Qt::red);
        painter.fillRect(QRectF(100, 600, 20, 10), Qt::blue);
        painter.fillRect(QRectF(1100, 100, 30, 30), Qt::green);
    };
    const auto drawn = [&](const QRectF& rect) {
        QImage image(1536, 1024, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setTransform(YUpPainter::flip(1024));
            overview.drawThroughCache(painter, rect, drawChart);
        }
        return image;
    };
    const QRectF view(0, 0, 1024, 1024);
    const QImage first = drawn(view);
    EXPECT_EQ(overview.tileCount(), 4u); // the pass's own tiles stay, over the budget
    EXPECT_EQ(overview.bytes(), 4 * tileBytes);

    drawn(QRectF(1024, 0, 512, 512));
    EXPECT_EQ(overview.tileCount(), 2u);
    EXPECT_EQ(overview.bytes(), 2 * tileBytes);
    EXPECT_TRUE(overview.hasTile(ChartTileImageCache::tileKey(1024, 0)));
    EXPECT_TRUE(overview.hasTile(ChartTileImageCache::tileKey(512, 512))); // the last of the first pass
    EXPECT_FALSE(overview.hasTile(ChartTileImageCache::tileKey(0, 0)));

    const uint64_t rendered = overview.renderCount();
    EXPECT_EQ(drawn(view), first);
    EXPECT_EQ(overview.renderCount(), rendered + 3);
}

TEST_F(TileCacheTest, TilesRenderAtTheDevicePixelRatio)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    QImage target(2048, 2048, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        painter.setTransform(YUpPainter::flip(1024));
        overview.drawThroughCache(painter, QRectF(10, 10, 10, 10), [](QPainter& p, const QRectF&) {
            p.fillRect(QRectF(10.5, 10.5, 0.5, 0.5), Qt::black);
        });
    }
    // Half a point is one device pixel: drawn sharp, not smeared over a 2 x 2 block.
    EXPECT_EQ(target.pixelColor(21, 2048 - 22), QColor(Qt::black));
    EXPECT_EQ(target.pixelColor(22, 2048 - 22), QColor(Qt::white));
}

TEST_F(TileCacheTest, TileKeysClampOutOfRangeCoordinates)
{
    constexpr uint64_t kRow = 10000000000ULL;
    constexpr uint64_t kLast = (uint64_t{1} << 32) / 512 - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        uint64_t key;
        QPointF origin;
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0}},
        {1023.9, 512, 1 * kRow + 1, {512, 512}},
        {16777215.9, 3.0, 32768 * kRow, {16777216, 0}}, // rounded to single precision first
        {-5, 600, 1, {0, 512}},
        {-1e300, -1e300, 0, {0, 0}},
        {nan, nan, 0, {0, 0}},
        {1e12, 1e12, kLast * kRow + kLast, {4294966784.0, 4294966784.0}},
        {std::numeric_limits<double>::infinity(), 0, kLast * kRow, {4294966784.0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(ChartTileImageCache::tileKey(c.x, c.y), c.key);
        EXPECT_EQ(ChartTileImageCache::tileOrigin(c.x, c.y), c.origin);
    }
}

// Parts of a rect outside the tile range are drawn directly; the rest through tiles.
TEST_F(TileCacheTest, RectBeyondTheTileRangeIsDrawnWithoutTiles)
{
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    std::vector<QRectF> direct;
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&target);
        overview.drawThroughCache(painter, QRectF(-100, -50, 150, 100), [&](QPainter&, const QRectF& r) {
            if (!overview.rendering())
                direct.push_back(r);
        });
    }
    EXPECT_EQ(overview.tileCount(), 1u);
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0], QRectF(-100, -50, 100, 100)); // left of x = 0
    EXPECT_EQ(direct[1], QRectF(0, -50, 50, 50));      // below y = 0
}

// A cache found inactive while its own view paints only schedules the next paint: the paint
// under way still draws, and no paint runs inside it.
TEST_F(TileCacheTest, ClearDuringTheViewsOwnPaintOnlySchedulesARepaint)
{
    class OverviewLike : public QWidget {
    public:
        int paints = 0;
        int nested = 0;
        int drawn = 0;
        bool inPaint = false;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            if (inPaint)
                ++nested;
            inPaint = true;
            ++paints;
            QPainter painter(this);
            painter.setTransform(YUpPainter::flip(height()));
            ChartTileImageCache::overviewCache().drawThroughCache(
                painter, QRectF(0, 0, width(), height()), [this](QPainter&, const QRectF&) { ++drawn; });
            inPaint = false;
        }
    };
    OverviewLike view;
    view.resize(100, 100);
    ChartTileImageCache& overview = ChartTileImageCache::overviewCache();
    overview.bindView(&view, [&view](bool) { view.update(); });
    drawSomething(overview, QRectF(0, 0, 10, 10));
    ASSERT_EQ(overview.tileCount(), 1u);
    // Inactive from now on, still holding its tile until the next use.
    overview.setRasterChartShown(true);

    view.show();
    ASSERT_TRUE(test::spinUntil([&] { return view.paints >= 2; }));
    EXPECT_EQ(view.nested, 0);
    EXPECT_EQ(view.drawn, view.paints); // every paint drew, the first one included
    EXPECT_EQ(overview.tileCount(), 0u);
}

} // namespace
} // namespace marlix
