// The chart manager window over a large library, driven as a user drives it: key and mouse
// events sent to the real widgets, the event loop turning between them. Each figure is the
// longest main-thread gap (bench/BenchWatchdog.h) of one action, up to the loop's turn after it:
//
//   BM_Open/cells:N        the window made, shown and its outline's first paint
//   BM_Search/cells:N      "Harbo" typed key by key into the search field, then erased key by key
//   BM_HeaderClick/cells:N a click on the outline's "value" column header
//   BM_Select/cells:N      a click on a cell's row in the middle of the library, then a double
//                          click on it (the chart is asked to scroll to the cell); then the End
//                          key (BM_LastRow: every row's height is asked to place the last one)
//   BM_AddFolders/paths:N  N exchange sets added in one go through addFolderWithPaths (the Add
//                          Folder panel's several folders) to an empty library, window shown,
//                          up to the turn after their catalogues were read and taken in
//   BM_AddRasterFolders/folders:N  the same with N raster folders of one chart each (what the
//                          chart manager's Add Raster Folder panel hands over)
//   BM_AddRasterFolder/charts:N  one raster folder of N charts added as the Add Folder panel adds
//                          it (its answer taken later), up to that answer
//   BM_StartRasterFolder/charts:N  the start's load (loadCatalogInBackground) of a library that
//                          lists one such folder, up to its answer
//   BM_AddListedReadFolder/charts:N  one raster folder of N charts that is listed already, added
//                          again with a read of it made beforehand (as the download manager's
//                          installation reads a folder on its own thread and then adds it),
//                          up to the turn after the add
//   BM_ChartFrame/charts:N/raster:R/outlines:O/onCharts:V  the chart overlay's display pass over a
//                          1920 x 1080 view (a pan's frame: the view moved by 40 points each time)
//                          with one raster folder of N charts listed beside 2,000 exchange sets,
//                          the raster view on (R 1) or off, the chart outlines shown (O 1) or
//                          not, the view beside the raster charts (V 0) or on them (V 1). Its
//                          figures: ms per frame (mean) and the longest frame
//   BM_ChartZoom/charts:N/raster:R/outlines:O  a zoom's frame: the scale changed, every raster
//                          chart's outline placed again (as the chart window does on each
//                          scale step), then the display pass
//   BM_UpdateWindowOpen/charts:N  a raster chart read while the chart manager window is open on
//                          2,000 exchange sets and the folder (its row open, a chart row in the
//                          middle selected and scrolled to): the controller's update for the
//                          chart, up to the loop's turn after it. Counters: whether the selected
//                          row and the scroll position stayed
//
// The library is N single-cell exchange sets, read and shown (as bench_startup's large home is
// once its catalogues are read). The 20-set library is the baseline; goal: no gap over 50 ms at
// 2,000 sets. Reported at the end: each action's longest gap and its ratio to the baseline.
// BM_AddFolders' and BM_AddRasterFolders' baseline is 200 paths: the ratio to 2,000 shows how the
// adding grows (10 when linear, 100 when it goes with the square). The one raster folder's
// baseline is 100 charts, its large size 1,000 (a NOAA region on one disc).

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57ObjectsModel.h"
#include "core/S57Controller.h"
#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/ChartManagerOutlineModel.h"
#include "library/ChartManagerTableView.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "platform/MainQueue.h"

#include "BenchLibrary.h"
#include "BenchOverlay.h"
#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace marlix;

namespace {

constexpr int kBaselineCells = 20;
constexpr int kLargeCells = 2000;
constexpr double kGoalMs = 50.0;
constexpr int kBaselinePaths = 200;
constexpr int kLargePaths = 2000;
constexpr int kBaselineCharts = 100;
constexpr int kLargeCharts = 1000;
const QSize kFrameSize(1920, 1080);

// The longest gap of each benchmark over all its iterations, by name.
std::map<std::string, double>& longestGaps()
{
    static std::map<std::string, double> gaps;
    return gaps;
}

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection = std::make_unique<S57Controller>();
    S57ChartsModel charts;
    S57ChartsModelLibrary library{&charts};
    std::unique_ptr<ChartManagerModel> model;
    std::unique_ptr<ChartManagerController> controller;

