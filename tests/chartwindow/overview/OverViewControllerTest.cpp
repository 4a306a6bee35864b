// The overview map: following the chart window through one idle follow-up, the base chart's
// scale rule, the marked rectangle kept out of stored tiles, and dragging the rectangle.

#include "../controllers/ControllerFixtures.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "tools/render-chart/RenderChartScene.h"
#include "chartwindow/BaseChartModel.h"
#include "chartwindow/ChartTileImageCache.h"
#include "chartwindow/OverViewController.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace marlix {
namespace {

struct OverviewFixture : test::ChartWindowFixture {
    // Reset before the overview's view is made, which binds the cache to itself.
    bool cacheReset = (ChartTileImageCache::overviewCache().reset(), true);
    OverViewController overview;
    int savedScale = S57ChartsModel::s57Charts()->scale();
    bool savedBaseShow = BaseChartModel::baseChart()->show();
    OverviewFixture()
    {
        OldSettings::removeItem(QStringLiteral("showOverView"));
        overview.setDelegate(&chart);
        overview.setS57Controller(&chart.s57Controller());
        overview.awakeFromNib();
        overview.overViewPanel()->resize(256, 192);
        overview.open();
        view.origin = QPointF(1600, 3200);
        overview.update();
    }
    ~OverviewFixture()
    {
        S57ChartsModel::s57Charts()->setScale(savedScale);
        BaseChartModel::baseChart()->setShow(savedBaseShow);
        ChartTileImageCache::overviewCache().reset();
        OldSettings::removeItem(QStringLiteral("showOverView"));
    }
    NSOverView& v() { return *overview.chartView(); }
    void mouse(QEvent::Type type, const QPointF& overviewPoint, Qt::MouseButtons buttons)
    {
        const QPointF p = v().chartTransform().map(overviewPoint);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, v().mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&v(), &event);
    }
    void drag(const QPointF& from, const QPointF& to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPointF(1, 1), Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

TEST(OverView, ScrollsQueueOneFollowUpThatUpdatesOnceWhenIdle)
{
    OverviewFixture f;
    EXPECT_EQ(f.v().visibleRect(), QRectF(100, 200, 50, 37.5));
    const int updates = f.overview.updateCount();

    f.view.origin = QPointF(3200, 1600);
    for (int i = 0; i < 3; ++i)
        f.overview.chartViewScrolled();
    EXPECT_TRUE(f.overview.followUpPending());
    EXPECT_EQ(f.overview.updateCount(), updates);
    ASSERT_TRUE(test::spinUntil([&] { return !f.overview.followUpPending(); }));
    EXPECT_EQ(f.overview.updateCount(), updates + 1);
    EXPECT_EQ(f.v().visibleRect(), QRectF(200, 100, 50, 37.5));
    // The view is centred on the marked rectangle.
    EXPECT_EQ(f.v().visiblePart().center(), f.v().visibleRect().center());

    // Nothing moved: the follow-up does nothing.
    f.overview.chartViewScrolled();
    ASSERT_TRUE(test::spinUntil([&] { return !f.overview.followUpPending(); }));
    EXPECT_EQ(f.overview.updateCount(), updates + 1);

    // Hidden, it neither follows nor updates.
    f.overview.windowOverViewMenuItem()->trigger();
    EXPECT_FALSE(f.overview.show());
    f.overview.chartViewScrolled();
    EXPECT_FALSE(f.overview.followUpPending());
    f.overview.saveSettings();
    EXPECT_FALSE(OldSettings::boolItem(QStringLiteral("showOverView"), true));
}

TEST(OverView, TheBaseChartShowsAboveOneToFiftyThousandAndAlwaysAtTheSmallestScale)
{
    OverviewFixture f;
    if (!BaseChartModel::baseChart()->isValid())
        GTEST_SKIP() << "no world picture";
    BaseChartModel::baseChart()->setShow(false);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QRectF rect(0, 0, 64, 64);
    S57ChartsModel::s57Charts()->setScale(50000);
    f.v().drawRectReal(painter, rect);
    EXPECT_EQ(f.v().baseChartDraws(), 0);
    S57ChartsModel::s57Charts()->setScale(20000000);
    f.v().drawRectReal(painter, rect);
    EXPECT_EQ(f.v().baseChartDraws(), 1);
}

TEST(OverView, TheMarkedRectangleNeverEntersAStoredTile)
{
    OverviewFixture f;
    ChartTileImageCache& cache = ChartTileImageCache::overviewCache();
    cache.applyEvent(ChartTileImageCache::kEventZoom, 1500000);
    S57ChartsModel::s57Charts()->setScale(1500000);
    BaseChartModel::baseChart()->setShow(false);
    ASSERT_TRUE(cache.isActive());
    const QRectF rect(64, 160, 128, 128);
    auto draw = [&] {
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(QTransform(1, 0, 0, -1, -rect.x(), rect.height() + rect.y()));
        f.v().drawRect(painter, rect);
        return image;
    };
    // The rectangle's left edge at x = 100 overview points, 36 pixels into the image.
    const QPoint edge(36, 128 - int(200 + 18 - rect.y()));
    const QImage first = draw();
    EXPECT_GT(cache.renderCount(), 0u);
    EXPECT_GT(qAlpha(first.pixel(edge)), 128);
    // Moved away, the same tiles show no trace of it.
    const uint64_t rendered = cache.renderCount();
    f.v().setVisibleRect(QRectF(1000, 1000, 50, 37.5));
    const QImage second = draw();
    EXPECT_EQ(cache.renderCount(), rendered);
    EXPECT_EQ(qAlpha(second.pixel(edge)), 0);
}

TEST(OverView, DraggingTheRectangleScrollsTheChartWindowOnlyFromInsideIt)
{
    OverviewFixture f;
    ASSERT_EQ(f.v().visibleRect(), QRectF(100, 200, 50, 37.5));
    f.view.scrolls.clear();
    // From outside: nothing moves.
    f.drag(QPointF(90, 190), QPointF(120, 220));
    EXPECT_TRUE(f.view.scrolls.empty());
    EXPECT_EQ(f.v().visibleRect(), QRectF(100, 200, 50, 37.5));
    // From inside: the chart window scrolls 16 times as far.
    f.drag(QPointF(110, 210), QPointF(121, 216));
    EXPECT_FALSE(f.v().mouseDragging());
    EXPECT_EQ(f.v().visibleRect().topLeft(), QPointF(110, 205));
    ASSERT_FALSE(f.view.scrolls.empty());
    EXPECT_EQ(f.view.scrolls.back(), QPointF(1760, 3280));
}

// The NOAA raster chart 19347 over the Maui approach cell: where it covers the drawn rect, the
// cell's areas are not walked; without the raster view they are.
TEST(OverView, ARasterChartCoveringTheRectSuppressesTheVectorAreas)
{
    const QString cells = test::sharedDataPath(QStringLiteral("s57/US4HA23M_ENC_ROOT/CATALOG.031"));
    const QString kap = test::sharedDataPath(QStringLiteral("kap/noaa-19347/19347_2.KAP"));
    if (cells.isEmpty() || kap.isEmpty() || !QFile::exists(cells) || !QFile::exists(kap))
        GTEST_SKIP() << "shared test data missing";
    OverviewFixture f;
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(cells, &error)) << error.toStdString();
    scene.setView(scene.dataCentre(), 150000, QSize(800, 600));
    S57ChartsModel::s57Charts()->setScale(150000);
    f.overview.setS57Controller(&scene.projection());
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(kap));
    ASSERT_TRUE(BSBChartsModel::bsbCharts()->loadChart(chart));
    ASSERT_TRUE(chart->buildImageRefs());
    scene.projection().setBSBChart(chart);
    chart->buildExtentOnChartPath(scene.projection());
    chart->buildScaledExtentOnChart();
    ASSERT_TRUE(chart->scaledExtentOnChart());
    const QRectF extent = chart->scaledExtentOnChart()->boundingRect();
    // The chart is small at this scale: a square a tenth of its height around its centre.
    const double side = extent.height() / 10;
    const QRectF inside(extent.center() - QPointF(side / 2, side / 2), QSizeF(side, side));

    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    f.chart.viewRasterChartMenuItem()->setChecked(true);
    ASSERT_EQ(BSBChartsModel::bsbCharts()->loadedChart(), chart);
    ASSERT_TRUE(f.overview.rasterChart());
    ASSERT_TRUE(chart->scaledExtentOnChart()->contains(inside)) << extent.x() << " " << extent.y() << " "
                                                                << extent.width() << " " << extent.height();
    EXPECT_TRUE(f.v().onlyDrawRaster(inside));
    f.v().drawRectReal(painter, inside);
    EXPECT_EQ(f.v().cellsWalked(), 0);
    // A rect reaching past the chart's edge still shows the cells.
    EXPECT_FALSE(f.v().onlyDrawRaster(extent.adjusted(-20, -20, 20, 20)));
    f.chart.viewRasterChartMenuItem()->setChecked(false);
    f.v().drawRectReal(painter, inside);
    EXPECT_GT(f.v().cellsWalked(), 0);

