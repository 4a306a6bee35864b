// The chart picture over its seams: which cells a dirty rect needs, the class filter with its
// nesting options and the 1.25 scale test, the detail flag, and the base chart's scale rules.
#include "chartwindow/NSChartImageView.h"

#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "chartwindow/BaseChartModel.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace marlix;

namespace {

struct Delegate : NSChartImageViewDelegate {
    bool raster = false;
    bool dragging = false;
    bool rasterChart() const override { return raster; }
    bool mouseDragging() const override { return dragging; }
};

std::shared_ptr<S57ChartItems> makeCell(bool loaded = true)
{
    auto cell = std::make_shared<S57ChartItems>();
    auto record = std::make_shared<S57CatalogRecord>();
    record->setLoaded(loaded);
    cell->setS57CatalogRecord(record);
    return cell;
}

QRectF needed(const S57ChartItems& cell)
{
    const S57CatalogRecord::Rect& r = cell.needsToDrawRect();
    return QRectF(r.x, r.y, r.width, r.height);
}

class NSChartImageViewTest : public ::testing::Test {
protected:
    NSChartImageViewTest()
    {
        NSChartImageView::Sources sources;
        sources.displayScale = [this] { return scale; };
        sources.drawOrder = [this] { return order; };
        sources.withinScale = [this](S57CatalogRecord& record) { return !outOfScale.count(&record); };
        sources.coveragePath = [this](S57ChartItems& cell, const S57Controller&) {
            QPainterPath path;
            if (coverage.count(&cell))
                path.addRect(coverage[&cell]);
            return path;
        };
        sources.tileCacheInactive = [this] { return cacheInactive; };
        sources.dragMode = [this] { return dragMode; };
        sources.loadedRasterChart = [] { return std::shared_ptr<BSBChart>(); };
        sources.resetTexts = [] {};
        sources.drawTexts = [](QPainter&, bool) {};
        view.setSources(std::move(sources));
        view.setDelegate(&delegate);
        view.setS57Controller(&projection);
    }

    S57Controller projection;
    NSChartImageView view{QRectF(0, 0, 100, 100)};
    Delegate delegate;
    int scale = 50000;
    std::vector<std::shared_ptr<S57ChartItems>> order;
    std::map<const S57ChartItems*, QRectF> coverage;
    std::map<const S57CatalogRecord*, bool> outOfScale;
    bool cacheInactive = true;
    int dragMode = NSChartImageView::grabMove;
};

TEST_F(NSChartImageViewTest, CellsAreCulledFrontFirstAndTheWalkStopsAtACoveringCell)
{
    auto front = makeCell();
    auto covering = makeCell();
    auto hidden = makeCell();
    coverage[front.get()] = QRectF(0, 0, 50, 50);
    coverage[covering.get()] = QRectF(-100, -100, 400, 400);
    coverage[hidden.get()] = QRectF(0, 0, 100, 100);
    order = {front, covering, hidden};

    const QRectF rect(10, 10, 100, 100);
    const auto cells = view.needsToDrawS57Charts(rect);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], front);
    EXPECT_EQ(cells[1], covering);
    EXPECT_EQ(needed(*front), QRectF(10, 10, 40, 40));
    EXPECT_EQ(needed(*covering), rect);
    // Behind the covering cell: not drawn, no needs-to-draw rectangle.
    EXPECT_TRUE(needed(*hidden).isNull());

    // A rect inside the front cell's coverage needs it alone.
    const auto one = view.needsToDrawS57Charts(QRectF(5, 5, 10, 10));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], front);
}

TEST_F(NSChartImageViewTest, CellsThatOnlyTouchOrAreUnsuitableAreSkipped)
{
    auto touching = makeCell();
    auto unloaded = makeCell(false);
    auto outOfRange = makeCell();
    auto noCoverage = makeCell();
    auto noRecord = std::make_shared<S57ChartItems>();
    auto good = makeCell();
    coverage[touching.get()] = QRectF(-50, 0, 50, 100); // right edge on the rect's left edge
    coverage[unloaded.get()] = QRectF(0, 0, 100, 100);
    coverage[outOfRange.get()] = QRectF(0, 0, 100, 100);
    coverage[noRecord.get()] = QRectF(0, 0, 100, 100);
    coverage[good.get()] = QRectF(0, 0, 20, 20);
    outOfScale[outOfRange->s57CatalogRecord().get()] = true;
    order = {touching, unloaded, outOfRange, noCoverage, noRecord, good};

    const auto cells = view.needsToDrawS57Charts(QRectF(0, 0, 100, 100));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], good);
}

