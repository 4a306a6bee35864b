// A whole view drawn in bands of rows on the picture's workers must be the view drawn in one pass
// on the main thread: the same pixels (up to anti-aliasing noise where a band's clip cuts an
// outline) and the same hit paths handed to the objects. The ThreadSanitizer tree runs this as
// the race test of the bands (tests/tsan).
#include "tools/render-chart/RenderChartScene.h"

#include "charts/s52/S52Ccie.h"
#include "charts/s52/S52Render.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "tests/support/TestSupport.h"
#include "PictureDifference.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace chart_picture_bands_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// Every object's hit path, by object, as its bounds and element count.
std::map<const S57Object*, std::pair<QRectF, int>> hitPaths()
{
    std::map<const S57Object*, std::pair<QRectF, int>> paths;
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order())
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features())
            if (feature && feature->s57Object() && feature->s57Object()->hitPath())
                paths[feature->s57Object().get()] = {feature->s57Object()->hitPath()->boundingRect(),
                                                     feature->s57Object()->hitPath()->elementCount()};
    return paths;
}

// The hit paths without the objects, sorted: the same cell loaded in two scenes is two sets of
// objects.
std::vector<std::tuple<qreal, qreal, qreal, qreal, int>> hitPathShapes()
{
    std::vector<std::tuple<qreal, qreal, qreal, qreal, int>> shapes;
    for (const auto& [object, path] : hitPaths())
        shapes.emplace_back(path.first.x(), path.first.y(), path.first.width(), path.first.height(), path.second);
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

// Outlines, kept points and hit paths dropped, as after a zoom.
void forgetEverythingKept()
{
    for (const std::shared_ptr<S57Chart>& chart : S57ChartsModel::s57Charts()->s57ChartsArray())
        chart->resetPaths();
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order())
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features())
            if (feature && feature->s57Object())
                feature->s57Object()->resetHitPath();
}

// A picture drawn apart (in bands, strips or layers) against the one pass: the same pixels but
// a handful that anti-aliasing sets differently where a clip cuts an outline, none of them
// touching more than a few others. A band or strip that drops a symbol or a label fails.
constexpr int kHandful = 12;
constexpr int kLargestNoiseCluster = 6;

::testing::AssertionResult almostSame(const QImage& apart, const QImage& one, int handful = kHandful,
                                      int largestCluster = kLargestNoiseCluster)
{
    const PictureDifference d = comparePictures(apart, one, 48);
    if (d.pixels <= handful && !d.showsAFeature(largestCluster, 24))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

// Loads US4MD81M of the shared test data into `scene`: false when it is not on this machine (a
// failure on CI) or did not load (a failure).
bool loadUs4md81m(RenderChartScene& scene)
{
    const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
    const QString relative = QStringLiteral("s57/US4MD81M/US4MD81M.000");
    const QString path = named.isEmpty() ? sharedDataPath(relative) : named + QLatin1Char('/') + relative;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "US4MD81M is missing";
        return false;
    }
    QString error;
    const bool loaded = scene.load(path, &error);
    EXPECT_TRUE(loaded) << error.toStdString();
    return loaded;
}

// `picture` with the 64-row strip a pan down uncovers at the top of the view drawn again over it.
QImage withTopStrip(RenderChartScene& scene, const QImage& picture)
{
    QImage strip = picture;
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(scene.viewTransform());
    const QRectF view = scene.visibleRect();
    const QRectF top(view.left(), view.bottom() - 64, view.width(), 64);
    painter.setClipRect(top);
    scene.draw(painter, top);
    painter.end();
    return strip;
}

