// The waypoint list at 10,000 waypoints:
// - load and save of the waypoints file against Python's plistlib loading and dumping the same
//   file in the same run (its time measured inside Python, so no interpreter start is counted);
//   "waypoints file ratio" is our load+save time over plistlib's;
// - setMatch (one keystroke in the search field: the match list rebuilt with the four search
//   rules and the group filter) against a plain case-insensitive substring scan of the names.
//   The goal is under 16 ms a keystroke (one frame); the last line says whether it was met.
// - importing a GPX file of 10,000 waypoints with the waypoints window open (every waypoint
//   goes through createWaypointFromGPS, as from any file or GPS unit, into an empty list, and
//   the window's one coalesced update runs), against `gpsbabel -i gpx -f big.gpx -o gpx
//   -F /dev/null` on the same file in the same run (its start included); goal: under 1 s.
//   Measured (Release, a shared machine at load 40): 222 ms against gpsbabel's 479 ms, ratio 0.46.
// - many waypoints leaving at once through the waypoint window, each with the longest main-thread
//   gap (BenchWatchdog.h) and the chart's redraw requests counted (a view that walks the route
//   for a route request, as the chart's overlay does): Delete of every row when 10,000 waypoints
//   make 100 routes of 100 points, against the same at a tenth of the size and against the
//   routes asked one waypoint at a time (the former path, kept here as route links of its own);
//   Remove Group and Delete under a user group of 10,000 members, against a tenth of the size;
//   Delete of every row of the all-waypoints group at 200,000 waypoints in no route, against
//   20,000, and the same with every waypoint a member of the import group; Select All of those
//   200,000 rows with no current row. Goal: under 50 ms each, and a tenth of the work about a
//   tenth of the gap.

#include "BenchPeer.h"
#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include "navdata/ChartMarkerView.h"
#include "navdata/Group.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RouteChartView.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointChartView.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "platform/Process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <map>

