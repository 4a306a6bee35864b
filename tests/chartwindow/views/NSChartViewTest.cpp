// The chart container: a scroll area over a virtual document of chart points whose viewport
// keeps the picture in a buffer and paints the overlay over it.

#include "chartwindow/ChartTileImageCache.h"
#include "chartwindow/NSChartImageView.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartToolbarView.h"
#include "chartwindow/LowLightColors.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/PictureBuffers.h"
#include "platform/MainQueue.h"
#include "platform/MemoryTrim.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace marlix {
namespace {

// A layer that records the rects it is asked to draw and paints with `paint`.
struct FakeLayer : ChartViewLayer {
    std::vector<QRectF> rects;
    std::function<void(QPainter&, const QRectF&)> paint;
    bool abandons = false;
    bool lastPassAbandoned() const override { return abandons; }
    void drawRect(QPainter& painter, const QRectF& rect) override
    {
        rects.push_back(rect);
        if (paint)
            paint(painter, rect);
    }
};

// A chart of 1-point squares whose colour depends on the chart point, so any shift of the
// buffer by a wrong amount or in the wrong direction shows.
void paintChecker(QPainter& painter, const QRectF& rect)
{
    for (int x = int(std::floor(rect.left())); x < int(std::ceil(rect.right())); ++x)
        for (int y = int(std::floor(rect.top())); y < int(std::ceil(rect.bottom())); ++y)
            painter.fillRect(QRectF(x, y, 1, 1), QColor((x * 7) % 256, (y * 13) % 256, 90));
}

class ChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(200, 100);
        view = scroll.documentView();
        view->setChartImageLayer(&picture);
        view->setChartAnnotateLayer(&overlay);
        view->setFrameSize(QSizeF(5000, 3000));
        view->scrollPoint(QPointF(1000, 1000));
        scroll.show();
        ASSERT_TRUE(test::spinUntil([&] { return !overlay.rects.empty(); }));
        test::spinFor(20);
        picture.rects.clear();
        overlay.rects.clear();
    }
    // Lets the pending paint happen: on a busy machine the buffers made on the worker, and the
    // paint they ask for, can come after any fixed time, so they are waited for and the paint
    // delivered.
    // A resize of the shown window is a live resize that ends, with a full redraw, once the size
    // rests a while: the redraw is waited for, so it does not come in the middle of a later step.
    void resizeAndRest(int width, int height)
    {
        scroll.resize(width, height);
        ASSERT_TRUE(test::spinUntil([&] { return !view->inLiveResize(); }));
        settle();
    }
    void settle()
    {
        test::spinFor(30);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(PictureBuffers::waitForWorker());
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    NSChartScrollView scroll;
    NSChartView* view = nullptr;
    FakeLayer picture;
    FakeLayer overlay;
};

TEST_F(ChartViewTest, DocumentGeometryIsChartPointsYUp)
{
    EXPECT_EQ(view->size(), QSize(200, 100));
    EXPECT_EQ(view->visibleRect(), QRectF(1000, 1000, 200, 100));
    // The viewport's upper-left pixel is the visible rect's north-west corner.
    EXPECT_EQ(view->mapToChart(QPointF(0, 0)), QPointF(1000, 1100));
    EXPECT_EQ(view->mapFromChart(QPointF(1050, 1025)), QPointF(50, 75));
    EXPECT_EQ(view->mapRectFromChart(QRectF(1010, 1020, 30, 40)), QRectF(10, 40, 30, 40));

    // The origin stays inside the document, also when the document shrinks.
    view->scrollPoint(QPointF(-50, 1e9));
    EXPECT_EQ(view->scrollOrigin(), QPointF(0, 2900));
    view->setFrameSize(QSizeF(150, 80));
    EXPECT_EQ(view->scrollOrigin(), QPointF(0, 0));
    EXPECT_EQ(view->visibleRect(), QRectF(0, 0, 150, 80));
    EXPECT_EQ(view->contentBounds(), QRectF(0, 0, 200, 100));
}