TEST(ChartPictureBands, BandsDrawWhatOnePassDraws)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pass runs on the main thread";
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/AA4C1XMS.000")), &error))
        << error.toStdString();
    scene.renderer().setDepthUnitSource([] { return 1u; });
    // Buoys, lights with sectors, soundings, texts and dashed boundaries in view.
    for (int table : {S52Render::day, S52Render::night}) {
        scene.setColorTable(table);
        scene.setView(NavPoint{-5.11, 15.06}, 60000, QSize(800, 600));

        forgetEverythingKept();
        scene.picture().setDrawsInBands(false);
        const QImage one = scene.render();
        EXPECT_EQ(scene.picture().lastPassBands(), 0);
        const auto onePaths = hitPaths();
        ASSERT_FALSE(onePaths.empty());

        forgetEverythingKept();
        scene.picture().setDrawsInBands(true);
        const QImage bands = scene.render();
        EXPECT_GE(scene.picture().lastPassBands(), 2);
        EXPECT_TRUE(almostSame(bands, one)) << "table " << table;
        EXPECT_EQ(hitPaths(), onePaths) << "table " << table;

        // A pan strip, too short for two bands of rows, is drawn in two layers over the whole
        // strip, over what the bands drew (however few features lie near it).
        scene.picture().setStripLayerFeatures(0);
        const QImage strip = withTopStrip(scene, bands);
        EXPECT_EQ(scene.picture().lastPassBands(), 2);
        for (const QRect& layer : scene.picture().lastPassBandRows())
            EXPECT_EQ(layer, QRect(0, 0, one.width(), 64));
        // Drawn over the picture, the strip blends the anti-aliased edges of the lines crossing
        // it once more: short runs along those edges (up to 8 pixels seen, over 1 pixel wide),
        // never the solid cluster of a dropped symbol or label.
        EXPECT_TRUE(almostSame(strip, bands, 120, 10)) << "table " << table;
    }
}

// The drawing threads readied ahead (their faces loaded while nothing is drawn) change no pixel
// and no hit path. A pass started while they load, or a picture that goes meanwhile, does not
// wait for every face: each worker stops after the face it is at.
TEST(ChartPictureBands, ThreadsReadiedAheadDrawTheSamePicture)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pass runs on the main thread";
    const auto look = [](RenderChartScene& scene) {
        QString error;
        EXPECT_TRUE(scene.load(dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/AA4C1XMS.000")), &error))
            << error.toStdString();
        scene.renderer().setDepthUnitSource([] { return 1u; });
        scene.setView(NavPoint{-5.11, 15.06}, 60000, QSize(800, 600));
        forgetEverythingKept();
    };
    QImage one;
    std::vector<std::tuple<qreal, qreal, qreal, qreal, int>> onePaths;
    {
        RenderChartScene scene;
        look(scene);
        scene.picture().setDrawsInBands(false);
        one = scene.render();
        onePaths = hitPathShapes();
        ASSERT_FALSE(onePaths.empty());
    }

    // Readied and drawn at once: the pass meets the workers while they load.
    RenderChartScene scene;
    look(scene);
    scene.picture().prepareDrawingThreads();
    const QImage first = scene.render();
    EXPECT_GE(scene.picture().lastPassBands(), 2);
    EXPECT_TRUE(almostSame(first, one));
    EXPECT_EQ(hitPathShapes(), onePaths);
    // Readied once: a second call queues nothing that could hold the next pass's bands.
    scene.picture().prepareDrawingThreads();
    forgetEverythingKept();
    EXPECT_TRUE(almostSame(scene.render(), one));

    // A picture readied and gone at once: its pool is joined without a pass ever stopping the
    // loading (the picture stops it as it goes).
    {
        RenderChartScene gone;
        look(gone);
        gone.picture().prepareDrawingThreads();
    }
}

// Strips over a view where several cells are drawn, each strip in two layers (the second layer
// drawing only the frontmost cell's features, every cell's texts over its own features) give the
// picture one pass draws.
TEST(ChartPictureBands, StripsInLayersOverSeveralCellsDrawWhatOnePassDraws)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pass runs on the main thread";
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031")), &error))
        << error.toStdString();
    scene.renderer().setDepthUnitSource([] { return 1u; });
    const QSize size(800, 600);
    std::size_t cells = 0;
    for (int scale : {22000, 30000, 45000, 60000}) {
        scene.setView(NavPoint{-5.08, 15.09}, scale, size);
        cells = scene.picture().needsToDrawS57Charts(scene.visibleRect()).size();
        if (cells >= 2)
            break;
    }
    ASSERT_GE(cells, 2u) << "no view of the set draws two cells";

    forgetEverythingKept();
    scene.picture().setDrawsInBands(false);
    const QImage one = scene.render();
    scene.picture().setDrawsInBands(true);
    scene.picture().setStripLayerFeatures(0);
    QImage strips(one.size(), QImage::Format_ARGB32_Premultiplied);
    const std::shared_ptr<const S52Ccie> nodata = scene.renderer().s52Render().s52CcieForToken(QStringLiteral("NODTA"));
    strips.fill(nodata ? nodata->color() : QColor(Qt::white));
    const QRectF view = scene.visibleRect();
    for (double top = view.bottom(); top > view.top(); top -= 64) {
        const QRectF strip(view.left(), std::max(view.top(), top - 64), view.width(), std::min(64.0, top - view.top()));
        QPainter painter(&strips);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(scene.viewTransform());
        painter.setClipRect(strip);
        scene.draw(painter, strip);
        EXPECT_EQ(scene.picture().lastPassBands(), 2);
    }
    EXPECT_TRUE(almostSame(strips, one));
}

