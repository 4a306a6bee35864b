// A chart picture drawn in steps, a few cells a turn of the event loop (the chart window's picture
// while many cells are in view): the pixels one pass draws, pixel for pixel; the last picture
// shown until the new one is whole; a pan during the steps lets them go.
#include "tools/render-chart/RenderChartScene.h"

#include "chartwindow/NSChartImageView.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "charts/s52/S52Ccie.h"
#include "charts/s52/S52Render.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "tests/support/TestSupport.h"
#include "PictureDifference.h"

#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

namespace chart_picture_steps_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// Both Maui cells: the harbour cell over the approach cell at Lahaina, where a first start opens.
void loadMaui(RenderChartScene& scene)
{
    QString error;
    for (const char* set : {"s57/maui/US4HA23M_ENC_ROOT/CATALOG.031", "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"})
        ASSERT_TRUE(scene.load(dataPath(QString::fromLatin1(set)), &error)) << error.toStdString();
}
const NavPoint kLahaina{-156.675, 20.875};

// A view at 1:50,000 of `size` where the harbour cell covers part and the approach cell shows
// around it (at Lahaina itself the harbour cell covers the whole view, and nothing is drawn behind
// it): west of Lahaina, stepping further west until both are drawn.
QRectF bothCellsInView(RenderChartScene& scene, const QSize& size)
{
    QRectF view;
    for (int step = 0; step < 40; ++step) {
        view = scene.setView(NavPoint{kLahaina.x - 0.01 * step, kLahaina.y}, 50000, size);
        if (scene.picture().needsToDrawS57Charts(view).size() >= 2)
            return view;
    }
    ADD_FAILURE() << "no view with both cells";
    return view;
}

// Passes in bands are cut where each pass's predicted costs say, so two of them cut the view
// differently when they draw different cells (a step draws some of the cells), and set scattered
// pixels differently where a band's edge cuts an outline (see ChartPictureBandsTest): 66 single
// pixels over the 640 x 480 view here. A missing or doubled symbol, label or area leaves a solid
// cluster, or thousands of pixels.
::testing::AssertionResult almostSame(const QImage& a, const QImage& b)
{
    const PictureDifference d = comparePictures(a.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                                b.convertToFormat(QImage::Format_ARGB32_Premultiplied), 48);
    if (d.pixels <= 200 && !d.showsAFeature(6, 24))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

QImage blank(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

// Drawn a cell a call (a budget of nothing), or as many as fit a call: on the main thread alone,
// the pixels of one pass, pixel for pixel; in bands, those of one pass in bands. After every call
// another view's pass (the overview's) gives the cells other rectangles to draw; the pass keeps
// its own.
TEST(ChartPictureSteps, APassInStepsDrawsWhatOnePassDraws)
{
    RenderChartScene scene;
    loadMaui(scene);
    const QRectF view = bothCellsInView(scene, QSize(640, 480));
    NSChartImageView& picture = scene.picture();
    const QRectF corner(view.topLeft(), QSizeF(8, 8));
    for (const bool bands : {false, true}) {
        if (bands && QThread::idealThreadCount() < 2)
            continue;
        picture.setDrawsInBands(bands);
        // The second of two passes: the first builds the outlines at this scale, and its bands
        // are cut by the costs it predicts before any feature has its reach.
        QImage one;
        for (int pass = 0; pass < 2; ++pass) {
            one = blank(scene.viewSize());
            QPainter painter(&one);
            painter.setTransform(scene.viewTransform());
            painter.setClipRect(view);
            picture.drawRect(painter, view);
        }
        for (const double budget : {0.0, 60.0}) {
            QImage steps = blank(scene.viewSize());
            NSChartImageView::SteppedPass pass;
            bool whole = false;
            for (int call = 0; !whole && call < 10; ++call) {
                QPainter painter(&steps);
                painter.setTransform(scene.viewTransform());
                painter.setClipRect(view);
                whole = picture.drawRectInSteps(painter, view, pass, budget);
                for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order())
                    cell->setNeedsToDrawRect({corner.x(), corner.y(), corner.width(), corner.height()});
            }
            ASSERT_TRUE(whole);
            EXPECT_FALSE(picture.lastPassAbandoned());
            ASSERT_EQ(pass.cells.size(), 2u) << "both cells in view";
            EXPECT_EQ(pass.calls, budget > 0 ? 1 : 2) << "budget " << budget;
            if (bands)
                EXPECT_TRUE(almostSame(steps, one)) << "budget " << budget;
            else
                EXPECT_TRUE(steps == one) << "budget " << budget << ": pixel for pixel";
        }
    }
}

// The chart window's container: a whole picture asked for again is drawn in steps on the turns of
// the event loop while the last picture is shown; requests made meanwhile wait for it; a pan lets
// it go, and the picture then is the new view's, as if drawn at once.
class ChartViewSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadMaui(scene);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(420, 320);
        view = scroll.documentView();
        scroll.show();
        ASSERT_TRUE(spinUntil([&] { return view->isVisible() && !view->size().isEmpty(); }));
        // The scene's chart points, the view's document: the view's visible rect is the scene's.
        const QRectF visible = bothCellsInView(scene, view->size());
        view->setFrameSize(QSizeF(visible.right() + 2000, visible.bottom() + 2000));
        view->scrollPoint(visible.topLeft());
        view->setChartImageView(&scene.picture());
        view->setPictureStepBudget(0); // a cell a turn
        settle();
    }
    void TearDown() override { view->setChartImageLayer(nullptr); }
    // Every step and paint asked for done (the steps are this thread's own timer).
    void settle()
    {
        ASSERT_TRUE(spinUntil([&] { return !view->drawsPictureInSteps(); }));
        paint();
        ASSERT_TRUE(spinUntil([&] { return !view->drawsPictureInSteps(); }));
        paint();
    }
    // A paint of the view now (an offscreen window's repaint() may paint nothing).
    QImage shown() { return view->grab().toImage(); }
    void paint() { (void)shown(); }
    // The present view drawn at once, without steps.
    QImage drawnAtOnce()
    {
        view->setSteppedPictures(false);
        view->setChartImageNeedsDisplay();
        paint();
        const QImage image = shown();
        view->setSteppedPictures(true);
        return image;
    }

    RenderChartScene scene;
    NSChartScrollView scroll;
    NSChartView* view = nullptr;
};

