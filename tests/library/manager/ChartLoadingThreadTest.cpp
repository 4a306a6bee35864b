// The chart-loading thread, stepped one turn at a time on the main thread (where its hops to
// the main thread run inline) with a chart window, an S-57 model and a clock of the test's own.

#include "library/ChartLibraryDelegate.h"
#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "support/TestSupport.h"

#include "LibraryFakes.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/bsb/KapTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace marlix {
namespace {

using namespace std::chrono_literals;
using test::FakeS57Model;
using test::FakeView;
using test::ManualClock;

class ChartLoadingThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        projection = test::makeProjection();
        model = std::make_unique<ChartManagerModel>(dir.filePath("MarlixCharts.plist"));
        s57.projection = projection.get();
        controller.setModel(model.get());
        controller.setS57Model(&s57);
        controller.setClock(&clock);
        controller.setS57Controller(projection.get());
        view.rect = box(-5.10, 15.00, -5.00, 15.10);
    }

    QRectF box(double w, double s, double e, double n) const { return test::chartRect(*projection, w, s, e, n); }
    std::shared_ptr<S57CatalogRecord> cell(const std::string& name, double w, double s, double e, double n)
    {
        return test::makeRecord(*projection, name, w, s, e, n);
    }

    // Lists an exchange set holding the records, as loaded by the chart library.
    std::shared_ptr<OldCatalog> listSet(std::vector<std::shared_ptr<S57CatalogRecord>> records)
    {
        auto& set = s57.addSet(std::move(records));
        const QString path = dir.filePath(QString("set%1/CATALOG.031").arg(s57.sets.size()));
        auto catalog = OldCatalog::catalog();
        catalog->setPath(path);
        catalog->setName(path);
        catalog->setS57Chart(set.chart);
        catalog->setLoaded(true);
        EXPECT_TRUE(model->addCatalog(catalog));
        return catalog;
    }

    // Runs turns until one finds nothing due (a bounded number of times).
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            if (controller.loadingCycle() != 0ms)
                return;
    }

    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection;
    std::unique_ptr<ChartManagerModel> model;
    FakeS57Model s57;
    FakeView view;
    ManualClock clock;
    ChartManagerController controller;
};

TEST_F(ChartLoadingThreadTest, WaitsForTheViewAndPassesOnlyWhenTheAreaChangesOrACheckIsAsked)
{
    listSet({cell("AA5INSID", -5.08, 15.02, -5.02, 15.08)});
    EXPECT_EQ(controller.loadingCycle(), 500ms) << "no view handed over yet";
    EXPECT_TRUE(s57.loads.empty());

    controller.setScrollView(&view);
    view.rect = QRectF();
    EXPECT_EQ(controller.loadingCycle(), 1000ms) << "an empty area starts no pass";
    controller.setCheckForCharts();
    EXPECT_EQ(controller.loadingCycle(), 0ms) << "a check starts one even so";
    EXPECT_FALSE(controller.checkForCharts());

    view.rect = box(-5.10, 15.00, -5.00, 15.10);
    EXPECT_EQ(controller.loadingCycle(), 0ms);
    EXPECT_EQ(s57.loads, std::vector<std::string>{"AA5INSID"});
    EXPECT_EQ(controller.lastPassRect(), view.rect);

    // The same area again: idle until somebody asks.
    s57.sets[0].records.push_back(cell("AA5OTHER", -5.06, 15.04, -5.04, 15.06));
    EXPECT_EQ(controller.loadingCycle(), 1000ms);
    EXPECT_EQ(s57.loads.size(), 1u);
    controller.setCheckForCharts();
    controller.loadingCycle();
    EXPECT_EQ(s57.loads.back(), "AA5OTHER");
}