namespace {

using marlix::Waypoint;
using marlix::WaypointsModel;

constexpr int kCount = 10000;

void fill(WaypointsModel& model)
{
    const char* places[] = {"Harbour", "Anchorage", "Buoy", "Reef", "Point", "Bay", "Cove", "Light"};
    for (int i = 0; i < kCount; ++i) {
        auto w = Waypoint::waypoint();
        w->setName(QStringLiteral("%1 %2").arg(QLatin1String(places[i % 8])).arg(i));
        w->setDescription(i % 3 == 0 ? QStringLiteral("visitors' moorings %1").arg(i) : QString());
        w->setLatitude(50.0f + float(i) * 1e-4f);
        w->setLongitude(-4.0f - float(i) * 1e-4f);
        w->setIconIndex(unsigned(i % 70));
        w->setShow(i % 5 != 0);
        if (i % 7 == 0)
            w->setGroups(QVariantMap{{QStringLiteral("Cruise %1").arg(i % 4), true}});
        model.ChartMarkersModel::add(w);
    }
}

struct Files {
    QTemporaryDir dir;
    QString file = dir.filePath("MarlixWaypoints.plist");
    QString out = dir.filePath("saved.plist");
    Files()
    {
        WaypointsModel model;
        fill(model);
        if (!model.save(file))
            std::fprintf(stderr, "bench_waypoints: cannot write %s\n", qPrintable(file));
    }
};

Files& files()
{
    static Files* f = new Files;
    return *f;
}

void BM_WaypointsLoadSave(benchmark::State& state)
{
    for (auto _ : state) {
        WaypointsModel model;
        if (!model.load(files().file) || model.count() != kCount || !model.save(files().out)) {
            state.SkipWithError("load or save failed");
            break;
        }
    }
}
BENCHMARK(BM_WaypointsLoadSave)->Unit(benchmark::kMillisecond);

void BM_WaypointsLoad(benchmark::State& state)
{
    for (auto _ : state) {
        WaypointsModel model;
        model.load(files().file);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_WaypointsLoad)->Unit(benchmark::kMillisecond);

void BM_PlistlibLoadSave(benchmark::State& state)
{
    const char* script =
        "import plistlib, sys, time\n"
        "t = time.perf_counter()\n"
        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "plistlib.dump(d, open(sys.argv[2], 'wb'))\n"
        "print(time.perf_counter() - t, len(d))\n";
    for (auto _ : state) {
        const marlix::ProcessResult r =
            marlix::bench::runPeer(QStringLiteral("python3"), {"-c", script, files().file, files().out + ".py"});
        const QList<QByteArray> fields = r.output.trimmed().split(' ');
        if (!r.started || r.exitCode != 0 || fields.size() != 2 || fields[1].toInt() != kCount) {
            state.SkipWithError(marlix::bench::peerFailure(QStringLiteral("python3 with plistlib"), r).c_str());
            break;
        }
        state.SetIterationTime(fields[0].toDouble());
    }
}
BENCHMARK(BM_PlistlibLoadSave)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

WaypointsModel& searchList()
{
    static WaypointsModel* model = [] {
        auto* m = new WaypointsModel;
        fill(*m);
        return m;
    }();
    return *model;
}

const char* const kKeystrokes[] = {"h", "ha", "har", "harb", "harbour 12", "moor", "zz"};

void BM_SetMatch(benchmark::State& state)
{
    WaypointsModel& model = searchList();
    for (auto _ : state) {
        for (const char* text : kKeystrokes)
            model.setMatch(QString::fromLatin1(text));
        benchmark::DoNotOptimize(model.countMatch());
    }
}
BENCHMARK(BM_SetMatch)->Unit(benchmark::kMillisecond);

void BM_SubstringScan(benchmark::State& state)
{
    WaypointsModel& model = searchList();
    for (auto _ : state) {
        for (const char* text : kKeystrokes) {
            const QString t = QString::fromLatin1(text);
            std::vector<const Waypoint*> found;
            for (const auto& marker : model.chartMarkerArray()) {
                if (marker->name().contains(t, Qt::CaseInsensitive))
                    found.push_back(static_cast<const Waypoint*>(marker.get()));
            }
            benchmark::DoNotOptimize(found.data());
        }
    }
}
BENCHMARK(BM_SubstringScan)->Unit(benchmark::kMillisecond);

// A GPX file of kCount named waypoints, written once.
const QString& bigGpx()
{
    static const QString path = [] {
        const QString file = files().dir.filePath("big.gpx");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                  "xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
        for (int i = 0; i < kCount; ++i)
            out.write(QStringLiteral("<wpt lat=\"%1\" lon=\"%2\"><name>Mark %3</name><desc>buoy %3</desc></wpt>\n")
                          .arg(50.0 + i * 1e-4, 0, 'f', 6)
                          .arg(-4.0 - i * 1e-4, 0, 'f', 6)
                          .arg(i)
                          .toUtf8());
        out.write("</gpx>\n");
        return file;
    }();
    return path;
}

void clearShared()
{
    WaypointsModel* list = WaypointsModel::waypoints();
    list->ChartMarkersModel::removeAll();
    while (list->groups()->count() > 1)
        list->groups()->remove(1);
    list->groups()->reloadData();
    list->setMatch(QString());
}

void BM_ImportWithWindowOpen(benchmark::State& state)
{
    if (bigGpx().isEmpty()) {
        state.SkipWithError("cannot write big.gpx");
        return;
    }
    clearShared();
    marlix::WaypointController controller(nullptr, WaypointsModel::waypoints());
    controller.awakeFromNib();
    controller.onWaypointOpen();
    for (auto _ : state) {
        if (!controller.importWaypoints(bigGpx()) || WaypointsModel::waypoints()->count() != kCount) {
            state.SkipWithError("import failed");
            break;
        }
        // What the window does once the event loop idles, and a paint of it.
        QApplication::processEvents();
        controller.waypointWindow()->repaint();
        state.PauseTiming();
        clearShared();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportWithWindowOpen)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GpsbabelGpx(benchmark::State& state)
{
    for (auto _ : state) {
        const marlix::ProcessResult r = marlix::bench::runPeer(
            QStringLiteral("gpsbabel"), {"-i", "gpx", "-f", bigGpx(), "-o", "gpx", "-F", "/dev/null"});
        if (!r.ok()) {
            state.SkipWithError(marlix::bench::peerFailure(QStringLiteral("gpsbabel"), r).c_str());
            break;
        }
    }
}
BENCHMARK(BM_GpsbabelGpx)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- many waypoints leaving at once ----

// The chart as the lists see it: each request counted; a route request walks the route's
// waypoints, as the overlay's redraw of a route does.
class CountingView : public marlix::ChartMarkerView, public marlix::WaypointChartView, public marlix::RouteChartView {
public:
    long waypointRequests = 0;
    long routeRequests = 0;
    long steps = 0;
    QRectF setNeedsDisplayForWaypoint(const Waypoint*) override
    {
        ++waypointRequests;
        return QRectF();
    }
    void setNeedsDisplayForCrossTrack() override {}
    void setNeedsDisplayForRoute(const marlix::Route* route, const Waypoint* waypoint) override
    {
        ++routeRequests;
        for (const auto& reference : route->waypointReferenceArray()) {
            ++steps;
            if (waypoint && reference->waypoint().get() == waypoint)
                break;
        }
    }
    void buildRoutePath(const marlix::Route*) override {}
};

std::map<std::string, double>& gaps()
{
    static std::map<std::string, double> g;
    return g;
}

// The shared lists emptied: no routes, no waypoints, no user group, nothing on a view.
void clearSharedLists()
{
    marlix::RoutesModel* routes = marlix::RoutesModel::routes();
    while (routes->count() > 0)
        routes->remove(0);
    routes->setView(nullptr);
    WaypointsModel::waypoints()->setView(nullptr);
    clearShared();
}

// `count` waypoints "R<i>" in the shared list and count / 100 routes of 100 of them each, the
// first route selected; with a group name, every waypoint a member of it; `imported`, every
// waypoint a member of the import group, as an import leaves it (the group made not renamable,
// each waypoint's membership added to its own groups).
void fillRouted(int count, bool routed, const QString& group = QString(), bool imported = false)
{
    WaypointsModel* list = WaypointsModel::waypoints();
    marlix::RoutesModel* routes = marlix::RoutesModel::routes();
    std::shared_ptr<marlix::Group> importGroup;
    if (imported) {
        importGroup = list->groups()->createGroup(marlix::Bundle::localizedString(QStringLiteral("NSImported")));
        importGroup->setCanChangeName(false);
    }
    WaypointsModel::Waypoints made;
    made.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto w = Waypoint::waypoint();
        w->setName(QStringLiteral("R%1").arg(i));
        w->setLatitude(50.0f + float(i) * 1e-4f);
        w->setLongitude(-4.0f - float(i) * 1e-4f);
        if (!group.isEmpty())
            w->setGroups(QVariantMap{{group, true}});
        if (importGroup)
            w->addGroup(*importGroup);
        made.push_back(std::move(w));
    }
    if (routed) {
        for (int r = 0; r < count / 100; ++r) {
            auto route = marlix::Route::route();
            route->setName(QStringLiteral("Passage %1").arg(r));
            for (int k = 0; k < 100; ++k)
                route->addWaypointReference(marlix::WaypointReference::withWaypoint(made[std::size_t(r * 100 + k)]));
            routes->add(std::move(route));
        }
        routes->setSelectedRoute(routes->route(0));
    }
    list->addAll(std::move(made));
    if (!group.isEmpty())
        list->createGroupsFromWaypoints();
    list->setMatch(QString());
}

// What the routes were asked one waypoint at a time before they could be asked for many at
// once: the route list's own answers to each.
WaypointsModel::RouteLinks oneAtATimeLinks()
{
    marlix::RoutesModel* routes = marlix::RoutesModel::routes();
    WaypointsModel::RouteLinks links;
    links.waypointChanged = [routes] { routes->reloadData(); };
    links.removingWaypoint = [routes](marlix::ChartMarkerView* view, const Waypoint* waypoint) {
        marlix::RoutesModel::setNeedsDisplay(view, routes->selectedRoute().get(), waypoint);
        routes->saveSelected();
        return routes->removeWaypoint(waypoint);
    };
    links.routesLostWaypoint = [routes](const Waypoint* waypoint) { routes->setChanged(nullptr, waypoint); };
    links.waypointRemoved = [routes] { routes->restoreSelected(); };
    return links;
}

enum class Leaving { deleteAll, deleteRows, deleteImportedRows, removeGroup, deleteFromGroup };

// The window's action on every row, timed by the watchdog; `oneAtATime` gives the routes the
// former links.
void runLeaving(benchmark::State& state, const char* name, Leaving what, bool oneAtATime)
{
    const int count = int(state.range(0));
    const bool deleting =
        what == Leaving::deleteAll || what == Leaving::deleteRows || what == Leaving::deleteImportedRows;
    const QString group = deleting ? QString() : QStringLiteral("Passage crew");
    WaypointsModel* list = WaypointsModel::waypoints();
    marlix::RoutesModel* routes = marlix::RoutesModel::routes();
    clearSharedLists();
    marlix::WaypointController controller(nullptr, list);
    controller.awakeFromNib();
    controller.onWaypointOpen();
    CountingView view;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearSharedLists();
        fillRouted(count, what == Leaving::deleteAll, group, what == Leaving::deleteImportedRows);
        if (!group.isEmpty())
            controller.selectGroup(list->groups()->groupFromName(group).get());
        controller.clearSearch();
        controller.waypointTableView()->selectAll();
        list->setView(&view);
        routes->setView(&view);
        view.waypointRequests = view.routeRequests = view.steps = 0;
        if (oneAtATime)
            list->setRouteLinks(oneAtATimeLinks());
        QApplication::processEvents();
        state.ResumeTiming();
        bool acted = false;
        const double gap = marlix::bench::longestMainThreadGap(
            [&] {
                if (what == Leaving::removeGroup)
                    controller.onWaypointRemoveGroup();
                else
                    controller.onWaypointDelete();
                acted = true;
            },
            [&] { return acted; });
        worst = std::max(worst, gap);
        state.PauseTiming();
        if (oneAtATime)
            routes->linkWaypoints();
        const bool done = what == Leaving::deleteAll
            ? list->count() == 0 && routes->count() == count / 100 && routes->route(0)->count() == 0
            : what == Leaving::deleteRows || what == Leaving::deleteImportedRows
            ? list->count() == 0 && list->countMatch() == 0
                                          : list->count() == count && !list->waypoint(0)->hasGroup(group);
        list->setView(nullptr);
        routes->setView(nullptr);
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("the waypoints did not leave as the rules say");
            break;
        }
    }
    state.counters["longest_gap_ms"] = worst;
    state.counters["waypoint_redraws"] = double(view.waypointRequests);
    state.counters["route_redraws"] = double(view.routeRequests);
    state.counters["route_steps"] = double(view.steps);
    gaps()[std::string(name) + "/" + std::to_string(count)] = worst;
    clearSharedLists();
}