    // `sets` exchange sets of one harbour or approach cell each, read and shown; names and
    // descriptions as bench_startup's large home has them.
    explicit Library(int sets)
    {
        projection->setScale(50000);
        projection->chartSize();
        charts.setScale(50000);
        library.setProjection(projection.get());
        model = std::make_unique<ChartManagerModel>(dir.filePath("charts.plist"));
        controller = std::make_unique<ChartManagerController>();
        controller->setModel(model.get());
        controller->setS57Model(&library);
        controller->setS57Controller(projection.get());
        static const char* const places[] = {"Harbour", "Approach", "Coast", "Bay", "Sound", "Harbor Entrance", "Port"};
        for (int i = 0; i < sets; ++i) {
            const bool approach = i % 10 == 0;
            char name[16];
            std::snprintf(name, sizeof name, "US%d%04dM", approach ? 4 : 5, i);
            bench::addLoadedExchangeSet(charts, *model, dir, name, std::string(places[i % 7]) + " " + std::to_string(i),
                                        approach ? 80000 : 20000);
        }
        controller->setFilter(true);
    }
    // The window goes with the controller; the sets are only in this library's own models.
    ~Library() { controller.reset(); }
    QWidget* window() { return controller->chartManagerWindow(); }
    ChartManagerTableView* outline() { return controller->chartManagerOutlineView(); }
    void show()
    {
        window()->resize(760, 520);
        controller->open();
        settle();
    }
    // Turns the loop until nothing is pending.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            MainQueue::drain();
        }
    }
};

