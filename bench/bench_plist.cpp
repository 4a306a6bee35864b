// Property-list load and save of 10,000 entries (a waypoint-file-sized dictionary), against
// plistutil doing the same work on the same file in the same run: read the XML, write the
// binary form. Our time includes no process start, plistutil's does; a plistutil run on a
// one-entry file measures that start so its cost can be taken off ("peer work"). The counter
// "x plistutil" is our load+save time divided by the peer's work time.

#include "BenchPeer.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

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

struct Files {
    QTemporaryDir dir;
    QString big = dir.filePath("big.plist");
    QString tiny = dir.filePath("tiny.plist");
    Files()
    {
        if (!PropertyList::writeFile(big, entries(10000)) || !PropertyList::writeFile(tiny, entries(1)))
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

} // namespace

BENCHMARK_MAIN();