TEST_F(NSChartImageViewTest, ClassFilterNestsTheAreaOptionsAndTestsTheScale)
{
    using Options = NSChartImageView::FilterOptions;
    const Options all;
    Options noDetail;
    noDetail.detail = false;
    Options noRestricted;
    noRestricted.showRestrictedAreas = false;
    Options noCaution;
    noCaution.showCautionAreas = false;
    Options noRoutes;
    noRoutes.showRecommendedRoutes = false;
    Options allScales;
    allScales.showAtAllScales = true;

    struct Case {
        unsigned code;
        std::optional<int> minimumScale;
        double displayScale;
        Options options;
        bool drawn;
    };
    const Case cases[] = {
        // Meta classes never draw.
        {300, 1000000, 10000, all, false},
        {308, 1000000, 10000, all, false},
        // The chart's base draws always: without detail, beyond its scale, without an object.
        {302, std::nullopt, 10000000, noDetail, true},
        {42, 5000, 10000000, noDetail, true},
        {43, std::nullopt, 10000000, noDetail, true},
        {71, 5000, 10000000, noDetail, true},
        // Hiding restricted areas hides caution areas and routes too.
        {112, 1000000, 10000, noRestricted, false},
        {27, 1000000, 10000, noRestricted, false},
        {108, 1000000, 10000, noRestricted, false},
        {109, 1000000, 10000, noCaution, false},
        {27, 1000000, 10000, noCaution, false},
        {112, 1000000, 10000, noCaution, true},
        {108, 1000000, 10000, noRoutes, false},
        {27, 1000000, 10000, noRoutes, true},
        // Everything else needs detail.
        {75, 1000000, 10000, noDetail, false},
        {301, 1000000, 10000, all, true},
        // Minimum scale x 1.25 against the display scale.
        {75, 40000, 50000, all, true},
        {75, 40000, 50001, all, false},
        {75, 40000, 50001, allScales, true},
        // Not worked out (no cell or record): only at all scales.
        {75, S57Object::kNotWorkedOut, 5000, all, false},
        {75, S57Object::kNotWorkedOut, 5000, allScales, true},
        // No readable object at all.
        {75, std::nullopt, 5000, allScales, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSChartImageView::passesClassFilter(c.code, c.minimumScale, c.displayScale, c.options), c.drawn)
            << "class " << c.code << " at 1:" << c.displayScale;
}

TEST_F(NSChartImageViewTest, DetailDropsWhileResizingOrGrabDragging)
{
    struct Case {
        bool inactive;
        bool resizing;
        int mode;
        bool dragging;
        bool detail;
    };
    const Case cases[] = {
        {false, true, 0, true, true}, // an active cache always draws in detail
        {true, true, 1, false, false},
        {true, false, 0, true, false},
        {true, false, 0, false, true},
        {true, false, 2, true, true},
    };
    for (const Case& c : cases) {
        cacheInactive = c.inactive;
        view.setInLiveResize(c.resizing);
        dragMode = c.mode;
        delegate.dragging = c.dragging;
        EXPECT_EQ(view.detail(), c.detail) << c.inactive << c.resizing << c.mode << c.dragging;
    }
}

TEST_F(NSChartImageViewTest, NeedsToDrawAsksTheCellOfTheParameter)
{
    S57ObjectRenderParameter parameter;
    EXPECT_FALSE(view.needsToDrawS57ChartRect(QRectF(0, 0, 10, 10), parameter));
    auto cell = makeCell();
    cell->setNeedsToDrawRect({0, 0, 100, 100});
    parameter.setS57ChartItems(cell);
    EXPECT_TRUE(view.needsToDrawS57ChartRect(QRectF(50, 50, 10, 10), parameter));
    EXPECT_FALSE(view.needsToDrawS57ChartRect(QRectF(150, 50, 10, 10), parameter));
    // A horizontal line's box has no height and still lies in the rect.
    EXPECT_TRUE(view.needsToDrawS57ChartRect(QRectF(10, 50, 30, 0), parameter));
}

TEST_F(NSChartImageViewTest, OnlyRasterNeedsARasterChartAndADraggingTool)
{
    delegate.raster = true;
    delegate.dragging = true;
    dragMode = NSChartImageView::measureLine;
    // No raster chart loaded.
    EXPECT_FALSE(view.onlyDrawRaster(QRectF(0, 0, 10, 10)));
    delegate.raster = false;
    EXPECT_FALSE(view.onlyDrawRaster(QRectF(0, 0, 10, 10)));
}

TEST(BaseChartModelTest, InvalidPictureIsNeverShown)
{
    BaseChartModel missing(QStringLiteral("/nonexistent/world.jpg"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.show());
    missing.setShow(true);
    EXPECT_FALSE(missing.show());
    EXPECT_TRUE(missing.imageRect().isNull());
}

// The pixels are read when first needed, not when the model is made: a picture removed before
// then leaves the model invalid and hidden, with no crash and nothing drawn.
TEST(BaseChartModelTest, PixelsAreReadAtFirstUse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("world.png"));
    QImage picture(8046, 4446, QImage::Format_Mono); // the smallest that holds srcRect, in little memory
    picture.fill(1);
    ASSERT_TRUE(picture.save(path));

    BaseChartModel gone(path);
    EXPECT_TRUE(gone.isValid());
    EXPECT_TRUE(gone.show());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(gone.baseChartImage().isNull());
    EXPECT_FALSE(gone.isValid());
    EXPECT_FALSE(gone.show());
    gone.setShow(true);
    EXPECT_FALSE(gone.show());

    ASSERT_TRUE(picture.save(path));
    BaseChartModel kept(path);
    EXPECT_EQ(kept.baseChartImage().size(), QSize(8046, 4446));
    EXPECT_TRUE(kept.isValid());
}

// In dusk and night the world picture is dimmed like the rest of the chart: at the overview
// scales it is all the picture there is.
TEST(BaseChartModelTest, LowLightDimsThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("world.png"));
    QImage picture(8046, 4446, QImage::Format_Mono);
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    picture.fill(0);  // white
    ASSERT_TRUE(picture.save(path));
    BaseChartModel model(path);
    const auto drawn = [&](bool low) {
        model.setLowLight(low);
        QImage out(40, 20, QImage::Format_RGB32);
        out.fill(Qt::red);
        QPainter painter(&out);
        model.draw(painter, QRectF(0, 0, 40, 20));
        painter.end();
        return out.pixelColor(20, 10);
    };
    const QColor day = drawn(false);
    const QColor night = drawn(true);
    EXPECT_EQ(day, QColor(Qt::white));
    EXPECT_LT(night.value(), day.value() / 2) << night.name().toStdString();
    EXPECT_EQ(night.red(), night.blue()) << "dimmed, not tinted";
}