TEST_F(ChartViewTest, ScrollBarsFollowTheOriginAndMoveIt)
{
    QScrollBar* h = scroll.horizontalScrollBar();
    QScrollBar* v = scroll.verticalScrollBar();
    EXPECT_EQ(h->maximum(), 4800);
    EXPECT_EQ(v->maximum(), 2900);
    EXPECT_EQ(h->value(), 1000);
    // The bar runs down from the document's top edge: origin y 1000 is 1900 from the top.
    EXPECT_EQ(v->value(), 1900);

    int scrolled = 0;
    view->setChartViewScrolledHandler([&] { ++scrolled; });
    v->setValue(0);
    EXPECT_EQ(view->scrollOrigin(), QPointF(1000, 2900));
    h->setValue(4800);
    EXPECT_EQ(view->scrollOrigin(), QPointF(4800, 2900));
    EXPECT_EQ(scrolled, 2);
}

// An overlay redraw (a fix) repaints no chart; a picture redraw renders only the asked rect.
TEST_F(ChartViewTest, OverlayRedrawsLeaveThePictureAlone)
{
    view->setChartAnnotateNeedsDisplayInRect(QRectF(1010, 1010, 20, 20));
    settle();
    EXPECT_TRUE(picture.rects.empty());
    ASSERT_FALSE(overlay.rects.empty());
    EXPECT_TRUE(overlay.rects.back().contains(QRectF(1010, 1010, 20, 20)));
    EXPECT_LE(overlay.rects.back().width(), 40);

    overlay.rects.clear();
    view->setChartImageNeedsDisplayInRect(QRectF(1100.5, 1050, 10, 10));
    settle();
    ASSERT_EQ(picture.rects.size(), 1u);
    EXPECT_EQ(picture.rects[0], QRectF(1100, 1050, 11, 10)); // rounded out to whole pixels
    EXPECT_FALSE(overlay.rects.empty());                     // the overlay is painted over it

    // Outside the visible rect nothing is asked.
    picture.rects.clear();
    view->setChartImageNeedsDisplayInRect(QRectF(4000, 2500, 10, 10));
    settle();
    EXPECT_TRUE(picture.rects.empty());
}

TEST_F(ChartViewTest, RasterChartRedrawsTheWholePicture)
{
    view->setRasterChartQuery([] { return true; });
    view->setChartImageNeedsDisplayInRect(QRectF(1010, 1010, 5, 5));
    settle();
    ASSERT_EQ(picture.rects.size(), 1u);
    EXPECT_EQ(picture.rects[0], view->visibleRect());
}

// Scrolling by whole pixels moves the buffer and renders only the uncovered strips; the
// result is the picture a full render gives.
TEST_F(ChartViewTest, ScrollRendersOnlyTheUncoveredStrips)
{
    picture.paint = paintChecker;
    view->setChartImageNeedsDisplay();
    settle();
    picture.rects.clear();

    view->scrollPoint(QPointF(1010, 1007)); // 10 east, 7 north
    settle();
    ASSERT_FALSE(picture.rects.empty());
    double area = 0;
    for (const QRectF& r : picture.rects) {
        EXPECT_TRUE(QRectF(1200, 1007, 10, 100).contains(r) || QRectF(1010, 1100, 200, 7).contains(r)) << r.x()
            << "," << r.y() << " " << r.width() << "x" << r.height();
        area += r.width() * r.height();
    }
    EXPECT_LE(area, 10 * 100 + 200 * 7);

    const QImage scrolled = view->grab().toImage();
    view->setChartImageNeedsDisplay();
    const QImage fresh = view->grab().toImage();
    EXPECT_EQ(scrolled, fresh);

    // A fractional step cannot be moved: the whole picture is rendered again.
    picture.rects.clear();
    view->scrollPoint(QPointF(1010.5, 1007));
    settle();
    ASSERT_EQ(picture.rects.size(), 1u);
    EXPECT_EQ(picture.rects[0], view->visibleRect());
}

