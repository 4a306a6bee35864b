// The chart picture of a 1920x1080 view, over US4MD81M (with its updates) and over the IHO's ECDIS
// Chart 1 exchange set, at every scale step from 1:5,000 to 1:500,000 and at the two scales of the
// first measurements (1:20,000 and 1:80,000):
//   - Full: a full redraw with warm caches;
//   - Zoom: the first frame after a zoom (the outlines of the previous scale dropped);
//   - Strip: a pan, only the 1920x64 strip it uncovers redrawn.
// Each is measured twice in one run: through the picture as it draws now, and through its plain
// path (RenderChartScene::setPlainDrawing: outlines filled and stroked whole, as the picture drew
// before they were cut to the painter's clip), the baseline. Counters:
//   x_plain      this path's time over the plain path's (below 1: faster);
//   x_unstyled   over an unstyled QPainter fill of every area outline of the cells, one colour;
//   x_serial     over the same path drawn on the main thread alone (full redraws and zoom frames
//                are drawn in bands of rows on every core, a strip in two layers);
//   x_even       over the same path with bands of equal rows (not cut where they are predicted
//                to cost the same);
//   balance, balance_even  the longest band's processor time over the bands' mean (1: even),
//                with bands cut by predicted cost and in equal rows;
//   x_even_cpu   the longest band's processor time, cut by cost over in equal rows (what the
//                pass waits for, less subject to the machine's other load than x_even);
//   bands        how many bands the last pass was drawn in (0: the main thread alone);
//   x_full       (Strip only) a strip over a full redraw of the same path (goal <= 0.15), the median
//                of each (the machine's other load makes a few passes of either several times
//                longer);
//   x_full_rows  (Strip only) the mean of the strips at every 64-row position of the view (the top
//                one first) over the full redraw: a strip's cost where the chart is less or more
//                dense than at the top;
//   top_share    (Strip only) the top strip's time over the sum of those strips: the share of the
//                view's drawing that lies in it (1/17 if the chart were even);
//   x_walk_all   over the same path with every feature in scale drawn (none passed over for a
//                reach that misses the part redrawn);
//   plain_ms     the plain path's time;
//   rss_MB, peak_MB  the process's resident and peak resident memory after the benchmark.
// BM_WindowPicture/kind:K/scale:S/worker:W: the same operations through the chart
// window's container (NSChartView over US4MD81M, 1920x1080), each until its picture is whole and
// painted: drawn in the paint as before (worker:0) or on the picture's worker (worker:1). Before
// each operation a memory trim is done (outside the timing), as the program asks one a few
// seconds after a pass (the view keeps its spare images through it). Counters:
//   main_ms      the main thread's processor time from the ask to the whole picture painted
//                (the ask, its paint, the hand-over and the paint after it);
//   turn_ms      the longest turn of the main thread's loop in that time (what input waits for);
//   whole_ms     the time from the ask until the whole picture is painted (what the eye waits for).
// BM_WindowDrag/worker:W: a grab-move drag of 120 steps of 8 points left and back at
// 1:75,000, a step every 8 ms as bench_drag's pointer moves, each step painted:
//   fps          steps painted per second; turn_ms the longest turn of the loop;
//   pictures_s   pictures taken from the worker per second (worker:1; the strips the drag uncovers
//                drawn), picture_gap_ms the longest time between two of them during the drag,
//                catch_up_ms from the last step until its strip is drawn.
// Goals: Strip <= 16 ms, Full <= 60 ms and Zoom <= 100 ms at every step, on 2 cores:
//   taskset -c 0,1 build/bench/bench/bench_chart_render
// The machine these run on is shared: compare ratios of one run, not times across runs.
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Chart.h"
#include "BenchMemory.h"
#include "BenchSmoke.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "platform/MemoryTrim.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <time.h>

using namespace marlix;