// A strip's texts, drawn by its two layers, lie as the whole picture has them: through the creeks
// of US4MD81M at 1:15,000 names and framed names crowd the top strip, and texts of both layers
// drawn at the end from one list changed their order there (3,286 pixels of the strip's rows
// more than 48 levels off the whole picture).
TEST(ChartPictureBands, StripTextsInLayersLieAsInTheWholePicture)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pass runs on the main thread";
    RenderChartScene scene;
    if (!loadUs4md81m(scene))
        GTEST_SKIP() << "US4MD81M is not on this machine, or did not load";
    scene.setView(scene.dataCentre(), 15000, QSize(1920, 1080));
    const QImage whole = scene.render();
    scene.picture().setStripLayerFeatures(0);
    const QImage strip = withTopStrip(scene, whole);
    ASSERT_EQ(scene.picture().lastPassBands(), 2);
    // Anti-aliasing noise where the layers blend stays far below the threshold.
    EXPECT_TRUE(almostSame(strip, whole, 20));
}

// With the cell in the upper half of the view and nothing below it, the bands are cut where
// their drawing is predicted to cost the same: the upper bands are the narrow ones. The picture
// stays the one pass's; without the balance the bands have equal rows.
TEST(ChartPictureBands, BandsAreCutWhereTheChartIsDrawn)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pass runs on the main thread";
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/AA4C1XMS.000")), &error))
        << error.toStdString();
    scene.renderer().setDepthUnitSource([] { return 1u; });
    const std::vector<std::shared_ptr<S57ChartItems>> cells = S57ChartsModel::s57Charts()->order();
    ASSERT_EQ(cells.size(), 1u);
    const std::shared_ptr<S57CatalogRecord>& record = cells.front()->s57CatalogRecord();
    ASSERT_TRUE(record);
    // The view's centre on the cell's southern border.
    scene.setView(NavPoint{(record->westLongitude() + record->eastLongitude()) / 2.0, record->southLatitude()}, 60000,
                  QSize(800, 600));

    forgetEverythingKept();
    scene.picture().setDrawsInBands(false);
    const QImage one = scene.render();

    scene.picture().setDrawsInBands(true);
    const QImage balanced = scene.render();
    const std::vector<QRect> rows = scene.picture().lastPassBandRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LT(rows.front().height(), rows.back().height());
    EXPECT_GT(rows.back().height(), 300) << "the empty lower half is one band's";
    // Whole, in order, without overlap.
    EXPECT_EQ(rows.front().top(), 0);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].top(), rows[i - 1].bottom() + 1);
    EXPECT_EQ(rows.back().bottom(), 599);
    EXPECT_EQ(scene.picture().lastPassBandSeconds().size(), rows.size());
    EXPECT_TRUE(almostSame(balanced, one));

    scene.picture().setBalancesBands(false);
    const QImage even = scene.render();
    for (const QRect& band : scene.picture().lastPassBandRows())
        EXPECT_LE(std::abs(band.height() - 600 / static_cast<int>(rows.size())), 1);
    EXPECT_TRUE(almostSame(even, one));
}

} // namespace

