// The world picture's pyramid: the picture it draws against the whole picture drawn the old way,
// the tiles a view holds, the draw that never waits (stand-in, then the finished picture once
// told), eviction within the budget, and a picture file that goes away.
#include "chartwindow/WorldPyramid.h"

#include "chartwindow/BaseChartModel.h"
#include "platform/Bundle.h"

#include "PictureDifference.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace world_pyramid_test {

using namespace marlix;

namespace {

constexpr int kLargestNoiseCluster = 6;
constexpr int kLongestEdgeRun = 12;

QString worldPath()
{
    return Bundle::pathForResource(QStringLiteral("world"), QStringLiteral("jpg"));
}

// A view of `viewSize` onto the world drawn `worldWidth` pixels wide, centred at `centre`
// (fractions of the world's width and height from its top-left).
struct View {
    double worldWidth;
    QPointF centre;
    QSize viewSize = QSize(480, 320);

    QRectF target(const QRectF& source) const
    {
        const double worldHeight = worldWidth * source.height() / source.width();
        return QRectF(viewSize.width() / 2.0 - worldWidth * centre.x(), viewSize.height() / 2.0 - worldHeight * centre.y(),
                      worldWidth, worldHeight);
    }
};

QImage blank(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

QImage drawn(WorldPyramid& pyramid, const View& view, const QRectF& source,
             WorldPyramid::Decode mode = WorldPyramid::Decode::onCaller, std::function<void()> ready = {},
             bool* complete = nullptr)
{
    QImage image = blank(view.viewSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool done = pyramid.draw(painter, view.target(source), source, mode, std::move(ready));
    if (complete)
        *complete = done;
    return image;
}

class WorldPyramidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImageReader reader(worldPath());
        size = reader.size();
        ASSERT_EQ(size, QSize(8046, 4446));
        source = QRectF(216, size.height() - 270 - 4176, 7830, 4176);
    }

    QSize size;
    QRectF source;
};

// Each view as the old whole picture drew it: the same coasts, no feature moved or lost. Where
// the view reduces the picture more than twofold, the reference is the whole picture averaged
// down (the old draw sampled one pixel in 24 at the overview's 1:20,000,000: aliasing of its
// own). The view holds only the tiles of its own level.
TEST_F(WorldPyramidTest, DrawsThePictureTheWholeImageDrew)
{
    QImageReader reader(worldPath());
    reader.setAllocationLimit(0);
    const QImage whole = reader.read();
    ASSERT_FALSE(whole.isNull());
    const struct {
        const char* what;
        View view;
        std::size_t mostTiles;
    } cases[] = {
        {"the overview at 1:20,000,000", {325, {0.5, 0.5}}, 1},
        {"the chart at 1:20,000,000 over Europe", {5207, {0.52, 0.3}}, 12},
        {"the chart at 1:10,000,000 over the Caribbean", {10414, {0.27, 0.5}}, 6},
        {"the chart at 1:2,000,000 over the Aegean, magnified", {52070, {0.57, 0.33}}, 4},
        {"the chart at 1:200,000, one pixel filling many", {520700, {0.57, 0.33}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorldPyramid pyramid(worldPath(), size);
        const QImage mine = drawn(pyramid, c.view, source);

        QImage old = blank(c.view.viewSize);
        {
            QPainter painter(&old);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF target = c.view.target(source);
            if (c.view.worldWidth < source.width() / 2)
                painter.drawImage(target, whole.copy(source.toRect())
                                              .scaled(target.size().toSize(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation));
            else
                painter.drawImage(target, whole, source);
        }
        const test::PictureDifference d = test::comparePictures(old, mine, 24);
        EXPECT_FALSE(d.showsAFeature(kLargestNoiseCluster, kLongestEdgeRun)) << d;
        EXPECT_LE(pyramid.tileCount(), c.mostTiles);
        EXPECT_EQ(pyramid.decodedTiles(), pyramid.tileCount());
        EXPECT_LE(pyramid.bytes(), std::size_t(pyramid.tileCount()) * 256 * 256 * 4);
    }
}

TEST_F(WorldPyramidTest, LevelsHalveDownToOneTile)
{
    WorldPyramid pyramid(worldPath(), size);
    ASSERT_EQ(pyramid.levels(), 6);
    EXPECT_EQ(pyramid.levelSize(1), QSize(4023, 2223));
    EXPECT_EQ(pyramid.levelSize(2), QSize(2012, 1112));
    EXPECT_EQ(pyramid.levelSize(5), QSize(252, 139));
    // The level whose pixels lie nearest the device's.
    EXPECT_EQ(pyramid.levelFor(8.0), 0);
    EXPECT_EQ(pyramid.levelFor(0.75), 0);
    EXPECT_EQ(pyramid.levelFor(0.665), 1);
    EXPECT_EQ(pyramid.levelFor(0.25), 2);
    EXPECT_EQ(pyramid.levelFor(0.001), 5);
    EXPECT_EQ(pyramid.levelFor(0.0), 0);
}

// On the main thread a draw never decodes: the first has nothing to show and says so, the
// caller is told once the tiles are in, and the draw then gives what a waiting draw gives. A
// later view elsewhere shows the coarsest level meanwhile.
TEST_F(WorldPyramidTest, ADrawThatMustNotWaitStandsInAndIsToldWhenReady)
{
    WorldPyramid pyramid(worldPath(), size);
    const View europe{52070, {0.52, 0.3}};
    int told = 0;
    bool complete = true;
    const QImage first = drawn(pyramid, europe, source, WorldPyramid::Decode::onWorker, [&] { ++told; }, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(first.pixelColor(240, 160), QColor(Qt::red)) << "nothing decoded yet, nothing drawn";
    ASSERT_TRUE(test::spinUntil([&] { return told == 1; }, 120000));

    const QImage second = drawn(pyramid, europe, source, WorldPyramid::Decode::onWorker, [&] { ++told; }, &complete);
    EXPECT_TRUE(complete);
    WorldPyramid waited(worldPath(), size);
    EXPECT_EQ(second, drawn(waited, europe, source));

    const View pacific{52070, {0.1, 0.5}};
    const QImage standIn = drawn(pyramid, pacific, source, WorldPyramid::Decode::onWorker, [&] { ++told; }, &complete);
    EXPECT_FALSE(complete);
    EXPECT_NE(standIn.pixelColor(240, 160), QColor(Qt::red)) << "the coarsest level stands in";
    ASSERT_TRUE(test::spinUntil([&] { return told == 2; }, 120000));
    const test::PictureDifference d =
        test::comparePictures(drawn(pyramid, pacific, source), drawn(waited, pacific, source), 0);
    EXPECT_EQ(d.pixels, 0) << d;
    EXPECT_EQ(told, 2);
}

// Tiles past the budget go, the least recently drawn first; the last draws keep theirs, so a
// view never drops its own tiles.
TEST_F(WorldPyramidTest, TheBudgetDropsTheLeastRecentlyDrawnTiles)
{
    const std::size_t tile = 256 * 256 * 4;
    WorldPyramid pyramid(worldPath(), size, 2 * tile);
    const View views[] = {{52070, {0.1, 0.5}}, {52070, {0.3, 0.5}}, {52070, {0.5, 0.5}},
                          {52070, {0.7, 0.5}}, {52070, {0.9, 0.5}}, {52070, {0.5, 0.2}}};
    for (const View& view : views)
        drawn(pyramid, view, source);
    EXPECT_LE(pyramid.bytes(), 2 * tile + WorldPyramid::kKeptDraws * 4 * tile);
    EXPECT_LT(pyramid.tileCount(), pyramid.decodedTiles()) << "some were dropped";

    const std::uint64_t before = pyramid.decodedTiles();
    drawn(pyramid, views[5], source);
    EXPECT_EQ(pyramid.decodedTiles(), before) << "the last view's tiles were kept";
    drawn(pyramid, views[0], source);
    EXPECT_GT(pyramid.decodedTiles(), before) << "the first view's were dropped and read again";
}

// A picture that goes after the model was made: nothing drawn, nothing waited for, the model
// turns invalid and hidden, and it is not read again at every draw.
TEST_F(WorldPyramidTest, APictureThatGoesLeavesTheModelInvalid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("world.jpg"));
    ASSERT_TRUE(QFile::copy(worldPath(), path));
    BaseChartModel model(path);
    ASSERT_TRUE(model.isValid());
    ASSERT_TRUE(QFile::remove(path));

    QImage image = blank(QSize(100, 60));
    {
        QPainter painter(&image);
        EXPECT_TRUE(model.draw(painter, QRectF(0, 0, 100, 60)));
    }
    EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::red));
    EXPECT_TRUE(model.pyramid()->broken());
    EXPECT_FALSE(model.isValid());
    EXPECT_FALSE(model.show());
    const std::uint64_t tried = model.pyramid()->decodedTiles();
    QPainter painter(&image);
    model.draw(painter, QRectF(0, 0, 100, 60));
    EXPECT_EQ(model.pyramid()->decodedTiles(), tried);
}

} // namespace

} // namespace world_pyramid_test