namespace {

const QSize kView(1920, 1080);
constexpr int kStripHeight = 64;

enum DataSet { us4md81m = 0, chart1 = 1 };

QString dataSetPath(DataSet set)
{
    if (set == us4md81m) {
        // MARLIX_SHARED_TESTDATA names the shared test data when it is not beside the tree.
        const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
        return (named.isEmpty() ? QStringLiteral(MARLIX_SHARED_TESTDATA) : named)
               + QStringLiteral("/s57/US4MD81M/US4MD81M.000");
    }
    return QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/ecdis-chart1/ENC_ROOT/CATALOG.031");
}

// One scene at a time lives in the shared charts model: a benchmark of the other set replaces it.
struct Fixture {
    DataSet set = us4md81m;
    std::unique_ptr<RenderChartScene> scene;
    NavPoint centre;
    QString error;
};

// Released before the application: the picture's workers paint, and Qt wants threads that used
// its per-thread storage gone before the application is.
std::unique_ptr<Fixture> shared;

Fixture& fixture(DataSet set)
{
    if (shared && shared->set == set)
        return *shared;
    shared.reset();
    shared = std::make_unique<Fixture>();
    shared->set = set;
    shared->scene = std::make_unique<RenderChartScene>();
    if (shared->scene->load(dataSetPath(set), &shared->error)) {
        shared->scene->setView(NavPoint{}, 40000, kView);
        shared->centre = shared->scene->dataCentre();
    }
    return *shared;
}

void resetOutlines()
{
    for (const std::shared_ptr<S57Chart>& chart : S57ChartsModel::s57Charts()->s57ChartsArray())
        chart->resetPaths();
}

void drawPicture(RenderChartScene& scene, QImage& image, const QRectF& rect)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(scene.viewTransform());
    painter.setClipRect(rect);
    scene.draw(painter, rect);
}

// The median time of `rounds` runs of `work`.
double medianSeconds(const std::function<void()>& work, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

double seconds(const std::function<void()>& work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Every area outline of the loaded cells, filled in one colour.
double unstyledFillSeconds(RenderChartScene& scene)
{
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPainterPath> paths;
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order())
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features())
            if (feature->geometry() == S57Feature::area)
                paths.push_back(feature->edgePath(*cell, scene.projection()));
    return seconds(
        [&] {
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setTransform(scene.viewTransform());
            for (const QPainterPath& path : paths)
                painter.fillPath(path, QColor(200, 200, 160));
        },
        3);
}

enum Kind { full = 0, zoom = 1, strip = 2 };

// One measured operation of `kind` on the current view; the scene's path decides plain or not.
void operation(RenderChartScene& scene, Kind kind, int scale, const NavPoint& centre, QImage& image)
{
    switch (kind) {
    case full:
        image.fill(Qt::white);
        drawPicture(scene, image, scene.visibleRect());
        return;
    case zoom:
        // The step before this one was another scale: its outlines are of no use.
        resetOutlines();
        scene.setView(centre, scale, kView);
        image.fill(Qt::white);
        drawPicture(scene, image, scene.visibleRect());
        return;
    case strip: {
        // The strip a 64-point pan uncovers at the top of the view.
        const QRectF view = scene.visibleRect();
        drawPicture(scene, image, QRectF(view.x(), view.y() + view.height() - kStripHeight, view.width(), kStripHeight));
        return;
    }
    }
}