// The spare image is kept through a memory trim (let go and made again it cost the next frame,
// drag and redraw time). An abandoned pass after a trim still puts back the picture under it.
TEST_F(ChartViewTest, TheSpareBufferIsKeptThroughATrimAndAnAbandonedPassPutsThePictureBack)
{
    picture.paint = paintChecker;
    view->setChartImageNeedsDisplay();
    settle();
    ASSERT_TRUE(view->holdsSpareBuffer());
    const int before = MemoryTrim::trims();
    MemoryTrim::soon(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return MemoryTrim::trims() > before; }));
    EXPECT_TRUE(view->holdsSpareBuffer());

    view->scrollPoint(QPointF(1010, 1007));
    settle();
    const QImage panned = view->grab().toImage();
    view->setChartImageNeedsDisplay();
    EXPECT_EQ(panned, view->grab().toImage());

    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::blue); };
    picture.abandons = true;
    view->setChartImageNeedsDisplay();
    const QImage kept = view->grab().toImage();
    picture.abandons = false;
    picture.paint = paintChecker;
    EXPECT_EQ(view->abandonedPictureCount(), 1u);
    int blue = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            blue += kept.pixelColor(x, y) == QColor(Qt::blue);
    EXPECT_EQ(blue, 0);
    EXPECT_EQ(kept.pixelColor(100, 50), panned.pixelColor(100, 50));
}

// A new size's buffers are made on a worker while the window is laid out: the picture drawn into
// them is the chart drawn straight into an image. A pass over part of the picture that is
// abandoned puts back that part only, and leaves the rest as the pass before drew it. A smaller
// view draws the same picture in the memory it has.
TEST_F(ChartViewTest, BuffersMadeAheadAndAnAbandonedPartKeepThePicture)
{
    picture.paint = paintChecker;
    resizeAndRest(240, 130);
    const QImage ahead = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage direct(view->size(), QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        painter.setTransform(view->chartTransform());
        paintChecker(painter, view->visibleRect());
    }
    EXPECT_EQ(ahead, direct);

    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::green); };
    picture.abandons = true;
    picture.rects.clear();
    const QRectF part(1020, 1020, 30, 40); // below the notice's rows
    view->setChartImageNeedsDisplayInRect(part);
    settle();
    ASSERT_FALSE(picture.rects.empty());
    EXPECT_TRUE(part.adjusted(-1, -1, 1, 1).contains(picture.rects.back()));
    // Below the notice that part of the chart is stale, the picture is the last whole one.
    const QRect belowNotice(0, 30, direct.width(), direct.height() - 30);
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(belowNotice),
              direct.copy(belowNotice));

    picture.abandons = false;
    view->setChartImageNeedsDisplayInRect(part);
    settle();
    const QImage drawn = view->grab().toImage();
    const QPointF inside = view->mapFromChart(part.center());
    EXPECT_EQ(drawn.pixelColor(inside.toPoint()), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(5, 5), direct.pixelColor(5, 5));

    // Smaller, the view draws into the memory it has, the same picture.
    picture.paint = paintChecker;
    resizeAndRest(226, 116);
    QImage smaller(view->size(), QImage::Format_ARGB32_Premultiplied);
    smaller.fill(Qt::transparent);
    {
        QPainter painter(&smaller);
        painter.setTransform(view->chartTransform());
        paintChecker(painter, view->visibleRect());
    }
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), smaller);
}

