// The second engine's map view: one display pass of a 1920x1080 view whose tile is final (the
// pass makes the drawing request, asks the atlas for the dirty rectangle's image and draws it),
// against drawing the same image with QPainter::drawImage into a surface of the same size, in
// the same run. Both are widgets of that size painted whole into a QImage through
// QWidget::render, as the backing store would have them painted (the background under them
// included).
//   DisplayPass: the map view's paint event.
//   DirectDraw:  a plain widget whose paint event draws the final image with QPainter::drawImage
//                into the same rectangle.
//   PassAgainstDirect: both in turn, medians; x_direct is the goal's measure.
// Goal: the pass no slower than 1.2 times the direct draw (x_direct <= 1.2).
// The view is the ECDIS Chart 1 set (tests/data) at 1:4,000 over the cell AA5C1FOO.
// The machine these run on is shared: compare the ratio of one run, not times across runs.
#include "core/S57Controller.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Librarian.h"
#include "engine/render/Map.h"
#include "engine/render/MapView.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

using namespace marlix;

namespace {

const QSize kView(1920, 1080);

// The same image drawn directly.
class DirectView : public QWidget {
public:
    QImage image;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(event->rect()), image);
    }
};

struct Setup {
    std::shared_ptr<S57Controller> controller = std::make_shared<S57Controller>();
    std::ostringstream report;
    std::shared_ptr<Atlas> atlas = Atlas::make({nullptr, &report, nullptr});
    MapScrollView scroll;
    MapView* view = new MapView(nullptr, atlas);
    QImage target{kView, QImage::Format_ARGB32_Premultiplied};
    QImage finalImage;
    DirectView direct;
    QString error;

    Setup()
    {
        S52::loadShared();
        auto catalog = OldCatalog::catalog();
        catalog->setPath(QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/ecdis-chart1/ENC_ROOT/CATALOG.031"));
        catalog->setVisible(true);
        Librarian::reloadCatalogs({catalog});
        controller->setScale(4000);
        const ChartSize size = controller->chartSize();
        scroll.setDocumentView(view);
        // The viewport alone takes the 1920x1080.
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setS57Controller(controller);
        scroll.resize(kView);
        scroll.setDocumentSize({size.width, size.height});
        const Map map(view, controller);
        scroll.show();
        scroll.centerOn(map.pointOf(QPointF(-5.0129, 15.1131)));
        if (view->size() != kView) {
            error = QStringLiteral("the viewport is not 1920x1080");
            return;
        }
        // Passes until the view's tile is final.
        const auto m = std::make_shared<const Map>(view, controller);
        const QRectF visible = scroll.documentVisibleRect();
        const bool done = MainQueue::waitServing(
            [&] {
                view->render(&target);
                return atlas->tileScramMap()->isCompleted(TileKey(m, visible));
            },
            std::chrono::seconds(120));
        finalImage = atlas->tileScramMap()->tile(TileKey(m, visible))->finalImage();
        if (!done || finalImage.isNull())
            error = QStringLiteral("the tile did not become final");
        direct.image = finalImage;
        direct.resize(kView);
        direct.show();
    }
};

Setup& setup()
{
    static Setup* shared = new Setup;
    return *shared;
}

void BM_DisplayPass(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        s.view->render(&s.target);
        benchmark::ClobberMemory();
    }
}

void BM_DirectDraw(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        s.direct.render(&s.target);
        benchmark::ClobberMemory();
    }
}

// Both in turn in every iteration, so a swing of the machine's load hits both alike; the ratio
// of their medians is the goal's measure (x_direct).
void BM_PassAgainstDirect(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> pass, direct;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.view->render(&s.target);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        s.direct.render(&s.target);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        pass.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        direct.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double p = median(pass), d = median(direct);
    state.counters["pass_ms"] = p;
    state.counters["direct_ms"] = d;
    state.counters["x_direct"] = d > 0 ? p / d : 0;
}

} // namespace

// Medians of repetitions: the shared machine's load swings a single run.
BENCHMARK(BM_DisplayPass)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectDraw)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PassAgainstDirect)->Unit(benchmark::kMillisecond)->Iterations(2000);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
