// Installing a chart package of the account: about 300 MB in 2,000 entries (150 KB each,
// deflated, about half compressible like chart cells) unpacked by Archive::unpack (every entry's
// CRC checked, staged beside the target, moved into place) on a worker thread, as the install
// queue does, while the main thread runs its event loop; against `unzip -q` of the same archive
// in the same run. Goals: within 1.5x of unzip, and the longest main-thread stall meanwhile
// under 16 ms (the counter main_stall_ms).

#include "BenchPackage.h"

#include "platform/Archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

constexpr int kFiles = 2000;
constexpr int kFileBytes = 150 * 1024;

struct Fixture {
    QTemporaryDir root;
    QString package;
    QString error;
};

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        made->package = made->root.filePath("BENCH_PACKAGE_202401011200.zip");
        if (!marlix::bench::writeChartPackage(made->package, kFiles, kFileBytes, 71))
            made->error = "the package could not be written";
        return made;
    }();
    return *f;
}

void BM_InstallUnpack(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty())
        return state.SkipWithError(f.error.toStdString().c_str());
    qint64 longestStall = 0;
    int n = 0;
    for (auto _ : state) {
        const QString target = f.root.filePath(QStringLiteral("ours%1").arg(n++));
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread worker([&] {
            ok = marlix::Archive::unpack(f.package, target, nullptr);
            done = true;
        });
        // The main thread's event loop meanwhile: a 1 ms timer, the longest gap between its turns.
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, gap.restart());
            if (done)
                QCoreApplication::exit();
        });
        tick.start();
        QCoreApplication::exec();
        worker.join();
        if (!ok)
            return state.SkipWithError("unpack failed");
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["main_stall_ms"] = double(longestStall);
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}

void BM_UnzipQ(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty())
        return state.SkipWithError(f.error.toStdString().c_str());
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        return state.SkipWithError("unzip is not installed (scripts/setup bench)");
    int n = 0;
    for (auto _ : state) {
        const QString target = f.root.filePath(QStringLiteral("unzip%1").arg(n++));
        QProcess process;
        process.start(unzip, {QStringLiteral("-q"), f.package, QStringLiteral("-d"), target});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return state.SkipWithError("unzip failed");
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}

BENCHMARK(BM_InstallUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipQ)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    marlix::bench::runWithRatioAndGoal(argc, argv, "BM_InstallUnpack/iterations:3/real_time",
                                       "BM_UnzipQ/iterations:3/real_time", "Chart package unpack against unzip -q",
                                       "(goal <= 1.50; longest main-thread stall under 16 ms)");
    return 0;
}