void sendKey(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void sendClick(QWidget* widget, const QPoint& at, bool twice = false)
{
    const QPointF global = widget->mapToGlobal(QPointF(at));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (twice) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

// The longest gap while the steps run one per turn of the loop, each after the loop has turned
// (and painted) since the one before.
double longestGapOfSteps(const std::vector<std::function<void()>>& steps, const std::function<bool()>& settled = {})
{
    std::size_t next = 0;
    bool waiting = false;
    std::function<void()> runNext;
    runNext = [&] {
        if (next < steps.size())
            steps[next++]();
        waiting = false;
    };
    return bench::longestMainThreadGap(runNext, [&] {
        if (next < steps.size()) {
            if (!waiting) {
                waiting = true;
                MainQueue::async(runNext);
            }
            return false;
        }
        return !waiting && (!settled || settled());
    });
}

std::string gapKey(const char* action, long long size, const char* unit = "cells")
{
    return std::string(action) + "/" + unit + ":" + std::to_string(size);
}

void keepLongest(benchmark::State& state, const char* action, double gapMs)
{
    const std::string_view name(action);
    const bool byCharts = name == "BM_AddRasterFolder" || name == "BM_StartRasterFolder"
        || name == "BM_UpdateWindowOpen" || name == "BM_AddListedReadFolder";
    const char* unit = name == "BM_AddFolders" ? "paths"
        : name == "BM_AddRasterFolders"        ? "folders"
        : byCharts                             ? "charts"
                                               : "cells";
    double& longest = longestGaps()[gapKey(action, state.range(0), unit)];
    longest = std::max(longest, gapMs);
    state.SetIterationTime(gapMs / 1000.0);
    state.counters["longest_gap_ms"] = longest;
}

void BM_Open(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = std::make_unique<Library>(int(state.range(0)));
        bench::PaintCounter counter;
        state.ResumeTiming();
        const double gap = bench::longestMainThreadGap(
            [&] {
                QWidget* window = lib->window();
                window->resize(760, 520);
                lib->outline()->viewport()->installEventFilter(&counter);
                lib->controller->open();
            },
            [&] { return counter.paints > 0; });
        keepLongest(state, "BM_Open", gap);
        state.PauseTiming();
        lib.reset();
        state.ResumeTiming();
    }
}

void BM_Search(benchmark::State& state)
{
    auto lib = std::make_unique<Library>(int(state.range(0)));
    lib->show();
    QLineEdit* field = lib->controller->searchField();
    field->setFocus();
    std::vector<std::function<void()>> steps;
    for (const QChar c : QStringLiteral("Harbo"))
        steps.push_back([field, c] { sendKey(field, c.toUpper().unicode(), QString(c)); });
    // Erased key by key: the field ends empty, every row back.
    for (int i = 0; i < 5; ++i)
        steps.push_back([field] { sendKey(field, Qt::Key_Backspace, QString()); });
    for (auto _ : state)
        keepLongest(state, "BM_Search", longestGapOfSteps(steps));
}

void BM_HeaderClick(benchmark::State& state)
{
    auto lib = std::make_unique<Library>(int(state.range(0)));
    lib->show();
    QHeaderView* header = lib->outline()->header();
    const int column = ChartManagerOutlineModel::valueColumn;
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    for (auto _ : state)
        keepLongest(state, "BM_HeaderClick", longestGapOfSteps({[&] { sendClick(header->viewport(), at); }}));
}

void BM_Select(benchmark::State& state)
{
    auto lib = std::make_unique<Library>(int(state.range(0)));
    lib->show();
    ChartManagerTableView* outline = lib->outline();
    ChartManagerOutlineModel* rows = lib->controller->outlineModel();
    const auto catalogs = lib->model->catalogsArraySortedAlphabetically();
    const QModelIndex catalogRow = rows->indexForItem(catalogs[catalogs.size() / 2]);
    outline->expand(catalogRow);
    const QPersistentModelIndex cellRow = rows->index(0, ChartManagerOutlineModel::valueColumn, catalogRow);
    QPoint at;
    for (auto _ : state) {
        state.PauseTiming();
        outline->clearSelection();
        outline->scrollTo(cellRow, QAbstractItemView::PositionAtCenter);
        Library::settle();
        at = outline->visualRect(cellRow).center();
        state.ResumeTiming();
        keepLongest(state, "BM_Select", longestGapOfSteps({[&] { sendClick(outline->viewport(), at); },
                                              [&] { sendClick(outline->viewport(), at, true); }}));
        if (!std::holds_alternative<std::shared_ptr<S57CatalogRecord>>(outline->selectedItem())) {
            state.SkipWithError("the click selected no cell row");
            return;
        }
        state.PauseTiming();
        outline->setFocus();
        Library::settle();
        state.ResumeTiming();
        keepLongest(state, "BM_LastRow", longestGapOfSteps({[&] { sendKey(outline, Qt::Key_End, QString()); }}));
        state.PauseTiming();
        sendKey(outline, Qt::Key_Home, QString());
        Library::settle();
        state.ResumeTiming();
    }
}

// `count` exchange sets on disk, each a copy of a small one-cell CATALOG.031 in a folder of its
// own (the cell's folder linked beside it); the names differ in letter case here and there, as
// folders copied from several discs do.
QStringList exchangeSetPaths(const QTemporaryDir& dir, int count)
{
    const QString root = QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/s57/US1AK90M_ENC_ROOT");
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString folder = dir.filePath(QString::asprintf(i % 3 ? "Set%05d" : "set%05d", (i * 7919) % count));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/CATALOG.031");
        QFile::copy(root + QStringLiteral("/CATALOG.031"), path);
        QFile::link(root + QStringLiteral("/US1AK90M"), folder + QStringLiteral("/US1AK90M"));
        paths.push_back(path);
    }
    return paths;
}

// Adds in one call the `count` paths `make` lays on disk (state.range(0)), up to the turn after
// their read was taken in; the case fails unless every one was listed and read.
void addInOneGo(benchmark::State& state, const char* name, const char* what,
                QStringList (*make)(const QTemporaryDir&, int))
{
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = std::make_unique<Library>(0);
        lib->show();
        QTemporaryDir dir;
        const QStringList paths = make(dir, int(state.range(0)));
        bool added = false;
        state.ResumeTiming();
        const double gap = bench::longestMainThreadGap(
            [&] { added = lib->controller->addFolderWithPaths(paths, QString(), false); },
            [&] { return !lib->controller->readingCatalogs(); });
        keepLongest(state, name, gap);
        state.PauseTiming();
        const auto catalogs = lib->model->catalogs();
        const auto loaded = std::count_if(catalogs.begin(), catalogs.end(), [](const auto& c) { return c->loaded(); });
        // The raster model is the process's own: its folders leave with the library.
        for (const auto& catalog : catalogs)
            BSBChartsModel::bsbCharts()->removeFolder(catalog->bsbChartsFolder());
        if (!added || lib->model->count() != paths.size() || loaded != paths.size()) {
            state.SkipWithError((std::string("not every ") + what + " was added and read: "
                                 + std::to_string(lib->model->count()) + " listed, " + std::to_string(loaded) + " read")
                                    .c_str());
            return;
        }
        lib.reset();
        state.ResumeTiming();
    }
}

