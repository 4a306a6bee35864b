// The map view hosted offscreen as engine-map hosts it (a scroll view over the controller's
// chart points, the view its viewport), over the ECDIS Chart 1 exchange set: nothing before
// both fields are set, the placeholder, the quick and the final image in successive display
// passes, the tiles a pass asks for, redraw requests in the view's own coordinates and a move to
// another screen. Probe positions were checked with ogrinfo (GDAL):
//   ogrinfo -ro -q -oo UPDATES=IGNORE -spat LON LAT LON LAT AA5C1FOO.000 DEPARE LNDARE
// (a box of 2e-6 degrees around each position; AA5C1AB1.000 DEPARE around the buoy), and the
// buoy's position with ogrinfo -ro -q -oo UPDATES=IGNORE AA5C1AB1.000 BOYLAT.

#include "EngineFixtures.h"
#include "SteppedExecutor.h"
#include "core/S57Controller.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Feature.h"
#include "engine/render/Librarian.h"
#include "engine/render/Map.h"
#include "engine/render/MapView.h"
#include "engine/render/Style.h"
#include "charts/s52/S52Render.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"
#include "tools/engine-map/EngineMapWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <sstream>

namespace marlix::test::map_view_test {
namespace {

const char* const kChart1 = "ecdis-chart1/ENC_ROOT/CATALOG.031";
// In AA5C1FOO: land, and a depth area from 0 m (some 40 m from its edges).
const QPointF kLand(-5.012877, 15.113053);
const QPointF kShallows(-5.0218, 15.1130);
// In AA5C1AB1: a lateral buoy, green, pillar.
const QPointF kBuoy(-5.113736, 15.117201);
// 1:4000: the Chart 1 cells of usage 5 (about 2 miles tall) are 0.8 m tall on paper, in the band.
constexpr int kScale = 4000;

QColor token(const char* name)
{
    const auto ccie = Style::sharedS52Render().s52CcieForToken(name);
    EXPECT_TRUE(ccie) << name;
    return ccie ? ccie->color() : QColor();
}

// Records the rectangle of every paint event the view gets.
class PaintRecorder : public QObject {
public:
    std::vector<QRect> rects;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

class MapViewTest : public EngineTest {
protected:
    void loadChart1()
    {
        library_.add(dataPath(kChart1));
        library_.reload();
    }
    std::size_t tiles() const { return atlas_->tileScramMap()->count(); }
    // One display pass over the whole view.
    static QImage pass(MapView& view) { return view.grab().toImage(); }
    // The placeholder as a pass draws it into the whole view.
    static QImage placeholderIn(const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(image.rect()), Atlas::placeholder());
        return image;
    }
    static QColor probe(const QImage& image, const MapView& view, const Map& map, const QPointF& lonLat)
    {
        const QPointF at = view.widgetRectOf(QRectF(map.pointOf(lonLat), QSizeF(0, 0))).topLeft();
        return image.pixelColor(int(at.x()), int(at.y()));
    }

    Library library_;
};

TEST_F(MapViewTest, NothingIsDrawnOrRequestedUntilControllerAndScrollViewAreSet)
{
    loadChart1();
    auto controller = std::make_shared<S57Controller>();
    controller->setScale(kScale);
    controller->chartSize();

    MapView alone(nullptr, atlas_);
    alone.resize(300, 200);
    alone.setS57Controller(controller);
    pass(alone);
    EXPECT_EQ(tiles(), 0u);

    MapScrollView scroll;
    auto* view = new MapView(nullptr, atlas_);
    scroll.setDocumentView(view);
    scroll.resize(300, 200);
    scroll.setDocumentSize({controller->currentChartSize().width, controller->currentChartSize().height});
    scroll.show();
    pass(*view);
    EXPECT_EQ(tiles(), 0u);
    EXPECT_EQ(executor_->queued(), 0u);

    view->setS57Controller(controller);
    pass(*view);
    EXPECT_EQ(tiles(), 1u);
    EXPECT_GT(executor_->queued(), 0u);
    // The last view made is the atlas's.
    EXPECT_EQ(atlas_->view().get(), static_cast<AtlasView*>(view));
}

TEST_F(MapViewTest, PlaceholderThenQuickThenFinalImageAndOneTileAScale)
{
    loadChart1();
    EngineMapWindow host(atlas_);
    host.resize(1100, 600);
    host.show();
    host.setScale(kScale);
    host.centerOn((kLand + kShallows) / 2);
    MapView& view = *host.mapView();
    const Map map(&view, host.s57Controller());
    ASSERT_TRUE(view.rect().contains(view.widgetRectOf(QRectF(map.pointOf(kLand), QSizeF())).topLeft().toPoint()));
    ASSERT_TRUE(
        view.rect().contains(view.widgetRectOf(QRectF(map.pointOf(kShallows), QSizeF())).topLeft().toPoint()));
    pump();

    // Nothing rendered yet: the placeholder, scaled into the view.
    const QImage first = pass(view);
    const QPoint middle(view.width() / 2, view.height() / 2);
    EXPECT_EQ(first.pixelColor(middle), placeholderIn(view.size()).pixelColor(middle));
    pump();

    // The quick image: the world picture under a grey frame; the charts load meanwhile.
    const QImage second = pass(view);
    EXPECT_EQ(second.pixelColor(0, view.height() / 2), Atlas::frameColor());
    EXPECT_EQ(second.pixelColor(view.width() / 2, view.height() - 1), Atlas::frameColor());
    EXPECT_EQ(tiles(), 1u);
    pump();

    const QImage third = pass(view);
    EXPECT_EQ(probe(third, view, map, kLand), token("LANDA"));
    EXPECT_EQ(probe(third, view, map, kShallows), token("DEPVS"));
    // The point query finds what the passes drew.
    const auto found = Librarian::features(map, map.pointOf(kShallows), *atlas_);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& f) {
        return f->objectType() == ObjectType::DEPARE;
    })) << found.size();
    // Two more passes over the same rectangle at the same scale: still the one tile.
    pass(view);
    pump();
    EXPECT_EQ(pass(view), third);
    EXPECT_EQ(tiles(), 1u);

    // Scrolled to a lateral buoy of AA5C1AB1 (a pillar): its symbol's dark outline stands on the
    // 50-100 m depth area, which is all there is 0.0015 degrees east and south of it.
    host.centerOn(kBuoy);
    for (int i = 0; i < 3; ++i) {
        pass(view);
        pump();
    }
    const QImage buoy = pass(view);
    const QPointF at = view.widgetRectOf(QRectF(map.pointOf(kBuoy), QSizeF())).topLeft();
    int dark = 0;
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -24; dy <= 12; ++dy)
            dark += buoy.pixelColor(int(at.x()) + dx, int(at.y()) + dy).lightness() < 64;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(probe(buoy, view, map, kBuoy + QPointF(0.0015, 0)), token("DEPDW"));
    EXPECT_EQ(probe(buoy, view, map, kBuoy + QPointF(0, -0.0015)), token("DEPDW"));
    EXPECT_EQ(tiles(), 2u);

    // Another scale: another tile.
    host.setScale(kScale / 2);
    pump();
    pass(view);
    EXPECT_EQ(tiles(), 3u);
}

