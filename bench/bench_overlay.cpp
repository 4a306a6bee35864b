// Chart overlay: the cost of one own-ship fix with 500 AIS targets on a 1920 x 1080 chart.
//
//   BM_OverlayFixRoad      a fix, a course and a speed handed to the overlay (the requests work
//                          out what to invalidate), then the invalidated area painted, as the
//                          chart container does on the next display pass.
//   BM_OverlayFullRepaint  the baseline: the same fix with the whole overlay painted, what a
//                          view that redraws everything at each fix would pay.
//   BM_OverlayPaint500     the display pass alone over the whole view (targets with names and
//                          vectors), per target.
//
// The "ratio_to_full" counter of BM_OverlayFixRoad is road / baseline, both timed in alternation
// within the same run.

#include "BenchOverlay.h"

#include "core/S57Controller.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "navinput/ais/AISPosition.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>
#include <random>
#include <vector>

namespace {

using namespace marlix;
using bench::CollectingOverlay;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTargets = 500;

struct Scene {
    S57Controller projection;
    CollectingOverlay overlay;
    std::vector<std::unique_ptr<AISPosition>> targets;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    QPointF fix{-5.0, 50.0};
    int step = 0;

    Scene()
    {
        const QRectF visible = bench::setUpOverlayView(projection, overlay, fix, QSizeF(kWidth, kHeight));

        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(visible.left(), visible.right());
        std::uniform_real_distribution<double> y(visible.top(), visible.bottom());
        std::uniform_real_distribution<float> course(0, 360);
        std::uniform_real_distribution<float> speed(0, 20);
        for (int i = 0; i < kTargets; ++i) {
            auto t = std::make_unique<AISPosition>();
            t->setMMSI(244000000 + i);
            const NavPoint p = projection.pointToPosition(NavPoint{x(random), y(random)});
            t->setPositionOnGPS(p);
            t->setCog(course(random));
            t->setHdg(t->cog());
            t->setSog(speed(random));
            t->setLength(i % 3 == 0 ? 120 : 300);
            t->setEquipmentClass(i % 4 == 0 ? 2 : 1);
            t->setName(QStringLiteral("VESSEL %1").arg(i));
            targets.push_back(std::move(t));
        }
        overlay.setTargetSource({[this] {
                                     std::vector<AISPosition*> out;
                                     out.reserve(targets.size());
                                     for (auto& t : targets)
                                         out.push_back(t.get());
                                     return out;
                                 },
                                 {}, [] { return true; }});
        overlay.plotPosition(fix);
        overlay.setCog(45);
        overlay.setSog(6);
    }

    void paint(const QRectF& rect) { bench::paintOverlay(image, overlay, rect); }

    // The next fix: 0.0003 degrees on, the course swinging by 3 degrees, the speed changing.
    void nextFix()
    {
        ++step;
        fix += QPointF(0.0003, 0.0002);
        overlay.dirty = QRectF();
        overlay.plotPosition(fix);
        overlay.setCog(step % 2 ? 48.0f : 45.0f);
        overlay.setSog(step % 2 ? 6.1f : 6.0f);
    }
};

Scene& scene()
{
    static Scene* s = new Scene;
    return *s;
}

// Seconds per fix of the road (paint what the requests invalidated) and of the baseline (paint
// everything), measured in alternation so both see the same machine load.
std::pair<double, double> roadAndFullSeconds(Scene& s, int rounds)
{
    using Clock = std::chrono::steady_clock;
    double road = 0;
    double full = 0;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        s.nextFix();
        s.paint(s.overlay.dirty);
        auto t1 = Clock::now();
        s.nextFix();
        s.paint(s.overlay.visibleRect());
        auto t2 = Clock::now();
        road += std::chrono::duration<double>(t1 - t0).count();
        full += std::chrono::duration<double>(t2 - t1).count();
    }
    return {road / rounds, full / rounds};
}

void BM_OverlayFixRoad(benchmark::State& state)
{
    Scene& s = scene();
    bench::timeFixRoad(state, s);
    const auto [road, full] = roadAndFullSeconds(s, 30);
    state.counters["ratio_to_full"] = road / full;
}
BENCHMARK(BM_OverlayFixRoad)->Unit(benchmark::kMicrosecond);

void BM_OverlayFullRepaint(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.nextFix();
        s.paint(s.overlay.visibleRect());
    }
}
BENCHMARK(BM_OverlayFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_OverlayPaint500(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        s.paint(s.overlay.visibleRect());
    state.counters["per_target"] =
        benchmark::Counter(double(kTargets), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OverlayPaint500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