// Made ahead, a pair is handed out once and only for its own size; an owner gone before the worker
// made its pair loses nothing and crashes nothing.
TEST(PictureBuffers, APairMadeAheadIsTakenOnceAtItsSize)
{
    PictureBuffers buffers;
    buffers.prepare(QSize(40, 30), 2.0);
    ASSERT_TRUE(PictureBuffers::waitForWorker());
    EXPECT_FALSE(buffers.take(QSize(40, 31), 2.0));
    // That take dropped the pair: a new request makes another.
    EXPECT_FALSE(buffers.take(QSize(40, 30), 2.0));
    buffers.prepare(QSize(40, 30), 2.0);
    ASSERT_TRUE(PictureBuffers::waitForWorker());
    std::optional<PictureBuffers::Pair> pair = buffers.take(QSize(40, 30), 2.0);
    ASSERT_TRUE(pair);
    QImage clear(40, 30, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    clear.setDevicePixelRatio(2.0);
    EXPECT_EQ(pair->picture, clear);
    EXPECT_EQ(pair->picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(pair->saved.size(), QSize(40, 30));
    EXPECT_EQ(pair->saved.format(), pair->picture.format());
    EXPECT_FALSE(buffers.take(QSize(40, 30), 2.0));

    // Smaller, in the pair's own memory, cleared; not when larger, nor when another holds it.
    QImage picture = std::move(pair->picture), saved = std::move(pair->saved);
    const uchar* memory = picture.constBits();
    picture.fill(Qt::red);
    std::optional<PictureBuffers::Pair> smaller = PictureBuffers::within(picture, saved, QSize(30, 20), 2.0);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->picture.constBits(), memory);
    EXPECT_EQ(smaller->picture, clear.copy(0, 0, 30, 20));
    EXPECT_EQ(smaller->saved.size(), QSize(30, 20));
    smaller.reset();
    EXPECT_FALSE(PictureBuffers::within(picture, saved, QSize(41, 20), 2.0));
    const QImage heldElsewhere = picture;
    EXPECT_FALSE(PictureBuffers::within(picture, saved, QSize(30, 20), 2.0));

    for (int i = 0; i < 4; ++i) {
        PictureBuffers gone;
        gone.prepare(QSize(900 + i, 700), 1.0);
    }
    EXPECT_TRUE(PictureBuffers::waitForWorker());
}

// Blocks of 20 chart points, each of its own colour.
QColor blockColour(double x, double y)
{
    const int bx = static_cast<int>(std::floor(x / 20));
    const int by = static_cast<int>(std::floor(y / 20));
    return QColor((bx * 37) % 200 + 40, (by * 53) % 200 + 40, 200);
}

void paintBlocks(QPainter& painter, const QRectF& rect)
{
    for (double x = std::floor(rect.left() / 20) * 20; x < rect.right(); x += 20)
        for (double y = std::floor(rect.top() / 20) * 20; y < rect.bottom(); y += 20)
            painter.fillRect(QRectF(x, y, 20, 20), blockColour(x, y));
}

// A zoom from 1:2,000 to 1:1,000 about the view's centre: the chart points double.
void zoomIn(NSChartView& view)
{
    view.holdZoomStandIn(2000);
    view.setFrameSize(QSizeF(10000, 6000));
    view.scrollPoint(QPointF(2100, 2050)); // the centre 1100, 1050 is 2200, 2100 now
    view.showZoomStandIn(1000);
    view.setChartImageNeedsDisplay();
}

// The previous scale's picture is shown scaled at once, each old chart point where it lies at
// the new scale, and the new frame replaces all of it on the next turn; a pan meanwhile keeps
// nothing of the stand-in.
TEST_F(ChartViewTest, ZoomShowsThePreviousPictureScaledUntilTheNewFrameIsDrawn)
{
    view->setZoomStandIns(true);
    picture.paint = paintBlocks;
    view->setChartImageNeedsDisplay();
    settle();
    picture.rects.clear();

    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::darkGreen); };
    zoomIn(*view);
    const QImage standIn = view->grab().toImage();
    EXPECT_TRUE(view->showsStandIn());
    EXPECT_TRUE(picture.rects.empty()) << "the new frame is drawn after the stand-in is painted";
    // Widget pixel (u, v) is the new chart point (2100 + u, 2150 - v), the old one half of it;
    // sampled at the middle of old blocks, away from the smoothing at their edges.
    for (const QPointF& old : {QPointF(1070, 1030), QPointF(1110, 1070), QPointF(1130, 1050)}) {
        const QPoint pixel(static_cast<int>(2 * old.x() - 2100), static_cast<int>(2150 - 2 * old.y()));
        EXPECT_EQ(standIn.pixelColor(pixel), blockColour(old.x(), old.y())) << pixel.x() << "," << pixel.y();
    }

    view->scrollPoint(QPointF(2110, 2050)); // a pan while it is shown
    settle();
    EXPECT_FALSE(view->showsStandIn());
    ASSERT_EQ(picture.rects.size(), 1u);
    EXPECT_EQ(picture.rects[0], view->visibleRect());
    const QImage frame = view->grab().toImage();
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_EQ(frame.pixelColor(x, y), QColor(Qt::darkGreen)) << x << "," << y;
}

// A new frame that fails leaves the background, never the stand-in as the chart.
TEST_F(ChartViewTest, AFailedZoomFrameDoesNotKeepTheStandIn)
{
    view->setZoomStandIns(true);
    view->setBackgroundBrush(Qt::white);
    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::red); };
    view->setChartImageNeedsDisplay();
    settle();

    picture.paint = [](QPainter&, const QRectF&) { throw std::runtime_error("no outlines"); };
    zoomIn(*view);
    EXPECT_EQ(view->grab().toImage().pixelColor(100, 50), QColor(Qt::red));
    settle();
    EXPECT_FALSE(view->showsStandIn());
    const QImage after = view->grab().toImage();
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            ASSERT_NE(after.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;

    // Off (the default), a zoom draws its frame at once, as before.
    view->setZoomStandIns(false);
    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::blue); };
    view->holdZoomStandIn(1000);
    view->showZoomStandIn(500);
    view->setChartImageNeedsDisplay();
    EXPECT_FALSE(view->showsStandIn());
    EXPECT_EQ(view->grab().toImage().pixelColor(100, 50), QColor(Qt::blue));
}