    painter.end();
    BSBChartsModel::bsbCharts()->unloadChart(chart);
    scene.projection().setBSBChart(nullptr);
    f.overview.setS57Controller(&f.chart.s57Controller());
}

// The first pictures after many cells come in make their outlines a few cells a paint: a paint
// out of budget leaves the cells still without theirs out and asks for the next paint; the paints
// that follow end with the picture a paint making every outline at once draws. The pictures
// without every cell leave no tile in the cache.
TEST(OverView, CellsWhoseOutlinesWaitAreDrawnByTheNextPaintsAndThePictureComesWhole)
{
    OverviewFixture f;
    // The world picture's tiles decode on a worker and clear the cache when they come.
    BaseChartModel::baseChart()->setShow(false);
    RenderChartScene scene;
    QString error;
    for (const char* set : {"s57/maui/US4HA23M_ENC_ROOT/CATALOG.031", "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"})
        ASSERT_TRUE(scene.load(test::dataPath(QString::fromLatin1(set)), &error)) << error.toStdString();
    // 1:50,000 at Lahaina, where a first start opens: both cells drawn.
    scene.setView(NavPoint{-156.675, 20.875}, 50000, QSize(800, 600));
    S57ChartsModel::s57Charts()->setScale(50000);
    f.overview.setS57Controller(&scene.projection());
    const std::vector<std::shared_ptr<S57ChartItems>> order = S57ChartsModel::s57Charts()->order();
    ASSERT_GE(order.size(), 2u);
    const QRectF visible = scene.visibleRect();
    f.v().scrollPoint(QPointF(visible.center().x() * NSOverView::kScale - 128, visible.center().y() * NSOverView::kScale - 96));
    ChartTileImageCache& cache = ChartTileImageCache::overviewCache();
    ASSERT_TRUE(cache.isActive());
    const auto freshOutlines = [&] {
        for (const auto& cell : order)
            cell->resetPaths();
        cache.clear(false);
    };
    const auto walked = [&] {
        const int before = f.v().cellsWalked();
        f.v().grab();
        return f.v().cellsWalked() - before;
    };

    freshOutlines();
    f.v().setOutlineBudget(std::chrono::hours(1));
    const int walks = walked();
    const std::size_t tiles = cache.tileCount();
    ASSERT_GT(tiles, 0u);
    ASSERT_GE(walks, 2 * int(tiles)) << "both cells walked in every tile";
    const QImage whole = f.v().grab().toImage();

    freshOutlines();
    f.v().setOutlineBudget(std::chrono::milliseconds(0));
    EXPECT_LT(walked(), walks) << "a paint out of budget made every cell's outlines";
    EXPECT_EQ(cache.tileCount(), 0u) << "a picture without every cell was kept";
    // The next paints come by themselves, a cell's outlines each, until the picture is whole.
    ASSERT_TRUE(test::spinUntil([&] { return cache.tileCount() == tiles; }));
    EXPECT_EQ(f.v().grab().toImage(), whole);

    f.v().setOutlineBudget(NSOverView::kOutlineBudget);
    freshOutlines();
    f.overview.setS57Controller(&f.chart.s57Controller());
}