TEST_F(MapViewTest, RedrawRequestsArriveInTheViewsCoordinates)
{
    EngineMapWindow host(atlas_);
    host.resize(800, 500);
    host.setScale(kScale);
    host.centerOn(kLand);
    MapView& view = *host.mapView();
    host.show();
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    // The first paint of the shown window takes every update asked for before it.
    ASSERT_TRUE(spinUntil([&] { return !recorder.rects.empty(); }));
    recorder.rects.clear();

    // The chart rectangle 20 points above the view's lower-left corner, 30 wide and 10 tall.
    const QPointF origin = host.scrollView()->scrollOrigin();
    atlas_->tileProgressed(TileKey(std::make_shared<const Map>(&view, host.s57Controller()),
                                   QRectF(origin.x() + 5, origin.y() + 20, 30, 10)));
    const QRect expected(5, view.height() - 30, 30, 10);
    EXPECT_TRUE(spinUntil(
        [&] { return std::find(recorder.rects.begin(), recorder.rects.end(), expected) != recorder.rects.end(); }));
    EXPECT_EQ(view.chartRectOf(QRectF(expected)), QRectF(origin.x() + 5, origin.y() + 20, 30, 10));

    // A scroll of 16 points east: the pixels move and only the strip uncovered on the right is
    // painted (it becomes the pass's tile).
    recorder.rects.clear();
    host.scrollView()->scrollToOrigin(origin + QPointF(16, 0));
    EXPECT_EQ(host.scrollView()->scrollOrigin(), origin + QPointF(16, 0));
    const QRect strip(view.width() - 16, 0, 16, view.height());
    EXPECT_TRUE(spinUntil(
        [&] { return std::find(recorder.rects.begin(), recorder.rects.end(), strip) != recorder.rects.end(); }));
    EXPECT_EQ(recorder.rects.size(), 1u);
    view.removeEventFilter(&recorder);
}

TEST_F(MapViewTest, AnotherScreenDropsEveryTileFromTheWindowTheViewIsIn)
{
    loadChart1();
    EngineMapWindow host(atlas_);
    host.resize(600, 400);
    host.show();
    host.setScale(kScale);
    host.centerOn(kLand);
    MapView& view = *host.mapView();
    pass(view);
    pump();
    pass(view);
    pump();
    const QImage final = pass(view);
    ASSERT_EQ(tiles(), 1u);
    QWindow* first = host.windowHandle();
    ASSERT_TRUE(first);

    const auto before = atlas_->tileScramMap();
    Q_EMIT first->screenChanged(first->screen());
    EXPECT_NE(atlas_->tileScramMap(), before);
    EXPECT_EQ(tiles(), 0u);
    // Drawn again from the start: the placeholder first.
    const QImage again = pass(view);
    const QPoint middle(view.width() / 2, view.height() / 2);
    EXPECT_NE(again.pixelColor(middle), final.pixelColor(middle));
    EXPECT_EQ(again.pixelColor(middle), placeholderIn(view.size()).pixelColor(middle));

    // Moved into another window: that window's screen counts, the old one's no longer.
    QWidget other;
    other.resize(600, 400);
    host.scrollView()->setParent(&other);
    host.scrollView()->show();
    other.show();
    ASSERT_TRUE(other.windowHandle());
    const auto moved = atlas_->tileScramMap();
    Q_EMIT first->screenChanged(first->screen());
    EXPECT_EQ(atlas_->tileScramMap(), moved);
    Q_EMIT other.windowHandle()->screenChanged(other.windowHandle()->screen());
    EXPECT_NE(atlas_->tileScramMap(), moved);
    host.scrollView()->setParent(&host);
}

} // namespace
} // namespace marlix::test::map_view_test