// A pass that stops before its end (its time was up, or the program quits) leaves the last whole
// picture, here the zoom's stand-in: nothing it half drew shows. The next pass that ends draws
// the picture.
TEST_F(ChartViewTest, AnAbandonedPassKeepsTheLastPicture)
{
    view->setZoomStandIns(true);
    view->setBackgroundBrush(Qt::white);
    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::red); };
    view->setChartImageNeedsDisplay();
    settle();

    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::green); };
    picture.abandons = true;
    zoomIn(*view);
    settle();
    EXPECT_FALSE(view->showsStandIn());
    EXPECT_EQ(view->abandonedPictureCount(), 1u);
    const QImage kept = view->grab().toImage();
    EXPECT_EQ(kept.pixelColor(100, 50), QColor(Qt::red));
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            ASSERT_NE(kept.pixelColor(x, y), QColor(Qt::green)) << x << "," << y;

    picture.abandons = false;
    view->setChartImageNeedsDisplay();
    settle();
    EXPECT_EQ(view->grab().toImage().pixelColor(100, 50), QColor(Qt::green));
    EXPECT_EQ(view->abandonedPictureCount(), 1u);
}

// While part of the picture is what an abandoned pass left in place, the window says so over the
// chart; once the view rests the pass is tried again, a bounded number of times (a pass that never
// ends in its budget must not hold the main thread again and again), and a pan starts the count
// afresh. The notice goes once a pass draws the stale part.
TEST_F(ChartViewTest, AnAbandonedPassIsShownAndRetriedWhileTheViewRests)
{
    view->setPictureRetryDelay(20);
    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::red); };
    view->setChartImageNeedsDisplay();
    settle();
    ASSERT_FALSE(view->pictureIncomplete());
    // The notice is drawn over the top of the chart: some pixel there is not the chart's.
    const auto noticeOver = [&](const QColor& chart) {
        const QImage shot = view->grab().toImage();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) != chart)
                    return true;
        return false;
    };
    EXPECT_FALSE(noticeOver(Qt::red));

    const quint64 before = view->abandonedPictureCount();
    picture.paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::green); };
    picture.abandons = true;
    view->setChartImageNeedsDisplay();
    settle();
    EXPECT_TRUE(view->pictureIncomplete());
    EXPECT_TRUE(noticeOver(Qt::red));
    // The pass and its retries run, and then no more.
    const quint64 all = before + 1 + NSChartView::kPictureRetries;
    ASSERT_TRUE(test::spinUntil([&] { return view->abandonedPictureCount() == all; }));
    test::spinFor(150);
    EXPECT_EQ(view->abandonedPictureCount(), all);
    EXPECT_TRUE(view->pictureIncomplete());
    EXPECT_TRUE(noticeOver(Qt::red));

    // A pan by whole pixels: the uncovered strip is drawn, the stale rest moves with the picture
    // and is tried again once the view rests, and this time the pass ends.
    picture.abandons = false;
    view->scrollPoint(view->scrollOrigin() + QPointF(10, 0));
    ASSERT_TRUE(test::spinUntil([&] { return !view->pictureIncomplete(); }));
    settle();
    EXPECT_FALSE(noticeOver(Qt::green));
    const QImage after = view->grab().toImage();
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            ASSERT_EQ(after.pixelColor(x, y), QColor(Qt::green)) << x << "," << y;
}