TEST_F(ChartLoadingThreadTest, HoldsOffWhileTheUserResizesOrDragsWithTheGrabCursor)
{
    listSet({cell("AA5INSID", -5.08, 15.02, -5.02, 15.08)});
    controller.setScrollView(&view);
    struct Case {
        bool resizing, dragging;
        int mode;
        bool held;
    } cases[] = {{true, false, 0, true}, {false, true, 0, true}, {false, true, 2, false}};
    for (const Case& c : cases) {
        view.resizing = c.resizing;
        view.dragging = c.dragging;
        view.mode = c.mode;
        controller.setCheckForCharts();
        const auto pause = controller.loadingCycle();
        EXPECT_EQ(pause == 100ms, c.held) << c.resizing << c.dragging << c.mode;
        EXPECT_EQ(controller.checkForCharts(), c.held) << "a held-off check stays asked for";
    }
    EXPECT_EQ(s57.loads.size(), 1u);
}

TEST_F(ChartLoadingThreadTest, LoadsTheContainerThenPartialCellsLargestFirstThenCellsInside)
{
    listSet({
        cell("AA5INSID", -5.08, 15.02, -5.02, 15.08),  // inside the view
        cell("AA5SMALL", -5.15, 15.05, -5.08, 15.20),  // partly in, small
        cell("AA4BIGPT", -5.05, 14.50, -4.50, 15.50),  // partly in, large
        cell("AA4CONTR", -5.30, 14.80, -4.80, 15.30),  // holds the whole view
        cell("AA4NOTIN", -6.00, 14.00, -5.90, 14.10),  // elsewhere
    });
    s57.sets[0].records.push_back(cell("AA5OUTSC", -5.09, 15.01, -5.01, 15.09));
    s57.outOfScale.insert("AA5OUTSC");
    controller.setScrollView(&view);
    settle();
    EXPECT_EQ(s57.loads, (std::vector<std::string>{"AA4CONTR", "AA4BIGPT", "AA5SMALL", "AA5INSID"}));
    ASSERT_TRUE(controller.containerS57CatalogRecord());
    EXPECT_EQ(controller.containerS57CatalogRecord()->baseName(), "AA4CONTR");
    EXPECT_EQ(view.progressStarts, view.progressStops);
}

TEST_F(ChartLoadingThreadTest, ALoadedSmallerCellCoveringTheViewKeepsALargerContainerFromLoading)
{
    auto small = cell("AA5COVER", -5.20, 14.90, -4.90, 15.20);
    auto large = cell("AA4LARGE", -6.00, 14.00, -4.00, 16.00);
    listSet({small, large, cell("AA5INSID", -5.08, 15.02, -5.02, 15.08)});
    ASSERT_TRUE(s57.load(*s57.sets[0].chart, {}, small));
    s57.buildOrder();
    s57.loads.clear();
    controller.setScrollView(&view);
    settle();
    EXPECT_EQ(s57.loads, std::vector<std::string>{"AA5INSID"});

    // Without data over the view the loaded cell does not count, and the container loads.
    s57.coverage["AA5COVER"] = QPainterPath();
    s57.loads.clear();
    controller.setCheckForCharts();
    settle();
    EXPECT_EQ(s57.loads, std::vector<std::string>{"AA4LARGE"});
}

TEST_F(ChartLoadingThreadTest, AnUnreadableCellIsSkippedFromThenOn)
{
    listSet({cell("AA5BROKE", -5.08, 15.02, -5.02, 15.08), cell("AA5GOODC", -5.07, 15.03, -5.03, 15.07)});
    s57.unreadable.insert("AA5BROKE");
    controller.setScrollView(&view);
    settle();
    EXPECT_EQ(s57.loads, std::vector<std::string>{"AA5GOODC"});
    EXPECT_FALSE(s57.sets[0].records[0]->ableToLoad());
}

// Counts the chart-view delegate's cell load reports (the overview is drawn again on each).
struct LoadReports : ChartLibraryDelegate {
    int loads = 0;
    void chartViewWillScrollToPoint(const QPointF&) override {}
    void chartViewDidScrollToPoint(const QPointF&) override {}
    void chartViewDidLoadItem(const OldCatalog*) override {}
    void chartViewDidLoadS57Chart(const S57Chart*, const S57CatalogRecord*) override { ++loads; }
    void chartViewWillUnloadItem(const OldCatalog*) override {}
    void chartViewDidUnloadItem(const OldCatalog*) override {}
    void chartViewWillUnloadS57Chart(const S57Chart*, const S57CatalogRecord*) override {}
    void chartViewDidUnloadS57Chart(const S57Chart*, const S57CatalogRecord*) override {}
    void chartViewWillUnloadBSBChart(const BSBChart*) override {}
    void chartViewDidUnloadBSBChart(const BSBChart*) override {}
};