void BM_AddFolders(benchmark::State& state)
{
    addInOneGo(state, "BM_AddFolders", "exchange set", exchangeSetPaths);
}

// `count` raster folders on disk, each holding a link to tests/data's small 12205_12.KAP, as a
// disc of raster charts has a folder per chart.
QStringList rasterFolderPaths(const QTemporaryDir& dir, int count)
{
    const QString chart = QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/kap/12205_12.KAP");
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString folder = dir.filePath(QString::asprintf("R%05d", (i * 7919) % count));
        QDir().mkpath(folder);
        QFile::link(chart, folder + QStringLiteral("/12205_12.KAP"));
        paths.push_back(folder);
    }
    return paths;
}

void BM_AddRasterFolders(benchmark::State& state)
{
    addInOneGo(state, "BM_AddRasterFolders", "raster folder", rasterFolderPaths);
}

// One raster folder of `count` charts, each a copy of tests/data's small 12205_12.KAP under a
// name of its own.
QString rasterFolderOf(const QTemporaryDir& dir, int count)
{
    const QString chart = QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/kap/12205_12.KAP");
    const QString folder = dir.filePath(QStringLiteral("Region"));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        QFile::copy(chart, folder + QString::asprintf("/%05d_1.KAP", i));
    return folder;
}

// The raster model is the process's own: the library's folders leave it. Whether the one
// catalog was listed and read with every chart.
bool rasterFolderRead(Library& lib, int charts)
{
    const auto catalogs = lib.model->catalogs();
    for (const auto& catalog : catalogs)
        BSBChartsModel::bsbCharts()->removeFolder(catalog->bsbChartsFolder());
    return catalogs.size() == 1 && catalogs.front()->loaded() && catalogs.front()->bsbChartsFolder()
        && catalogs.front()->bsbChartsFolder()->charts().size() == std::size_t(charts);
}

// One folder of state.range(0) charts brought in by `bringIn` (the library, the folder, the answer
// to give), up to its answer; the case fails unless the folder was read with every chart.
void oneRasterFolder(benchmark::State& state, const char* name,
                     const std::function<void(Library&, const QString&, std::function<void(bool)>)>& bringIn)
{
    const int charts = int(state.range(0));
    QTemporaryDir dir;
    const QString folder = rasterFolderOf(dir, charts);
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = std::make_unique<Library>(0);
        lib->show();
        std::optional<bool> answer;
        state.ResumeTiming();
        const double gap = bench::longestMainThreadGap(
            [&] { bringIn(*lib, folder, [&](bool ok) { answer = ok; }); }, [&] { return answer.has_value(); });
        keepLongest(state, name, gap);
        state.PauseTiming();
        if (!rasterFolderRead(*lib, charts) || !*answer) {
            state.SkipWithError("the raster folder was not read");
            return;
        }
        lib.reset();
        state.ResumeTiming();
    }
}

void BM_AddRasterFolder(benchmark::State& state)
{
    oneRasterFolder(state, "BM_AddRasterFolder", [](Library& lib, const QString& folder, std::function<void(bool)> done) {
        lib.controller->addFolderWithPaths({folder}, QString(), true, std::move(done));
    });
}