// One wheel step of 1 point scrolls 2 points; up and left are positive, as the platform's
// wheel deltas.
// A live resize (loading held, fixes dropped, less detail) is the window's resize by the user,
// not the view shrinking inside a window that keeps its size, as when a scroll bar appears.
TEST_F(ChartViewTest, OnlyAResizeOfTheWindowIsALiveResize)
{
    ASSERT_TRUE(test::spinUntil([&] { return !view->inLiveResize(); }));
    const int width = view->width();
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ASSERT_TRUE(test::spinUntil([&] { return view->width() < width; }));
    EXPECT_FALSE(view->inLiveResize()) << "a scroll bar shown inside the window";

    scroll.resize(260, 140);
    ASSERT_TRUE(test::spinUntil([&] { return view->height() > 100; }));
    EXPECT_TRUE(view->inLiveResize());
    EXPECT_TRUE(test::spinUntil([&] { return !view->inLiveResize(); })) << "ends once the size rests";
}

TEST_F(ChartViewTest, WheelScrollsTwicePerPointOfDelta)
{
    int scrolled = 0;
    view->setChartViewScrolledHandler([&] { ++scrolled; });
    scroll.scrollWheelBy(QPointF(0, 1));
    EXPECT_EQ(view->scrollOrigin(), QPointF(1000, 1002));
    scroll.scrollWheelBy(QPointF(3, -0.5));
    EXPECT_EQ(view->scrollOrigin(), QPointF(994, 1001));
    EXPECT_EQ(scrolled, 2);

    // A notch of an ordinary wheel is one line of 10 points.
    QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    scroll.scrollWheel(&notch);
    EXPECT_EQ(view->scrollOrigin(), QPointF(994, 1021));
}

TEST_F(ChartViewTest, LargeScaleDocumentKeepsPointPrecision)
{
    // A chart at 1:2,500 is some 42 million points wide.
    view->setFrameSize(QSizeF(42e6, 30e6));
    view->scrollPoint(QPointF(41999000.0, 29999000.0));
    EXPECT_EQ(scroll.horizontalScrollBar()->value(), 41999000);
    picture.paint = [](QPainter& painter, const QRectF&) {
        painter.fillRect(QRectF(41999050.0, 29999025.0, 1, 1), Qt::red);
    };
    view->setChartImageNeedsDisplay();
    const QImage image = view->grab().toImage();
    // Chart (41999050, 29999025) is viewport pixel (50, 100 - 25 - 1).
    EXPECT_EQ(image.pixelColor(50, 74), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(51, 74), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(50, 75), QColor(Qt::red));
}

TEST(ChartViewAlone, RequestsWithoutAnOverlayDoNothing)
{
    NSChartView view;
    EXPECT_EQ(view.setNeedsDisplayForWaypoint(&view), QRectF());
    EXPECT_FALSE(view.hasActivePosition());
    EXPECT_FALSE(view.mouseDragging());
    EXPECT_EQ(view.centerPointOnGPS(), QPointF(-10000, -10000));
    EXPECT_EQ(view.selectedIntersectingBSBChart(), nullptr);
    view.plotPosition(QPointF(1, 2));
    view.setNeedsDisplayForScale();
}