// Fifty cells read in one pass: the picture is asked for at once for the first, then at most
// once an interval while reads go on (each cell at once when reads are slower than the longest
// interval), and the last frame asked for shows every cell. No frame but the pass's last comes
// sooner than the interval after the one before, which grows with the cells that one drew. The
// delegate's load reports come with the frames asked for, not one turn each.
TEST_F(ChartLoadingThreadTest, CellsReadInQuickSuccessionAskForFewFramesAndTheLastShowsThemAll)
{
    constexpr int kCells = 50;
    const auto interval = ChartManagerController::kShowInterval;
    struct Case {
        std::chrono::milliseconds read;
        int most;   // frames asked for
        int least;
    };
    const Case cases[] = {
        {0ms, 2, 2},                                                           // the first, the end
        {interval / 2, 2 + int(kCells * (interval / 2) / interval), 3},       // about one every other
        // Nothing to wait for: slower than the interval after a frame of every set's cells.
        {ChartManagerController::showInterval(3 * kCells) + 1ms, kCells, kCells},
    };
    controller.setScrollView(&view);
    LoadReports reports;
    controller.setChartViewDelegate(&reports);
    std::size_t shownCells = 0;
    int reportedAtFrame = 0;
    // When each frame was asked for, and how many loaded cells it drew.
    std::vector<std::pair<ChartLibraryClock::Clock::time_point, std::size_t>> frames;
    view.onImageRedraw = [&] {
        shownCells = s57.order().size();
        reportedAtFrame = reports.loads;
        frames.emplace_back(clock.now(), shownCells);
    };
    double west = -5.10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read.count());
        std::vector<std::shared_ptr<S57CatalogRecord>> records;
        for (int i = 0; i < kCells; ++i) {
            const double w = west + 0.005 + (i % 10) * 0.009, s = 15.005 + (i / 10) * 0.019;
            records.push_back(cell(QString("AA5C%1").arg(i + 100 * s57.sets.size(), 4, 10, QChar('0')).toStdString(),
                                   w, s, w + 0.007, s + 0.016));
        }
        listSet(records);
        s57.onLoad = [&] { clock.advance(c.read); };
        view.rect = box(west, 15.00, west + 0.10, 15.10);
        view.imageRedraws = 0;
        frames.clear();
        settle();
        ASSERT_TRUE(std::all_of(records.begin(), records.end(), [](const auto& r) { return r->loaded(); }));
        EXPECT_LE(view.imageRedraws, c.most);
        EXPECT_GE(view.imageRedraws, c.least);
        EXPECT_EQ(shownCells, s57.order().size()) << "the last frame asked for holds every loaded cell";
        EXPECT_EQ(reportedAtFrame, int(s57.loads.size())) << "every read reported by the last frame";
        for (std::size_t i = 1; i + 1 < frames.size(); ++i)
            EXPECT_GE(frames[i].first - frames[i - 1].first, ChartManagerController::showInterval(frames[i - 1].second))
                << "frame " << i << " after one of " << frames[i - 1].second << " cells";
        west += 1.0;
    }
    controller.setChartViewDelegate(nullptr);
}