// Drawn on its worker (the program's overview), the picture is the one the paint draws through
// the tile cache: the main thread only asks for it, shows the last one meanwhile and draws the
// marked rectangle over it. A move of the view asks for the picture of the new place; a change of
// the charts (a cleared cache) for a new one too.
TEST(OverView, ThePictureDrawnOnTheWorkerIsThePaintsPicture)
{
    OverviewFixture f;
    BaseChartModel::baseChart()->setShow(false);
    RenderChartScene scene;
    QString error;
    for (const char* set : {"s57/maui/US4HA23M_ENC_ROOT/CATALOG.031", "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"})
        ASSERT_TRUE(scene.load(test::dataPath(QString::fromLatin1(set)), &error)) << error.toStdString();
    scene.setView(NavPoint{-156.675, 20.875}, 50000, QSize(800, 600));
    S57ChartsModel::s57Charts()->setScale(50000);
    f.overview.setS57Controller(&scene.projection());
    const QRectF visible = scene.visibleRect();
    // A whole point: the tiles the paint draws through lie on whole points (a view between two
    // pixels gets its tiles' pixels, not the chart's drawn there).
    const QPointF centre(std::round(visible.center().x() * NSOverView::kScale - 128),
                         std::round(visible.center().y() * NSOverView::kScale - 96));
    f.v().scrollPoint(centre);
    f.v().setVisibleRect(QRectF(-100, -100, 1, 1)); // out of view: the pictures compared alone
    // The paint's picture whole (a paint out of budget leaves cells to the next paints).
    f.v().setOutlineBudget(std::chrono::hours(1));
    ChartTileImageCache::overviewCache().clear(false);
    const QImage painted = f.v().grab().toImage();

    const auto onWorker = [&] {
        EXPECT_TRUE(test::spinUntil([&] {
            (void)f.v().grab();
            return !f.v().drawingOnWorker() && f.v().workerPictureOrigin() == f.v().scrollOrigin();
        }));
        return f.v().grab().toImage();
    };
    f.v().setDrawsOnWorker(true);
    const int walked = f.v().cellsWalked();
    EXPECT_EQ(onWorker(), painted) << "pixel for pixel";
    EXPECT_EQ(f.v().cellsWalked(), walked) << "no cell drawn on the main thread";

    // Moved within the move interval: the last picture is shown moved and nothing is asked; once
    // the interval allows, the next picture is the new place's.
    f.v().setMoveInterval(std::chrono::hours(1));
    f.v().scrollPoint(centre + QPointF(40, -25));
    const QImage shifted = f.v().grab().toImage();
    EXPECT_FALSE(f.v().drawingOnWorker()) << "a move alone waits for the interval";
    EXPECT_EQ(shifted.pixel(10, 10), painted.pixel(50, 35)) << "the last picture, moved with the view";
    f.v().setMoveInterval(std::chrono::milliseconds(0));
    const QImage moved = onWorker();
    f.v().setDrawsOnWorker(false);
    ChartTileImageCache::overviewCache().clear(false);
    EXPECT_EQ(moved, f.v().grab().toImage());
    f.v().setOutlineBudget(NSOverView::kOutlineBudget);
    f.overview.setS57Controller(&f.chart.s57Controller());
}