void BM_Picture(benchmark::State& state)
{
    const auto set = static_cast<DataSet>(state.range(0));
    const auto kind = static_cast<Kind>(state.range(1));
    const int scale = static_cast<int>(state.range(2));
    Fixture& f = fixture(set);
    if (!f.error.isEmpty()) {
        state.SkipWithError(("data set not available: " + f.error.toStdString()).c_str());
        return;
    }
    RenderChartScene& scene = *f.scene;
    scene.setView(f.centre, scale, kView);
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const double unstyled = unstyledFillSeconds(scene);

    // The plain path first, from the same state (outlines of this scale built once).
    scene.setPlainDrawing(true);
    drawPicture(scene, image, scene.visibleRect());
    const double plain = seconds([&] { operation(scene, kind, scale, f.centre, image); }, kind == strip ? 5 : 2);
    const double plainFull =
        kind == strip ? seconds([&] { operation(scene, full, scale, f.centre, image); }, 2) : plain;
    scene.setPlainDrawing(false);
    drawPicture(scene, image, scene.visibleRect()); // warm this path's caches

    double total = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        operation(scene, kind, scale, f.centre, image);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        total += times.back();
    }
    const double each = state.iterations() > 0 ? total / state.iterations() : 0;
    state.counters["bands"] = scene.picture().lastPassBands();
    if (kind != strip) {
        // The longest band's processor time over the mean, balanced and in equal rows: wall
        // times on a shared machine say little about how evenly two cores were kept busy.
        const auto balance = [&] {
            double longest = 0;
            double sum = 0;
            const std::vector<double>& bands = scene.picture().lastPassBandSeconds();
            for (double band : bands) {
                longest = std::max(longest, band);
                sum += band;
            }
            return sum > 0 ? longest * static_cast<double>(bands.size()) / sum : 0.0;
        };
        const auto longest = [&] {
            const std::vector<double>& bands = scene.picture().lastPassBandSeconds();
            return bands.empty() ? 0.0 : *std::max_element(bands.begin(), bands.end());
        };
        state.counters["balance"] = balance();
        const double longestBalanced = longest();
        scene.picture().setBalancesBands(false);
        const double even = seconds([&] { operation(scene, kind, scale, f.centre, image); }, 3);
        state.counters["balance_even"] = balance();
        if (longest() > 0)
            state.counters["x_even_cpu"] = longestBalanced / longest();
        scene.picture().setBalancesBands(true);
        if (even > 0)
            state.counters["x_even"] = each / even;
    }
    scene.picture().setDrawsInBands(false);
    const double serial = seconds([&] { operation(scene, kind, scale, f.centre, image); }, kind == strip ? 5 : 2);
    scene.picture().setDrawsInBands(true);
    if (serial > 0)
        state.counters["x_serial"] = each / serial;
    scene.picture().setPassesOverFeatures(false);
    const double walkAll = seconds([&] { operation(scene, kind, scale, f.centre, image); }, kind == strip ? 5 : 2);
    scene.picture().setPassesOverFeatures(true);
    if (walkAll > 0)
        state.counters["x_walk_all"] = each / walkAll;
    state.counters["plain_ms"] = plain * 1000;
    if (plain > 0)
        state.counters["x_plain"] = each / plain;
    if (unstyled > 0)
        state.counters["x_unstyled"] = each / unstyled;
    if (kind == strip) {
        const double fullMedian = medianSeconds([&] { operation(scene, full, scale, f.centre, image); }, 9);
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
        if (fullMedian > 0 && !times.empty())
            state.counters["x_full"] = times[times.size() / 2] / fullMedian;
        if (plainFull > 0)
            state.counters["x_full_plain"] = plain / plainFull;
        // The strips a pan uncovers at every 64-row position of the view, from the top: what a
        // strip costs where the chart holds less or more than the top strip does.
        const QRectF view = scene.visibleRect();
        std::vector<double> rows;
        for (double fromTop = 0; fromTop < view.height(); fromTop += kStripHeight) {
            const double height = std::min<double>(kStripHeight, view.height() - fromTop);
            const QRectF part(view.x(), view.bottom() - fromTop - height, view.width(), height);
            rows.push_back(medianSeconds([&] { drawPicture(scene, image, part); }, 5));
        }
        double sum = 0;
        for (double row : rows)
            sum += row;
        if (fullMedian > 0 && !rows.empty())
            state.counters["x_full_rows"] = sum / static_cast<double>(rows.size()) / fullMedian;
        if (sum > 0)
            state.counters["top_share"] = rows.front() / sum;
    }
    state.counters["rss_MB"] = bench::megabytes("VmRSS:");
    state.counters["peak_MB"] = bench::megabytes("VmHWM:");
}

void pictureArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"set", "kind", "scale"});
    for (int set : {int(us4md81m), int(chart1)})
        for (int scale : {5000, 10000, 15000, 20000, 25000, 50000, 75000, 80000, 150000, 250000, 500000})
            for (int kind : {int(full), int(zoom), int(strip)})
                b->Args({set, kind, scale});
}
BENCHMARK(BM_Picture)->Apply(pictureArguments)->Unit(benchmark::kMillisecond)->MinTime(0.3);

} // namespace

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The chart window's container over the fixture's scene, painted into an image as the window
// system asks it to paint, and the main thread's loop turned while its worker draws.
struct Window {
    std::unique_ptr<NSChartScrollView> scroll;
    NSChartView* view = nullptr;
    QImage target{kView, QImage::Format_ARGB32_Premultiplied};
    // The longest turn of the loop so far, and when the present one began.
    std::chrono::steady_clock::time_point awake;
    double longestTurn = 0;

