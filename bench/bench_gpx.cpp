// GPX reading:
// - a generated 1,000,000-point track read through the program's GPX importer into the track
//   list, against `gpsbabel -i gpx -f big.gpx -o gpx -F /dev/null` in the same run (its time
//   includes its start, a few milliseconds against seconds of work); goal: faster than gpsbabel;
// - a 50,000-point track (the list's cap) imported; goal: under 0.5 s.
// Measured (Release, shared machine): ratio 0.54 (6157 ms against gpsbabel's 11420 ms), 50,000 points
// 156 ms; before numbers were read by hand the same sitting gave 1.35 and 281 ms.

#include "BenchRatio.h"

#include "navdata/TracksModel.h"
#include "navdata/formats/GPXImport.h"
#include "platform/Process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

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
    return 0;
}
