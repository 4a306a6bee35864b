// The longest chart frame beside the median, drawn as the chart window draws its picture
// (aliased, in bands, 1024x768):
//   Tour/<set>   every scale step of the palette, centred on the cells, just beside them and on
//                the far side of the world, by day and by night (tools/render-chart/ViewTour);
//   ZoomStorm    200 steps over the bundled sample from a fixed seed: zooms in and out by one
//                step or several, and pans of up to a view, each step a whole frame (a zoom's
//                first frame builds its outlines).
// Counters: longest_ms and median_ms (processor time of the process per frame), x_median (the
// longest over the median: a frame that walks a line off the device stands out by orders of
// magnitude), frames. The longest frame's view is printed as render-chart's arguments.
//   build/bench/bench/bench_chart_tour
#include "tools/render-chart/RenderChartScene.h"
#include "tools/render-chart/ViewTour.h"

#include "charts/s52/S52Render.h"
#include "chartwindow/ChartSettingsController.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace marlix;

namespace {

const QSize kView(1024, 768);

struct Set {
    const char* name;
    QString path;
};

QString shared(const char* relative)
{
    const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
    return (named.isEmpty() ? QStringLiteral(MARLIX_SHARED_TESTDATA) : named) + QLatin1Char('/')
           + QLatin1String(relative);
}

const std::vector<Set>& sets()
{
    static const std::vector<Set> all = {
        {"sample", QStringLiteral(MARLIX_SOURCE_DIR "/resources/samples/ENC_ROOT/CATALOG.031")},
        {"chart1", QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/ecdis-chart1/ENC_ROOT/CATALOG.031")},
        {"US4MD81M", shared("s57/US4MD81M/US4MD81M.000")},
        {"US1AK90M", QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/s57/US1AK90M_ENC_ROOT/CATALOG.031")},
        {"AA3MSPAN", QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/s58/AA3MSPAN/AA3MSPAN.000")},
    };
    return all;
}

// The counters of one run's frames, and the longest frame's view printed.
void report(benchmark::State& state, const char* what, std::vector<double> seconds, const QString& longestView)
{
    if (seconds.empty())
        return;
    const double longest = *std::max_element(seconds.begin(), seconds.end());
    std::nth_element(seconds.begin(), seconds.begin() + long(seconds.size() / 2), seconds.end());
    const double median = seconds[seconds.size() / 2];
    state.counters["longest_ms"] = longest * 1e3;
    state.counters["median_ms"] = median * 1e3;
    state.counters["x_median"] = median > 0 ? longest / median : 0;
    state.counters["frames"] = double(seconds.size());
    std::fprintf(stderr, "%s: longest frame %.1f ms: %s\n", what, longest * 1e3,
                 qPrintable(longestView));
}

std::unique_ptr<RenderChartScene> loaded(benchmark::State& state, const Set& set)
{
    auto scene = std::make_unique<RenderChartScene>();
    QString error;
    if (!QFileInfo::exists(set.path) || !scene->load(set.path, &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 did not load: %2").arg(set.path, error)));
        return nullptr;
    }
    scene->setAntialiased(false);
    scene->setView(NavPoint{}, 50000, kView);
    return scene;
}

void BM_Tour(benchmark::State& state)
{
    const Set& set = sets()[std::size_t(state.range(0))];
    state.SetLabel(set.name);
    const std::unique_ptr<RenderChartScene> scene = loaded(state, set);
    if (!scene)
        return;
    std::vector<double> seconds;
    QString longestView;
    for (auto _ : state) {
        seconds.clear();
        double longest = 0;
        for (const TourView& view : tourViews(*scene)) {
            const double frame = drawTourView(*scene, view, kView);
            seconds.push_back(frame);
            if (frame > longest) {
                longest = frame;
                longestView = set.path + QLatin1Char(' ') + view.describe(kView);
            }
        }
    }
    report(state, set.name, seconds, longestView);
}
BENCHMARK(BM_Tour)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ZoomStorm(benchmark::State& state)
{
    const std::unique_ptr<RenderChartScene> scene = loaded(state, sets().front());
    if (!scene)
        return;
    const NavPoint centre = scene->dataCentre();
    std::vector<double> seconds;
    QString longestView;
    for (auto _ : state) {
        seconds.clear();
        std::mt19937 random(95);
        int step = 7; // 1:150,000
        NavPoint at = centre;
        double longest = 0;
        for (int i = 0; i < 200; ++i) {
            // One step in or out mostly, now and then several at once (a held key, the slider).
            const int move = random() % 5 == 0 ? int(random() % 7) - 3 : (random() % 2 ? 1 : -1);
            step = std::clamp(step + move, 0, int(ChartSettingsController::kScaleCount) - 1);
            const int scale = ChartSettingsController::kScales[std::size_t(step)];
            // A pan of up to a view in each direction, in degrees at this scale (a point is
            // about 1/2835 m at 1:1).
            const double degreesPerView = double(kView.width()) * scale / 2835.0 / 111000.0;
            at.x += (double(random() % 2001) / 1000.0 - 1.0) * degreesPerView;
            at.y = std::clamp(at.y + (double(random() % 2001) / 1000.0 - 1.0) * degreesPerView, -80.0, 80.0);
            const TourView view{at, scale, S52Render::day, "zoom storm"};
            const double frame = drawTourView(*scene, view, kView);
            seconds.push_back(frame);
            if (frame > longest) {
                longest = frame;
                longestView = sets().front().path + QLatin1Char(' ') + view.describe(kView);
            }
        }
    }
    report(state, "zoom storm", seconds, longestView);
}
BENCHMARK(BM_ZoomStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
