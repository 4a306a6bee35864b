// The track list at its cap of 50,000 points:
// - updateCumulative over the whole list (the tracks window's figures after each capture)
//   against a plain great-circle sum over the same positions; the goal is under 5 ms;
// - the segment walk (isStartAt for every point, as the overlay and the exporters walk it);
// - load and save of the track file against Python's plistlib loading and dumping the same
//   file in the same run (its time measured inside Python, so no interpreter start counts);
// - the Track File… entry with that file: BM_TrackFileChosen (an empty list takes the chosen
//   file's points) and BM_TrackFileMovedDuringRead (the file moved while the start's read of it
//   runs), each the longest main-thread gap until the points are in and the file in place
//   (goal < 50 ms); BM_TrackFileAcrossFileSystems: the file chosen on another file system
//   (/dev/shm), where the list itself is written;
// - BM_QuitDuringReadAfterAFix: a quit just after the start's read began, a fix captured meanwhile (what the
//   quit waits for: the rest of the read, then the save).

#include "BenchPeer.h"
#include "BenchRatio.h"
#include "BenchSmoke.h"
#include "BenchWatchdog.h"

#include "core/NavMath.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "platform/Process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include <sys/stat.h>

namespace {

using marlix::Track;
using marlix::TracksModel;

// The track list's cap; the smoke pass a tenth of it (its loads and saves, read in the
// background below the main thread, took over 25 minutes beside a loaded machine).
const int kCount = marlix::bench::measuredOrSmoke(50000, 5000);

void fill(TracksModel& list)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 0; i < kCount; ++i) {
        auto t = Track::track();
        // A segment break (colour) every 1000 points and a time gap every 5000.
        t->set(t0.addSecs(i * 10 + (i / 5000) * 3600), QString::number(i),
               QPointF(-122.0 + i * 1e-4, 47.0 + (i % 100) * 1e-4), 90, 5, -1000, -1000, 12, -1000, -1000, -1000,
               (i / 1000) % 2 ? QColor(Qt::red) : QColor(Qt::black));
        list.ChartMarkersModel::add(t);
    }
}

TracksModel& shared()
{
    static TracksModel* list = [] {
        auto* l = new TracksModel;
        fill(*l);
        return l;
    }();
    return *list;
}

void BM_UpdateCumulative(benchmark::State& state)
{
    static marlix::TrackController* controller = new marlix::TrackController(&shared());
    shared().setupTableView(controller->trackTableView());
    for (auto _ : state)
        controller->updateCumulative();
}
BENCHMARK(BM_UpdateCumulative)->Unit(benchmark::kMillisecond);

void BM_PlainSum(benchmark::State& state)
{
    const auto& markers = shared().chartMarkerArray();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 1; i < markers.size(); ++i) {
            const QPointF a = markers[i - 1]->positionOnGPS(), b = markers[i]->positionOnGPS();
            sum += marlix::NavMath::distanceFromPoint({a.x(), a.y()}, {b.x(), b.y()});
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMillisecond);

void BM_SegmentWalk(benchmark::State& state)
{
    for (auto _ : state) {
        int segments = 0;
        for (qsizetype i = 0; i < shared().count(); ++i)
            segments += shared().isStartAt(i);
        benchmark::DoNotOptimize(segments);
    }
}
BENCHMARK(BM_SegmentWalk)->Unit(benchmark::kMillisecond);

struct Files {
    QTemporaryDir dir;
    QString file = dir.filePath("MarlixTracks.plist");
    QString out = dir.filePath("saved.plist");
    Files()
    {
        if (!shared().save(file))
            std::fprintf(stderr, "bench_tracks: cannot write %s\n", qPrintable(file));
    }
};

Files& files()
{
    static Files* f = new Files;
    return *f;
}

void BM_TracksLoadSave(benchmark::State& state)
{
    for (auto _ : state) {
        TracksModel list;
        if (!list.load(files().file) || list.count() != kCount || !list.save(files().out)) {
            state.SkipWithError("load or save failed");
            break;
        }
    }
}
BENCHMARK(BM_TracksLoadSave)->Unit(benchmark::kMillisecond);

