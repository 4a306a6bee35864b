// Installing a chart package of the account: about 300 MB in 2,000 entries (150 KB each,
// deflated, about half compressible like chart cells) unpacked by Archive::unpack (every entry's
// CRC checked, staged beside the target, moved into place) on a worker thread, as the install
// queue does, while the main thread runs its event loop; against `unzip -q` of the same archive
// in the same run. Goals: within 1.5x of unzip, and the longest main-thread stall meanwhile
// under 16 ms (the counter main_stall_ms).

#include "BenchRatio.h"

#include "platform/Archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <zip.h>

#include <atomic>
#include <clocale>
#include <thread>
#include <vector>

namespace {

constexpr int kFiles = 2000;
constexpr int kFileBytes = 150 * 1024;

struct Fixture {
    QTemporaryDir root;
    QString package;
    QString error;
};

bool writePackage(const QString& path)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    QRandomGenerator random(71);
    std::vector<QByteArray> keep;  // libzip reads the buffers at zip_close
    keep.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        for (char& c : bytes)
            c = char('A' + (random.generate() & 15));
        keep.push_back(std::move(bytes));
        const QByteArray name = "DOD_ROOT/" + QByteArray::number(i / 100) + "/XX" + QByteArray::number(i) + ".000";
        zip_source_t* source = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        made->package = made->root.filePath("BENCH_PACKAGE_202401011200.zip");
        if (!writePackage(made->package))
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
    std::setlocale(LC_NUMERIC, "C");
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_InstallUnpack/iterations:3/real_time", "BM_UnzipQ/iterations:3/real_time",
                              "Chart package unpack against unzip -q");
    std::printf("(goal <= 1.50; longest main-thread stall under 16 ms)\n");
    return 0;
}
