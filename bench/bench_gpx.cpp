// GPX reading:
// - a generated 1,000,000-point track read through the program's GPX importer into the track
//   list, against `gpsbabel -i gpx -f big.gpx -o gpx -F /dev/null` in the same run (its time
//   includes its start, a few milliseconds against seconds of work); goal: faster than gpsbabel;
// - a 50,000-point track (the list's cap) imported; goal: under 0.5 s.
// Measured (Release, shared machine): ratio 0.54 (6157 ms against gpsbabel's 11420 ms), 50,000 points
// 156 ms; before numbers were read by hand the same sitting gave 1.35 and 281 ms.
// - 200,000 named waypoints, and 10,000 waypoints in 100 routes, imported through the waypoint
//   window's Import item (the file read and the import worked out on "GPX read", taken into the
//   lists on the main thread in one step), against the same import run wholly on the main thread
//   in the same run; both report the longest main-thread gap (an event-loop watchdog). Goal: the
//   background import's gap under 50 ms.
// - the same import wholly on the main thread of 20,000 and of 200,000 waypoints, the time of the
//   import alone; goal: linear, 200,000 within 12 x the time of 20,000.
// - the same through a KML file of 10,000 placemarks and a CSV file of 20,000 waypoint lines (the
//   file read and the import worked out on "KML read" and "CSV read"), and a CSV track file of
//   20,000 lines into a list of 20,000 points through the track window, until its save is
//   written; same goal.
// - a CSV track file of 20,000 lines into a list of 20,000 points through CSVImport against the
//   same points through add(point, 0) one by one (what the import did), each of which looks
//   through the whole list for a point of its date. Goal: linear, so the ratio well
//   under 1 and falling as the sizes grow.
// - a search typed into the waypoint window's field over those 200,000 waypoints, a keystroke
//   a turn of the event loop, against a plain case-insensitive scan of the names for the same
//   texts; both report the longest main-thread gap. Goal: under 50 ms.

#include "BenchRatio.h"
#include "BenchSmoke.h"
#include "BenchWatchdog.h"

#include "core/UnitsModel.h"
#include "navdata/Group.h"
#include "navdata/GroupsModel.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVImport.h"
#include "navdata/formats/GPXImport.h"
#include "platform/Bundle.h"
#include "platform/Process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

using marlix::TracksModel;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString generated(int points)
{
    const QString path = folder().filePath(QStringLiteral("track-%1.gpx").arg(points));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk>\n<name>big</name>\n<trkseg>\n";
    const qint64 t0 = 1700000000;
    for (int i = 0; i < points; ++i) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(t0 + i, Qt::UTC);
        out += QString::asprintf("<trkpt lat=\"%f\" lon=\"%f\">\n<time>", 47.0 + (i % 1000) * 1e-4, -122.0 + i * 1e-6)
                   .toUtf8();
        out += t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toUtf8();
        out += "</time>\n<course>90.0</course>\n<speed>2.5</speed>\n</trkpt>\n";
        if (out.size() > (1 << 22)) {
            file.write(out);
            out.clear();
        }
    }
    out += "</trkseg>\n</trk>\n</gpx>\n";
    file.write(out);
    return path;
}

void importOnce(benchmark::State& state, const QString& path)
{
    TracksModel* tracks = TracksModel::tracks();
    marlix::GPXImport importer;
    if (!importer.import(path, Qt::black, nullptr))
        state.SkipWithError("import failed");
    state.PauseTiming();
    tracks->ChartMarkersModel::removeAll();
    state.ResumeTiming();
}

void BM_OurGpxImport1M(benchmark::State& state)
{
    const QString path = generated(1000000);
    TracksModel::tracks();
    for (auto _ : state)
        importOnce(state, path);
}
BENCHMARK(BM_OurGpxImport1M)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_GpsbabelGpx1M(benchmark::State& state)
{
    const QString path = generated(1000000);
    for (auto _ : state) {
        marlix::ProcessOptions options;
        options.timeoutMs = 600000;
        const marlix::ProcessResult r = marlix::Process::run(
            QStringLiteral("gpsbabel"), {"-i", "gpx", "-f", path, "-o", "gpx", "-F", "/dev/null"}, options);
        if (!r.ok()) {
            state.SkipWithError("gpsbabel did not run");
            break;
        }
    }
}
BENCHMARK(BM_GpsbabelGpx1M)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_OurGpxImport50k(benchmark::State& state)
{
    const QString path = generated(TracksModel::kMaximumCount);
    TracksModel::tracks(); // made once per run, not per import
    for (auto _ : state)
        importOnce(state, path);
}
BENCHMARK(BM_OurGpxImport50k)->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr int kWaypoints = 200000;

