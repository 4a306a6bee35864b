// Property-list load and save of 10,000 entries (a waypoint-file-sized dictionary), against
// plistutil doing the same work on the same file in the same run: read the XML, write the
// binary form. Our time includes no process start, plistutil's does; a plistutil run on a
// one-entry file measures that start so its cost can be taken off ("peer work"). The counter
// "x plistutil" is our load+save time divided by the peer's work time.
//
// The saved track of 50,000 points (the track list's own save, about 35 MB), read as at start:
//   BM_TrackFileParse         the property list's parse of it, "x plistutil" against plistutil's
//                             xml->bin of the same file (its start taken off);
//   BM_TrackFileRead          the whole read on the thread "Track read" (parse and points made);
//   BM_TrackFileUnasked       the parse's longest stretch without asking its stop question;
//   BM_TrackFileReadStopped   that read stopped 25, 50, 65 or 80 % into it, as the quit path
//                             does: the time from the stop request to the read's return
//                             ("stop ms"; the summary: the worst), beside the whole read;
//   BM_TrackSaveDuringRead    a save requested while the read runs (an import's save): the
//                             longest main-thread gap until the read is in and the file written,
//                             beside the read's own time.
// Goals: the stop answered within a tenth of the read and under 250 ms; the save's gap < 50 ms.

#include "BenchPeer.h"
#include "BenchWatchdog.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace {

using marlix::Process;
using marlix::PropertyList;

QVariantMap entries(int n)
{
    QVariantMap map;
    const QDateTime start(QDate(2023, 5, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        map.insert(QStringLiteral("waypoint %1").arg(i, 5, 10, QLatin1Char('0')),
                   QVariantMap{{"name", QStringLiteral("WP %1").arg(i)},
                               {"latitude", 50.0 + i * 1e-4},
                               {"longitude", -4.0 - i * 1e-4},
                               {"created", start.addSecs(i * 60)},
                               {"symbol", qint64(i % 40)},
                               {"visible", i % 3 != 0}});
    }
    return map;
}

constexpr int kTrackPoints = 50000;

// 50,000 points 12 s apart with every instrument value, saved by the track list itself.
bool writeTrack(const QString& path)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    marlix::TracksModel::Markers points;
    points.reserve(kTrackPoints);
    for (int i = 0; i < kTrackPoints; ++i) {
        const QDateTime date = t0.addSecs(qint64(i) * 12);
        const double a = 2.0 * M_PI * i / 4000.0;
        auto point = marlix::Track::track();
        point->set(date, QString::number(date.toSecsSinceEpoch()),
                   QPointF(-5.07 + 0.05 * std::sin(a), 15.07 + 0.03 * std::sin(2.0 * a)), float(i % 360), 5.5f,
                   float(i % 360), 5.2f, 12.0f, 27.0f, -40.0f, 14.0f, QColor(0, 0, 0));
        points.push_back(std::move(point));
    }
    marlix::TracksModel list;
    list.addAll(std::move(points));
    return list.count() == kTrackPoints && list.save(path);
}

struct Files {
    QTemporaryDir dir;
    QString big = dir.filePath("big.plist");
    QString tiny = dir.filePath("tiny.plist");
    QString track = dir.filePath("MarlixTracks.plist");
    Files()
    {
        if (!PropertyList::writeFile(big, entries(10000)) || !PropertyList::writeFile(tiny, entries(1))
            || !writeTrack(track))
            std::fprintf(stderr, "bench_plist: cannot write the test files in %s\n", qPrintable(dir.path()));
    }
};

Files& files()
{
    static Files* f = new Files;
    return *f;
}

// Seconds for one plistutil xml->bin conversion of `path`, best of `runs`; 0 when unavailable.
double plistutilSeconds(const QString& path, int runs)
{
    const QString tool = Process::findExecutable("plistutil");
    if (tool.isEmpty())
        return 0;
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = marlix::bench::runPeer(tool, {"-i", path, "-o", path + ".bin", "-f", "bin"});
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!r.ok())
            return 0;
        best = std::min(best, s);
    }
    return best;
}