void BM_DeleteRoutedWaypoints(benchmark::State& state)
{
    runLeaving(state, "BM_DeleteRoutedWaypoints", Leaving::deleteAll, false);
}
BENCHMARK(BM_DeleteRoutedWaypoints)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DeleteRoutedWaypointsOneAtATime(benchmark::State& state)
{
    runLeaving(state, "BM_DeleteRoutedWaypointsOneAtATime", Leaving::deleteAll, true);
}
BENCHMARK(BM_DeleteRoutedWaypointsOneAtATime)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Every row of the all-waypoints group deleted, no route holding any of them.
void BM_DeleteRows(benchmark::State& state)
{
    runLeaving(state, "BM_DeleteRows", Leaving::deleteRows, false);
}
BENCHMARK(BM_DeleteRows)->Arg(20000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same, every waypoint a member of the import group (as after importing a file): each
// waypoint's groups go with it.
void BM_DeleteImportedRows(benchmark::State& state)
{
    runLeaving(state, "BM_DeleteImportedRows", Leaving::deleteImportedRows, false);
}
BENCHMARK(BM_DeleteImportedRows)->Arg(20000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Select All over every row of the all-waypoints group with no current row (as after the
// table was reset by a search or a group change): the window reads the selected row.
void BM_SelectAllRows(benchmark::State& state)
{
    const int count = int(state.range(0));
    WaypointsModel* list = WaypointsModel::waypoints();
    clearSharedLists();
    marlix::WaypointController controller(nullptr, list);
    controller.awakeFromNib();
    controller.onWaypointOpen();
    fillRouted(count, false);
    controller.clearSearch();
    QTableView* table = controller.waypointTableView();
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table->selectionModel()->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        bool acted = false;
        const double gap = marlix::bench::longestMainThreadGap(
            [&] {
                table->selectAll();
                acted = true;
            },
            [&] { return acted; });
        worst = std::max(worst, gap);
        if (!table->selectionModel()->isRowSelected(count - 1, QModelIndex())) {
            state.SkipWithError("the rows were not selected");
            break;
        }
    }
    state.counters["longest_gap_ms"] = worst;
    gaps()["BM_SelectAllRows/" + std::to_string(count)] = worst;
    clearSharedLists();
}
BENCHMARK(BM_SelectAllRows)->Arg(20000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RemoveGroup(benchmark::State& state)
{
    runLeaving(state, "BM_RemoveGroup", Leaving::removeGroup, false);
}
BENCHMARK(BM_RemoveGroup)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DeleteFromGroup(benchmark::State& state)
{
    runLeaving(state, "BM_DeleteFromGroup", Leaving::deleteFromGroup, false);
}
BENCHMARK(BM_DeleteFromGroup)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void printLeaving(const char* what, const std::string& name, const std::string& baseline, const char* baselineWhat)
{
    const auto it = gaps().find(name);
    const auto base = gaps().find(baseline);
    if (it == gaps().end() || base == gaps().end())
        return;
    std::printf("%s: longest main-thread gap %.1f ms (goal < 50 ms: %s); %s %.1f ms, ratio %.2f\n", what, it->second,
                it->second < 50.0 ? "met" : "NOT met", baselineWhat, base->second,
                base->second > 0 ? it->second / base->second : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_WaypointsLoadSave", "BM_PlistlibLoadSave/iterations:5/manual_time",
                              "waypoints file load+save vs plistlib");
    marlix::bench::printRatio(reporter, "BM_SetMatch", "BM_SubstringScan", "setMatch vs plain substring scan");
    marlix::bench::printRatio(reporter, "BM_ImportWithWindowOpen/iterations:3", "BM_GpsbabelGpx/iterations:3",
                              "10,000-waypoint GPX import with the window open vs gpsbabel gpx->gpx");
    if (const auto i = reporter.times.find("BM_ImportWithWindowOpen/iterations:3"); i != reporter.times.end())
        std::printf("GPX import of %d waypoints with the window open: %.1f ms (goal < 1000 ms: %s)\n", kCount,
                    i->second, i->second < 1000.0 ? "met" : "NOT met");
    const auto m = reporter.times.find("BM_SetMatch");
    if (m != reporter.times.end()) {
        // Adjusted real time is in the benchmark's unit (ms) for all keystrokes of one iteration.
        const double perKeystroke = m->second / double(std::size(kKeystrokes));
        std::printf("setMatch over %d waypoints: %.2f ms a keystroke (goal < 16 ms: %s)\n", kCount, perKeystroke,
                    perKeystroke < 16.0 ? "met" : "NOT met");
    }
    printLeaving("Delete of 10,000 waypoints in 100 routes", "BM_DeleteRoutedWaypoints/10000",
                 "BM_DeleteRoutedWaypoints/1000", "a tenth of it");
    printLeaving("Delete of 10,000 waypoints in 100 routes", "BM_DeleteRoutedWaypoints/10000",
                 "BM_DeleteRoutedWaypointsOneAtATime/10000", "the routes asked one at a time");
    printLeaving("Delete of 10,000 waypoints in 100 routes, the routes asked one at a time",
                 "BM_DeleteRoutedWaypointsOneAtATime/10000",
                 "BM_DeleteRoutedWaypointsOneAtATime/1000", "a tenth of it");
    printLeaving("Delete of 200,000 rows", "BM_DeleteRows/200000", "BM_DeleteRows/20000", "a tenth of it");
    printLeaving("Delete of 200,000 imported rows", "BM_DeleteImportedRows/200000", "BM_DeleteImportedRows/20000",
                 "a tenth of it");
    printLeaving("Select All of 200,000 rows", "BM_SelectAllRows/200000", "BM_SelectAllRows/20000", "a tenth of it");
    printLeaving("Remove Group of 10,000 members", "BM_RemoveGroup/10000",
                 "BM_RemoveGroup/1000", "a tenth of it");
    printLeaving("Delete under a user group of 10,000", "BM_DeleteFromGroup/10000",
                 "BM_DeleteFromGroup/1000", "a tenth of it");
    return 0;
}