void BM_AddListedReadFolder(benchmark::State& state)
{
    const int charts = int(state.range(0));
    QTemporaryDir dir;
    const QString folder = rasterFolderOf(dir, charts);
    auto lib = std::make_unique<Library>(0);
    lib->show();
    lib->controller->addFolderWithPaths({folder}, QStringLiteral("Region"), false);
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<BSBChartsFolder> read = BSBChartsModel::readFolder(folder);
        bool added = false;
        state.ResumeTiming();
        const double gap = bench::longestMainThreadGap(
            [&] { added = lib->controller->addReadFolder(folder, QStringLiteral("Region"), false, std::move(read)); },
            [&] { return added; });
        keepLongest(state, "BM_AddListedReadFolder", gap);
    }
    if (!rasterFolderRead(*lib, charts))
        state.SkipWithError("the raster folder was not listed with every chart");
}

void BM_StartRasterFolder(benchmark::State& state)
{
    oneRasterFolder(state, "BM_StartRasterFolder",
                    [](Library& lib, const QString& folder, std::function<void(bool)> done) {
                        // Listed, as the saved library lists it, and read as the start reads it.
                        auto catalog = OldCatalog::catalog();
                        catalog->setPath(folder);
                        catalog->setName(QStringLiteral("Region"));
                        lib.model->addCatalog(catalog);
                        lib.controller->loadCatalogInBackground(QStringLiteral("lastPosition"), std::move(done));
                    });
}


// ---- the chart overlay and the chart manager with one large raster folder listed ----

// The process's shared raster model holds one folder of `charts` copies of the small KAP and the
// shared exchange-set model 2,000 single-cell sets (as the large home's library once read): what
// the overlay's outlines come from. Made once per size; the folder's outlines are placed with
// `projection` at 1:50,000.
struct RasterListed {
    QTemporaryDir dir;
    S57Controller projection;
    std::shared_ptr<BSBChartsFolder> folder;
    std::unique_ptr<ChartManagerModel> setsModel;
    QRectF chartBounds;  // the charts' outline on the chart (all copies lie on one another)

    explicit RasterListed(int charts)
    {
        projection.setScale(50000);
        projection.chartSize();
        S57ChartsModel* shared = S57ChartsModel::s57Charts();
        shared->setScale(50000);
        setsModel = std::make_unique<ChartManagerModel>(dir.filePath(QStringLiteral("sets.plist")));
        for (int i = 0; i < kLargeCells; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "US5%04dM", i);
            bench::addLoadedExchangeSet(*shared, *setsModel, dir, name, "Harbour " + std::to_string(i), 20000);
        }
        if (charts > 0) {
            folder = BSBChartsModel::readFolder(rasterFolderOf(dir, charts));
            if (folder)
                BSBChartsModel::bsbCharts()->addFolder(folder);
        }
        BSBChartsModel::bsbCharts()->buildExtents(projection);
        if (folder && !folder->charts().empty())
            if (auto path = folder->charts().front()->extentOnChart())
                chartBounds = path->boundingRect();
    }
    ~RasterListed()
    {
        if (folder)
            BSBChartsModel::bsbCharts()->removeFolder(folder);
        for (const auto& set : S57ChartsModel::s57Charts()->s57ChartsArray())
            S57ChartsModel::s57Charts()->removeS57Chart(set);
    }
    bool complete(int charts) const
    {
        return charts == 0 || (folder && folder->charts().size() == std::size_t(charts) && !chartBounds.isEmpty());
    }
};

// An overlay over the shared models, its view 1920 x 1080 at 1:50,000 beside the raster charts or
// on them, the raster view and the outlines as asked.
struct OverlayFrame {
    bench::CollectingOverlay overlay;
    QImage image{kFrameSize, QImage::Format_ARGB32_Premultiplied};
    QRectF visible;

