#pragma once
// What the chart-package benches share: the package they unpack, written the same way for each,
// and the run of benches that need Qt's event loop with the ratio line and goal at the end.

#include "BenchRatio.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <zip.h>

#include <clocale>
#include <cstdio>
#include <vector>

namespace marlix::bench {

// Writes a chart package at `path`: `files` entries of `fileBytes` each under DOD_ROOT/, deflated,
// of bytes from a 16-symbol alphabet (deflate halves them, as it does chart cells). The same
// `seed` writes the same package.
inline bool writeChartPackage(const QString& path, int files, int fileBytes, quint32 seed)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    QRandomGenerator random(seed);
    std::vector<QByteArray> keep;  // libzip reads the buffers at zip_close
    keep.reserve(size_t(files));
    for (int i = 0; i < files; ++i) {
        QByteArray bytes(fileBytes, Qt::Uninitialized);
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

// Runs the benchmarks (inside the caller's QCoreApplication), then prints "<what> ratio: x.xx"
// of `ours` over `peer` and the line `goal` below it.
inline void runWithRatioAndGoal(int& argc, char** argv, const char* ours, const char* peer, const char* what,
                                const char* goal)
{
    std::setlocale(LC_NUMERIC, "C");  // Qt took the environment's; the report wants a point
    RatioReporter reporter;
    runBenchmarks(argc, argv, reporter);
    printRatio(reporter, ours, peer, what);
    std::printf("%s\n", goal);
}

} // namespace marlix::bench