// A pass of many cells read at a steady pace: the frames it asks for draw, all told, a number
// of cells proportional to the cells read, whatever their count (a frame every fixed interval
// drew N / k frames of up to N cells: ten times the cells at 100, twenty at 200).
TEST_F(ChartLoadingThreadTest, TheFramesOfAPassDrawCellsInProportionToTheCellsRead)
{
    controller.setScrollView(&view);
    std::vector<std::shared_ptr<S57CatalogRecord>> records;
    std::size_t drawn = 0;
    // The cells of this pass's set each frame draws (an earlier set's, still loaded, are not counted).
    view.onImageRedraw = [&] {
        drawn += std::size_t(std::count_if(records.begin(), records.end(), [](const auto& r) { return r->loaded(); }));
    };
    s57.onLoad = [&] { clock.advance(100ms); };
    double west = -5.10;
    for (const int cells : {100, 200}) {
        SCOPED_TRACE(cells);
        records.clear();
        const int rows = cells / 20;
        for (int i = 0; i < cells; ++i) {
            const double w = west + 0.002 + (i % 20) * 0.0048, s = 15.002 + (i / 20) * (0.096 / rows);
            records.push_back(cell(QString("AA5M%1").arg(i + 1000 * int(s57.sets.size()), 5, 10, QChar('0')).toStdString(),
                                   w, s, w + 0.004, s + 0.004));
        }
        listSet(records);
        view.rect = box(west, 15.00, west + 0.10, 15.10);
        drawn = 0;
        settle();
        ASSERT_TRUE(std::all_of(records.begin(), records.end(), [](const auto& r) { return r->loaded(); }));
        EXPECT_LE(double(drawn) / cells, 8.0) << drawn << " cells drawn by the frames of a pass of " << cells;
        west += 1.0;
    }
}

TEST_F(ChartLoadingThreadTest, CellsLeavingTheViewAreUnloadedTenSecondsLaterUnlessBackInView)
{
    auto here = cell("AA5HEREC", -5.08, 15.02, -5.02, 15.08);
    auto there = cell("AA5THERE", -4.08, 16.02, -4.02, 16.08);
    auto third = cell("AA5THIRD", -3.08, 17.02, -3.02, 17.08);
    listSet({here, there, third});
    controller.setScrollView(&view);
    settle();
    ASSERT_TRUE(here->loaded());

    // Panned away: loading the cell there schedules the unload of the cell here.
    const QRectF home = view.rect;
    view.rect = box(-4.10, 16.00, -4.00, 16.10);
    settle();
    ASSERT_TRUE(there->loaded());
    clock.advance(9900ms);
    EXPECT_TRUE(here->loaded()) << "not before 10 s";
    clock.advance(200ms);
    EXPECT_FALSE(here->loaded());

    // Panned away and back within the 10 s: the cell stays.
    view.rect = box(-3.10, 17.00, -3.00, 17.10);
    settle();
    ASSERT_TRUE(third->loaded());
    view.rect = box(-4.10, 16.00, -4.00, 16.10);
    clock.advance(10100ms);
    EXPECT_TRUE(there->loaded()) << "back in view when its unload came due";

    // Back home: the unloaded cell is loaded again.
    view.rect = home;
    settle();
    EXPECT_TRUE(here->loaded());
}

TEST_F(ChartLoadingThreadTest, AnUnloadDueForARemovedExchangeSetFindsNothingToDo)
{
    auto here = cell("AA5HEREC", -5.08, 15.02, -5.02, 15.08);
    auto catalog = listSet({here});
    listSet({cell("AA5THERE", -4.08, 16.02, -4.02, 16.08)});
    controller.setScrollView(&view);
    settle();
    view.rect = box(-4.10, 16.00, -4.00, 16.10);
    settle();
    ASSERT_EQ(clock.pending(), 1u);
    std::weak_ptr<S57CatalogRecord> watch = here;
    controller.setFirstToLoadS57CatalogRecord(here);
    here.reset();
    controller.removeCatalog(catalog);
    catalog.reset();
    MainQueue::drain();  // the chart-view delegate's load reports hold their record until they ran
    EXPECT_TRUE(watch.expired()) << "the controller keeps no strong hold on the record";
    EXPECT_EQ(controller.firstToLoadS57CatalogRecord(), nullptr);
    clock.advance(11s);
    EXPECT_EQ(model->count(), 1);
}