TEST(BaseChartModelTest, DrawRectFollowsTheProjectionAndTheSourceCountsFromTheBottom)
{
    BaseChartModel* model = BaseChartModel::baseChart();
    ASSERT_TRUE(model->isValid());
    EXPECT_TRUE(model->show());
    EXPECT_EQ(BaseChartModel::srcRect(), QRectF(216, 270, 7830, 4176));
    const QImage& image = model->baseChartImage();
    EXPECT_EQ(model->imageRect(), QRectF(216, image.height() - 270 - 4176, 7830, 4176));

    S57Controller projection;
    model->setS57Controller(&projection);
    projection.setScale(20000000);
    projection.chartSize();
    const QRectF small = model->drawInRect();
    const NavPoint origin = projection.mercatorPositionToPoint(NavPoint{-180, -60});
    const NavPoint corner = projection.mercatorPositionToPoint(NavPoint{180, 75});
    EXPECT_EQ(small.topLeft(), QPointF(origin.x, origin.y));
    EXPECT_DOUBLE_EQ(small.width(), corner.x - origin.x + 1);
    EXPECT_DOUBLE_EQ(small.height(), corner.y - origin.y + 1);
    // A new scale shows without telling the model.
    projection.setScale(10000000);
    projection.chartSize();
    EXPECT_NEAR(model->drawInRect().width() - 1, 2 * (small.width() - 1), 2);

    // The picture itself: land in the middle of Africa, sea in the middle of the Pacific.
    const auto pixelAt = [&](double lon, double lat) {
        const QRectF src = model->imageRect();
        const double x = src.x() + (lon + 180.0) / 360.0 * src.width();
        const NavPoint low = projection.mercatorPositionToPoint(NavPoint{0, -60});
        const NavPoint high = projection.mercatorPositionToPoint(NavPoint{0, 75});
        const NavPoint p = projection.mercatorPositionToPoint(NavPoint{0, lat});
        const double y = src.y() + (high.y - p.y) / (high.y - low.y) * src.height();
        return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    };
    const QColor africa = pixelAt(20, 5);
    const QColor pacific = pixelAt(-140, 0);
    EXPECT_NE(africa, pacific);
    EXPECT_GT(pacific.blue(), pacific.red());
    EXPECT_GT(africa.red(), africa.blue());
    model->setS57Controller(nullptr);
}