// Below the cache's scale (a harbour view) the cache holds no tile, yet a cell loaded or
// unloaded there changes what the overview shows: the worker's picture is drawn again.
TEST(OverView, ACellLoadedBelowTheCachesScaleAsksTheWorkerForANewPicture)
{
    OverviewFixture f;
    BaseChartModel::baseChart()->setShow(false);
    S57ChartsModel::s57Charts()->setScale(25000);
    ChartTileImageCache::chartEvent(ChartTileImageCache::kEventZoom, 25000);
    ASSERT_FALSE(ChartTileImageCache::overviewCache().isActive());
    f.v().setDrawsOnWorker(true);
    const auto settled = [&] {
        return test::spinUntil([&] {
            (void)f.v().grab();
            return !f.v().drawingOnWorker();
        });
    };
    ASSERT_TRUE(settled());
    for (int kind : {ChartTileImageCache::kEventS57ChartLoaded, ChartTileImageCache::kEventS57ChartUnloaded}) {
        SCOPED_TRACE(kind);
        ChartTileImageCache::chartEvent(kind, 0);
        (void)f.v().grab();
        EXPECT_TRUE(f.v().drawingOnWorker()) << "the paint after the event asks a new picture";
        ASSERT_TRUE(settled());
    }
    f.v().setDrawsOnWorker(false);
}