// The save alone, as the capture's periodic save and the save at quit run it on the main thread.
void BM_TracksSave(benchmark::State& state)
{
    files();
    for (auto _ : state) {
        if (!shared().save(files().out)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_TracksSave)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PlistlibLoadSave)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

std::map<std::string, double> gaps;  // milliseconds, by benchmark, for the summary

marlix::TrackController::Panels answering(const QString& chosen)
{
    marlix::TrackController::Panels panels;
    panels.save = [chosen](const QString&, const QString&, const QString&, const QString&, const QString&) {
        return chosen;
    };
    return panels;
}

void BM_TrackFileChosen(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        TracksModel list;
        marlix::TrackController c{&list};
        list.setupTableView(c.trackTableView());
        c.setPanels(answering(files().file));
        const double gap = marlix::bench::longestMainThreadGap([&] { c.onTrackPropertyList(); },
                                                               [&] { return !list.reading() && list.count() == kCount; });
        if (list.count() != kCount)
            return state.SkipWithError("the chosen file did not read");
        worst = std::max(worst, gap);
    }
    gaps["chosen"] = worst;
    state.counters["longest gap ms"] = worst;
}
BENCHMARK(BM_TrackFileChosen)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TrackFileMovedDuringRead(benchmark::State& state)
{
    double worst = 0;
    const QString start = files().dir.filePath("start.plist"), moved = files().dir.filePath("moved.plist");
    for (auto _ : state) {
        QFile::remove(start);
        QFile::remove(moved);
        QFile::copy(files().file, start);
        TracksModel list;
        marlix::TrackController c{&list};
        list.setupTableView(c.trackTableView());
        c.setTrackPath(start);
        c.setPanels(answering(moved));
        const double gap = marlix::bench::longestMainThreadGap(
            [&] {
                list.loadInBackground(start);
                c.onTrackPropertyList();
            },
            [&] { return !list.reading() && c.trackPath() == moved; });
        if (list.count() != kCount || !QFile::exists(moved))
            return state.SkipWithError("the file was not moved with its points");
        worst = std::max(worst, gap);
    }
    gaps["moved"] = worst;
    state.counters["longest gap ms"] = worst;
}
BENCHMARK(BM_TrackFileMovedDuringRead)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same menu's choice on another file system (/dev/shm), where the file cannot be moved:
// the list itself is written there.
void BM_TrackFileAcrossFileSystems(benchmark::State& state)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/marlix-bench-XXXXXX"));
    struct stat here {}, there {};
    if (!other.isValid() || ::stat(QFile::encodeName(files().dir.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        return state.SkipWithError("no second file system at /dev/shm");
    const QString start = files().dir.filePath("start.plist"), moved = other.filePath("moved.plist");
    double worst = 0;
    for (auto _ : state) {
        QFile::remove(start);
        QFile::remove(moved);
        QFile::copy(files().file, start);
        TracksModel list;
        if (!list.load(start) || list.count() != kCount)
            return state.SkipWithError("the track file did not read");
        marlix::TrackController c{&list};
        list.setupTableView(c.trackTableView());
        c.setTrackPath(start);
        c.setPanels(answering(moved));
        const double gap = marlix::bench::longestMainThreadGap([&] { c.onTrackPropertyList(); },
                                                               [&] { return c.trackPath() == moved; });
        TracksModel check;
        if (!check.load(moved) || check.count() != kCount)
            return state.SkipWithError("the list was not written to the other file system");
        worst = std::max(worst, gap);
    }
    QFile::remove(moved);
    gaps["across file systems"] = worst;
    state.counters["longest gap ms"] = worst;
}
BENCHMARK(BM_TrackFileAcrossFileSystems)->Unit(benchmark::kMillisecond)->Iterations(2);

// A quit right after the start's read began, with a fix captured meanwhile: the track's part
// of the quit's save step (the read let run to its end, then the file written with the file's
// points and the new one), timed from the quit to the file written.
void BM_QuitDuringReadAfterAFix(benchmark::State& state)
{
    const QString start = files().dir.filePath("quit.plist");
    for (auto _ : state) {
        QFile::remove(start);
        QFile::copy(files().file, start);
        TracksModel list;
        list.loadInBackground(start);
        auto fix = Track::track();
        fix->set(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC), QStringLiteral("1800000000"), QPointF(-121.0, 47.5),
                 90, 5, -1000, -1000, 12, -1000, -1000, -1000, QColor(Qt::black));
        list.add(fix, 60);
        const auto quit = std::chrono::steady_clock::now();
        if (list.reading() && list.changed())
            list.finishReading();
        const bool saved = list.save(start);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count());
        TracksModel check;
        if (!saved || !check.load(start) || check.count() != kCount + 1)
            return state.SkipWithError("the file lost points");
    }
}
BENCHMARK(BM_QuitDuringReadAfterAFix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_UpdateCumulative", "BM_PlainSum", "updateCumulative vs plain distance sum");
    marlix::bench::printRatio(reporter, "BM_TracksLoadSave", "BM_PlistlibLoadSave/iterations:3/manual_time",
                              "track file load+save vs plistlib");
    for (const auto& [name, gap] : gaps)
        std::printf("Track File… (%s): longest main-thread gap %.1f ms (goal 50 ms: %s)\n", name.c_str(), gap,
                    gap <= 50.0 ? "met" : "missed");
    const auto u = reporter.times.find("BM_UpdateCumulative");
    if (u != reporter.times.end())
        std::printf("updateCumulative over %d points: %.2f ms (goal < 5 ms: %s)\n", kCount, u->second,
                    u->second < 5.0 ? "met" : "NOT met");
    return 0;
}