TEST_F(NSChartImageViewTest, BaseChartScaleRules)
{
    BaseChartModel* model = BaseChartModel::baseChart();
    ASSERT_TRUE(model->isValid());
    const auto drawsSomething = [&](int displayScale, bool shown) {
        scale = displayScale;
        projection.setScale(displayScale > 0 ? displayScale : 1000);
        projection.chartSize();
        model->setShow(shown);
        model->setS57Controller(&projection);
        // A view in the middle of the Atlantic.
        const NavPoint centre = projection.mercatorPositionToPoint(NavPoint{-30, 20});
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(QTransform(1, 0, 0, -1, 10 - centre.x, 10 + centre.y));
        view.drawRect(painter, QRectF(centre.x - 10, centre.y - 10, 20, 20));
        painter.end();
        return image.pixelColor(10, 10).alpha() == 255;
    };
    EXPECT_FALSE(drawsSomething(0, true));
    EXPECT_FALSE(drawsSomething(150000, true));
    EXPECT_TRUE(drawsSomething(150001, true));
    EXPECT_FALSE(drawsSomething(150001, false));
    EXPECT_FALSE(drawsSomething(19999999, false));
    EXPECT_TRUE(drawsSomething(20000000, false));
    model->setShow(true);
    model->setS57Controller(nullptr);
}

} // namespace

#include "charts/bsb/BSBChart.h"
#include "tests/support/TestBarriers.h"
#include "tests/support/TestSupport.h"

namespace {

// The small NOAA chart read, attached to `projection` with its outline on it, and the loaded
// raster chart of `sources`; null when it cannot be read.
std::shared_ptr<BSBChart> attachRasterChart(S57Controller& projection, NSChartImageView::Sources& sources)
{
    auto chart = BSBChart::bsbChart();
    if (!chart->loadHeader(test::dataPath(QStringLiteral("kap/12205_12.KAP"))) || !chart->loadChart() ||
        !chart->buildImageRefs())
        return nullptr;
    projection.setBSBChart(chart);
    chart->buildExtentOnChartPath(projection);
    if (!chart->extentOnChart() || chart->extentOnChart()->boundingRect().isEmpty())
        return nullptr;
    sources.loadedRasterChart = [chart] { return chart; };
    return chart;
}

// A real raster chart attached to the projection: the raster-only shortcut and the border clip.
TEST_F(NSChartImageViewTest, RasterChartCoversDraggingToolsAndIsClippedWithoutBorders)
{
    NSChartImageView::Sources sources = view.sources();
    const std::shared_ptr<BSBChart> chart = attachRasterChart(projection, sources);
    ASSERT_TRUE(chart);
    const QRectF extent = chart->extentOnChart()->boundingRect();
    view.setSources(sources);

    const QRectF inside(extent.center().x() - 5, extent.center().y() - 5, 10, 10);
    delegate.raster = true;
    delegate.dragging = true;
    struct Case {
        int mode;
        QRectF rect;
        bool only;
    };
    const Case cases[] = {
        {NSChartImageView::measureLine, inside, true},
        {NSChartImageView::waypointMove, inside, true},
        {NSChartImageView::annotationPen, inside, true},
        {NSChartImageView::grabMove, inside, false},
        {NSChartImageView::selectZoom, inside, false},
        {NSChartImageView::measureLine, extent.adjusted(-10, -10, 10, 10), false},
    };
    for (const Case& c : cases) {
        dragMode = c.mode;
        EXPECT_EQ(view.onlyDrawRaster(c.rect), c.only) << c.mode;
    }
    delegate.dragging = false;
    EXPECT_FALSE(view.onlyDrawRaster(inside));

    // Drawn into an image of the extent's bounds (at most 1200 points a side, sampled).
    const double step = std::max(1.0, std::max(extent.width(), extent.height()) / 1200.0);
    const QSize size(int(extent.width() / step) + 1, int(extent.height() / step) + 1);
    const QTransform toImage(1 / step, 0, 0, -1 / step, -extent.x() / step, (extent.y() + extent.height()) / step);
    const auto draw = [&](bool borders) {
        view.setShowBorders(borders);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(toImage);
        view.drawBSBChart(painter, extent);
        painter.end();
        return image;
    };
    // Without the borders the chart is cut to its extent: the picture drawn without the cut,
    // where the extent holds a pixel whole, and nothing where it holds none of it.
    const QImage clipped = draw(false);
    const QImage whole = draw(true);
    const QPainterPath cut = toImage.map(*chart->extentOnChart());
    // Which pixel corners the extent holds.
    const int across = size.width() + 1;
    std::vector<char> held(std::size_t(across) * (size.height() + 1));
    for (int y = 0; y <= size.height(); ++y)
        for (int x = 0; x <= size.width(); ++x)
            held[std::size_t(y) * across + x] = cut.contains(QPointF(x, y));
    int wholeInside = 0;
    int cutAway = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const std::size_t at = std::size_t(y) * across + x;
            const int corners = held[at] + held[at + 1] + held[at + across] + held[at + across + 1];
            const QRgb c = clipped.pixel(x, y);
            const QRgb w = whole.pixel(x, y);
            if (corners == 4) {
                ++wholeInside;
                // The same pixel but for rounding where the clip changes how the image is sampled.
                ASSERT_LE(std::max({std::abs(qRed(c) - qRed(w)), std::abs(qGreen(c) - qGreen(w)),
                                    std::abs(qBlue(c) - qBlue(w)), std::abs(qAlpha(c) - qAlpha(w))}),
                          2)
                    << "inside the extent at " << x << "," << y << ": " << std::hex << c << " against " << w;
            } else if (corners == 0) {
                ASSERT_EQ(qAlpha(c), 0) << "outside the extent at " << x << "," << y;
                cutAway += qAlpha(w) == 255;
            }
        }
    }
    EXPECT_GT(wholeInside, size.width() * size.height() / 5) << "the extent holds a good part of its bounds";
    EXPECT_GT(cutAway, 0) << "the chart reaches past its extent here, and the cut takes that away";
    // Without the raster-chart switch nothing is drawn.
    delegate.raster = false;
    const QImage off = draw(true);
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
            ASSERT_EQ(qAlpha(off.pixel(x, y)), 0);
    projection.setBSBChart(nullptr);
}

} // namespace