TEST_F(ChartLoadingThreadTest, TheOwnShipCellIsLoadedFirst)
{
    auto own = cell("AA5OWNSH", -5.09, 15.01, -5.06, 15.04);
    listSet({cell("AA4CONTR", -5.30, 14.80, -4.80, 15.30), own});
    controller.setScrollView(&view);
    controller.plotPosition(QPointF(-5.075, 15.025));
    ASSERT_EQ(controller.firstToLoadS57CatalogRecord(), own);
    controller.setCheckForCharts();
    controller.loadingCycle();
    ASSERT_FALSE(s57.loads.empty());
    EXPECT_EQ(s57.loads.front(), "AA5OWNSH");
    EXPECT_EQ(controller.firstToLoadS57CatalogRecord(), nullptr) << "cleared once shown";

    // Within 5 s of the last check a new fix is not looked at; the no-position value always is.
    auto later = cell("AA5LATER", -5.03, 15.06, -5.01, 15.08);
    s57.sets[0].records.push_back(later);
    clock.advance(2s);
    controller.plotPosition(QPointF(-5.02, 15.07));
    EXPECT_EQ(controller.firstToLoadS57CatalogRecord(), nullptr);
    clock.advance(4s);
    controller.plotPosition(QPointF(-5.021, 15.07));
    EXPECT_EQ(controller.firstToLoadS57CatalogRecord(), later);
}

TEST_F(ChartLoadingThreadTest, TheRasterChartIsTheUsersChoiceOrTheBestScored)
{
    // Two charts over the same degree square, the finer one scoring higher.
    QTemporaryDir folder;
    for (auto [file, scale] : {std::pair{"COARSE.KAP", 80000}, std::pair{"FINE.KAP", 20000}}) {
        kapwriter::Chart c = test::cornerChart();
        c.scale = scale;
        test::writeChart(folder.path(), file, c);
    }
    ASSERT_TRUE(controller.addFolderWithPaths({folder.path()}, QString(), false));
    BSBChartsModel::bsbCharts()->buildExtents(*projection);
    const auto charts = model->catalogs().front()->bsbChartsFolder()->charts();
    ASSERT_EQ(charts.size(), 2u);
    auto named = [&](const char* file) {
        for (const auto& c : charts)
            if (c->path().endsWith(file))
                return c;
        return std::shared_ptr<BSBChart>();
    };
    view.rect = box(20.2, 10.2, 20.8, 10.8);
    view.raster = true;
    controller.setScrollView(&view);

    view.automatic = false;
    view.selected = named("COARSE.KAP");
    controller.loadingCycle();
    EXPECT_EQ(BSBChartsModel::bsbCharts()->loadedChart(), named("COARSE.KAP")) << "the user's pick";
    EXPECT_EQ(view.offered.size(), 2u) << "the chooser was offered the charts of the area";

    view.automatic = true;
    controller.setCheckForCharts();
    controller.loadingCycle();
    EXPECT_EQ(BSBChartsModel::bsbCharts()->loadedChart(), named("FINE.KAP"));
    EXPECT_FALSE(named("COARSE.KAP")->loaded()) << "the previous chart was unloaded first";
    EXPECT_EQ(view.selected, nullptr) << "automatic choice clears the user's pick";
    EXPECT_EQ(controller.shownBSBChart(), named("FINE.KAP"));
    const QRectF home = view.rect;
    view.rect = box(30.0, 30.0, 30.5, 30.5);
    EXPECT_EQ(controller.shownBSBChart(), nullptr) << "loaded, but outside the visible area";
    controller.loadingCycle();
    EXPECT_EQ(BSBChartsModel::bsbCharts()->loadedChart(), nullptr) << "the next pass unloads it";
    EXPECT_FALSE(named("FINE.KAP")->loaded());
    view.rect = home;

    for (const auto& catalog : model->catalogs())
        controller.removeCatalog(catalog);
    EXPECT_EQ(BSBChartsModel::bsbCharts()->loadedChart(), nullptr);
}