TEST(OverView, DockingMeetsTheChartWindowsRightAndBottomEdgesAndAMoveByHandUndocks)
{
    OverviewFixture f;
    int undocks = 0;
    f.overview.setUndock([&] { ++undocks; });
    QWidget chartWindow;
    chartWindow.setGeometry(100, 80, 800, 600);
    chartWindow.show();
    f.overview.dockChartWindowToParentWindow(&chartWindow);
    const QRect parent = chartWindow.frameGeometry(), own = f.overview.overViewPanel()->frameGeometry();
    EXPECT_EQ(own.right(), parent.right());
    EXPECT_EQ(own.bottom(), parent.bottom());
    EXPECT_EQ(undocks, 0);
    f.overview.overViewPanel()->move(own.topLeft() + QPoint(-30, -20));
    QCoreApplication::processEvents();
    EXPECT_EQ(undocks, 1);
}

// On a start the panel gets its place by the companions' rule: beside the chart window where there
// is room. Docked, it keeps that place as the chart window moves; neither the placing nor the
// dock counts as the user's move (which turned the docking preference off), a move by hand does,
// and docked anew it meets the corner.
TEST(OverView, PlacedAsACompanionItKeepsThatPlaceDockedAndAMoveByHandUndocks)
{
    OverviewFixture f;
    int undocks = 0;
    f.overview.setUndock([&] { ++undocks; });
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget chartWindow;
    chartWindow.setGeometry(area.left(), area.top(), area.width() / 2, area.height() / 2);
    chartWindow.show();
    QWidget* panel = f.overview.overViewPanel();
    f.overview.placeAsCompanion(&chartWindow);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->frameGeometry().intersects(chartWindow.frameGeometry())) << "room beside the chart window";
    EXPECT_TRUE(area.contains(panel->frameGeometry()));
    const QPoint offset = panel->frameGeometry().topLeft() - chartWindow.frameGeometry().bottomRight();

    chartWindow.move(chartWindow.pos() + QPoint(30, 0));
    f.overview.dockChartWindowToParentWindow(&chartWindow);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->frameGeometry().topLeft() - chartWindow.frameGeometry().bottomRight(), offset);
    EXPECT_EQ(undocks, 0);

    panel->move(panel->pos() + QPoint(-30, -20));
    QCoreApplication::processEvents();
    EXPECT_EQ(undocks, 1);
    f.overview.dockChartWindowToParentWindow(&chartWindow);
    EXPECT_EQ(panel->frameGeometry().bottomRight(), chartWindow.frameGeometry().bottomRight());
}

} // namespace
} // namespace marlix