// What plistutil spends on the work itself (its start-up taken off).
double peerWorkSeconds()
{
    static const double seconds = [] {
        const double big = plistutilSeconds(files().big, 5);
        const double tiny = plistutilSeconds(files().tiny, 5);
        if (big <= 0) {
            std::fprintf(stderr, "bench_plist: plistutil (libplist-utils) is missing; no ratio\n");
            return 0.0;
        }
        return std::max(big - tiny, big * 0.05);
    }();
    return seconds;
}

void BM_PropertyListLoad(benchmark::State& state)
{
    QVariant v;
    for (auto _ : state) {
        PropertyList::readFile(files().big, v, nullptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PropertyListLoad)->Unit(benchmark::kMillisecond);

void BM_PropertyListSave(benchmark::State& state)
{
    QVariant v;
    PropertyList::readFile(files().big, v, nullptr);
    const QString out = files().dir.filePath("saved.plist");
    for (auto _ : state)
        PropertyList::writeFile(out, v, nullptr);
}
BENCHMARK(BM_PropertyListSave)->Unit(benchmark::kMillisecond);

// Load then save, as plistutil does, with the ratio to plistutil's time for the same file.
void BM_PropertyListLoadAndSave(benchmark::State& state)
{
    const QString out = files().dir.filePath("saved.plist");
    const double peer = peerWorkSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QVariant v;
        PropertyList::readFile(files().big, v, nullptr);
        PropertyList::writeFile(out, v, nullptr);
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
        / double(state.iterations());
    if (peer > 0) {
        state.counters["peer work ms"] = peer * 1e3;
        state.counters["x plistutil"] = ours / peer;
    }
}
BENCHMARK(BM_PropertyListLoadAndSave)->Unit(benchmark::kMillisecond);

// The peer itself, process start included, for the table.
void BM_PlistutilXmlToBin(benchmark::State& state)
{
    const QString tool = Process::findExecutable("plistutil");
    if (tool.isEmpty()) {
        state.SkipWithError("plistutil (libplist-utils) is missing");
        return;
    }
    for (auto _ : state)
        if (const auto r = marlix::bench::runPeer(tool, {"-i", files().big, "-o", files().big + ".bin", "-f", "bin"}); !r.ok())
            return state.SkipWithError(marlix::bench::peerFailure(tool, r).c_str());
}
BENCHMARK(BM_PlistutilXmlToBin)->Unit(benchmark::kMillisecond);

// ---- the saved track ----

std::map<std::string, double> figures;  // milliseconds, by name, for the summary

void BM_TrackFileParse(benchmark::State& state)
{
    const double peer = [] {
        const double whole = plistutilSeconds(files().track, 2);
        const double tiny = plistutilSeconds(files().tiny, 3);
        return whole > 0 ? std::max(whole - tiny, whole * 0.05) : 0.0;
    }();
    double ours = 0;
    for (auto _ : state) {
        QVariant v;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = PropertyList::readFile(files().track, v, nullptr);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || v.toMap().size() != kTrackPoints)
            return state.SkipWithError("the track file did not read");
    }
    ours /= double(state.iterations());
    figures["parse"] = ours * 1e3;
    if (peer > 0) {
        state.counters["peer work ms"] = peer * 1e3;
        state.counters["x plistutil"] = ours / peer;
    }
}
BENCHMARK(BM_TrackFileParse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrackFileRead(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto read = marlix::ChartMarkersModel::readChartMarkers(files().track, [] { return marlix::Track::track(); });
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (read.markers.size() != std::size_t(kTrackPoints))
            return state.SkipWithError("the track file did not read");
    }
    figures["read"] = total / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_TrackFileRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parse with a stop question that never stops: the longest stretch without a question
// (from the start to the first, between two, from the last to the return). A stop asked within
// that stretch waits for its end, before the cleanup.
void BM_TrackFileUnasked(benchmark::State& state)
{
    double worst = 0;
    qint64 questions = 0;
    const QString track = files().track;
    for (auto _ : state) {
        QVariant v;
        questions = 0;
        auto last = std::chrono::steady_clock::now();
        double longest = 0;
        const auto note = [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        const bool ok = PropertyList::readFile(track, v, nullptr, [&] {
            ++questions;
            note();
            return false;
        });
        note();
        if (!ok)
            return state.SkipWithError("the track file did not read");
        worst = std::max(worst, longest);
    }
    figures["unasked"] = worst;
    state.counters["longest unasked ms"] = worst;
    state.counters["questions"] = double(questions);
}
BENCHMARK(BM_TrackFileUnasked)->Unit(benchmark::kMillisecond)->Iterations(2);

// The read on its own thread, stopped once the argument's percentage of a whole read's time has
// passed: a quarter in, our own pass runs; later, libplist's pass or the points being made.
void BM_TrackFileReadStopped(benchmark::State& state)
{
    const double whole = figures.count("read") ? figures["read"] : 1000.0;
    const double at = double(state.range(0)) / 100.0;
    double worst = 0;
    for (auto _ : state) {
        std::atomic<qint64> returnedNs{0};
        std::stop_source stop;
        std::size_t kept = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::jthread reader([&](std::stop_token) {
            const auto read = marlix::ChartMarkersModel::readChartMarkers(
                files().track, [] { return marlix::Track::track(); }, stop.get_token());
            kept = read.markers.size();
            returnedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        });
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(whole * at));
        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        reader.join();
        const double ms = std::max(0.0, (double(returnedNs) - double(std::chrono::duration_cast<std::chrono::nanoseconds>(asked - t0).count())) / 1e6);
        worst = std::max(worst, ms);
        if (kept != 0)
            return state.SkipWithError("a stopped read kept points");
    }
    figures["stop"] = std::max(figures["stop"], worst);
    state.counters["stop ms"] = worst;
    state.counters["x read"] = worst / whole;
}
BENCHMARK(BM_TrackFileReadStopped)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(25)->Arg(50)->Arg(65)->Arg(80);

// The read under way, then a save of the list with a new point (what an import's save does).
void BM_TrackSaveDuringRead(benchmark::State& state)
{
    double worst = 0;
    const QString copy = files().dir.filePath("during.plist");
    for (auto _ : state) {
        QFile::remove(copy);
        QFile::copy(files().track, copy);
        marlix::TracksModel list;
        std::optional<bool> saved;
        const double gap = marlix::bench::longestMainThreadGap(
            [&] {
                list.loadInBackground(copy);
                auto point = marlix::Track::track();
                const QDateTime date = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
                point->set(date, QString::number(date.toSecsSinceEpoch()), QPointF(-5.0, 15.0), 0, 5, 0, 5, 12, 27,
                           -40, 14, QColor(0, 0, 0));
                list.add(point, 60);
                if (!list.saveInBackground(copy, [&](bool ok) { saved = ok; }))
                    saved = false;
            },
            [&] { return saved.has_value() && !list.reading() && !list.saving(); });
        if (!saved.value_or(false) || list.count() != kTrackPoints + 1)
            return state.SkipWithError("the save during the read lost points");
        worst = std::max(worst, gap);
    }
    figures["save gap"] = worst;
    state.counters["longest gap ms"] = worst;
}
BENCHMARK(BM_TrackSaveDuringRead)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.count("read") && figures.count("stop"))
        std::printf("track file of %d points: read %.0f ms, a stop answered in %.1f ms (goal under 250 ms and a "
                    "tenth of the read: %s)\n",
                    kTrackPoints, figures["read"], figures["stop"],
                    figures["stop"] < 250.0 && figures["stop"] < figures["read"] / 10 ? "met" : "missed");
    if (figures.count("unasked"))
        std::printf("track file parse: longest stretch without a stop question %.1f ms\n", figures["unasked"]);
    if (figures.count("save gap"))
        std::printf("save during the track read: longest main-thread gap %.1f ms (goal 50 ms: %s)\n",
                    figures["save gap"], figures["save gap"] <= 50.0 ? "met" : "missed");
    return 0;
}
