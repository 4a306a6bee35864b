// The chart picture drawn on its worker while the main thread goes on (the chart window's
// picture): the pixels the pass on the main thread draws, pixel for pixel, at three scales by day
// and at night; the last picture shown until the new one is whole; a pan or a jump while a pass
// is drawn never shows two pictures mixed.
#include "tools/render-chart/RenderChartScene.h"

#include "chartwindow/NSChartImageView.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/OverViewController.h"
#include "charts/s52/S52Ccie.h"
#include "charts/s52/S52Render.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "tests/support/TestSupport.h"
#include "PictureDifference.h"

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace chart_picture_worker_test {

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

// A view at `scale` of `size` where both cells are drawn where the scale shows them (at Lahaina
// itself the harbour cell covers the whole view at large scales, and nothing is drawn behind it):
// west of Lahaina, stepping further west until two cells are in the pass, or Lahaina itself.
QRectF cellsInView(RenderChartScene& scene, int scale, const QSize& size)
{
    const double step = 0.01 * scale / 50000.0;
    for (int n = 0; n < 40; ++n) {
        const QRectF view = scene.setView(NavPoint{kLahaina.x - step * n, kLahaina.y}, scale, size);
        if (scene.picture().needsToDrawS57Charts(view).size() >= 2)
            return view;
    }
    return scene.setView(kLahaina, scale, size);
}

QImage transparent(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The pass of drawRect on this thread, into the view's pixels, aliased as the chart window draws.
QImage drawnHere(RenderChartScene& scene, const QRectF& view)
{
    QImage image = transparent(scene.viewSize());
    QPainter painter(&image);
    painter.setClipRect(image.rect());
    painter.setTransform(scene.viewTransform());
    scene.picture().drawRect(painter, view);
    return image;
}

// The same pass asked of the picture's worker, the event loop turned until it is handed back.
std::optional<NSChartImageView::WorkerPicture> drawnOnWorker(RenderChartScene& scene, const QRectF& view)
{
    NSChartImageView::WorkerRequest request;
    request.canvas = transparent(scene.viewSize());
    request.transform = scene.viewTransform();
    request.parts.emplace_back(request.canvas.rect(), view);
    std::optional<NSChartImageView::WorkerPicture> got;
    scene.picture().drawOnWorker(std::move(request), [&got](NSChartImageView::WorkerPicture picture) {
        got = std::move(picture);
    });
    if (!spinUntil([&] { return got.has_value(); }))
        return std::nullopt;
    return got;
}

// A picture moved by whole pixels, or drawn in parts, against the same view drawn afresh in one
// pass: the bands of the passes were cut at other rows, and where a band's edge cuts an outline
// or a label a few scattered pixels and small clusters differ (ChartPictureBandsTest moves a view
// by whole pixels too). A picture drawn for another place, moved the wrong way or half of another
// differs in thousands of pixels, in clusters of hundreds.
::testing::AssertionResult sameInOtherBands(const QImage& a, const QImage& b)
{
    const PictureDifference d = comparePictures(a.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                                b.convertToFormat(QImage::Format_ARGB32_Premultiplied), 48);
    if (d.pixels <= a.width() * a.height() / 200 && !d.showsAFeature(16, 24))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

// `shown` where it holds a picture (the rest, still to come, shows the background) is `whole`
// there, pixel for pixel: no part of another picture.
::testing::AssertionResult onlyPartsOf(const QImage& shown, const QImage& whole)
{
    const QImage held = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage all = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (held.size() != all.size())
        return ::testing::AssertionFailure() << "sizes differ";
    int differ = 0;
    QPoint first;
    for (int y = 0; y < held.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(held.constScanLine(y));
        const QRgb* to = reinterpret_cast<const QRgb*>(all.constScanLine(y));
        for (int x = 0; x < held.width(); ++x)
            if (qAlpha(from[x]) != 0 && from[x] != to[x] && differ++ == 0)
                first = QPoint(x, y);
    }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels of another picture, the first at (" << first.x() << ","
                                         << first.y() << ")";
}

} // namespace

// At three scales (harbour detail, both cells, the approach cell's view), by day and at night:
// the worker draws what the pass on the main thread draws, pixel for pixel. The worker reads a
// copy of the renderer's switches and colours and of the projection, taken when it was asked: a
// pass that read the main thread's own would show the other table or scale.
TEST(ChartPictureWorker, DrawsWhatThePassOnTheMainThreadDraws)
{
    RenderChartScene scene;
    loadMaui(scene);
    scene.setAntialiased(false);
    NSChartImageView& picture = scene.picture();
    picture.setDrawsInBands(true);
    ASSERT_TRUE(picture.drawsOnWorker());
    const QSize size(640, 480);
    for (const int table : {int(S52Render::day), int(S52Render::night)}) {
        scene.setColorTable(table);
        for (const int scale : {12000, 50000, 120000}) {
            const QRectF view = cellsInView(scene, scale, size);
            // The second pass: the first builds the outlines at this scale, and its bands are cut
            // by the costs it predicts before any feature has its reach.
            (void)drawnHere(scene, view);
            const QImage here = drawnHere(scene, view);
            const std::optional<NSChartImageView::WorkerPicture> worker = drawnOnWorker(scene, view);
            ASSERT_TRUE(worker) << "handed back";
            EXPECT_FALSE(worker->abandoned);
            EXPECT_FALSE(worker->failed);
            EXPECT_EQ(worker->plane, scene.projection().generation());
            EXPECT_TRUE(worker->canvas == here) << "table " << table << ", 1:" << scale << ": pixel for pixel";
            // And the other table is another picture: the comparison sees the colours.
            if (table == S52Render::night) {
                scene.setColorTable(S52Render::day);
                EXPECT_FALSE(drawnHere(scene, view) == here) << "1:" << scale;
                scene.setColorTable(table);
            }
        }
    }
    scene.setColorTable(S52Render::day);
}

// The worker's pictures against pictures the chart window drew before its picture left the main
// thread (tests/data/picture-worker, drawn by render-chart at the commit named there): pixel for
// pixel at three scales, by day and at night. The comparison with the pass on the main thread
// above cannot see a fault both share (a colour looked up afresh, an outline kept for another
// scale); these pictures can.
TEST(ChartPictureWorker, DrawsWhatWasDrawnBeforeThePictureLeftTheMainThread)
{
    struct View {
        const char* cell;
        int scale;
        const char* table;
    };
    for (const View& each : {View{"US5HA24M", 12000, "DAY"}, View{"US5HA24M", 50000, "DAY"},
                             View{"US4HA23M", 120000, "DAY"}, View{"US5HA24M", 12000, "NIGHT"},
                             View{"US5HA24M", 50000, "NIGHT"}, View{"US4HA23M", 120000, "NIGHT"}}) {
        const QString name = QStringLiteral("%1-%2-%3").arg(QLatin1String(each.cell)).arg(each.scale).arg(QLatin1String(each.table));
        SCOPED_TRACE(name.toStdString());
        const QImage reference(dataPath(QStringLiteral("picture-worker/%1.png").arg(name)));
        ASSERT_FALSE(reference.isNull());
        RenderChartScene scene;
        QString error;
        ASSERT_TRUE(scene.load(dataPath(QStringLiteral("s57/maui/%1_ENC_ROOT/CATALOG.031").arg(QLatin1String(each.cell))), &error))
            << error.toStdString();
        scene.setColorTable(QLatin1String(each.table) == QLatin1String("DAY") ? S52Render::day : S52Render::night);
        scene.setAntialiased(false);
        scene.picture().setDrawsInBands(true);
        const QRectF view = scene.setView(kLahaina, each.scale, reference.size());
        // As render-chart draws: the no-data colour under the chart.
        const std::shared_ptr<const S52Ccie> nodata = scene.renderer().s52Render().s52CcieForToken(QStringLiteral("NODTA"));
        ASSERT_TRUE(nodata);
        NSChartImageView::WorkerRequest request;
        request.canvas = transparent(reference.size());
        request.canvas.fill(nodata->color());
        request.transform = scene.viewTransform();
        request.parts.emplace_back(request.canvas.rect(), view);
        std::optional<NSChartImageView::WorkerPicture> got;
        scene.picture().drawOnWorker(std::move(request), [&got](NSChartImageView::WorkerPicture picture) {
            got = std::move(picture);
        });
        ASSERT_TRUE(spinUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(got->abandoned || got->failed);
        const QImage drawn = got->canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage before = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Alone in a process (as render-chart drew them) the pictures are equal pixel for pixel.
        // After other tests in the same process the magenta dashed lines' dashes may start
        // elsewhere, on the main thread as on the worker (up to 144 pixels here, along those lines
        // only): a few scattered pixels are let pass, a feature drawn elsewhere (a sounding moved
        // by two points: 2,700 pixels) or in other colours is not.
        const PictureDifference d = comparePictures(drawn, before, 0);
        EXPECT_TRUE(d.pixels <= drawn.width() * drawn.height() / 1000 && !d.showsAFeature(16, 24)) << d;
    }
}

// The chart window's container with its picture drawn on the worker.
class ChartViewOnWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadMaui(scene);
        scene.picture().setDrawsInBands(true);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(420, 320);
        view = scroll.documentView();
        scroll.show();
        ASSERT_TRUE(spinUntil([&] { return view->isVisible() && !view->size().isEmpty(); }));
        // The scene's chart points, the view's document: the view's visible rect is the scene's.
        const QRectF visible = cellsInView(scene, 50000, view->size());
        view->setFrameSize(QSizeF(visible.right() + 4000, visible.bottom() + 4000));
        view->scrollPoint(visible.topLeft());
        view->setChartImageView(&scene.picture());
        view->setPicturesOnWorker(true);
        settle();
    }
    void TearDown() override
    {
        settle();
        view->setChartImageLayer(nullptr);
    }
    // Every pass asked handed back and the view painted.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            paint();
            ASSERT_TRUE(spinUntil([&] { return !view->drawingOnWorker(); }));
        }
        paint();
    }
    // A paint of the view now (an offscreen window's repaint() may paint nothing).
    void paint() { (void)view->grab(); }
    // The present view drawn at once, on this thread, as a view without the worker draws it.
    QImage drawnAtOnce()
    {
        settle();
        view->setPicturesOnWorker(false);
        view->setChartImageNeedsDisplay();
        paint();
        const QImage image = view->pictureBuffer().copy();
        view->setPicturesOnWorker(true);
        return image;
    }

    RenderChartScene scene;
    NSChartScrollView scroll;
    NSChartView* view = nullptr;
};

