// One click in the download manager's source list: two sources of 5,000 entries each (the same
// product catalog under two names, a quarter of the entries installed at the current edition and
// a quarter at an older one, so statuses read the state file and look for content folders), the
// entry list reset, every entry's status counted for the status line, and the list laid out and
// painted in an 820 x 600 window offscreen.
//
//   SelectSource          the click as the window handles it
//   ListWithoutStatuses   baseline: the same 5,000 entries (title and date) reset, laid out and
//                         painted in a plain list, no statuses and no status line
//
// Goal: under 50 ms per click. Reported at the end: ms per click and click / baseline.
//
// Apply, installing what a download left into an empty chart library, window shown, up to the
// end of the installation (installationFinished); each figure is the longest main-thread gap
// (bench/BenchWatchdog.h) meanwhile:
//
//   BM_InstallRasterFolder/charts:N/sets:S  one raster folder of N charts (copies of a small
//                                    NOAA KAP under names of their own); baseline 100, a NOAA
//                                    region 1,000; into an empty library (S 0) and one of 2,000
//                                    exchange sets, read and shown
//   BM_InstallExchangeSet/cells:N/sets:0  one exchange set whose catalogue lists N cells;
//                                    baseline 30, a large package 300
//
// Goal: no gap over 50 ms at the large size. Reported at the end: each gap and its ratio to the
// baseline (of the same library).

#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "core/S57Controller.h"
#include "library/ChartListView.h"
#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/DownloadManagerController.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "platform/PropertyList.h"

#include "BenchLibrary.h"
#include "BenchRatio.h"
#include "BenchWatchdog.h"
#include "tests/support/SyntheticCatalogue.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace marlix;