TEST_F(ChartViewSteps, TheLastPictureStaysUntilTheNewOneIsWhole)
{
    const QImage atOnce = drawnAtOnce();
    // Another look, so that a picture shown half drawn or not replaced shows.
    scene.setColorTable(S52Render::night);
    view->setSteppedPictures(true);
    view->setChartImageNeedsDisplay();
    const quint64 renders = view->pictureRenderCount();
    paint();
    ASSERT_TRUE(view->drawsPictureInSteps()) << "two cells at a cell a turn take two turns";
    EXPECT_TRUE(shown() == atOnce) << "the last picture is shown while the steps go on";
    // A request meanwhile waits for the steps.
    view->setChartImageNeedsDisplayInRect(view->visibleRect());
    paint();
    EXPECT_EQ(view->pictureRenderCount(), renders);
    ASSERT_TRUE(spinUntil([&] { return view->pictureRenderCount() > renders; }));
    // The request that waited is drawn after the steps.
    settle();
    EXPECT_GE(view->pictureRenderCount(), renders + 2);
    const QImage night = shown();
    EXPECT_FALSE(almostSame(night, atOnce));
    EXPECT_TRUE(almostSame(night, drawnAtOnce()));
    scene.setColorTable(S52Render::day);
}

TEST_F(ChartViewSteps, APanLetsThePassInStepsGo)
{
    view->setSteppedPictures(true);
    view->setChartImageNeedsDisplay();
    paint();
    ASSERT_TRUE(view->drawsPictureInSteps());
    const quint64 renders = view->pictureRenderCount();
    // By whole pixels: the buffer moves and only the uncovered strip would be drawn, were the
    // whole view not asked for again.
    const QPointF panned = view->visibleRect().topLeft() + QPointF(37, -23);
    view->scrollPoint(panned);
    EXPECT_FALSE(view->drawsPictureInSteps());
    settle();
    EXPECT_EQ(view->pictureRenderCount(), renders + 1) << "the panned view drawn at once, the steps dropped";
    EXPECT_TRUE(almostSame(shown(), drawnAtOnce()));
}

} // namespace chart_picture_steps_test
