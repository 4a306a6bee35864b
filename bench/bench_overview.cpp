// The overview's follow-up after a pan of the chart window: US1AK90M (Alaska, overview cells)
// in a 256 x 192 overview at 1:1,500,000, the marked rectangle moved by a pan and the overview
// redrawn.
//
//   FollowUpThroughCache   the redraw copies the overview's stored 512-point tiles (built once
//                          before timing) and draws the rectangle over them
//   FollowUpDirect         the baseline: the same redraw through the renderers
//
// Goal: a follow-up under 16 ms once the tiles exist. Printed at the end: the ratio cache /
// direct.

#include "BenchRatio.h"

#include "charts/s57/S57ChartsModel.h"
#include "chartwindow/ChartTileImageCache.h"
#include "chartwindow/OverViewController.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace marlix;

namespace {

constexpr int kScale = 1500000;
const QSize kOverview(256, 192);

QString dataSet()
{
    const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
    return (named.isEmpty() ? QStringLiteral(MARLIX_SHARED_TESTDATA) : named)
           + QStringLiteral("/s57/US1AK90M_ENC_ROOT/CATALOG.031");
}

struct Overview {
    std::unique_ptr<RenderChartScene> scene;
    std::unique_ptr<NSOverView> view;
    QRectF chartVisible;
    QImage target{kOverview, QImage::Format_ARGB32_Premultiplied};

    bool open(std::string* error)
    {
        scene = std::make_unique<RenderChartScene>();
        QString why;
        if (!scene->load(dataSet(), &why)) {
            *error = "cannot load " + dataSet().toStdString() + ": " + why.toStdString();
            return false;
        }
        chartVisible = scene->setView(scene->dataCentre(), kScale, QSize(1920, 1080));
        S57ChartsModel::s57Charts()->setScale(kScale);
        view = std::make_unique<NSOverView>();
        view->resize(kOverview);
        view->setS57Controller(&scene->projection());
        view->s57ObjectRender().setShowDepthContours(true);
        ChartTileImageCache::overviewCache().applyEvent(ChartTileImageCache::kEventZoom, kScale);
        return true;
    }

    // The chart window panned by `step` (chart points); the overview follows and redraws.
    void followUp(int step, bool throughCache)
    {
        const QRectF r = chartVisible.translated(step, 0);
        const QRectF marked(r.x() / 16, r.y() / 16, r.width() / 16, r.height() / 16);
        view->setVisibleRect(marked);
        view->scrollPoint(marked.center() - QPointF(kOverview.width() / 2.0, kOverview.height() / 2.0));
        const QRectF part = view->visiblePart();
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setTransform(view->chartTransform());
        if (throughCache) {
            view->drawRect(painter, part);
        } else {
            view->drawRectReal(painter, part);
            painter.drawRoundedRect(marked, 3, 3);
        }
    }
};

void run(benchmark::State& state, bool throughCache)
{
    Overview overview;
    std::string error;
    if (!overview.open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The tiles of both pan positions exist before timing.
    overview.followUp(0, true);
    overview.followUp(800, true);
    int i = 0;
    for (auto _ : state)
        overview.followUp((i++ % 2) * 800, throughCache);
    state.counters["tiles"] = double(ChartTileImageCache::overviewCache().tileCount());
}

void FollowUpThroughCache(benchmark::State& state) { run(state, true); }
void FollowUpDirect(benchmark::State& state) { run(state, false); }

BENCHMARK(FollowUpThroughCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FollowUpDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    return bench::runWithRatio(argc, argv, "FollowUpThroughCache/real_time", "FollowUpDirect/real_time", "overview follow-up",
                               "cache / direct at 1:1,500,000", "below 1 is faster through the tiles",
                               "US1AK90M not loaded");
}
