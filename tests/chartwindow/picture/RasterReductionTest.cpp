// A raster chart shown well below its own scale: its block-mean reduction, made in the paint or on
// its worker while the paint draws Qt's scaling, and what the view shows before and after.
#include "chartwindow/NSChartImageView.h"
#include "chartwindow/RasterReduction.h"
#include "platform/MainQueue.h"

#include "tests/support/TestBarriers.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace marlix;

namespace raster_reduction_test {

const QRgb kPaper = qRgb(250, 245, 230);
constexpr double kShrink = 5.3;

// 1-pixel black lines 53 pixels apart on paper (a chart's 10' grid), blue dots in the lower rows
// for the tone.
QImage gridPicture(std::vector<int>* lines = nullptr)
{
    QImage indexed(2120, 60, QImage::Format_Indexed8);
    indexed.setColorTable({kPaper, qRgb(0, 0, 0), qRgb(40, 120, 200)});
    indexed.fill(0);
    for (int x = 20; x < indexed.width(); x += 53) {
        if (lines)
            lines->push_back(x);
        for (int y = 0; y < indexed.height(); ++y)
            indexed.setPixel(x, y, 1);
    }
    for (int y = 30; y < indexed.height(); y += 3)
        for (int x = y % 7; x < indexed.width(); x += 5)
            indexed.setPixel(x, y, 2);
    return indexed;
}

// The picture drawn at 1/kShrink into a view of `size`, scrolled by `offset` picture pixels and
// showing rows from `top` down; `plain`: Qt's scaling alone, unfiltered.
QImage drawView(const QImage& picture, QSize size, double offset, int top, RasterReduction* reduction,
                bool plain = false)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.translate(-offset / kShrink, -top / kShrink);
    painter.scale(1 / kShrink, 1 / kShrink);
    const QRectF target(0, 0, picture.width(), picture.height());
    if (plain) {
        painter.drawImage(target, picture);
    } else {
        NSChartImageView::drawRaster(painter, picture, target, true, reduction);
    }
    return out;
}

// Its thin lines look the same whatever the scroll position, and the chart keeps its tone; with
// the reduction made on its worker, once it is in (the paint before it draws Qt's scaling).
TEST(RasterReduction, ThinLinesShowAtEveryScrollPositionAndTheToneIsKept)
{
    std::vector<int> lines;
    const QImage indexed = gridPicture(&lines);
    const QSize view(int(indexed.width() / kShrink) + 2, 12);
    const int paperGrey = qGray(kPaper);
    for (const bool onWorker : {false, true}) {
        for (const QImage& picture : {indexed, indexed.convertToFormat(QImage::Format_RGB32)}) {
            SCOPED_TRACE(::testing::Message() << (onWorker ? "on its worker" : "in the paint") << ", format "
                                              << int(picture.format()));
            int readies = 0;
            RasterReduction cache(onWorker ? std::function<void()>([&readies] { ++readies; }) : nullptr);
            // The view as the user sees it once nothing more is to come.
            const auto draw = [&](double offset, int top) {
                QImage out = drawView(picture, view, offset, top, &cache);
                if (cache.making()) {
                    const int before = readies;
                    EXPECT_TRUE(test::spinUntil([&] { return readies > before; }));
                    out = drawView(picture, view, offset, top, &cache);
                }
                return out;
            };
            // Each line's darkness in the view's row 2 (above the dots): the paper's grey less the
            // drawn grey, summed over the columns about the line's place, and the darkest column.
            struct Darkness {
                double sum = 0;
                int most = 0;
            };
            const auto darkness = [&](const QImage& out, double offset) {
                std::vector<Darkness> seen;
                for (int line : lines) {
                    Darkness d;
                    const int centre = int(std::lround((line + 0.5 - offset) / kShrink - 0.5));
                    for (int x = std::max(0, centre - 3); x <= std::min(out.width() - 1, centre + 3); ++x) {
                        const int dark = paperGrey - qGray(out.pixel(x, 2));
                        d.sum += dark;
                        d.most = std::max(d.most, dark);
                    }
                    seen.push_back(d);
                }
                return seen;
            };
            const std::vector<double> offsets{0.0, 0.37, 1.5, 2.63, 4.1, 5.2};
            std::vector<std::vector<Darkness>> all;
            for (double offset : offsets)
                all.push_back(darkness(draw(offset, 0), offset));
            // A 1-pixel line shown at 1/5.3 holds 1/5.3 of its darkness in one device column.
            const double expected = paperGrey / kShrink;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                double least = INFINITY, most = 0;
                for (std::size_t o = 0; o < offsets.size(); ++o) {
                    const Darkness& d = all[o][i];
                    EXPECT_GE(d.most, 12) << "line at " << lines[i] << " scrolled by " << offsets[o] << ": not seen";
                    least = std::min(least, d.sum);
                    most = std::max(most, d.sum);
                }
                EXPECT_GT(least, 0.7 * expected) << "line at " << lines[i];
                EXPECT_LT(most, 1.3 * expected) << "line at " << lines[i];
                EXPECT_LT(most - least, 0.25 * expected) << "line at " << lines[i] << ": darker at some scroll positions";
            }

            // The tone: the view's mean colour over the rows with dots is the picture's, within two levels.
            const QImage out = draw(1.5, 30);
            std::array<double, 3> drawn{}, own{};
            long drawnCount = 0, ownCount = 0;
            for (int y = 0; y < 5; ++y)
                for (int x = 2; x < out.width() - 4; ++x, ++drawnCount) {
                    const QRgb c = out.pixel(x, y);
                    drawn[0] += qRed(c), drawn[1] += qGreen(c), drawn[2] += qBlue(c);
                }
            for (int y = 30; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x, ++ownCount) {
                    const QRgb c = picture.pixel(x, y);
                    own[0] += qRed(c), own[1] += qGreen(c), own[2] += qBlue(c);
                }
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(drawn[c] / drawnCount, own[c] / ownCount, 2.0) << "channel " << c;

            // One reduction is held and serves a short scroll; another factor replaces it.
            ASSERT_FALSE(cache.image().isNull());
            EXPECT_EQ(cache.factor(), QSize(6, 6));
            const qint64 made = cache.image().cacheKey();
            drawView(picture, view, 20.0, 0, &cache);
            EXPECT_FALSE(cache.making()) << "asked again after a scroll of 4 device pixels";
            EXPECT_EQ(cache.image().cacheKey(), made) << "made again after a scroll of 4 device pixels";
        }
    }
}

