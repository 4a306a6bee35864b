// Fetching a chart package of the account: a 500 MB package from the loopback server of
// tools/http-test-server by HttpDownload into the chart download folder (streamed into a
// hidden file by the download worker, synced, renamed into place), against curl's command-line
// tool fetching the same package from the same server into a file of the same folder, in the
// same run (and curl with the file synced after, as the layer syncs its body). Goals: within
// 1.3x of curl; the process's resident memory growing by less than
// 64 MB meanwhile (the counter rss_growth_mb); the main thread's longest turn of its event loop
// during the download (main_longest_turn_ms, the longest gap between two ticks of a 1 ms timer,
// less the interval) under a frame, 16 ms; the same ticks while curl runs and the main thread
// idles give the figure the machine's load alone makes.

#include "BenchPackage.h"

#include "platform/HttpDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr qint64 kPackageBytes = qint64(500) << 20;

struct Fixture {
    QTemporaryDir root;
    QString base;  // the server's address
    std::unique_ptr<QProcess> server;
    QString error;
};

// Resident memory in kB, from /proc/self/statm.
qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4 : 0;
}

// The peak of resident memory while it lives, sampled every 10 ms from the event loop.
class ResidentPeak {
public:
    ResidentPeak()
    {
        QObject::connect(&sampler_, &QTimer::timeout, [this] { peak_ = std::max(peak_, residentKb()); });
        sampler_.start(10);
    }
    double growthMb() const { return double(peak_ - before_) / 1024.0; }

private:
    qint64 before_ = residentKb();
    qint64 peak_ = before_;
    QTimer sampler_;
};

// The main thread's turns while it lives: a 1 ms timer, whose late ticks are the loop held
// elsewhere; `longestNs` keeps the longest gap between two ticks.
class TurnWatch {
public:
    explicit TurnWatch(qint64& longestNs)
    {
        since_.start();
        QObject::connect(&ticker_, &QTimer::timeout, [this, &longestNs] {
            longestNs = std::max(longestNs, since_.nsecsElapsed());
            since_.restart();
        });
        ticker_.start(1);
    }

private:
    QTimer ticker_;
    QElapsedTimer since_;
};

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        const QString site = made->root.filePath(QStringLiteral("site"));
        QDir().mkpath(site + QStringLiteral("/packages"));
        QFile package(site + QStringLiteral("/packages/BENCH_PACKAGE_202401011200.zip"));
        if (!package.open(QIODevice::WriteOnly)) {
            made->error = "cannot write the package";
            return made;
        }
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(71);
        for (qint64 written = 0; written < kPackageBytes; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            package.write(block);
        }
        package.close();
        made->server = std::make_unique<QProcess>();
        made->server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        made->server->start(QStringLiteral("python3"),
                            {QStringLiteral(MARLIX_SOURCE_DIR "/tools/http-test-server/serve.py"), QStringLiteral("--root"), site});
        if (!made->server->waitForStarted(10000) || !made->server->waitForReadyRead(10000)) {
            made->error = "the test server did not start";
            return made;
        }
        made->base = QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(made->server->readLine().trimmed()));
        return made;
    }();
    return *f;
}

QString packageUrl() { return fixture().base + QStringLiteral("packages/BENCH_PACKAGE_202401011200.zip"); }

void BM_DownloadIntoDodFolder(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty())
        return state.SkipWithError(f.error.toStdString().c_str());
    const QString dod = f.root.filePath(QStringLiteral("Documents/Charts/DOD"));
    QDir().mkpath(dod);
    ResidentPeak resident;
    qint64 longestGapNs = 0;
    qint64 reports = 0;
    for (auto _ : state) {
        QString failure;
        bool done = false;
        const TurnWatch turns(longestGapNs);
        // Progress as the download manager takes it: a report on the main thread.
        marlix::HttpDownload::start(
            QUrl(packageUrl()), dod + QStringLiteral("/BENCH_PACKAGE_202401011200.zip"),
            [&](qint64, qint64) { ++reports; },
            [&](const QString&, const QString& error) {
                failure = error;
                done = true;
                QCoreApplication::exit();
            });
        if (!done)
            QCoreApplication::exec();
        if (!failure.isEmpty())
            return state.SkipWithError(failure.toStdString().c_str());
    }
    state.counters["rss_growth_mb"] = resident.growthMb();
    state.counters["main_longest_turn_ms"] = std::max(0.0, double(longestGapNs) / 1e6 - 1.0);
    state.counters["progress_reports"] = double(reports) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}

// curl's command-line tool (a process of its own, libcurl too) writing the same package into a
// file of the same folder: the peer of the layer's transfer.
void BM_CurlCommandLine(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty())
        return state.SkipWithError(f.error.toStdString().c_str());
    const QString dod = f.root.filePath(QStringLiteral("Documents/Charts/DOD"));
    QDir().mkpath(dod);
    const QString file = dod + QStringLiteral("/.curl-BENCH_PACKAGE_202401011200.zip");
    qint64 longestGapNs = 0;
    for (auto _ : state) {
        // The same ticks while the main thread has nothing to do: what the machine's load alone
        // makes of a turn, the floor of the download's figure.
        const TurnWatch turns(longestGapNs);
        QProcess curl;
        QObject::connect(&curl, &QProcess::finished, [] { QCoreApplication::exit(); });
        curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"),
                                            QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("--output"), file,
                                            packageUrl()});
        if (curl.waitForStarted(10000))
            QCoreApplication::exec();
        if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 || QFileInfo(file).size() != kPackageBytes) {
            const std::string why = "curl failed: " + curl.readAllStandardError().toStdString() + curl.errorString().toStdString();
            return state.SkipWithError(why.c_str());
        }
        // With 1, the file synced as the download layer syncs its body before the rename: the
        // same durability, which curl alone does not give.
        if (state.range(0) == 1 && QProcess::execute(QStringLiteral("sync"), {file}) != 0)
            return state.SkipWithError("sync failed");
    }
    state.counters["main_longest_turn_ms"] = std::max(0.0, double(longestGapNs) / 1e6 - 1.0);
    QFile::remove(file);
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}

BENCHMARK(BM_DownloadIntoDodFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CurlCommandLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    marlix::bench::runWithRatioAndGoal(argc, argv, "BM_DownloadIntoDodFolder/iterations:2/real_time",
                                       "BM_CurlCommandLine/0/iterations:2/real_time",
                                       "Chart package download against curl's command-line tool",
                                       "(goal <= 1.30; resident memory growth of the download under 64 MB; the main "
                                       "thread's longest turn meanwhile under 16 ms)");
    if (fixture().server) {
        fixture().server->closeWriteChannel();  // the server stops when its input closes
        fixture().server->waitForFinished(5000);
    }
    return 0;
}
