// The overlay's track drawn from its kept pixels: the same picture as the track stroked at
// every paint, through exposes, small redraws, scrolls, a device pixel ratio of 2, captured
// points and a zoom; the view stroked whole on the worker, the same pixels as stroked in the
// paint, with the track changed, zoomed, emptied or the view gone meanwhile; and the pixels'
// move that a scroll makes.

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/OverlayPathLayer.h"

#include "core/S57Controller.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "platform/MainQueue.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace marlix::overlay_track_layer_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// How far two pictures of the same size are apart: the pixels whose channels differ by more
// than `tolerance`, and the largest difference.
struct Difference {
    int pixels = 0;
    int largest = 0;
};

Difference difference(const QImage& a, const QImage& b, int tolerance)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            d.pixels += most > tolerance ? 1 : 0;
        }
    return d;
}

// The pixels not of the grey chart the overlays are painted over.
int trackPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != QColor(200, 200, 190).rgb() ? 1 : 0;
    return n;
}

int lit(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

// The overlay, keeping the repaints it asks for.
class View : public NSChartAnnotateView {
public:
    void setNeedsDisplayInRect(const QRectF& chartRect) override { asked.push_back(chartRect); }
    std::vector<QRectF> asked;
};

// Holds the stroke worker until released (or destroyed): what is queued after waits.
class HeldWorker {
public:
    HeldWorker()
    {
        const std::shared_future<void> open = gate_.get_future().share();
        held_ = OverlayPathLayer::queueOnWorker([open] { open.wait(); });
    }
    ~HeldWorker() { release(); }
    bool held() const { return held_; }
    void release()
    {
        if (!released_)
            gate_.set_value();
        released_ = true;
    }

private:
    std::promise<void> gate_;
    bool held_ = false;
    bool released_ = false;
};

// One overlay over a track list: the view whose track pixels are kept (stroked on the worker
// when nothing is kept, or in the paint), or the one that strokes them at every paint.
struct Overlay {
    Overlay(TracksModel& tracks, S57Controller& projection, bool keep, bool offMainThread = true)
        : navigation(nullptr, nullptr, &tracks)
    {
        view.setS57Controller(&projection);
        view.setTargetSource({[] { return std::vector<AISPosition*>{}; }, {}, [] { return false; }});
        view.setShowScale(false);
        view.setNavigation(&navigation);
        view.setKeepsTrackPixels(keep, offMainThread);
    }

    // The overlay painted for `dirty` (the whole view when null) over a grey chart, clipped to
    // it as the container's paint is, at a device pixel ratio; `into` keeps what lies outside.
    QImage render(const QRectF& dirty = QRectF(), qreal ratio = 1, QImage into = QImage())
    {
        const QRectF v = view.visibleRect();
        const QRectF area = dirty.isNull() ? v : dirty;
        if (into.isNull()) {
            into = QImage(QSize(kWidth, kHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
            into.setDevicePixelRatio(ratio);
            into.fill(QColor(200, 200, 190));
        }
        QPainter painter(&into);
        painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
        painter.setClipRect(area);
        painter.fillRect(area, QColor(200, 200, 190));
        view.drawRect(painter, area);
        return into;
    }

    // Painted, the worker's stroke waited for and its call run, and painted again: what the
    // view shows once the track is stroked.
    QImage settled(qreal ratio = 1)
    {
        render(QRectF(), ratio);
        EXPECT_TRUE(OverlayPathLayer::waitForWorker());
        MainQueue::drain();
        return render(QRectF(), ratio);
    }

    ChartOverlayNavigation navigation;
    View view;
};

// Public: the steps of a table reach it.
class OverlayTrackLayer : public ::testing::Test {
public:
    void SetUp() override
    {
        projection.setScale(50000);
        projection.chartSize();
        tracks.setStartTrackInterval(3600);
        const QPointF centre = kept.view.chartPointForPosition(QPointF(-1.0, 50.0));
        // A view corner between whole chart points: the strokes fall between pixels.
        c = QPointF(std::floor(centre.x()) + 0.25, std::floor(centre.y()) + 0.5);
        setView(QRectF(c.x() - kWidth / 2.0, c.y() - kHeight / 2.0, kWidth, kHeight));
        // A wavy track back and forth across the view, crossing itself, in two colours: 3,000
        // points, so a line is stroked in several runs.
        for (int i = 0; i < 3000; ++i) {
            const double t = i / 3000.0;
            const double x = -150 + 300 * std::fabs(std::fmod(3 * t, 2.0) - 1.0);
            const double y = -100 + 200 * t + 25 * std::sin(i * 0.07);
            add(QPointF(x, y), i < 1800 ? QColor(0, 120, 0) : QColor(200, 0, 160));
        }
        rebuild();
    }

    std::shared_ptr<Track> add(const QPointF& offset, const QColor& colour)
    {
        auto t = Track::track();
        const NavPoint p = projection.pointToPosition(NavPoint{c.x() + offset.x(), c.y() + offset.y()});
        const qsizetype i = tracks.count();
        t->set(QDateTime::fromSecsSinceEpoch(1700000000 + 10 * i, Qt::UTC), QString::number(i), QPointF(p.x, p.y), -1000,
               -1000, -1000, -1000, -1000, -1000, -1000, -1000, colour);
        tracks.add(t, 0);
        return t;
    }

    void setView(const QRectF& rect)
    {
        kept.view.setVisibleRect(rect);
        stroked.view.setVisibleRect(rect);
        inPaint.view.setVisibleRect(rect);
    }

    void rebuild()
    {
        kept.view.buildTrackPaths();
        stroked.view.buildTrackPaths();
        inPaint.view.buildTrackPaths();
    }

    // Every point placed anew at another scale, and the view kept on the same place.
    void zoom(int scale)
    {
        const QPointF was = c;
        const NavPoint centre = projection.pointToPosition(NavPoint{c.x(), c.y()});
        projection.setScale(scale);
        projection.chartSize();
        const NavPoint now = projection.positionToPoint(centre);
        c = QPointF(std::floor(now.x) + 0.25, std::floor(now.y) + 0.5);
        tracks.resetPositionOnChart();
        rebuild();
        setView(kept.view.visibleRect().translated(c - was));
    }

    // The whole view from the kept pixels against the whole view stroked: the same but for the
    // rounding of composing the strokes first. A part stroked again alone draws what a small
    // redraw of it draws, which at `loose` pixels of the line (its joins and dash ends by the
    // part's edge) is a little off the whole line's.
    ::testing::AssertionResult samePicture(qreal ratio = 1, int loose = 0, Overlay* of = nullptr)
    {
        const QImage a = (of ? *of : kept).settled(ratio);
        const QImage b = stroked.render(QRectF(), ratio);
        if (lit(b) == 0)
            return ::testing::AssertionFailure() << "nothing drawn";
        const Difference d = difference(a, b, 2);
        if (d.pixels <= loose && d.largest <= (loose ? 16 : 2))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << d.pixels << " pixels differ, by up to " << d.largest;
    }

    // The segments the overlay rebuilt (in the memory of its earlier ones) against those of an
    // overlay that builds them once.
    ::testing::AssertionResult samePaths()
    {
        Overlay fresh(tracks, projection, false);
        fresh.view.buildTrackPaths();
        const auto& a = kept.view.trackPathArray();
        const auto& b = fresh.view.trackPathArray();
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << a.size() << " segments, built once " << b.size();
        for (std::size_t k = 0; k < a.size(); ++k) {
            const QPainterPath& x = a[k].path.path();
            const QPainterPath& y = b[k].path.path();
            if (a[k].color != b[k].color || x.elementCount() != y.elementCount())
                return ::testing::AssertionFailure() << "segment " << k << " differs";
            for (int i = 0; i < x.elementCount(); ++i)
                if (QPointF(x.elementAt(i)) != QPointF(y.elementAt(i)) || x.elementAt(i).type != y.elementAt(i).type)
                    return ::testing::AssertionFailure() << "segment " << k << " element " << i << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    S57Controller projection;
    TracksModel tracks;
    QPointF c;
    Overlay kept{tracks, projection, true};
    Overlay stroked{tracks, projection, false};
    // Keeps its pixels, but strokes them within the paint.
    Overlay inPaint{tracks, projection, true, false};
};

TEST_F(OverlayTrackLayer, KeptPixelsPaintWhatTheStrokesPaint)
{
    struct Step {
        std::string name;
        std::function<void(OverlayTrackLayer&)> before;
        qreal ratio = 1;
    };
    const auto small = [](OverlayTrackLayer& t) {
        // A fix's redraws, one after the other, each kept, before the whole view.
        QImage screen = t.kept.settled();
        for (const QPointF& at : {QPointF(-30, -20), QPointF(41, 7), QPointF(-90, 60), QPointF(120, -90)})
            screen = t.kept.render(QRectF(t.c + at, QSizeF(23, 17)), 1, screen);
    };
    const auto scroll = [](OverlayTrackLayer& t, const QPointF& by) {
        t.kept.settled();
        t.setView(t.kept.view.visibleRect().translated(by));
    };
    const std::vector<Step> steps = {
        {"expose", [](OverlayTrackLayer& t) { t.kept.settled(); }},
        {"small redraws", small},
        {"scroll right and down", [&](OverlayTrackLayer& t) { scroll(t, QPointF(37, -23)); }},
        {"scroll left and up", [&](OverlayTrackLayer& t) { scroll(t, QPointF(-61, 44)); }},
        {"scroll beyond a view", [&](OverlayTrackLayer& t) { scroll(t, QPointF(kWidth + 5, 0)); }},
        {"move by half a pixel", [&](OverlayTrackLayer& t) { scroll(t, QPointF(0.5, 0)); }},
        {"device pixel ratio 2", [](OverlayTrackLayer& t) { t.kept.settled(2); }, 2},
        {"ratio 2 after ratio 1", [](OverlayTrackLayer& t) { t.kept.settled(); }, 2},
    };
    const QRectF home = kept.view.visibleRect();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        setView(home);
        step.before(*this);
        EXPECT_TRUE(samePicture(step.ratio));
        // Again, now from what the paint kept.
        EXPECT_TRUE(samePicture(step.ratio));
    }
}

TEST_F(OverlayTrackLayer, ChangesOfTheTrackAreDrawnAndOnlyTheirAreaIsStrokedAgain)
{
    kept.settled();
    const QRegion whole = kept.view.trackLayer().kept();
    ASSERT_FALSE(whole.isEmpty());

    // A captured point: its leg alone is stroked again.
    const QPainterPath& line = kept.view.trackPathArray().back().path.path();
    add(QPointF(line.elementAt(line.elementCount() - 1)) - c + QPointF(9, 7), QColor(200, 0, 160));
    rebuild();
    const QRect lost = (whole - kept.view.trackLayer().kept()).boundingRect();
    EXPECT_FALSE(lost.isEmpty());
    EXPECT_LT(lost.width(), 50);
    EXPECT_LT(lost.height(), 50);
    EXPECT_TRUE(samePicture(1, 4));
    EXPECT_TRUE(samePaths());

    // A point in another colour begins a segment.
    add(QPointF(100, 115), QColor(0, 0, 200));
    rebuild();
    EXPECT_TRUE(samePicture(1, 4));
    EXPECT_TRUE(samePaths());

    // A zoom: every point placed anew, every pixel stroked again.
    zoom(40000);
    EXPECT_TRUE(kept.view.trackLayer().kept().isEmpty());
    EXPECT_TRUE(samePicture());
    EXPECT_TRUE(samePaths());

    // The oldest points gone: the first segment's dashes move. Then the green segment gone
    // whole: one segment fewer.
    tracks.remove(0, false);
    tracks.remove(0, false);
    rebuild();
    EXPECT_TRUE(samePicture());
    EXPECT_TRUE(samePaths());
    while (tracks.count() > 0 && tracks.firstTrack()->color() == QColor(0, 120, 0))
        tracks.remove(0, false);
    rebuild();
    EXPECT_EQ(kept.view.trackPathArray().size(), 2u);
    EXPECT_TRUE(samePicture());
    EXPECT_TRUE(samePaths());

    // Hidden by an empty list: nothing drawn and nothing kept.
    tracks.removeAll();
    rebuild();
    EXPECT_EQ(lit(kept.render()), lit(stroked.render()));
    EXPECT_EQ(kept.view.trackLayer().bytes(), 0);
}

// The view stroked whole on the worker is the view stroked in the paint, pixel for pixel; until
// it is done the paints show the pixels kept before, mapped to the new view (nothing at first).
TEST_F(OverlayTrackLayer, StrokedOffTheMainThreadAsInThePaint)
{
    struct Case {
        std::string name;
        std::function<void(OverlayTrackLayer&)> change;
        qreal ratio = 1;
        bool shownMeanwhile = true;
    };
    const std::vector<Case> cases = {
        {"first paint", [](OverlayTrackLayer&) {}, 1, false},
        {"zoom", [](OverlayTrackLayer& t) { t.zoom(40000); }},
        {"resize", [](OverlayTrackLayer& t) { t.setView(t.kept.view.visibleRect().adjusted(0, 0, -41, -29)); }},
        {"device pixel ratio 2", [](OverlayTrackLayer&) {}, 2},
        {"zoom back", [](OverlayTrackLayer& t) { t.zoom(50000); }},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        {
            HeldWorker hold;
            ASSERT_TRUE(hold.held());
            step.change(*this);
            const QImage meanwhile = kept.render(QRectF(), step.ratio);
            EXPECT_TRUE(kept.view.trackLayer().stroking());
            EXPECT_EQ(trackPixels(meanwhile) > 0, step.shownMeanwhile);
        }
        const QImage worker = kept.settled(step.ratio);
        EXPECT_FALSE(kept.view.trackLayer().stroking());
        const QImage paint = inPaint.settled(step.ratio);
        EXPECT_GT(trackPixels(paint), 1000);
        EXPECT_EQ(difference(worker, paint, 0).pixels, 0);
    }
}

// What changes while the worker strokes a first paint is drawn once its image is taken; an
// emptied list drops the image, and a view gone meanwhile is left alone.
TEST_F(OverlayTrackLayer, ChangesWhileTheWorkerStrokesAreNotLost)
{
    struct Case {
        std::string name;
        std::function<void(OverlayTrackLayer&, Overlay&)> change;
        int loose = 0;
        bool empty = false;
    };
    const auto rebuildAll = [](OverlayTrackLayer& t, Overlay& o) {
        t.rebuild();
        o.view.buildTrackPaths();
    };
    const std::vector<Case> cases = {
        {"a captured point",
         [&](OverlayTrackLayer& t, Overlay& o) {
             const QPainterPath& line = t.kept.view.trackPathArray().back().path.path();
             t.add(QPointF(line.elementAt(line.elementCount() - 1)) - t.c + QPointF(9, 7), QColor(200, 0, 160));
             rebuildAll(t, o);
         },
         4},
        {"a segment removed",
         [&](OverlayTrackLayer& t, Overlay& o) {
             while (t.tracks.count() > 0 && t.tracks.firstTrack()->color() == QColor(0, 120, 0))
                 t.tracks.remove(0, false);
             rebuildAll(t, o);
         }},
        {"a zoom and its paint",
         [&](OverlayTrackLayer& t, Overlay& o) {
             t.zoom(40000);
             o.view.buildTrackPaths();
             o.view.setVisibleRect(t.kept.view.visibleRect());
             o.render();
             EXPECT_TRUE(o.view.trackLayer().stroking());
         }},
        {"the list emptied",
         [&](OverlayTrackLayer& t, Overlay& o) {
             t.tracks.removeAll();
             rebuildAll(t, o);
             o.render();
         },
         0, true},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        Overlay fresh(tracks, projection, true);
        fresh.view.setVisibleRect(kept.view.visibleRect());
        fresh.view.buildTrackPaths();
        {
            HeldWorker hold;
            ASSERT_TRUE(hold.held());
            EXPECT_EQ(trackPixels(fresh.render()), 0);
            ASSERT_TRUE(fresh.view.trackLayer().stroking());
            step.change(*this, fresh);
        }
        ASSERT_TRUE(OverlayPathLayer::waitForWorker());
        MainQueue::drain();
        // The view asks for the paint that takes the image, unless it was dropped.
        EXPECT_EQ(fresh.view.asked.empty(), step.empty);
        if (step.empty) {
            EXPECT_EQ(trackPixels(fresh.settled()), 0);
            EXPECT_EQ(fresh.view.trackLayer().bytes(), 0);
        } else {
            EXPECT_TRUE(samePicture(1, step.loose, &fresh));
        }
    }

    // A view destroyed while its track is stroked: the worker's image and call go nowhere.
    tracks.removeAll();
    for (int i = 0; i < 200; ++i)
        add(QPointF(-150 + 1.5 * i, 40 * std::sin(i * 0.1)), QColor(0, 120, 0));
    {
        HeldWorker hold;
        auto gone = std::make_unique<Overlay>(tracks, projection, true);
        gone->view.setVisibleRect(kept.view.visibleRect());
        gone->view.buildTrackPaths();
        gone->render();
        EXPECT_TRUE(gone->view.trackLayer().stroking());
        gone.reset();
    }
    ASSERT_TRUE(OverlayPathLayer::waitForWorker());
    MainQueue::drain();
}

// A painter that turns the chart is stroked directly and keeps nothing.
TEST_F(OverlayTrackLayer, ATurnedPainterIsStrokedDirectly)
{
    const auto turned = [](Overlay& o) {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const QRectF v = o.view.visibleRect();
        QPainter painter(&image);
        painter.translate(kWidth / 2.0, kHeight / 2.0);
        painter.rotate(30);
        painter.setTransform(QTransform(1, 0, 0, -1, -v.center().x(), v.center().y()), true);
        o.view.drawRect(painter, v);
        return image;
    };
    const QImage a = turned(kept);
    EXPECT_EQ(difference(a, turned(stroked), 0).pixels, 0);
    EXPECT_GT(lit(a), 0);
    EXPECT_EQ(kept.view.trackLayer().bytes(), 0);
}

TEST(OverlayPathLayerShift, MovesThePixelsInPlace)
{
    QImage start(7, 5, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < start.height(); ++y)
        for (int x = 0; x < start.width(); ++x)
            start.setPixel(x, y, qRgba(10 * x, 10 * y, 0, 255));
    for (const QPoint& by : {QPoint(2, 0), QPoint(-3, 0), QPoint(0, 1), QPoint(0, -4), QPoint(1, 2), QPoint(-2, -1),
                             QPoint(3, -2), QPoint(7, 0), QPoint(0, -5)}) {
        SCOPED_TRACE(testing::Message() << by.x() << ", " << by.y());
        QImage moved = start.copy();
        OverlayPathLayer::shift(moved, by);
        for (int y = 0; y < start.height(); ++y)
            for (int x = 0; x < start.width(); ++x) {
                const QPoint from(x - by.x(), y - by.y());
                const QRgb expected = start.rect().contains(from) ? start.pixel(from) : start.pixel(x, y);
                ASSERT_EQ(moved.pixel(x, y), expected) << x << ", " << y;
            }
    }
}

} // namespace
} // namespace marlix::overlay_track_layer_test