// Blocks counted from the picture's corner, each its pixels' mean; the last row of blocks partial.
TEST(RasterReduction, BlocksAreTheMeansOfTheirPixels)
{
    for (const QImage& picture : {gridPicture(), gridPicture().convertToFormat(QImage::Format_RGB32)}) {
        const QImage reduced = RasterReduction::reduceByAreaMean(picture, QSize(4, 7), QRect(0, 0, 530, 9));
        ASSERT_EQ(reduced.size(), QSize(530, 9));
        EXPECT_EQ(reduced.pixel(5, 0), qRgb(188, 184, 173)) << "three of paper and one of the line at x = 20";
        EXPECT_EQ(reduced.pixel(4, 0), kPaper);
        EXPECT_EQ(reduced.pixel(5, 8), qRgb(174, 176, 171)) << "rows 56 to 59: four of the line, a dot and 11 of paper";
        EXPECT_EQ(RasterReduction::reduceByAreaMean(picture, QSize(4, 7), QRect(529, 8, 1, 1)).pixel(0, 0),
                  reduced.pixel(529, 8))
            << "a part is the same as the whole there";
        EXPECT_TRUE(RasterReduction::reduceByAreaMean(picture, QSize(4, 7), QRect(0, 0, 530, 9), [] { return true; })
                        .isNull())
            << "stopped";
    }
}