namespace {

constexpr int kEntries = 5000;

QString key(int i) { return QStringLiteral("XX5%1").arg(i, 5, 10, QLatin1Char('0')); }

QByteArray catalogXml()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DODProductCatalog>\n  <Header>\n"
                     "    <title>Bench catalog</title>\n    <date_created>2024-01-02</date_created>\n"
                     "    <time_created>08:00</time_created>\n  </Header>\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray k = key(i).toLatin1();
        xml += "  <cell>\n    <name>" + k + "</name>\n    <lname>Harbour approach " + QByteArray::number(i)
            + "</lname>\n    <cscale>22000</cscale>\n    <status>Active</status>\n"
              "    <zipfile_location>https://charts.example.invalid/" + k + ".zip</zipfile_location>\n"
              "    <zipfile_datetime_iso8601>2024-01-01T00:00:00Z</zipfile_datetime_iso8601>\n"
              "    <zipfile_size>104857</zipfile_size>\n  </cell>\n";
    }
    return xml + "</DODProductCatalog>\n";
}

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<DownloadManagerModel> sources;
    std::unique_ptr<DownloadManagerController> controller;
    int row = 0;

    bool make()
    {
        const QString folder = dir.filePath("charts");
        if (!QDir().mkpath(folder))
            return false;
        const QByteArray xml = catalogXml();
        QVariantMap dates;
        const QDateTime current(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < kEntries; i += 2) {
            dates.insert(key(i), i % 4 == 0 ? current : current.addDays(-30));
            QDir(folder).mkdir(key(i));
        }
        if (!PropertyList::writeFile(QDir(folder).filePath("marlix.dat"), QVariantMap{{"item_dates", dates}}))
            return false;
        sources = std::make_unique<DownloadManagerModel>(dir.filePath("sources.plist"));
        for (const char* name : {"a.xml", "b.xml"}) {
            QFile file(QDir(folder).filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
                return false;
            sources->addCatalog(std::make_shared<DownloadManagerCatalog>(
                QString::fromLatin1(name), QStringLiteral("https://charts.example.invalid/") + QLatin1String(name), folder));
        }
        controller = std::make_unique<DownloadManagerController>();
        controller->setModel(sources.get());
        controller->downloadManagerWindow()->resize(820, 600);
        controller->open();
        // Both catalogs read once (the window reads them on a thread of their own), as after the
        // first clicks of a session: the clicks measured then find them read.
        for (int i = 0; i < 2; ++i) {
            click();
            if (!listed())
                return false;
        }
        return true;
    }
    // The selected source's entries listed, once its read has reached the main thread.
    bool listed()
    {
        QDeadlineTimer limit(60000);
        while (controller->numberOfChildrenOfItem() != kEntries && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return controller->numberOfChildrenOfItem() == kEntries;
    }
    void click()
    {
        controller->catalogsOutlineView()->selectionModel()->select(
            sources->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        row = 1 - row;
        ChartListView* list = controller->chartsOutlineView();
        list->doItemsLayout();
        list->viewport()->repaint();
    }
};

// The entries' titles and dates, without statuses.
class PlainList : public QAbstractTableModel {
public:
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> items;
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(items.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const auto& item = items[std::size_t(index.row())];
        if (index.column() == 0)
            return item->name();
        return item->date() ? NSDateFormatter_Catalog::catalogTimestampText(*item->date()) : QString();
    }
};

void SelectSource(benchmark::State& state)
{
    Window window;
    if (!window.make()) {
        state.SkipWithError("cannot set up the sources");
        return;
    }
    for (auto _ : state)
        window.click();
}

void ListWithoutStatuses(benchmark::State& state)
{
    Window window;
    if (!window.make()) {
        state.SkipWithError("cannot set up the sources");
        return;
    }
    PlainList model;
    model.items = window.sources->userCatalogs().front()->items();
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(820, 400);
    view.show();
    for (auto _ : state) {
        model.reset();
        view.doItemsLayout();
        view.viewport()->repaint();
    }
}

BENCHMARK(SelectSource)->Unit(benchmark::kMillisecond);
BENCHMARK(ListWithoutStatuses)->Unit(benchmark::kMillisecond);

constexpr double kGoalMs = 50.0;

// The longest gap of each installation case over its iterations, by name and size.
std::map<std::string, double>& longestGaps()
{
    static std::map<std::string, double> gaps;
    return gaps;
}

std::string gapKey(const char* name, long long size, long long sets)
{
    return std::string(name) + ":" + std::to_string(size) + "/" + std::to_string(sets);
}

// An empty chart library with its window shown, and a download manager installing into it.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection = std::make_unique<S57Controller>();
    S57ChartsModel charts;
    S57ChartsModelLibrary library{&charts};
    std::unique_ptr<ChartManagerModel> model;
    std::unique_ptr<ChartManagerController> chartManager;
    std::unique_ptr<DownloadManagerController> manager;
    bool finished = false;
    bool added = false;

    // `sets` exchange sets of one cell each, read and shown, already in the library.
    explicit Installation(int sets)
    {
        projection->setScale(50000);
        projection->chartSize();
        charts.setScale(50000);
        library.setProjection(projection.get());
        model = std::make_unique<ChartManagerModel>(dir.filePath("charts.plist"));
        for (int i = 0; i < sets; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "US5%05dM", i);
            bench::addLoadedExchangeSet(charts, *model, dir, name, "Harbour " + std::to_string(i), 20000);
        }
        chartManager = std::make_unique<ChartManagerController>();
        chartManager->setModel(model.get());
        chartManager->setS57Model(&library);
        chartManager->setS57Controller(projection.get());
        chartManager->chartManagerWindow()->resize(760, 520);
        chartManager->open();
        manager = std::make_unique<DownloadManagerController>();
        manager->setChartManager(chartManager.get());
        manager->downloadManagerWindow()->resize(820, 600);
        manager->open();
        QObject::connect(manager.get(), &DownloadManagerController::installationFinished, [this](bool ok) {
            finished = true;
            added = ok;
        });
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            MainQueue::drain();
        }
    }
    ~Installation()
    {
        // The raster model is the process's own: the library's folders leave it.
        for (const auto& catalog : model->catalogs())
            BSBChartsModel::bsbCharts()->removeFolder(catalog->bsbChartsFolder());
        manager.reset();
        chartManager.reset();
    }
    // Whether the one folder installed was listed and read with `count` charts or cells.
    bool installed(const QString& path, std::size_t count) const
    {
        const auto catalogs = model->catalogs();
        const auto found = std::find_if(catalogs.begin(), catalogs.end(), [&](const auto& c) {
            return c->path().startsWith(path);
        });
        if (!added || found == catalogs.end() || !(*found)->loaded())
            return false;
        const auto& catalog = *found;
        if (const auto folder = catalog->bsbChartsFolder())
            return folder->charts().size() == count;
        return catalog->s57Chart() && catalog->s57Chart()->s57CatalogRecords()
            && catalog->s57Chart()->s57CatalogRecords()->count() == count;
    }
};

