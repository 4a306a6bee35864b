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

#include "BenchPeer.h"
#include "BenchRatio.h"

#include "navdata/GroupsModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "platform/Process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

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
    return 0;
}