// The paint that asks draws Qt's scaling of the picture (unfiltered, as while the window is
// resized: it is quick); the reduction made on the worker then replaces it where it lay: the same
// picture as one made in the paint, its lines where the scaled picture had them.
TEST(RasterReduction, MadeOnItsWorkerItReplacesQtsScalingWhereItLay)
{
    // Dark bars 16 pixels wide (three device pixels) on paper, 97 pixels apart.
    QImage picture(2120, 60, QImage::Format_Indexed8);
    picture.setColorTable({kPaper, qRgb(0, 0, 0)});
    picture.fill(0);
    std::vector<int> bars;
    for (int x = 40; x + 16 < picture.width(); x += 97) {
        bars.push_back(x);
        for (int y = 0; y < picture.height(); ++y)
            for (int i = 0; i < 16; ++i)
                picture.setPixel(x + i, y, 1);
    }
    const QSize view(300, 12);
    constexpr double kOffset = 401.7;
    int readies = 0;
    RasterReduction onWorker([&readies] { ++readies; });
    const QImage first = drawView(picture, view, kOffset, 0, &onWorker);
    EXPECT_TRUE(onWorker.making());
    EXPECT_EQ(first, drawView(picture, view, kOffset, 0, nullptr, true)) << "the first paint is Qt's scaling";
    ASSERT_TRUE(test::spinUntil([&] { return readies == 1; }));
    EXPECT_FALSE(onWorker.making());
    const QImage replaced = drawView(picture, view, kOffset, 0, &onWorker);
    RasterReduction inPaint;
    EXPECT_EQ(replaced, drawView(picture, view, kOffset, 0, &inPaint)) << "the reduction made in the paint";
    EXPECT_NE(replaced, first);
    EXPECT_EQ(readies, 1) << "a paint with the reduction held asks for nothing";

    // No jump: each bar in view lies where the first paint had it, to half a device pixel (the
    // darkness-weighted mean column of the pixels about it), and as dark in all.
    const auto place = [](const QImage& out, double at, double* darkness) {
        double weight = 0, sum = 0;
        for (int x = std::max(0, int(at) - 4); x <= std::min(out.width() - 1, int(at) + 5); ++x) {
            const double dark = std::max(0, qGray(kPaper) - qGray(out.pixel(x, 2)));
            weight += dark;
            sum += dark * (x + 0.5);
        }
        *darkness = weight;
        return weight > 0 ? sum / weight : -1.0;
    };
    int compared = 0;
    for (int bar : bars) {
        const double at = (bar + 8 - kOffset) / kShrink;
        if (at < 6 || at > view.width() - 6)
            continue;
        double darkFirst = 0, darkReplaced = 0;
        const double before = place(first, at, &darkFirst), after = place(replaced, at, &darkReplaced);
        EXPECT_NEAR(after, at, 0.1) << "bar at " << bar;
        EXPECT_NEAR(after, before, 0.5) << "bar at " << bar;
        EXPECT_NEAR(darkReplaced, darkFirst, 0.35 * darkFirst) << "bar at " << bar;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// A reduction asked for and no longer wanted never arrives: the last asked for is the one held,
// and one whose owner has gone is dropped.
TEST(RasterReduction, OnlyTheLastAskedArrives)
{
    const QImage picture = gridPicture();
    const QRect needed(0, 0, 200, 10);
    int readies = 0;
    RasterReduction reduction([&readies] { ++readies; });
    // The first made and handed to the main thread, not taken in yet, when another is asked.
    const std::size_t queued = MainQueue::queued();
    EXPECT_FALSE(reduction.ask(picture, QSize(6, 6), needed));
    const auto until = std::chrono::steady_clock::now() + test::kHangBound;
    while (MainQueue::queued() == queued && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_GT(MainQueue::queued(), queued);
    EXPECT_FALSE(reduction.ask(picture, QSize(12, 12), needed.adjusted(0, 0, -100, -5)));
    ASSERT_TRUE(test::spinUntil([&] { return !reduction.making(); }));
    test::runPending();
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(reduction.factor(), QSize(12, 12));
    EXPECT_TRUE(reduction.holds(picture, QSize(12, 12), needed.adjusted(0, 0, -100, -5)));
    // Asked again for blocks it holds: nothing more is made.
    EXPECT_TRUE(reduction.ask(picture, QSize(12, 12), QRect(0, 0, 50, 2)));
    EXPECT_FALSE(reduction.making());

    // The chart unloaded while its reduction is made.
    EXPECT_FALSE(reduction.ask(picture, QSize(3, 3), needed));
    reduction.clear();
    EXPECT_FALSE(reduction.making());
    EXPECT_TRUE(reduction.image().isNull());

    // The view gone while its reduction is made.
    int goneReadies = 0;
    {
        RasterReduction gone([&goneReadies] { ++goneReadies; });
        gone.ask(picture, QSize(2, 2), QRect(0, 0, 1000, 30));
    }
    test::runPending();
    EXPECT_EQ(goneReadies, 0);
    test::runPending();
    EXPECT_EQ(readies, 1);
}

} // namespace raster_reduction_test