// One raster folder of `count` charts, each a copy of a small NOAA chart under a name of its own.
QString rasterPackage(const QTemporaryDir& dir, int count)
{
    const QString chart = QStringLiteral(MARLIX_SHARED_TESTDATA "/kap/noaa-maproom/12205_12.KAP");
    const QString folder = dir.filePath(QStringLiteral("RNC_REGION"));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        if (!QFile::copy(chart, folder + QString::asprintf("/%05d_1.KAP", i)))
            return {};
    return folder;
}

// One exchange set whose catalogue lists `count` cells (empty files: the catalogue is what the
// installation reads).
QString exchangeSetPackage(const QTemporaryDir& dir, int count)
{
    std::vector<test::CatalogueEntry> cells;
    for (int i = 0; i < count; ++i) {
        const double west = -80.0 + (i % 20) * 0.1, south = 30.0 + (i / 20) * 0.1;
        char name[16];
        std::snprintf(name, sizeof name, "US5%05d", i);
        cells.push_back({std::string(name) + ".000", south, west, south + 0.1, west + 0.1});
    }
    const QString folder = dir.filePath(QStringLiteral("PACKAGE/ENC_ROOT"));
    return test::writeCatalogue(folder.toStdString(), cells).empty() ? QString() : folder;
}

// Installs the folder `make` lays on disk (state.range(0) charts or cells) as catalog type
// `type`, up to the end of the installation.
void install(benchmark::State& state, const char* name, qint32 type, QString (*make)(const QTemporaryDir&, int))
{
    QTemporaryDir dir;
    const QString folder = make(dir, int(state.range(0)));
    if (folder.isEmpty()) {
        state.SkipWithError("cannot lay the package on disk");
        return;
    }
    double& longest = longestGaps()[gapKey(name, state.range(0), state.range(1))];
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<Installation>(int(state.range(1)));
        run->manager->addDownloadedFolder(type, folder, QStringLiteral("Package"));
        state.ResumeTiming();
        const double gap = bench::longestMainThreadGap([&] { run->manager->onApply(); }, [&] { return run->finished; });
        longest = std::max(longest, gap);
        state.SetIterationTime(gap / 1000.0);
        state.counters["longest_gap_ms"] = longest;
        state.PauseTiming();
        const bool ok = run->installed(folder, std::size_t(state.range(0)));
        run.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the package was not installed whole");
            return;
        }
    }
}

void BM_InstallRasterFolder(benchmark::State& state)
{
    install(state, "BM_InstallRasterFolder", ChartCatalog::kRNCType, rasterPackage);
}

void BM_InstallExchangeSet(benchmark::State& state)
{
    install(state, "BM_InstallExchangeSet", ChartCatalog::kDODType, exchangeSetPackage);
}

BENCHMARK(BM_InstallRasterFolder)
    ->ArgNames({"charts", "sets"})
    ->ArgsProduct({{100, 1000}, {0, 2000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_InstallExchangeSet)
    ->ArgNames({"cells", "sets"})
    ->ArgsProduct({{30, 300}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void reportInstall(const char* name, int baseline, int large, const char* unit, int sets)
{
    const auto& gaps = longestGaps();
    const auto base = gaps.find(gapKey(name, baseline, sets));
    const auto big = gaps.find(gapKey(name, large, sets));
    if (base == gaps.end() || big == gaps.end()) {
        std::printf("%s longest gap (library of %d sets): not measured\n", name, sets);
        return;
    }
    std::printf("%s longest gap (library of %d sets): %.1f ms at %d %s (goal %.0f ms: %s), %.1f ms at %d %s, "
                "ratio %.1f\n",
                name, sets, big->second, large, unit, kGoalMs, big->second <= kGoalMs ? "met" : "missed",
                base->second, baseline, unit, base->second > 0 ? big->second / base->second : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The sources' own catalog and state files live under the data home: a throwaway one.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reportInstall("BM_InstallRasterFolder", 100, 1000, "charts", 0);
    reportInstall("BM_InstallRasterFolder", 100, 1000, "charts", 2000);
    reportInstall("BM_InstallExchangeSet", 30, 300, "cells", 0);
    const auto click = reporter.times.find("SelectSource");
    const auto plain = reporter.times.find("ListWithoutStatuses");
    if (click == reporter.times.end() || plain == reporter.times.end() || plain->second <= 0.0) {
        std::printf("SelectSource: not measured\n");
        return 0;
    }
    std::printf("SelectSource: %.2f ms per click (goal < 50 ms: %s), %.2f x the list without statuses\n",
                click->second, click->second < 50.0 ? "met" : "missed", click->second / plain->second);
    return 0;
}