    Window(RenderChartScene& scene, bool worker)
    {
        scroll = std::make_unique<NSChartScrollView>();
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->resize(kView);
        view = scroll->documentView();
        view->resize(kView);
        scene.picture().setDrawsInBands(true);
        show(scene);
        view->setChartImageView(&scene.picture());
        view->setZoomStandIns(true);
        view->setPicturesOnWorker(worker);
        settle();
    }
    ~Window()
    {
        settle();
        view->setChartImageLayer(nullptr);
    }
    // The document and the origin for the scene's present view (as the chart window sets them).
    void show(RenderChartScene& scene)
    {
        const ChartSize size = scene.projection().currentChartSize();
        view->setFrameSize(QSizeF(size.width, size.height));
        view->scrollPoint(scene.visibleRect().topLeft());
    }
    void paint() { view->render(&target); }
    // One turn of the loop: what has come is handled, timed until endTurn (the caller's paint after
    // a picture taken belongs to it); between turns the thread sleeps a fifth of a millisecond, as
    // the loop would wait for its next event, so the workers keep both cores.
    void serve()
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        awake = std::chrono::steady_clock::now();
        turnCpu = threadCpuSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void endTurn()
    {
        longestTurn = std::max(longestTurn, msSince(awake));
        // The processor time of turns that did something (an empty turn of the loop costs a few
        // microseconds, which a loop asleep would not spend).
        const double cpu = threadCpuSeconds() - turnCpu;
        if (cpu > 1e-4)
            busyCpu += cpu;
    }
    double turnCpu = 0;
    double busyCpu = 0;
    // Turns the loop (asleep while nothing comes) until the picture is whole, painting after
    // each picture taken, or until `until` passes; true when whole.
    bool turn(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt)
    {
        bool timedOut = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&timedOut] { timedOut = true; });
        limit.start(until ? std::max<int>(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     *until - std::chrono::steady_clock::now())
                                                     .count()))
                          : marlix::bench::kHangBoundMs);
        while (!timedOut && !view->pictureWhole()) {
            const quint64 renders = view->pictureRenderCount();
            serve();
            if (view->pictureRenderCount() != renders)
                paint();
            endTurn();
        }
        while (until && !timedOut) {
            serve();
            endTurn();
        }
        return view->pictureWhole();
    }
    void settle()
    {
        paint();
        turn();
        paint();
    }
};

} // namespace

