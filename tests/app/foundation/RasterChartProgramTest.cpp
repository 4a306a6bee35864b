// Raster charts in the wired program, offscreen: a folder of one NOAA chart added to the chart
// library, the loading thread's passes run on this thread (its own thread is stopped, so every
// pass is one the test can see), and the chart window's picture rendered and probed inside the
// chart's corners: at the chart's own scale step, one step in, one step out, after Previous,
// and after a Scroll To from the far side of the world, where the chart was unloaded.

#include "FoundationFixtures.h"
#include "app/MainInterface.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "chartwindow/NSChartView.h"
#include "support/RasterProbe.h"

#include <QDir>
#include <QMainWindow>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlix;
using namespace marlix::test;

namespace {

struct RasterCase {
    const char* file;
    const char* what;
};

// The shared NOAA charts: Mercator, skewed Mercator, Lambert conformal conic.
const RasterCase kCases[] = {
    {"19347_2.KAP", "Mercator"},
    {"12205_12.KAP", "skewed"},
    {"14988_2.KAP", "Lambert"},
};

class RasterProgram {
public:
    // `chartFile` of tests/data/kap copied into a folder of its own (none: nothing copied); in a
    // home of its own, or in the test's (`ownHome` false).
    explicit RasterProgram(const QString& chartFile, bool ownHome = true)
        : home(ownHome ? std::make_unique<ScopedDataHome>() : nullptr)
    {
        ui.load();
        const AppController::Outlets& o = ui.outlets();
        manager = o.chartManagerController;
        chart = o.chartController;
        palette = o.chartSettingsController;
        // The passes run here, where the test sees each of them; the start-up read of the
        // library (its raster folders are read on a thread of their own), queued for the event
        // loop's first turn, is taken in before the test goes on.
        manager->stopLoadingThread();
        EXPECT_TRUE(spinUntil([this] { return manager->startupCatalogsRead(); })) << "the library was not read";
        folder = QDir(dir.path()).filePath(QStringLiteral("raster"));
        QDir().mkpath(folder);
        if (!chartFile.isEmpty())
            QFile::copy(dataPath(QStringLiteral("kap/") + chartFile), QDir(folder).filePath(chartFile));
    }

    ~RasterProgram()
    {
        // The chart library and the raster charts model outlive the program: its catalogs and
        // folders must not meet the next test.
        for (const auto& catalog : manager->model()->catalogs())
            manager->removeCatalog(catalog);
    }

    // Every pass that is due, until the view stands still.
    void runPasses()
    {
        for (int i = 0; i < 8; ++i)
            if (manager->loadingCycle() != std::chrono::milliseconds(0))
                return;
    }

    std::shared_ptr<BSBChart> listedChart() const
    {
        const auto folders = BSBChartsModel::bsbCharts()->chartFolders();
        return folders.empty() || folders.front()->charts().empty() ? nullptr : folders.front()->charts().front();
    }

    RasterProbeResult probe(const BSBChart& raster)
    {
        return probeRasterPicture(*chart->nsChartView(), chart->s57Controller(), raster);
    }

    std::unique_ptr<ScopedDataHome> home;
    QTemporaryDir dir;
    QString folder;
    MainInterface ui;
    ChartManagerController* manager = nullptr;
    ChartController* chart = nullptr;
    ChartSettingsController* palette = nullptr;
};

class RasterChartProgram : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasterChartProgram, TheChartIsDrawnAtEveryScaleAndAfterAScrollToFromTheFarSide)
{
    const RasterCase& c = GetParam();
    RasterProgram program(QString::fromLatin1(c.file));
    ChartController& chart = *program.chart;
    ChartSettingsController& palette = *program.palette;
    if (!chart.rasterChart())
        chart.viewRasterChartMenuItem()->trigger();
    ASSERT_TRUE(chart.rasterChart());
    ASSERT_TRUE(program.manager->addFolderWithPaths({program.folder}, QStringLiteral("raster"), false));
    const std::shared_ptr<BSBChart> raster = program.listedChart();
    ASSERT_TRUE(raster);

    // The chart's own scale step, centred on the chart.
    const int own = nearestScaleStep(raster->scaled());
    palette.selectScaleIndex(own);
    palette.onZoom();
    const std::vector<NavPoint> outline = raster->extents();
    ASSERT_GE(outline.size(), 4u);
    double lon = 0, lat = 0;
    for (const NavPoint& p : outline) {
        lon += p.x / outline.size();
        lat += p.y / outline.size();
    }
    chart.centerToGPS(QPointF(lon, lat));
    program.runPasses();
    ASSERT_TRUE(raster->loaded()) << c.what;
    RasterProbeResult seen = program.probe(*raster);
    EXPECT_TRUE(seen.ok()) << c.what << " at its own step: " << seen.why.toStdString();
    EXPECT_TRUE(chart.window()->windowTitle().contains(raster->title())) << chart.window()->windowTitle().toStdString();