// A GPX file of the bench's folder, written once per run: `body` writes what stands between
// the document's head and its end.
QString gpxFile(const char* name, const std::function<void(QFile&)>& body)
{
    const QString path = folder().filePath(QString::fromLatin1(name));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
    body(file);
    file.write("</gpx>\n");
    return path;
}

QString waypointFile(int count = kWaypoints)
{
    const QByteArray name = "waypoints-" + QByteArray::number(count) + ".gpx";
    return gpxFile(name.constData(), [count](QFile& file) {
        for (int i = 0; i < count; ++i)
            file.write(QStringLiteral("<wpt lat=\"%1\" lon=\"%2\"><name>Mark %3</name><desc>buoy %3</desc></wpt>\n")
                           .arg(50.0 + (i % 1000) * 1e-4, 0, 'f', 6)
                           .arg(-4.0 - i * 1e-5, 0, 'f', 6)
                           .arg(i)
                           .toUtf8());
    });
}

constexpr int kRoutes = 100;
constexpr int kRoutePoints = 100; // each route's; 10,000 waypoints in all

QString routeFile()
{
    return gpxFile("routes.gpx", [](QFile& file) {
        for (int r = 0; r < kRoutes; ++r) {
            file.write(QStringLiteral("<rte><name>Route %1</name>\n").arg(r).toUtf8());
            for (int i = 0; i < kRoutePoints; ++i)
                file.write(QStringLiteral("<rtept lat=\"%1\" lon=\"%2\"><name>R%3-%4</name></rtept>\n")
                               .arg(50.0 + r * 1e-2, 0, 'f', 6)
                               .arg(-4.0 - i * 1e-3, 0, 'f', 6)
                               .arg(r)
                               .arg(i)
                               .toUtf8());
            file.write("</rte>\n");
        }
    });
}

void clearWaypoints()
{
    marlix::RoutesModel* routes = marlix::RoutesModel::routes();
    while (routes->count() > 0)
        routes->remove(routes->count() - 1);
    marlix::WaypointsModel* list = marlix::WaypointsModel::waypoints();
    list->ChartMarkersModel::removeAll();
    while (list->groups()->count() > 1)
        list->groups()->remove(1);
    list->groups()->reloadData();
    list->setMatch(QString());
}

std::map<std::string, double> gaps;

// The waypoint window's import of `path`, `background` through its Import item, until the lists
// hold `waypoints` waypoints and `routes` routes.
void importWaypoints(benchmark::State& state, bool background, const std::string& key, const QString& path,
                     qsizetype waypoints, qsizetype routes)
{
    marlix::WaypointController controller(nullptr, marlix::WaypointsModel::waypoints());
    controller.awakeFromNib();
    marlix::WaypointController::Panels panels;
    panels.open = [&](const QString&, const QString&) { return path; };
    controller.setPanels(panels);
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        clearWaypoints();
        state.ResumeTiming();
        // Through the Import item, the window's part ends with the import group selected.
        const auto done = [&] {
            const std::shared_ptr<marlix::Group> group = marlix::WaypointsModel::waypoints()->groups()->selectedGroup();
            return marlix::WaypointsModel::waypoints()->count() == waypoints &&
                marlix::RoutesModel::routes()->count() == routes &&
                (!background || (group && group->name() == marlix::Bundle::localizedString(QStringLiteral("NSImported"))));
        };
        const double gap = marlix::bench::longestMainThreadGap(
            [&] {
                if (background)
                    controller.onWaypointImport();
                else
                    controller.importWaypoints(path);
            },
            done);
        worst = std::max(worst, gap);
    }
    state.counters["longest_gap_ms"] = worst;
    gaps[key] = worst;
    clearWaypoints();
}

