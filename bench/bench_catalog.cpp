// Reading a 5,000-cell vector product catalog (about 5 MB, the size of a national cell catalog)
// into entries, against a bare QXmlStreamReader token walk over the same bytes in the same run:
// the walk is the least any reader of that file pays. The window reads a catalog on the main
// thread when a source is selected, so the goal is under 100 ms for the whole read; the ratio
// line says what our dictionary form and entries cost on top of tokenizing.

#include "BenchRatio.h"

#include "library/downloads/ChartCatalog.h"

#include <QXmlStreamReader>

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

} // namespace

int main(int argc, char** argv)
{
    return marlix::bench::runWithRatio(argc, argv, "BM_CatalogFromData", "BM_XmlTokenWalk", "catalog read",
                                       "5,000 cells / token walk", "goal: BM_CatalogFromData under 100 ms",
                                       "a side did not run");
}
