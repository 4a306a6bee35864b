// Reading a 5,000-cell vector product catalog (about 5 MB, the size of a national cell catalog)
// into entries, against a bare QXmlStreamReader token walk over the same bytes in the same run:
// the walk is the least any reader of that file pays; the ratio line says what our dictionary
// form and entries cost on top of tokenizing.
// The window reads a source's catalog when the source is selected. Timed by an event-loop
// watchdog (the longest time the main thread was kept from its loop):
//   BM_SelectReadOnTheMainThread  the baseline: the source's entries built inside one turn;
//   BM_SelectReadInBackground     the file read on the thread "Catalog read", the entries cached
//                                 in one step on the main thread.
// Goal: the longest main-thread gap under 50 ms; printed with the ratio of the two gaps.

#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

using marlix::ChartCatalog;

constexpr int kCells = 5000;

// A cell as big as a real catalog's: identity, edition, the package, and a coverage outline.
QByteArray catalogBytes()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DODProductCatalog>\n"
                     "  <Header>\n    <title>Bench catalog</title>\n    <date_created>2024-05-01</date_created>\n"
                     "    <time_created>06:30</time_created>\n  </Header>\n";
    for (int i = 0; i < kCells; ++i) {
        const QByteArray name = "XX" + QByteArray::number(1 + i % 6) + "BE" + QByteArray::number(i).rightJustified(4, '0') + "M";
        xml += "  <cell>\n    <name>" + name + "</name>\n    <lname>Bench cell number " + QByteArray::number(i)
            + ", approaches and harbour</lname>\n    <cscale>" + QByteArray::number(12000 + i) + "</cscale>\n"
            "    <status>Active</status>\n    <edtn>" + QByteArray::number(1 + i % 30) + "</edtn>\n"
            "    <updn>" + QByteArray::number(i % 9) + "</updn>\n    <uadt>2024-04-" + QByteArray::number(10 + i % 19)
            + "</uadt>\n    <isdt>2023-11-02</isdt>\n"
            "    <zipfile_location>https://charts.example.org/cells/" + name + ".zip</zipfile_location>\n"
            "    <zipfile_datetime>20240430_101500</zipfile_datetime>\n"
            "    <zipfile_datetime_iso8601>2024-04-30T10:15:00Z</zipfile_datetime_iso8601>\n"
            "    <zipfile_size>" + QByteArray::number(100000 + 37 * i) + "</zipfile_size>\n"
            "    <cov>\n      <panel>\n        <panel_no>1</panel_no>\n";
        for (int v = 0; v < 6; ++v)
            xml += "        <vertex><lat>" + QByteArray::number(20.0 + v * 0.0125 + i * 1e-4, 'f', 7) + "</lat><long>"
                + QByteArray::number(-157.0 - v * 0.0125 - i * 1e-4, 'f', 7) + "</long></vertex>\n";
        xml += "      </panel>\n    </cov>\n  </cell>\n";
    }
    xml += "</DODProductCatalog>\n";
    return xml;
}

const QByteArray& bytes()
{
    static const QByteArray* data = new QByteArray(catalogBytes());
    return *data;
}

void BM_CatalogFromData(benchmark::State& state)
{
    const QByteArray& data = bytes();
    for (auto _ : state) {
        const auto catalog = ChartCatalog::catalogFromData(data, "bench");
        if (!catalog || catalog->items().size() != std::size_t(kCells))
            state.SkipWithError("the catalog did not read");
        benchmark::DoNotOptimize(catalog.get());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["MB"] = double(data.size()) / 1e6;
}
BENCHMARK(BM_CatalogFromData)->Unit(benchmark::kMillisecond);

void BM_XmlTokenWalk(benchmark::State& state)
{
    const QByteArray& data = bytes();
    for (auto _ : state) {
        QXmlStreamReader reader(data);
        reader.setNamespaceProcessing(false);
        qint64 starts = 0;
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement)
                ++starts;
        if (reader.hasError())
            state.SkipWithError("the walk failed");
        benchmark::DoNotOptimize(starts);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_XmlTokenWalk)->Unit(benchmark::kMillisecond);

// A source with its catalog file, as after its download (the file is the source's own, under
// the data home main() makes).
std::shared_ptr<marlix::DownloadManagerCatalog> source()
{
    static QTemporaryDir* folder = new QTemporaryDir;
    auto made = std::make_shared<marlix::DownloadManagerCatalog>(QStringLiteral("Bench"),
                                                                 QStringLiteral("https://charts.example.org/catalog.xml"),
                                                                 folder->path());
    made->setIdentifier(QStringLiteral("bench-catalog"));
    const QString file = made->catalogFilePath();
    if (!QFile::exists(file)) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes());
    }
    return made;
}

std::map<std::string, double> gaps;

// Times `read` (which starts reading the source's catalog) until `done`, from an empty cache,
// and keeps the longest gap under `side`.
void selectRead(benchmark::State& state, const char* side,
                const std::function<void(marlix::DownloadManagerCatalog&, bool& done)>& read)
{
    const auto catalog = source();
    double worst = 0.0;
    for (auto _ : state) {
        catalog->clearCache();
        bool done = false;
        worst = std::max(worst, marlix::bench::longestMainThreadGap([&] { read(*catalog, done); },
                                                                    [&] { return done && !catalog->reading(); }));
        if (catalog->items().size() != std::size_t(kCells))
            state.SkipWithError("the catalog did not read");
    }
    state.counters["longest_gap_ms"] = worst;
    gaps[side] = worst;
}

void BM_SelectReadOnTheMainThread(benchmark::State& state)
{
    selectRead(state, "main", [](marlix::DownloadManagerCatalog& catalog, bool& done) {
        (void)catalog.items();
        done = true;
    });
}
BENCHMARK(BM_SelectReadOnTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SelectReadInBackground(benchmark::State& state)
{
    selectRead(state, "background", [](marlix::DownloadManagerCatalog& catalog, bool& done) {
        catalog.readInBackground([&done] { done = true; });
    });
}
BENCHMARK(BM_SelectReadInBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The sources' catalog files live under the data home: a throwaway one.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "BM_CatalogFromData", "BM_XmlTokenWalk", "catalog read",
                              "5,000 cells / token walk", "goal: BM_CatalogFromData under 100 ms");
    if (gaps.count("main") && gaps.count("background"))
        std::printf("5,000-cell catalog selected, longest main-thread gap: %.1f ms read in the background (goal under "
                    "50 ms: %s), %.1f ms on the main thread; ratio %.2f\n",
                    gaps["background"], gaps["background"] < 50.0 ? "met" : "missed", gaps["main"],
                    gaps["main"] > 0.0 ? gaps["background"] / gaps["main"] : 0.0);
    return 0;
}
