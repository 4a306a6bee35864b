// A recorded NMEA log played a line at a time (RecordedNMEAFile, what the GPS reader does)
// against the baseline of reading the whole file and splitting it (what the player did
// before). The log is made of real sentences repeated to MARLIX_BENCH_NMEA_MB megabytes
// (default 512; 2048 for the 2 GB case) in the temporary folder. Each run reports the lines
// per second and the resident peak (VmHWM) reached so far in megabytes: the streamed run goes
// first, so its peak is the program's own plus one buffer, and the baseline's peak follows
// the file's size.

#include "BenchMemory.h"
#include "navinput/RecordedNMEAFile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& logPath()
{
    static const std::string path = [] {
        const char* size = std::getenv("MARLIX_BENCH_NMEA_MB");
        const long long megabytes = size ? std::atoll(size) : 512;
        const std::string file = QDir::tempPath().toStdString() + "/marlix-bench-recorded.nmea";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        const char* sentences[] = {
            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
            "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
            "$IIDBT,036.4,f,011.1,M,006.0,F*2C\r\n",
            "$IIMWV,214.8,R,0.1,K,A*28\r\n",
        };
        std::string block;
        while (block.size() < (1u << 20)) {
            for (const char* s : sentences)
                block += s;
        }
        for (long long i = 0; out && i < megabytes; ++i)
            std::fwrite(block.data(), 1, block.size(), out);
        if (out)
            std::fclose(out);
        return file;
    }();
    return path;
}

void BM_StreamedLineAtATime(benchmark::State& state)
{
    const std::string& path = logPath();
    std::size_t lines = 0;
    for (auto _ : state) {
        marlix::RecordedNMEAFile file(path);
        while (const std::optional<std::string> line = file.nextLine()) {
            benchmark::DoNotOptimize(line->data());
            ++lines;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = marlix::bench::megabytes("VmHWM:");
}
BENCHMARK(BM_StreamedLineAtATime)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WholeFileBaseline(benchmark::State& state)
{
    const std::string& path = logPath();
    std::size_t lines = 0;
    for (auto _ : state) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the log cannot be read");
            return;
        }
        const QByteArray data = file.readAll();
        const std::string text(data.constData(), std::size_t(data.size()));
        std::vector<std::string> pieces;
        for (std::size_t from = 0;;) {
            const std::size_t at = text.find('\n', from);
            pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
        lines += pieces.size();
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = marlix::bench::megabytes("VmHWM:");
}
BENCHMARK(BM_WholeFileBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