namespace {

// The chart picture's raster chart shown at a quarter of its pixels: the first pass draws it while
// its reduction is made on the worker, which then asks for the chart's outline to be redrawn; that
// pass draws what a picture making the reduction in its pass draws.
TEST_F(NSChartImageViewTest, RasterReductionMadeAfterThePaintRedrawsTheChart)
{
    NSChartImageView::Sources sources = view.sources();
    const std::shared_ptr<BSBChart> chart = attachRasterChart(projection, sources);
    ASSERT_TRUE(chart);
    const QRectF extent = chart->extentOnChart()->boundingRect();
    view.setSources(sources);
    delegate.raster = true;
    view.setShowBorders(true);
    std::vector<QRectF> readies;
    view.setPixelsReady([&readies](const QRectF& rect) { readies.push_back(rect); });

    // The extent's bounds at a quarter of the picture's pixels.
    const double step = 4.0 * extent.width() / chart->fullImageRef().width();
    const QSize size(int(extent.width() / step) + 1, int(extent.height() / step) + 1);
    const QTransform toImage(1 / step, 0, 0, -1 / step, -extent.x() / step, (extent.y() + extent.height()) / step);
    const auto draw = [&](NSChartImageView& picture) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(toImage);
        picture.drawBSBChart(painter, extent);
        painter.end();
        return image;
    };
    const QImage first = draw(view);
    EXPECT_TRUE(readies.empty());
    ASSERT_TRUE(test::spinUntil([&] { return !readies.empty(); }));
    ASSERT_EQ(readies.size(), 1u);
    EXPECT_EQ(readies.front(), extent);
    const QImage second = draw(view);
    EXPECT_NE(second, first);

    NSChartImageView inPass{QRectF(0, 0, 100, 100)};
    inPass.setSources(sources);
    inPass.setDelegate(&delegate);
    inPass.setS57Controller(&projection);
    inPass.setShowBorders(true);
    EXPECT_EQ(second, draw(inPass)) << "the reduction made in the pass";
    test::runPending();
    EXPECT_EQ(readies.size(), 1u) << "the pass with the reduction held asks for nothing";
    projection.setBSBChart(nullptr);
}

} // namespace
