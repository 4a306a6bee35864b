// The chart index: a tile's query over 5,000 catalogue records (ten synthetic exchange sets made
// with our ISO 8211 writer) against the same filter and sort over a plain copy of the same
// headers, and the rebuild on the main thread against the bare catalogue reads it is made of.
// Goals (2-core machine): under 1 ms per tile query, under 100 ms per rebuild.

#include "BenchRatio.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecords.h"
#include "engine/render/Librarian.h"
#include "library/OldCatalog.h"
#include "tests/support/SyntheticCatalogue.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using namespace marlix;

// Ten sets of 500 cells make the 5,000 records that the printed texts name, so changing either
// number means changing those texts too.
constexpr int kSets = 10;
constexpr int kCellsPerSet = 500;
constexpr std::uint32_t kScale = 50000;
// Half a degree square around 40 north, 70 west, the middle of the field where the fixture puts
// its cells' south-west corners (30 to 50 and -80 to -60).
const GeoRect kTile{-70.25, 40.25, 0.5, 0.5};

struct Fixture {
    QTemporaryDir dir;
    std::vector<std::shared_ptr<OldCatalog>> catalogs;
    std::vector<ChartHeaderRef> plain;

    Fixture()
    {
        // A fixed seed draws the same cells on each run, so times from two runs compare the same
        // work.
        std::mt19937 random(67);
        std::uniform_real_distribution<double> place(0, 20), size(0.05, 2.0);
        for (int s = 0; s < kSets; ++s) {
            std::vector<test::CatalogueEntry> entries;
            for (int c = 0; c < kCellsPerSet; ++c) {
                const double south = 30 + place(random), west = -80 + place(random), tall = size(random);
                char name[32];
                // One cell in seven gets the extension 001 instead of 000: c = 6 in set 0 becomes
                // US000006.001. That is 71 of the 500 cells in a set.
                std::snprintf(name, sizeof name, "US%d%05d.%03d", s, c, c % 7 == 6 ? 1 : 0);
                entries.push_back({name, south, west, south + tall, west + tall * 1.3});
            }
            const std::string path =
                test::writeCatalogue(dir.filePath(QStringLiteral("set%1").arg(s)).toStdString(), entries);
            auto catalog = OldCatalog::catalog();
            catalog->setPath(QString::fromStdString(path));
            catalogs.push_back(catalog);
        }
        // The index belongs to Librarian, not to this fixture, so it must be filled before the
        // headers are copied and the tile is counted below.
        Librarian::reloadCatalogs(catalogs);
        plain = Librarian::chartHeaderIndex()->headers();
        std::printf("index of %zu headers; a tile gets %zu\n", plain.size(),
                    Librarian::chartHeaders(kScale, kTile).size());
    }
};

Fixture& fixture()
{
    // Made on the first call and never deleted, so the temporary folder and its catalogues stay
    // readable for the benchmarks that read them again.
    static Fixture* made = new Fixture;
    return *made;
}

void BM_ChartHeadersPerTile(benchmark::State& state)
{
    // Called before the loop so that writing and reading the catalogues is not timed as part of
    // the first query.
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Librarian::chartHeaders(kScale, kTile));
}

void BM_PlainCopyPerTile(benchmark::State& state)
{
    const std::vector<ChartHeaderRef>& plain = fixture().plain;
    for (auto _ : state) {
        std::vector<ChartHeaderRef> found;
        for (const ChartHeaderRef& h : plain)
            if (h->version() == 0 && Librarian::inScaleBand(h->height(), kScale) && h->extent().intersects(kTile))
                found.push_back(h);
        // Smallest area first; cells of equal area keep the order they have in the index.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->area() < b->area(); });
        benchmark::DoNotOptimize(found);
    }
}

void BM_Rebuild(benchmark::State& state)
{
    const auto& catalogs = fixture().catalogs;
    for (auto _ : state)
        Librarian::reloadCatalogs(catalogs);
}

void BM_CatalogueReads(benchmark::State& state)
{
    const auto& catalogs = fixture().catalogs;
    for (auto _ : state) {
        for (const auto& catalog : catalogs) {
            // A new collection for each catalogue, so no read adds to the records of the one
            // before.
            S57CatalogRecords records;
            ISO8211Wrap::load(catalog->path().toStdString(), records);
            benchmark::DoNotOptimize(records.count());
        }
    }
}

BENCHMARK(BM_ChartHeadersPerTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopyPerTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueReads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    // The names must match the registered functions, as the reporter finds the times by them.
    marlix::bench::printRatio(reporter, "BM_ChartHeadersPerTile", "BM_PlainCopyPerTile", "index/plain",
                              "tile query over 5,000 records", "goal: under 1 ms per query");
    marlix::bench::printRatio(reporter, "BM_Rebuild", "BM_CatalogueReads", "rebuild/reads",
                              "rebuild of 5,000 records", "goal: under 100 ms per rebuild");
    return 0;
}