namespace {

// A memory trim asked and done (outside the timing), as a view at rest gets one a few seconds
// after its last pass.
void trimNow()
{
    const int before = MemoryTrim::trims();
    MemoryTrim::soon(std::chrono::milliseconds(1));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MemoryTrim::trims() == before && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_WindowPicture(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const int scale = static_cast<int>(state.range(1));
    const bool worker = state.range(2) != 0;
    Fixture& f = fixture(us4md81m);
    if (!f.error.isEmpty()) {
        state.SkipWithError(("data set not available: " + f.error.toStdString()).c_str());
        return;
    }
    RenderChartScene& scene = *f.scene;
    scene.setAntialiased(false);
    scene.setView(f.centre, scale, kView);
    Window window(scene, worker);
    // A zoom steps between the scale and the step next to it (1:75,000 beside 1:80,000), each one a
    // first frame after a zoom.
    const int other = scale == 80000 ? 75000 : scale * 15 / 16;
    int shownScale = scale;
    int pans = 0;
    double main = 0, whole = 0, turns = 0;
    for (auto _ : state) {
        // The trim the program asks a few seconds after a pass.
        state.PauseTiming();
        trimNow();
        window.longestTurn = 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadCpuSeconds();
        window.busyCpu = 0;
        switch (kind) {
        case full:
            window.view->setChartImageNeedsDisplay();
            break;
        case zoom: {
            const int previous = shownScale;
            shownScale = shownScale == scale ? other : scale;
            window.view->holdZoomStandIn(previous);
            resetOutlines();
            scene.setView(f.centre, shownScale, kView);
            window.show(scene);
            window.view->showZoomStandIn(shownScale);
            break;
        }
        case strip:
            // A 64-point pan, up and down in turn: the strip it uncovers.
            window.view->scrollPoint(window.view->scrollOrigin() + QPointF(0, pans++ % 2 ? -kStripHeight : kStripHeight));
            break;
        }
        // The operation and its paint are one turn of the loop.
        window.paint();
        window.longestTurn = std::max(window.longestTurn, msSince(start));
        const double asked = threadCpuSeconds() - cpu;
        const bool done = window.turn();
        main += asked + window.busyCpu;
        whole += msSince(start);
        turns = std::max(turns, window.longestTurn);
        if (!done) {
            state.SkipWithError("the picture did not come whole");
            break;
        }
    }
    const double n = std::max<double>(1, double(state.iterations()));
    state.counters["main_ms"] = main / n * 1000;
    state.counters["whole_ms"] = whole / n;
    state.counters["turn_ms"] = turns;
    state.counters["bands"] = scene.picture().lastPassBands();
    state.counters["rss_MB"] = marlix::bench::megabytes("VmRSS:");
}
BENCHMARK(BM_WindowPicture)
    ->ArgNames({"kind", "scale", "worker"})
    ->Args({full, 80000, 0})
    ->Args({full, 80000, 1})
    ->Args({zoom, 80000, 0})
    ->Args({zoom, 80000, 1})
    ->Args({strip, 80000, 0})
    ->Args({strip, 80000, 1})
    ->Args({full, 20000, 0})
    ->Args({full, 20000, 1})
    ->Args({strip, 20000, 0})
    ->Args({strip, 20000, 1})
    // The main thread's own time is a few milliseconds on the worker: iterations are counted by
    // the time they take on the wall, each one whole.
    ->UseRealTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

void BM_WindowDrag(benchmark::State& state)
{
    const bool worker = state.range(0) != 0;
    Fixture& f = fixture(us4md81m);
    if (!f.error.isEmpty()) {
        state.SkipWithError(("data set not available: " + f.error.toStdString()).c_str());
        return;
    }
    RenderChartScene& scene = *f.scene;
    scene.setAntialiased(false);
    scene.setView(f.centre, 75000, kView);
    Window window(scene, worker);
    constexpr int kSteps = 120;
    constexpr double kStep = 8;
    const auto pause = std::chrono::milliseconds(8);
    double fps = 0, turns = 0, pictures = 0, gap = 0, catchUp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        trimNow();
        window.longestTurn = 0;
        state.ResumeTiming();
        std::vector<std::chrono::steady_clock::time_point> taken;
        quint64 renders = window.view->pictureRenderCount();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2 * kSteps; ++i) {
            const auto step = std::chrono::steady_clock::now();
            window.view->scrollPoint(window.view->scrollOrigin() + QPointF(i < kSteps ? kStep : -kStep, 0));
            window.paint();
            window.longestTurn = std::max(window.longestTurn, msSince(step));
            // The pointer's next move comes after the pause; the loop serves what comes meanwhile.
            const auto next = step + pause;
            while (std::chrono::steady_clock::now() < next) {
                window.serve();
                if (window.view->pictureRenderCount() != renders) {
                    renders = window.view->pictureRenderCount();
                    taken.push_back(std::chrono::steady_clock::now());
                    window.paint();
                }
                window.endTurn();
            }
        }
        const auto stepsEnd = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(stepsEnd - start).count();
        window.turn();
        window.paint();
        if (window.view->pictureRenderCount() != renders)
            taken.push_back(std::chrono::steady_clock::now());
        fps += 2 * kSteps / seconds;
        pictures += double(taken.size()) / seconds;
        auto last = start;
        double longest = 0;
        for (const auto& at : taken) {
            if (at > stepsEnd)
                break;
            longest = std::max(longest, std::chrono::duration<double, std::milli>(at - last).count());
            last = at;
        }
        gap = std::max(gap, longest);
        catchUp = std::max(catchUp, msSince(stepsEnd));
        turns = std::max(turns, window.longestTurn);
    }
    const double n = std::max<double>(1, double(state.iterations()));
    state.counters["fps"] = fps / n;
    state.counters["turn_ms"] = turns;
    if (worker) {
        state.counters["pictures_s"] = pictures / n;
        state.counters["picture_gap_ms"] = gap;
        state.counters["catch_up_ms"] = catchUp;
    }
}
BENCHMARK(BM_WindowDrag)
    ->ArgName("worker")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets: the window benches paint the chart window's container.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