// A new picture (the night table) is drawn while the day's stays on the screen, pixel for pixel,
// and takes its place once whole; parts asked meanwhile wait for it and are drawn after it.
TEST_F(ChartViewOnWorker, TheLastPictureStaysUntilTheNewOneIsWhole)
{
    const QImage day = drawnAtOnce();
    settle();
    EXPECT_TRUE(view->pictureBuffer() == day);
    scene.setColorTable(S52Render::night);
    view->setChartImageNeedsDisplay();
    paint();
    ASSERT_TRUE(view->drawingOnWorker());
    const quint64 renders = view->pictureRenderCount();
    // A part asked meanwhile waits for the pass under way.
    view->setChartImageNeedsDisplayInRect(view->visibleRect().adjusted(20, 20, -20, -20));
    paint();
    while (view->pictureRenderCount() == renders) {
        EXPECT_TRUE(view->pictureBuffer() == day) << "the last picture is shown while the new one is drawn";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(view->drawingOnWorker()) << "the part that waited is asked once the pass is taken";
    EXPECT_FALSE(view->pictureBuffer() == day);
    settle();
    EXPECT_GE(view->pictureRenderCount(), renders + 2) << "the part that waited is drawn after";
    const QImage night = view->pictureBuffer().copy();
    EXPECT_TRUE(sameInOtherBands(night, drawnAtOnce()));
    scene.setColorTable(S52Render::day);
}

// A pan while a pass is drawn: by whole pixels the buffer moves and the pass's pixels follow it;
// by a step the buffer cannot follow (a jump of more than a view) it is cleared and the pass let
// go. At every turn of the event loop until all is drawn, the view holds parts of the panned
// view's picture only (or the background, where its parts are still to come), and the picture
// is whole at the end.
TEST_F(ChartViewOnWorker, APanDuringAPassShowsNoMixOfTwoPictures)
{
    struct Pan {
        const char* name;
        QPointF by;
    };
    for (const Pan& pan : {Pan{"whole pixels", QPointF(37, -23)}, Pan{"beyond the view", QPointF(-900, 0)},
                           Pan{"back by whole pixels", QPointF(-41, 29)}}) {
        SCOPED_TRACE(pan.name);
        view->setChartImageNeedsDisplay();
        paint();
        ASSERT_TRUE(view->drawingOnWorker());
        const QPointF origin = view->scrollOrigin() + pan.by;
        view->scrollPoint(origin);
        paint();
        // The panned view's picture, drawn at once on this thread.
        QImage expected;
        {
            QImage image = transparent(view->pictureBuffer().size());
            QPainter painter(&image);
            painter.setTransform(view->chartTransform());
            scene.picture().drawRect(painter, view->visibleRect());
            expected = image;
        }
        // What the view holds at each turn until all is drawn.
        std::vector<QImage> held{view->pictureBuffer().copy()};
        for (int turns = 0; view->drawingOnWorker() || turns < 3; ++turns) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            paint();
            if (!(view->pictureBuffer() == held.back()))
                held.push_back(view->pictureBuffer().copy());
            ASSERT_LT(turns, 20000);
        }
        settle();
        const QImage whole = view->pictureBuffer().copy();
        for (std::size_t turn = 0; turn < held.size(); ++turn)
            EXPECT_TRUE(onlyPartsOf(held[turn], whole)) << "held picture " << turn;
        EXPECT_TRUE(sameInOtherBands(whole, expected)) << "the picture is whole, at its place";
        EXPECT_FALSE(view->pictureIncomplete());
    }
}