void BM_Waypoints200kOnTheMainThread(benchmark::State& state)
{
    importWaypoints(state, false, "main", waypointFile(), kWaypoints, 0);
}
BENCHMARK(BM_Waypoints200kOnTheMainThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Waypoints200kInBackground(benchmark::State& state)
{
    importWaypoints(state, true, "background", waypointFile(), kWaypoints, 0);
}
BENCHMARK(BM_Waypoints200kInBackground)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The waypoint window's import wholly on the main thread (importWaypoints: each waypoint made,
// looked up by name and filed by position there, one at a time) of a file of N waypoints, the
// time of the import alone, into an empty list; the mean of three. A small import first, untimed,
// so what the first import of a run sets up (the icons, the window) is in neither figure.
void BM_WaypointsOnTheMainThread(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = waypointFile(count);
    marlix::WaypointController controller(nullptr, marlix::WaypointsModel::waypoints());
    controller.awakeFromNib();
    clearWaypoints();
    controller.importWaypoints(waypointFile(1000));
    for (auto _ : state) {
        state.PauseTiming();
        clearWaypoints();
        state.ResumeTiming();
        if (!controller.importWaypoints(path) || marlix::WaypointsModel::waypoints()->count() != count)
            state.SkipWithError("the import did not take the file whole");
    }
    clearWaypoints();
}
// The smoke pass: a tenth of each, the same ratio.
const int kFewWaypoints = marlix::bench::measuredOrSmoke(20000, 2000);
const int kManyWaypoints = marlix::bench::measuredOrSmoke(200000, 20000);
BENCHMARK(BM_WaypointsOnTheMainThread)
    ->Arg(kFewWaypoints)
    ->Arg(kManyWaypoints)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Routes100x100OnTheMainThread(benchmark::State& state)
{
    importWaypoints(state, false, "routes main", routeFile(), kRoutes * kRoutePoints, kRoutes);
}
BENCHMARK(BM_Routes100x100OnTheMainThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Routes100x100InBackground(benchmark::State& state)
{
    importWaypoints(state, true, "routes background", routeFile(), kRoutes * kRoutePoints, kRoutes);
}
BENCHMARK(BM_Routes100x100InBackground)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same through a KML file of 10,000 named placemarks and a CSV waypoint file of 20,000 lines
// (position format 2, as the user's format of the moment).
constexpr int kKmlWaypoints = 10000;
constexpr int kCsvWaypoints = 20000;

QString kmlWaypointFile()
{
    const QString path = folder().filePath(QStringLiteral("waypoints.kml"));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n");
    for (int i = 0; i < kKmlWaypoints; ++i)
        file.write(QStringLiteral("<Placemark><name>Mark %3</name><description>buoy %3</description>"
                                  "<Point><coordinates>%2,%1,0</coordinates></Point></Placemark>\n")
                       .arg(50.0 + (i % 1000) * 1e-4, 0, 'f', 6)
                       .arg(-4.0 - i * 1e-5, 0, 'f', 6)
                       .arg(i)
                       .toUtf8());
    file.write("</Document></kml>\n");
    return path;
}

QString csvWaypointFile()
{
    const QString path = folder().filePath(QStringLiteral("waypoints.csv"));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0; i < kCsvWaypoints; ++i)
        file.write(QStringLiteral("Mark %3,%1N,%2W,buoy %3\n")
                       .arg(50.0 + (i % 1000) * 1e-4, 9, 'f', 6, QLatin1Char('0'))
                       .arg(4.0 + i * 1e-5, 10, 'f', 6, QLatin1Char('0'))
                       .arg(i)
                       .toUtf8());
    return path;
}

void BM_Kml10kOnTheMainThread(benchmark::State& state)
{
    importWaypoints(state, false, "kml main", kmlWaypointFile(), kKmlWaypoints, 0);
}
BENCHMARK(BM_Kml10kOnTheMainThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Kml10kInBackground(benchmark::State& state)
{
    importWaypoints(state, true, "kml background", kmlWaypointFile(), kKmlWaypoints, 0);
}
BENCHMARK(BM_Kml10kInBackground)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Lines in position format 2 whatever the user's settings held before the run.
void csvWaypoints(benchmark::State& state, bool background, const std::string& key)
{
    marlix::UnitsModel* units = marlix::UnitsModel::units();
    const uint32_t format = units->positionFormatUnits();
    units->setPositionFormatUnits(2);
    importWaypoints(state, background, key, csvWaypointFile(), kCsvWaypoints, 0);
    units->setPositionFormatUnits(format);
}

void BM_Csv20kOnTheMainThread(benchmark::State& state) { csvWaypoints(state, false, "csv main"); }
BENCHMARK(BM_Csv20kOnTheMainThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Csv20kInBackground(benchmark::State& state) { csvWaypoints(state, true, "csv background"); }
BENCHMARK(BM_Csv20kInBackground)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A search typed into the waypoint window's field over the 200,000 waypoints the import
// leaves (the same names and notes), one keystroke a turn of the event loop, the selected
// waypoint kept: the longest main-thread gap of the keystrokes, against the longest of a plain
// case-insensitive scan of the names for the same texts in the same run. A waypoint is selected
// as after an import; the search keeps its text when it hides it.
const char* const kSearchKeystrokes[] = {"m", "ma", "mar", "mark 1", "mark 12", "buoy 99", "zz", ""};

void fillSearchList()
{
    clearWaypoints();
    marlix::WaypointsModel::Waypoints made;
    made.reserve(kWaypoints);
    for (int i = 0; i < kWaypoints; ++i) {
        auto w = marlix::Waypoint::waypoint();
        w->setName(QStringLiteral("Mark %1").arg(i));
        w->setDescription(QStringLiteral("buoy %1").arg(i));
        w->setPositionOnGPS(QPointF(-4.0 - i * 1e-5, 50.0 + (i % 1000) * 1e-4));
        made.push_back(std::move(w));
    }
    marlix::WaypointsModel::waypoints()->addAll(std::move(made));
    marlix::WaypointsModel::waypoints()->setMatch(QString());
}

void BM_Waypoints200kSearch(benchmark::State& state)
{
    fillSearchList();
    marlix::WaypointsModel* list = marlix::WaypointsModel::waypoints();
    marlix::WaypointController controller(nullptr, list);
    controller.awakeFromNib();
    controller.onWaypointOpen();
    controller.selectWaypoint(list->waypoint(kWaypoints / 2));
    QApplication::processEvents();
    double worst = 0.0;
    for (auto _ : state) {
        for (const char* text : kSearchKeystrokes) {
            // A few turns after the keystroke: the table lays out and paints its new rows there.
            int turnsAfter = 0;
            bool typed = false;
            worst = std::max(worst, marlix::bench::longestMainThreadGap(
                                        [&] {
                                            controller.waypointSearchField()->setText(QString::fromLatin1(text));
                                            typed = true;
                                        },
                                        [&] { return typed && ++turnsAfter > 3; }));
        }
    }
    if (list->countMatch() != kWaypoints)
        state.SkipWithError("the search did not end with every waypoint listed");
    state.counters["longest_gap_ms"] = worst;
    gaps["search"] = worst;
    clearWaypoints();
}
BENCHMARK(BM_Waypoints200kSearch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Waypoints200kSubstringScan(benchmark::State& state)
{
    fillSearchList();
    const marlix::WaypointsModel::Markers& markers = marlix::WaypointsModel::waypoints()->chartMarkerArray();
    double worst = 0.0;
    for (auto _ : state) {
        for (const char* text : kSearchKeystrokes) {
            QElapsedTimer clock;
            clock.start();
            const QString t = QString::fromLatin1(text);
            std::vector<const marlix::ChartMarker*> found;
            for (const auto& marker : markers) {
                if (marker->name().contains(t, Qt::CaseInsensitive))
                    found.push_back(marker.get());
            }
            benchmark::DoNotOptimize(found.data());
            worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["longest_gap_ms"] = worst;
    gaps["scan"] = worst;
    clearWaypoints();
}
BENCHMARK(BM_Waypoints200kSubstringScan)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kCsvPoints = 20000;

// The list before the import: kCsvPoints points an hour before the file's.
void fillTracks()
{
    TracksModel* tracks = TracksModel::tracks();
    tracks->ChartMarkersModel::removeAll();
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    for (int i = 0; i < kCsvPoints; ++i) {
        auto t = marlix::Track::track();
        t->set(t0.addSecs(i), QString::number(t0.addSecs(i).toSecsSinceEpoch()), QPointF(-70.0, 42.0), 1, 2, 3, 4, 5, 6,
               7, 8, Qt::black);
        tracks->ChartMarkersModel::add(t);
    }
}

QString csvTrackFile()
{
    const QString path = folder().filePath(QStringLiteral("track.csv"));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 0; i < kCsvPoints; ++i)
        file.write(t0.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'")).toUtf8() +
                   QByteArray(",47.500000,-122.250000,005,6.2,007,,,,,\n"));
    return path;
}

void BM_CsvTrack20kImport(benchmark::State& state)
{
    const QString path = csvTrackFile();
    for (auto _ : state) {
        state.PauseTiming();
        fillTracks();
        state.ResumeTiming();
        if (!marlix::CSVImport().importTracks(path, Qt::blue))
            state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_CsvTrack20kImport)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same file through the track window into the same list: its Import item (the file read and
// its points made on "CSV read", added by date on the main thread, the list saved from a copy)
// against the window's import wholly on the main thread, until the save is written.
void csvTrackThroughTheWindow(benchmark::State& state, bool background, const std::string& key)
{
    const QString path = csvTrackFile();
    TracksModel* tracks = TracksModel::tracks();
    marlix::TrackController controller(tracks);
    controller.awakeFromNib();
    marlix::TrackController::Panels panels;
    panels.open = [&](const QString&, const QString&) { return path; };
    controller.setPanels(panels);
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fillTracks();
        state.ResumeTiming();
        const double gap = marlix::bench::longestMainThreadGap(
            [&] {
                if (background)
                    controller.onTrackImport();
                else
                    controller.importTracks(path);
            },
            [&] { return tracks->count() == 2 * kCsvPoints && !tracks->saving(); });
        worst = std::max(worst, gap);
    }
    state.counters["longest_gap_ms"] = worst;
    gaps[key] = worst;
    tracks->ChartMarkersModel::removeAll();
}

void BM_CsvTrack20kWindowOnTheMainThread(benchmark::State& state) { csvTrackThroughTheWindow(state, false, "track main"); }
BENCHMARK(BM_CsvTrack20kWindowOnTheMainThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CsvTrack20kWindowInBackground(benchmark::State& state) { csvTrackThroughTheWindow(state, true, "track background"); }
BENCHMARK(BM_CsvTrack20kWindowInBackground)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same file's points added as the import added them before, one add(point, 0) each.
void BM_CsvTrack20kOneByOne(benchmark::State& state)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (auto _ : state) {
        state.PauseTiming();
        fillTracks();
        std::vector<std::shared_ptr<marlix::Track>> points;
        for (int i = 0; i < kCsvPoints; ++i) {
            auto t = marlix::Track::track();
            t->set(t0.addSecs(i), QString::number(t0.addSecs(i).toSecsSinceEpoch()), QPointF(-122.25, 47.5), 5, 6.2f,
                   7, -1000, -1000, -1000, -1000, -1000, Qt::blue);
            points.push_back(std::move(t));
        }
        state.ResumeTiming();
        for (const auto& t : points)
            TracksModel::tracks()->add(t, 0);
    }
}
BENCHMARK(BM_CsvTrack20kOneByOne)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_OurGpxImport1M/iterations:2", "BM_GpsbabelGpx1M/iterations:2",
                              "GPX import", "1,000,000 points vs gpsbabel gpx->gpx", "goal < 1");
    const auto s = reporter.times.find("BM_OurGpxImport50k/iterations:5");
    if (s != reporter.times.end())
        std::printf("GPX import of %lld points: %.1f ms (goal < 500 ms: %s)\n", qlonglong(TracksModel::kMaximumCount),
                    s->second, s->second < 500.0 ? "met" : "NOT met");
    const auto gap = [](const char* what, const std::string& ours, const std::string& baseline) {
        if (gaps.count(ours) && gaps.count(baseline))
            std::printf("Import of %s, longest main-thread gap: %.1f ms worked out in the background (goal "
                        "under 50 ms: %s), %.1f ms on the main thread; ratio %.3f\n",
                        what, gaps[ours], gaps[ours] < 50.0 ? "met" : "missed", gaps[baseline],
                        gaps[baseline] > 0.0 ? gaps[ours] / gaps[baseline] : 0.0);
    };
    gap("200,000 GPX waypoints", "background", "main");
    gap("10,000 GPX waypoints in 100 routes", "routes background", "routes main");
    gap("10,000 KML waypoints", "kml background", "kml main");
    gap("20,000 CSV waypoint lines", "csv background", "csv main");
    gap("20,000 CSV track lines into 20,000 points (track window)", "track background", "track main");
    if (gaps.count("search") && gaps.count("scan"))
        std::printf("search keystrokes over 200,000 waypoints in the window, longest main-thread gap: %.1f ms (goal "
                    "under 50 ms: %s), a plain scan of the names %.1f ms; ratio %.2f\n",
                    gaps["search"], gaps["search"] < 50.0 ? "met" : "missed", gaps["scan"],
                    gaps["scan"] > 0.0 ? gaps["search"] / gaps["scan"] : 0.0);
    const auto mainThread = [](int count) {
        return "BM_WaypointsOnTheMainThread/" + std::to_string(count) + "/iterations:3/real_time";
    };
    marlix::bench::printRatio(reporter, mainThread(kManyWaypoints), mainThread(kFewWaypoints),
                              "GPX import on the main thread",
                              std::to_string(kManyWaypoints) + " waypoints vs " + std::to_string(kFewWaypoints),
                              "goal <= 12: linear");
    marlix::bench::printRatio(reporter, "BM_CsvTrack20kImport/iterations:1", "BM_CsvTrack20kOneByOne/iterations:1",
                              "CSV track import", "20,000 lines into 20,000 points vs one add(point, 0) each",
                              "goal < 1");
    return 0;
}