    // One step in, one step out (two from there), and Previous back to one out.
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"one step in", [&] { palette.onViewZoomIn(); }},
        {"back to its step", [&] { palette.onViewZoomOut(); }},
        {"one step out", [&] { palette.onViewZoomOut(); }},
        {"Previous", [&] { palette.onViewZoomPrevious(); }},
    };
    for (const Step& step : steps) {
        step.act();
        program.runPasses();
        ASSERT_TRUE(raster->loaded()) << c.what << ", " << step.name;
        seen = program.probe(*raster);
        EXPECT_TRUE(seen.ok()) << c.what << ", " << step.name << ": " << seen.why.toStdString();
    }

    // The far side of the world at a small scale: the chart leaves the view and is unloaded.
    palette.selectScaleIndex(ChartSettingsController::kScaleCount - 5);
    palette.onZoom();
    chart.centerToGPS(QPointF(lon > 0 ? lon - 180 : lon + 180, -lat));
    // Out of view, before a pass unloads it, the title no longer names it.
    chart.setTitle();
    EXPECT_FALSE(chart.window()->windowTitle().contains(raster->title())) << chart.window()->windowTitle().toStdString();
    program.runPasses();
    EXPECT_FALSE(raster->loaded()) << c.what;
    EXPECT_EQ(BSBChartsModel::bsbCharts()->loadedChart(), nullptr);
    EXPECT_EQ(program.manager->shownBSBChart(), nullptr);

    // Scroll To from the chart manager's row: the chart comes back, centred.
    program.manager->selectBSBChart(raster, true);
    program.manager->onScrollTo();
    program.runPasses();
    ASSERT_TRUE(raster->loaded()) << c.what << " after Scroll To";
    const QPointF centre = chart.centerPointOnChart();
    EXPECT_NEAR(centre.x(), lon, 0.25 * std::fabs(outline[0].x - outline[2].x) + 1e-3) << c.what;
    EXPECT_NEAR(centre.y(), lat, 0.25 * std::fabs(outline[0].y - outline[2].y) + 1e-3) << c.what;
    seen = program.probe(*raster);
    EXPECT_TRUE(seen.ok()) << c.what << " after Scroll To: " << seen.why.toStdString();
}

// A second start with the library stored and the view left on the chart at its own step: the
// chart is drawn after the loading thread's first pass.
TEST(RasterChartStartup, TheStoredChartUnderTheViewIsDrawnAfterTheFirstPass)
{
    ScopedDataHome home;
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("raster"));
    QDir().mkpath(folder);
    QFile::copy(dataPath(QStringLiteral("kap/19347_2.KAP")), QDir(folder).filePath(QStringLiteral("19347_2.KAP")));
    {
        MainInterface ui;
        ui.load();
        const AppController::Outlets& o = ui.outlets();
        o.chartManagerController->stopLoadingThread();
        ASSERT_TRUE(spinUntil([&] { return o.chartManagerController->startupCatalogsRead(); }));
        if (!o.chartController->rasterChart())
            o.chartController->viewRasterChartMenuItem()->trigger();
        ASSERT_TRUE(o.chartManagerController->addFolderWithPaths({folder}, QStringLiteral("raster"), false));
        o.chartSettingsController->selectScaleIndex(nearestScaleStep(10000));
        o.chartSettingsController->onZoom();
        o.chartController->centerToGPS(QPointF(-156.89, 20.74));
        ui.appController()->applicationWillTerminate();
        // The library outlives the program: the folder is left listed but unread, as a new
        // process finds it.
        for (const auto& catalog : o.chartManagerController->model()->catalogs())
            o.chartManagerController->unloadCatalogQ(catalog);
    }
    RasterProgram program(QString(), false);
    ASSERT_TRUE(program.chart->rasterChart());
    const std::shared_ptr<BSBChart> raster = program.listedChart();
    ASSERT_TRUE(raster);
    EXPECT_FALSE(raster->loaded());
    program.runPasses();
    ASSERT_TRUE(raster->loaded());
    const RasterProbeResult seen = program.probe(*raster);
    EXPECT_TRUE(seen.ok()) << seen.why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SharedNoaaCharts, RasterChartProgram, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