// A pan scrolls the picture and draws the strip it uncovers: the scrolled part must be what the
// view moved draws there, or the strip's lines would not meet those scrolled in with it. Dashed
// lines that leave the view are measured along the whole line: with Qt's measure (only what lies
// on the device) the two differed in 498 pixels at 1:25,000 and 2,272 at 1:50,000, and with wide
// dashes alone measured along the line still in 150 at 1:25,000.
TEST(ChartPictureBands, AViewMovedByWholePixelsDrawsThePictureMoved)
{
    RenderChartScene scene;
    if (!loadUs4md81m(scene))
        GTEST_SKIP() << "US4MD81M is not on this machine, or did not load";
    for (const int scale : {25000, 50000}) {
        // The cell covers the whole view at these scales.
        scene.setView(scene.dataCentre(), scale, QSize(1280, 720));
        const QImage picture = scene.render();
        QImage moved(picture.size(), picture.format());
        moved.fill(Qt::black);
        QPainter painter(&moved);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QTransform transform = scene.viewTransform() * QTransform::fromTranslate(-40, 64);
        painter.setTransform(transform);
        scene.draw(painter, transform.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size()))));
        painter.end();
        const QRect common(0, 0, picture.width() - 40, picture.height() - 64);
        // Anti-aliasing noise where a dash end's phase rounds to the other 1/64 pixel.
        EXPECT_TRUE(almostSame(picture.copy(common.translated(40, 0)), moved.copy(common.translated(0, 64)), 40))
            << "1:" << scale;
    }
}


// After a pass over the whole view, the outlines of features drawn far from it are let go and their
// reach kept; a pan to them at the same scale builds them again and draws what a picture that
// builds every outline afresh draws.
TEST(ChartPictureBands, OutlinesFarFromTheViewGoAndComeBackTheSame)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pass runs on the main thread";
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(dataPath(QStringLiteral("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031")), &error))
        << error.toStdString();
    scene.picture().setDrawsInBands(true);
    const QSize size(800, 600);
    // Lahaina, where a first start opens, and Manele Bay on Lanai, about two views south-west.
    scene.setView(NavPoint{-156.675, 20.875}, 50000, size);
    forgetEverythingKept();
    scene.render();
    const QRectF view = scene.visibleRect();
    const QRectF near = view.adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2);
    int kept = 0, letGo = 0;
    const std::uint64_t plane = scene.projection().generation();
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order())
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features()) {
            const std::optional<S57Feature::DrawnReach> reach = feature ? feature->drawnReach(plane) : std::nullopt;
            if (!reach || !reach->bounded)
                continue;
            const S57Feature::DrawnReach& r = *reach;
            const bool meetsNear = QRectF(QPointF(r.left, r.bottom), QPointF(r.right, r.top)).normalized().intersects(near);
            if (feature->hasEdgePath(plane)) {
                ++kept;
            } else if (feature->geometry() == S57Feature::area || feature->geometry() == S57Feature::line) {
                ++letGo;
                EXPECT_FALSE(meetsNear) << "an outline near the view let go";
            }
        }
    EXPECT_GT(kept, 20);
    EXPECT_GT(letGo, 100) << "the approach cell's far outlines are kept";

    scene.setView(NavPoint{-156.885, 20.745}, 50000, size);
    const QImage panned = scene.render();
    forgetEverythingKept();
    EXPECT_TRUE(almostSame(panned, scene.render()));
}

} // namespace chart_picture_bands_test