// The chart window's road at its busiest, for the ThreadSanitizer tree: a drag and zooms in and
// out while a loading thread reads the harbour cell again and again, the main thread takes it in,
// draws it and unloads it; passes on the worker read the cells all the while, and passes let go
// by a zoom still run to their next feature while the main thread drops the old scale's outlines.
// The overview beside it draws its own pictures on its own worker from the same cells, making and
// keeping their scaled outlines in the records the chart's passes publish into.
TEST(ChartViewOnWorkerRace, ADragAndAZoomWhileCellsLoad)
{
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(dataPath(QStringLiteral("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031")), &error))
        << error.toStdString();
    S57ChartsModel* model = S57ChartsModel::s57Charts();
    const std::shared_ptr<S57Chart> harbour =
        model->loadS57Catalog(dataPath(QStringLiteral("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031")).toStdString());
    ASSERT_TRUE(harbour && harbour->s57CatalogRecords());
    std::shared_ptr<S57CatalogRecord> record;
    for (const auto& each : harbour->s57CatalogRecords()->s57CatalogRecordsSortedByPath())
        if (each->binaryPrimary())
            record = each;
    ASSERT_TRUE(record);
    scene.picture().setDrawsInBands(true);

    NSChartScrollView scroll;
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(420, 320);
    NSChartView* view = scroll.documentView();
    scroll.show();
    ASSERT_TRUE(spinUntil([&] { return view->isVisible() && !view->size().isEmpty(); }));
    NSOverView overview;
    overview.resize(256, 192);
    overview.setS57Controller(&scene.projection());
    overview.setDrawsOnWorker(true);
    const auto showScale = [&](int scale) {
        // As the chart window zooms: the projection, the charts' scale and outlines, the document.
        const QRectF visible = scene.setView(kLahaina, scale, view->size());
        model->setScale(scale);
        view->setFrameSize(QSizeF(visible.right() + 4000, visible.bottom() + 4000));
        view->scrollPoint(visible.topLeft());
        view->setChartImageNeedsDisplay();
        overview.scrollPoint(visible.center() * NSOverView::kScale - QPointF(128, 96));
    };
    showScale(50000);
    view->setChartImageView(&scene.picture());
    view->setPicturesOnWorker(true);

    // The loading thread reads the cell whenever the main thread has unloaded it.
    std::atomic<int> loaded{0};
    std::atomic<int> unloaded{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread loader([&] {
        while (!stop.load()) {
            if (loaded.load() > unloaded.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            std::string message;
            if (harbour->load(record, nullptr, &message))
                ++loaded;
            else
                break;
        }
        done = true;
    });
    int taken = 0;
    for (int turn = 0; turn < 90; ++turn) {
        if (turn % 30 == 10)
            showScale(20000);
        else if (turn % 30 == 20)
            showScale(50000);
        else
            view->scrollPoint(view->scrollOrigin() + QPointF(turn % 2 ? 9 : -7, turn % 3 ? -5 : 6));
        if (loaded.load() > taken) {
            taken = loaded.load();
            model->buildOrder();
            view->setChartImageNeedsDisplay();
        } else if (taken > unloaded.load() && turn % 7 == 0) {
            for (const std::shared_ptr<S57ChartItems>& cell : harbour->s57ChartItems())
                model->removeS57ChartItems(*harbour, cell);
            ++unloaded;
            model->buildOrder();
            view->setChartImageNeedsDisplay();
        }
        (void)view->grab();
        overview.scrollPoint(overview.scrollOrigin() + QPointF(turn % 2 ? 1 : -1, 0));
        (void)overview.grab();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    stop = true;
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    loader.join();
    ASSERT_TRUE(spinUntil([&] {
        (void)view->grab();
        (void)overview.grab();
        return !view->drawingOnWorker() && !overview.drawingOnWorker();
    }));
    EXPECT_FALSE(overview.workerPicture().isNull()) << "the overview's worker drew";
    EXPECT_GE(loaded.load(), 2) << "the cell was read again while the view was drawn";
    view->setChartImageLayer(nullptr);
    model->removeS57Chart(harbour);
}

} // namespace chart_picture_worker_test