TEST_F(ChartLoadingThreadTest, ScrollingToACellCentresItAndQueuesItFirst)
{
    auto target = cell("AA5TARGE", -4.08, 16.02, -4.02, 16.08);
    listSet({target});
    controller.setScrollView(&view);
    controller.scrollToS57CatalogRecord(target);
    ASSERT_EQ(view.scrolls.size(), 1u);
    const QRectF b = target->extentOnChart()->boundingRect();
    const QPointF origin = view.scrolls.front();
    EXPECT_NEAR(origin.x() + view.size.width() / 2, b.center().x(), 1e-6);
    EXPECT_NEAR(origin.y() + view.size.height() / 2, b.center().y(), 1e-6);
    EXPECT_EQ(controller.firstToLoadS57CatalogRecord(), target);

    // Nothing to scroll to: no outline, or a feature without a chart point.
    auto bare = std::make_shared<S57CatalogRecord>();
    EXPECT_FALSE(controller.canScrollToS57CatalogRecord(bare.get()));
    controller.scrollToS57CatalogRecord(bare);
    controller.scrollToS57Object(nullptr);
    EXPECT_EQ(view.scrolls.size(), 1u);
}

TEST_F(ChartLoadingThreadTest, TheThreadRunsUntilStoppedAndIsJoined)
{
    ChartManagerController running;
    running.setModel(model.get());
    running.setS57Model(&s57);
    running.setS57Controller(projection.get());
    listSet({cell("AA5INSID", -5.08, 15.02, -5.02, 15.08)});
    running.awakeFromNib();
    running.setScrollView(&view);
    EXPECT_TRUE(running.loadingThreadRunning());
    const auto names = ThreadRegistry::shared().liveThreads();
    EXPECT_NE(std::find(names.begin(), names.end(), "chartLoading"), names.end());
    // The thread's first pass loads the cell through the main queue.
    EXPECT_TRUE(test::spinUntil([&] { return !s57.loads.empty(); }));
    running.stopLoadingThread();
    EXPECT_FALSE(running.loadingThreadRunning());
    const auto after = ThreadRegistry::shared().liveThreads();
    EXPECT_EQ(std::find(after.begin(), after.end(), "chartLoading"), after.end());
}

// A clock whose sleeps hold the thread until the test opens the gate; every sleep is noted.
class GateClock : public ManualClock {
public:
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        std::unique_lock lock(mutex_);
        slept_.push_back(duration);
        wake_.wait(lock, stop, [this] { return open_; });
        return !stop.stop_requested();
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }
    std::vector<std::chrono::milliseconds> slept() const
    {
        std::lock_guard lock(mutex_);
        return slept_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool open_ = false;
    std::vector<std::chrono::milliseconds> slept_;
};

// A first start: the listed catalogs are read on the first turn of the event loop, and the
// thread's first pass follows that read instead of a fixed second; without a read it still
// starts after the second it always waited.
TEST_F(ChartLoadingThreadTest, TheFirstPassFollowsTheStartupReadOfTheCatalogs)
{
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "catalogs read" : "no read");
        // A cell of its own each time: the first run leaves its cell loaded.
        listSet({cell(read ? "AA5READ" : "AA5NOREAD", -5.08, 15.02, -5.02, 15.08)});
        s57.loads.clear();
        GateClock gate;
        ChartManagerController running;
        running.setModel(model.get());
        running.setS57Model(&s57);
        running.setS57Controller(projection.get());
        running.setClock(&gate);
        running.awakeFromNib();
        running.setScrollView(&view);
        ASSERT_TRUE(test::spinUntil([&] { return !gate.slept().empty(); }));
        if (read) {
            gate.advance(0ms);
            EXPECT_EQ(gate.pending(), 0u) << "the start-up read is due at once";
        }
        gate.open();
        EXPECT_TRUE(test::spinUntil([&] { return !s57.loads.empty(); }));
        running.stopLoadingThread();
        const auto slept = gate.slept();
        const auto startWait = std::count(slept.begin(), slept.end(), 20ms);
        EXPECT_EQ(startWait, read ? 1 : 50) << "the start wait is the read, or at most one second";
    }
}

} // namespace
} // namespace marlix
