// Saving a 50,000-point track (the list's cap; what ten minutes of capture saves every ten
// minutes at sea), timed by an event-loop watchdog: the longest time the main thread was kept
// from its loop.
//   BM_SaveOnTheMainThread   the baseline: the whole save inside one turn of the loop;
//   BM_SaveInBackground      a copy of the points taken on the main thread, the entries made
//                            and the file written on the queue "Marker save", the outcome
//                            reported to the loop.
// Both write the same bytes (checked before the runs). Goal: the longest main-thread gap under
// 50 ms; printed with the ratio of the two gaps.

#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include "navdata/Track.h"
#include "navdata/TracksModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace marlix;

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

TracksModel& track()
{
    static TracksModel* list = [] {
        auto* made = new TracksModel;
        for (qint64 i = 0; i < 50000; ++i) {
            auto t = Track::track();
            t->set(kT0.addSecs(i * 12), QString::number(kT0.addSecs(i * 12).toSecsSinceEpoch()),
                   QPointF(-70.0 + double(i) * 1e-4, 42.0 + double(i % 500) * 1e-4), float(i % 360), 5.5f, 90.0f,
                   5.2f, 12.0f, 15.0f, -30.0f, 12.0f, QColor(0, 0, 0));
            made->add(t, 0);
        }
        return made;
    }();
    return *list;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString file(const char* name) { return folder().filePath(QString::fromLatin1(name)); }

std::map<std::string, double> gaps;

void BM_SaveOnTheMainThread(benchmark::State& state)
{
    double worst = 0.0;
    for (auto _ : state) {
        bool done = false;
        worst = std::max(worst, bench::longestMainThreadGap([&] { done = track().save(file("main.plist")); },
                                                            [&] { return done; }));
    }
    state.counters["longest_gap_ms"] = worst;
    gaps["main"] = worst;
}

void BM_SaveInBackground(benchmark::State& state)
{
    double worst = 0.0;
    for (auto _ : state) {
        std::optional<bool> outcome;
        worst = std::max(worst, bench::longestMainThreadGap(
                                    [&] {
                                        if (!track().saveInBackground(file("background.plist"),
                                                                      [&](bool ok) { outcome = ok; }))
                                            outcome = false;
                                    },
                                    [&] { return outcome.has_value(); }));
        if (!outcome.value_or(false))
            state.SkipWithError("the background save failed");
    }
    state.counters["longest_gap_ms"] = worst;
    gaps["background"] = worst;
}

BENCHMARK(BM_SaveOnTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveInBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The same bytes both ways.
    track().save(file("main.plist"));
    std::optional<bool> outcome;
    track().saveInBackground(file("background.plist"), [&](bool ok) { outcome = ok; });
    track().finishSaves();
    const bool same = outcome.value_or(false) && bytes(file("main.plist")) == bytes(file("background.plist"))
        && !bytes(file("main.plist")).isEmpty();
    std::printf("the two saves write the same bytes: %s\n", same ? "yes" : "NO");

    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    if (gaps.count("main") && gaps.count("background"))
        std::printf("50,000-point track save, longest main-thread gap: %.1f ms in the background (goal under 50 ms: "
                    "%s), %.1f ms on the main thread; ratio %.2f\n",
                    gaps["background"], gaps["background"] < 50.0 ? "met" : "missed", gaps["main"],
                    gaps["main"] > 0.0 ? gaps["background"] / gaps["main"] : 0.0);
    return same ? 0 : 1;
}