    OverlayFrame(RasterListed& listed, bool raster, bool outlines, bool onCharts)
    {
        overlay.setS57Controller(&listed.projection);
        overlay.setRasterChartSource([raster] { return raster; });
        overlay.setDisplayScaleSource([&listed] { return int(listed.projection.scale()); });
        overlay.setShowExtents(outlines);
        const QPointF centre = listed.chartBounds.isEmpty() ? QPointF(0, 0) : listed.chartBounds.center();
        const QSizeF size(kFrameSize);
        // Beside: three views to the east, as most of a region's charts are from any one view.
        const QPointF at = onCharts ? centre : centre + QPointF(3 * size.width(), 0);
        visible = QRectF(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height());
        overlay.setVisibleRect(visible);
    }
    // One pan step east and the whole view painted; ms.
    double panFrame()
    {
        visible.translate(40, 0);
        overlay.setVisibleRect(visible);
        const auto t0 = std::chrono::steady_clock::now();
        bench::paintOverlay(image, overlay, visible);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

// One size listed at a time: the models are the process's own. Let go before the application.
std::unique_ptr<RasterListed> listed;
int listedCharts = -1;

RasterListed& rasterListed(int charts)
{
    if (!listed || listedCharts != charts) {
        listed.reset();
        listed = std::make_unique<RasterListed>(charts);
        listedCharts = charts;
    }
    return *listed;
}

void BM_ChartFrame(benchmark::State& state)
{
    const int charts = int(state.range(0));
    RasterListed& listed = rasterListed(charts);
    if (!listed.complete(charts)) {
        state.SkipWithError("the raster folder was not read");
        return;
    }
    OverlayFrame frame(listed, state.range(1) != 0, state.range(2) != 0, state.range(3) != 0);
    frame.panFrame();  // the overlay's first pass sets up its fonts
    double total = 0, longest = 0;
    for (auto _ : state) {
        const double ms = frame.panFrame();
        // Back by the same step outside the timing: every frame sees the same view.
        frame.visible.translate(-40, 0);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        longest = std::max(longest, ms);
    }
    state.counters["frame_ms"] = total / double(state.iterations());
    state.counters["longest_frame_ms"] = longest;
}

void BM_ChartZoom(benchmark::State& state)
{
    const int charts = int(state.range(0));
    RasterListed& listed = rasterListed(charts);
    if (!listed.complete(charts)) {
        state.SkipWithError("the raster folder was not read");
        return;
    }
    OverlayFrame frame(listed, state.range(1) != 0, state.range(2) != 0, true);
    frame.panFrame();
    double longest = 0;
    bool in = true;
    for (auto _ : state) {
        // One scale step in or out, the view kept on the same place.
        const auto t0 = std::chrono::steady_clock::now();
        listed.projection.setScale(in ? 40000 : 50000);
        listed.projection.chartSize();
        BSBChartsModel::bsbCharts()->buildExtents(listed.projection);
        bench::paintOverlay(frame.image, frame.overlay, frame.visible);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        in = !in;
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, ms);
    }
    listed.projection.setScale(50000);
    listed.projection.chartSize();
    BSBChartsModel::bsbCharts()->buildExtents(listed.projection);
    state.counters["longest_frame_ms"] = longest;
}

void BM_UpdateWindowOpen(benchmark::State& state)
{
    const int charts = int(state.range(0));
    QTemporaryDir dir;
    const QString folderPath = rasterFolderOf(dir, charts);
    auto lib = std::make_unique<Library>(kLargeCells);
    // Read at once, as an add without a later answer reads it.
    lib->controller->addFolderWithPaths({folderPath}, QStringLiteral("Region"), false);
    lib->show();
    std::shared_ptr<OldCatalog> region;
    for (const auto& catalog : lib->model->catalogs())
        if (catalog->bsbChartsFolder())
            region = catalog;
    if (!region || region->bsbChartsFolder()->charts().size() != std::size_t(charts)) {
        state.SkipWithError("the raster folder was not read");
        return;
    }
    ChartManagerTableView* outline = lib->outline();
    ChartManagerOutlineModel* rows = lib->controller->outlineModel();
    const QModelIndex regionRow = rows->indexForItem(region);
    outline->expand(regionRow);
    const auto& folderCharts = region->bsbChartsFolder()->charts();
    const std::shared_ptr<BSBChart> picked = folderCharts[folderCharts.size() / 2];
    outline->selectItem(picked);
    Library::settle();
    const int scroll = outline->verticalScrollBar()->value();
    // The chart read: any chart of the folder but the selected one.
    const std::shared_ptr<BSBChart> read = folderCharts[folderCharts.size() / 4];
    read->setLoaded(true);
    bool selectionKept = true, scrollKept = true;
    for (auto _ : state) {
        bool done = false;
        const double gap = bench::longestMainThreadGap(
            [&] {
                lib->controller->update(read);
                done = true;
            },
            [&] { return done; });
        keepLongest(state, "BM_UpdateWindowOpen", gap);
        const ChartLibraryItem now = outline->selectedItem();
        const auto* chart = std::get_if<std::shared_ptr<BSBChart>>(&now);
        selectionKept = selectionKept && chart && *chart == picked;
        scrollKept = scrollKept && outline->verticalScrollBar()->value() == scroll;
    }
    read->setLoaded(false);
    state.counters["selection_kept"] = selectionKept ? 1 : 0;
    state.counters["scroll_kept"] = scrollKept ? 1 : 0;
    for (const auto& catalog : lib->model->catalogs())
        BSBChartsModel::bsbCharts()->removeFolder(catalog->bsbChartsFolder());
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("cells")->Arg(kBaselineCells)->Arg(kLargeCells)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Open)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_Search)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_HeaderClick)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_Select)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_AddFolders)
    ->ArgName("paths")
    ->Arg(kBaselinePaths)
    ->Arg(kLargePaths)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_AddRasterFolders)
    ->ArgName("folders")
    ->Arg(kBaselinePaths)
    ->Arg(kLargePaths)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
void chartCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("charts")->Arg(kBaselineCharts)->Arg(kLargeCharts)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_AddRasterFolder)->Apply(chartCounts)->Iterations(3);
BENCHMARK(BM_StartRasterFolder)->Apply(chartCounts)->Iterations(3);
BENCHMARK(BM_AddListedReadFolder)->Apply(chartCounts)->Iterations(3);
void frames(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"charts", "raster", "outlines", "onCharts"})->UseManualTime()->Unit(benchmark::kMillisecond);
    // The baseline: the same frames with no raster folder listed.
    for (const int charts : {0, kLargeCharts})
        for (const int raster : {0, 1})
            for (const int outlines : {0, 1})
                b->Args({charts, raster, outlines, 0});
}
BENCHMARK(BM_ChartFrame)->Apply(frames)->Iterations(50);
// Every outline and title of the folder in view (the copies lie on one another): a frame that
// strokes and labels them all.
BENCHMARK(BM_ChartFrame)
    ->ArgNames({"charts", "raster", "outlines", "onCharts"})
    ->Args({kLargeCharts, 1, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ChartZoom)
    ->ArgNames({"charts", "raster", "outlines"})
    ->Args({0, 1, 1})
    ->Args({kLargeCharts, 0, 1})
    ->Args({kLargeCharts, 1, 0})
    ->Args({kLargeCharts, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_UpdateWindowOpen)->Apply(chartCounts)->Iterations(20);

void report(const char* action, int baseline = kBaselineCells, int largest = kLargeCells, const char* unit = "cells")
{
    const auto& gaps = longestGaps();
    const auto base = gaps.find(gapKey(action, baseline, unit));
    const auto large = gaps.find(gapKey(action, largest, unit));
    if (base == gaps.end() || large == gaps.end()) {
        std::printf("%s longest gap: not measured\n", action);
        return;
    }
    std::printf("%s longest gap: %.1f ms at %d %s (goal %.0f ms: %s), %.1f ms at %d %s, ratio %.1f\n", action,
                large->second, largest, unit, kGoalMs, large->second <= kGoalMs ? "met" : "missed", base->second,
                baseline, unit, base->second > 0 ? large->second / base->second : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    S57ObjectsModel::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The first window of the process loads the style and the fonts: not the baseline's cost.
    {
        Library warm(kBaselineCells);
        warm.show();
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* action : {"BM_Open", "BM_Search", "BM_HeaderClick", "BM_Select", "BM_LastRow"})
        report(action);
    report("BM_AddFolders", kBaselinePaths, kLargePaths, "paths");
    report("BM_AddRasterFolders", kBaselinePaths, kLargePaths, "folders");
    report("BM_AddRasterFolder", kBaselineCharts, kLargeCharts, "charts");
    report("BM_StartRasterFolder", kBaselineCharts, kLargeCharts, "charts");
    report("BM_UpdateWindowOpen", kBaselineCharts, kLargeCharts, "charts");
    report("BM_AddListedReadFolder", kBaselineCharts, kLargeCharts, "charts");
    listed.reset();
    return 0;
}