TEST_F(ChartViewTest, PrintsTheVisibleRectOnOnePage)
{
    int first = 0, last = 0;
    EXPECT_TRUE(view->knowsPageRange(first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(view->rectForPage(1), view->contentBounds());

    // The page is the visible rect scaled by the device's resolution over 72.
    picture.paint = [](QPainter& painter, const QRectF&) { painter.fillRect(QRectF(1000, 1000, 10, 10), Qt::blue); };
    overlay.paint = [](QPainter& painter, const QRectF&) { painter.fillRect(QRectF(1190, 1090, 10, 10), Qt::red); };
    QImage page(400, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        view->renderChart(painter, view->rectForPage(1), 2.0);
    }
    EXPECT_EQ(page.pixelColor(5, 195), QColor(Qt::blue));  // south-west corner
    EXPECT_EQ(page.pixelColor(395, 5), QColor(Qt::red));   // north-east corner, overlay on top
    EXPECT_EQ(page.pixelColor(200, 100), QColor(Qt::white));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("chart.pdf"));
    EXPECT_TRUE(view->print(printer));
    EXPECT_GT(QFileInfo(dir.filePath("chart.pdf")).size(), 0);
}

// The chart picture's tile cache is bound to the container: a zoom on an active cache clears it
// and the picture is drawn again at the next pass.
TEST(ChartViewPicture, TheRealPictureIsWiredToItsTileCache)
{
    NSChartScrollView scroll;
    scroll.resize(120, 80);
    NSChartView* view = scroll.documentView();
    view->setFrameSize(QSizeF(4000, 3000));
    NSChartImageView picture(QRectF(0, 0, 10, 10));
    view->setChartImageView(&picture);
    EXPECT_EQ(picture.frame(), QRectF(0, 0, 4000, 3000));
    view->setShowBorders(true);
    EXPECT_TRUE(picture.showBorders());
    scroll.show();
    ASSERT_TRUE(test::spinUntil([&] { return view->pictureRenderCount() > 0; }));
    test::spinFor(20);

    ChartTileImageCache& cache = ChartTileImageCache::chartImageCache();
    ASSERT_TRUE(cache.isBound());
    const quint64 before = view->pictureRenderCount();
    cache.applyEvent(ChartTileImageCache::kEventZoom, 3000000);
    EXPECT_EQ(view->pictureRenderCount(), before); // scheduled, not drawn inside the event
    EXPECT_TRUE(test::spinUntil([&] { return view->pictureRenderCount() > before; }));
    cache.reset();
}

TEST(ChartViewLight, LightNotificationSwitchesLowLight)
{
    NSChartView view;
    NSChartToolbarView toolbar;
    const struct {
        const char* object;
        bool lowLight;
    } steps[] = {{"nightLight", true}, {"sunrise", true}, {"dayLight", false}, {"duskLight", true}, {"dayLight", false}};
    for (const auto& step : steps) {
        NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QString::fromLatin1(step.object));
        EXPECT_EQ(view.lowLight(), step.lowLight) << step.object;
        EXPECT_EQ(toolbar.lowLight(), step.lowLight) << step.object;
    }
}

// By day only the lower edge; in low light the strip filled and edged in the night colours, none
// brighter than the night chart's brightest colour, and its palette dark for the buttons in it.
TEST(ChartToolbar, DrawsItsLowerEdgeAndTheNightFillInLowLight)
{
    NSChartToolbarView toolbar;
    toolbar.resize(100, 20);
    const QColor dayText = toolbar.palette().color(QPalette::ButtonText);
    QImage day = toolbar.grab().toImage();
    EXPECT_EQ(day.pixelColor(50, 19), QColor(Qt::darkGray));
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QStringLiteral("nightLight"));
    const LowLightColors& night = LowLightColors::night();
    QImage dark = toolbar.grab().toImage();
    EXPECT_EQ(dark.pixelColor(50, 5), night.stripFill());
    EXPECT_EQ(dark.pixelColor(50, 19), night.stripEdge());
    EXPECT_NE(night.stripFill(), night.stripEdge()) << "the edge shows on the fill";
    for (const QColor& c : {night.stripFill(), night.stripEdge(), toolbar.palette().color(QPalette::Button),
                            toolbar.palette().color(QPalette::ButtonText)})
        EXPECT_LE(LowLightColors::luminance(c), night.brightestLuminance()) << c.name().toStdString();
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QStringLiteral("dayLight"));
    EXPECT_EQ(toolbar.palette().color(QPalette::ButtonText), dayText);
    EXPECT_FALSE(toolbar.testAttribute(Qt::WA_SetPalette));
}

// A picture stops its drawing threads as it goes, serving the main queue meanwhile; a task of it
// queued then (the world's pixels ready for a pass) calls back into its view, which must still be
// whole (its delegate of the picture was already gone).
TEST(ChartViewTeardown, APictureTaskServedAsTheViewGoesFindsTheViewWhole)
{
    auto scroll = std::make_unique<NSChartScrollView>();
    NSChartView* view = scroll->documentView();
    view->setFrameSize(QSizeF(5000, 3000));
    view->createLayers();
    view->awakeFromNib();
    scroll->resize(200, 100);
    scroll->show();
    ASSERT_TRUE(test::spinUntil([&] { return view->pictureRenderCount() > 0; }));
    // Its drawing threads started, as after a program's first frame.
    view->chartImageView()->prepareDrawingThreads();
    int served = 0;
    MainQueue::async([self = QPointer<NSChartView>(view), &served] {
        ++served;
        if (self)
            self->setChartImageNeedsDisplayInRect(QRectF(1000, 1000, 10, 10));
    });
    scroll.reset();
    MainQueue::drain();
    EXPECT_EQ(served, 1);
}

} // namespace
} // namespace marlix
