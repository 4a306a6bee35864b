// Chart headers, the catalogue read into them, the chart index over a real chart-library list
// (the scale band, the order, hidden catalogs, keys in two catalogs, a rebuild under readers) and
// the chart-library catalog of a package path.

#include "EngineFixtures.h"
#include "charts/s57/S57CatalogRecord.h"
#include "engine/render/ChartHeader.h"
#include "engine/render/Librarian.h"
#include "engine/render/StringToISO8211.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "support/SyntheticCatalogue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <unordered_set>

namespace marlix::test::chart_index_test {
namespace {

// Resolves a catalogue path against the test data folder, so the constants below can stay
// relative.
QString exchangeSet(const char* relative) { return dataPath(QString::fromLatin1(relative)); }
const char* const kEcdisChart1 = "ecdis-chart1/ENC_ROOT/CATALOG.031";
const char* const kUS1AK90M = "s57/US1AK90M_ENC_ROOT/CATALOG.031";
const char* const kMauiHarbour = "s57/maui/US5HA24M_ENC_ROOT/CATALOG.031";
const char* const kMauiApproach = "s57/maui/US4HA23M_ENC_ROOT/CATALOG.031";

// Builds a record in memory, without a catalogue on disk. The bounds go in as south, west, north,
// east, whereas GeoRect takes x (west), y (south), width and height, so the two must not be
// swapped when writing expectations.
std::shared_ptr<S57CatalogRecord> record(const std::string& path, float south, float west, float north, float east)
{
    auto r = std::make_shared<S57CatalogRecord>();
    r->setPath(path);
    r->setSouthLatitude(south);
    r->setWestLongitude(west);
    r->setNorthLatitude(north);
    r->setEastLongitude(east);
    return r;
}

// Keeps the order of the headers, so comparing the result also checks the sorting of a query.
std::vector<QString> keys(const std::vector<ChartHeaderRef>& headers)
{
    std::vector<QString> out;
    for (const auto& h : headers)
        out.push_back(h->key());
    return out;
}

// Drops order and duplicates, for checks where only membership matters.
std::set<QString> keySet(const std::vector<ChartHeaderRef>& headers)
{
    // Held in a local because both iterators must come from the same vector; two calls to keys()
    // would give iterators into different temporaries.
    const auto list = keys(headers);
    return {list.begin(), list.end()};
}

const GeoRect kWorld{-180, -90, 360, 180};

// Identity rests on the file name alone: folder and extent may differ and two headers are still
// equal, while another version suffix makes them unequal.
TEST(ChartHeader, FromRecordVersionsExtentAndIdentity)
{
    // These bounds are exact in binary floating point, so the extent below can be compared without
    // a tolerance: the width is -156.25 + 156.75 = 0.5.
    const auto base = ChartHeader::make(record("/a/US5HA24M.000", 20.5f, -156.75f, 21.0f, -156.25f));
    ASSERT_TRUE(base);
    EXPECT_EQ(base->key(), "US5HA24M.000");
    EXPECT_EQ(base->description(), "US5HA24M.000");
    EXPECT_EQ(base->version(), 0u);
    EXPECT_EQ(base->extent(), (GeoRect{-156.75, 20.5, 0.5, 0.5}));
    // Height is the latitude span in miles: half a degree at about 69.05 miles a degree gives
    // 34.527.
    EXPECT_DOUBLE_EQ(base->height(), 0.5 * 69.05480555555556);

    // Same file name in another exchange set: the same entry.
    const auto elsewhere = ChartHeader::make(record("/b/US5HA24M.000", 0, 0, 1, 1));
    EXPECT_EQ(*base, *elsewhere);
    EXPECT_EQ(qHash(*base), qHash(*elsewhere));
    EXPECT_EQ(std::hash<ChartHeader>()(*base), std::hash<ChartHeader>()(*elsewhere));
    // Collapses to one element only if the hash and the equality agree.
    std::unordered_set<ChartHeader> set{*base, *elsewhere};
    EXPECT_EQ(set.size(), 1u);
    const auto update = ChartHeader::make(record("/a/US5HA24M.001", 20.5f, -156.75f, 21.0f, -156.25f));
    EXPECT_FALSE(*base == *update);

    // The version is the number in the last three characters, with or without a dot before them:
    // "007" gives 7 and "AB" is too short. The last name ends in Arabic-Indic digits, which
    // QChar::isDigit would accept but a version must not.
    struct Case {
        const char* name;
        std::optional<std::uint32_t> version;
    } cases[] = {{"CELL.000", 0u}, {"CELL.001", 1u}, {"CELL.012", 12u}, {"CELL.999", 999u}, {"007", 7u},
                 {"AB", std::nullopt}, {"", std::nullopt}, {"CELL.TXT", std::nullopt}, {"CELL.0a1", std::nullopt},
                 {"CELL.00-", std::nullopt}, {"CELL.٠٠١", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChartHeader::versionOf(QString::fromUtf8(c.name)), c.version) << c.name;
        // A header can be made exactly when its file name has a version, so make() must return
        // null for the same names that versionOf() rejects.
        EXPECT_EQ(bool(ChartHeader::make(record(std::string("/x/") + c.name, 0, 0, 1, 1))), bool(c.version)) << c.name;
    }
    EXPECT_FALSE(ChartHeader::make(nullptr));
}

TEST(StringToISO8211, OneHeaderPerRecordAndNoneForWhatCannotBeRead)
{
    EXPECT_TRUE(StringToISO8211::chartHeaders(QStringLiteral("/nonexistent/CATALOG.031")).empty());
    EXPECT_TRUE(StringToISO8211::chartHeaders(QString()).empty());

    // A base cell and eight updates.
    const auto headers = StringToISO8211::chartHeaders(exchangeSet(kUS1AK90M));
    // A multiset rather than a set, so that a record read twice would show up as a repeated
    // version.
    std::multiset<std::uint32_t> versions;
    for (const auto& h : headers)
        versions.insert(h->version());
    EXPECT_EQ(versions, (std::multiset<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Garbage where the catalogue should be.
    QTemporaryDir dir;
    const QString garbage = dir.filePath("CATALOG.031");
    QFile out(garbage);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not an ISO 8211 file at all");
    // Closing flushes the buffered bytes; otherwise the reader could open a file that is still
    // empty.
    out.close();
    EXPECT_TRUE(StringToISO8211::chartHeaders(garbage).empty());

    // A binary file without a version is left out and said; a missing file and text are not read.
    const std::string path = writeCatalogue(dir.filePath("set").toStdString(),
                                            {{"CELL.000", 1, 2, 3, 4}, {"CELL.BIN", 1, 2, 3, 4}, {"README.TXT", 1, 2, 3, 4, "ASC"}});
    ASSERT_FALSE(path.empty());
    LogCapture log;
    // The log capture starts just before this call, so the single line expected below must come
    // from reading this catalogue. It names CELL.BIN, which means README.TXT is passed over
    // silently.
    const auto some = StringToISO8211::chartHeaders(QString::fromStdString(path));
    EXPECT_EQ(keys(some), std::vector<QString>{"CELL.000"});
    // South 1, west 2, north 3, east 4 become x 2, y 1, width 4 - 2 and height 3 - 1.
    EXPECT_EQ(some[0]->extent(), (GeoRect{2, 1, 2, 2}));
    // Fatal on purpose, since the next line indexes the first log line.
    ASSERT_EQ(LogCapture::lines().size(), 1);
    EXPECT_TRUE(LogCapture::lines()[0].contains("CELL.BIN")) << LogCapture::lines()[0].toStdString();
}

// Paper height is the ground height in metres divided by the scale: 34.527 miles is about 55566 m,
// which at 1:50000 gives 1.111. It must be below 100, and above 0.7 as well unless the chart is
// taller than 64 miles. Both limits are exclusive, and a scale of 0 is out before any division
// matters.
TEST(ChartIndex, ScaleBand)
{
    const double halfDegree = 0.5 * 69.05480555555556;  // 34.527 miles
    struct Case {
        double height;
        std::uint32_t scale;
        bool in;
    } cases[] = {
        {halfDegree, 50000, true},     // paper height 1.111
        {halfDegree, 100000, false},   // 0.556
        {halfDegree, 5000, true},      // 11.1
        {halfDegree, 555, false},      // 100.1
        {70, 1127, true},              // 99.96: in above 1:1126.54 however small the paper height
        {70, 1126, false},             // 100.04
        {70, 4294967295u, true},       // taller than 64 miles
        {64, 4294967295u, false},      // not taller
        {781.25, 12573, false},        // exactly 100
        {781.25, 12574, true},
        {32.8125, 75438, false},       // exactly 0.7 at 64 miles or less
        {32.8125, 75437, true},
        {1, 0, false},                 // no scale
    };
    for (const Case& c : cases)
        EXPECT_EQ(Librarian::inScaleBand(c.height, c.scale), c.in) << c.height << " at 1:" << c.scale;
}

TEST(ChartIndex, RealListOfExchangeSets)
{
    Library library;
    library.add(exchangeSet(kEcdisChart1));
    library.add(exchangeSet(kUS1AK90M));
    library.add(exchangeSet(kMauiHarbour));
    library.add(exchangeSet(kMauiApproach));
    // The queries below go through Librarian's static functions, so the library has to be filled
    // and reloaded before any of them is asked.
    library.reload();
    EXPECT_TRUE(Librarian::chartHeadersLoaded());

    const auto index = Librarian::chartHeaderIndex();
    std::size_t ecdisBase = 0;
    // The other exchange sets hold base cells too, so the folder in the record's path picks out
    // the ones to count.
    for (const auto& h : index->headers())
        if (h->version() == 0 && h->record()->path().find("ecdis-chart1") != std::string::npos)
            ++ecdisBase;
    EXPECT_EQ(ecdisBase, 14u);
    // Updates stay in the index and can be found by key, even though the tile queries below return
    // base cells only.
    ASSERT_TRUE(index->find("US1AK90M.008"));
    EXPECT_EQ(index->find("US1AK90M.008")->version(), 8u);

    // Over Alaska at a scale that suits the overview cell: its base, never its updates.
    const auto alaska = index->find("US1AK90M.000");
    ASSERT_TRUE(alaska);
    std::uint32_t scale = 1;
    // Doubling cannot jump over the band: up to 64 miles the highest fitting scale number is about
    // 143 times the lowest (100 / 0.7), and taller charts have no upper limit.
    while (!Librarian::inScaleBand(alaska->height(), scale))
        scale *= 2;
    EXPECT_EQ(keys(Librarian::chartHeaders(scale, alaska->extent())), std::vector<QString>{"US1AK90M.000"});

    // Over Maui both cells, smallest first, at a scale both suit.
    const auto harbour = index->find("US5HA24M.000");
    const auto approach = index->find("US4HA23M.000");
    ASSERT_TRUE(harbour && approach);
    // Guards the expectation below: the harbour cell comes first only because its area is smaller.
    ASSERT_LT(harbour->area(), approach->area());
    scale = 1;
    // Ends only where the two bands overlap. For heights up to 64 miles a band runs from about 16
    // to 2299 times the height in miles, so the cells must not differ too much in height.
    while (!(Librarian::inScaleBand(harbour->height(), scale) && Librarian::inScaleBand(approach->height(), scale)))
        scale += 1000;
    EXPECT_EQ(keys(Librarian::chartHeaders(scale, harbour->extent())),
              (std::vector<QString>{"US5HA24M.000", "US4HA23M.000"}));
    // A tile that meets neither.
    EXPECT_TRUE(Librarian::chartHeaders(scale, GeoRect{0, 0, 1, 1}).empty());
}

TEST(ChartIndex, HiddenCatalogsLaterKeysAndOrder)
{
    QTemporaryDir dir;
    // Writes a catalogue under the temporary folder and returns its path for Library::add.
    const auto set = [&](const char* name, std::vector<CatalogueEntry> entries) {
        return QString::fromStdString(writeCatalogue(dir.filePath(name).toStdString(), entries));
    };
    // Equal areas keep the index's order; the update covers the tile but is never returned.
    const QString first = set("first", {{"B.000", 10, 10, 10.5, 10.5}, {"A.000", 10, 10, 10.5, 10.5},
                                         {"SMALL.000", 10.1, 10.1, 10.3, 10.3}, {"A.001", 9, 9, 12, 12}});
    const QString second = set("second", {{"A.000", 40, 40, 40.5, 40.5}});
    Library library;
    library.add(first);
    const auto hidden = library.add(second, false);
    library.reload();
    // Lies inside all four extents of the first catalogue, including SMALL.000, which spans 10.1
    // to 10.3.
    const GeoRect tile{10.2, 10.2, 0.01, 0.01};
    const auto sorted = keys(Librarian::chartHeaders(20000, tile));
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], "SMALL.000");
    // Takes a copy, so the list remains valid once the temporary index handle is gone.
    const auto order = Librarian::chartHeaderIndex()->headers();
    const auto before = [&](const char* a, const char* b) {
        const auto pos = [&](const char* k) {
            return std::find_if(order.begin(), order.end(), [&](const auto& h) { return h->key() == k; }) - order.begin();
        };
        return pos(a) < pos(b);
    };
    // The index's own order is not fixed by this test, so the expected key is looked up from it.
    EXPECT_EQ(sorted[1], before("A.000", "B.000") ? "A.000" : "B.000");
    // The A.000 of the hidden catalog, at 40, must not have replaced this one.
    EXPECT_EQ(Librarian::chartHeaderIndex()->find("A.000")->extent().x, 10);

    // Shown and reloaded, the later catalog's header of the same key wins.
    hidden->setVisible(true);
    library.reload();
    EXPECT_EQ(Librarian::chartHeaderIndex()->find("A.000")->extent().x, 40);
    // A.000 now lies at 40, so the earlier header of that key no longer answers for this tile.
    EXPECT_EQ(keySet(Librarian::chartHeaders(20000, tile)), (std::set<QString>{"SMALL.000", "B.000"}));
    // A tile of zero size still meets the chart that contains its point.
    EXPECT_EQ(keys(Librarian::chartHeaders(20000, GeoRect{40.1, 40.1, 0, 0})), std::vector<QString>{"A.000"});

    // A catalog without a path or whose catalogue is gone adds nothing and stops nothing.
    library.add(QString());
    library.add(dir.filePath("gone/CATALOG.031"));
    library.reload();
    // B.000, SMALL.000, A.001 and a single A.000: a key present in two catalogs counts once.
    EXPECT_EQ(Librarian::chartHeaderIndex()->size(), 4u);
}

// A catalog matches when its path is the package path without extension, or lies below that as a
// folder. Only the model's list is consulted, so there is no reload here.
TEST(ChartIndex, CatalogOfPackagePath)
{
    Library library;
    // Added first on purpose: a plain prefix comparison for 13CGD_ENCs would stop at this one.
    const auto old = library.add("/charts/13CGD_ENCs_old/ENC_ROOT/CATALOG.031");
    const auto current = library.add("/charts/13CGD_ENCs/ENC_ROOT/CATALOG.031");
    const auto again = library.add("/charts/13CGD_ENCs/other/CATALOG.031");
    const auto raster = library.add("/charts/BSB_ROOT");
    const auto catalogs = library.model.catalogs();
    struct Case {
        const char* path;
        std::shared_ptr<OldCatalog> expected;
    } cases[] = {
        {"", nullptr},                                   // a subscription not yet installed
        {".zip", nullptr},
        {"/charts/13CGD_ENCs.zip", current},             // not the longer sibling; the earlier of two
        {"/charts/13CGD_ENCs_old.zip", old},
        {"/charts/13CGD_ENCs", current},
        {"/charts/13CGD.zip", nullptr},
        {"/charts/BSB_ROOT.zip", raster},                // the stem is the catalog's whole path
        {"/charts/BSB_ROO.zip", nullptr},
        {"/elsewhere/13CGD_ENCs.zip", nullptr},
    };
    // Compares pointers, so the very catalog that was added must come back, not one with an equal
    // path.
    for (const Case& c : cases)
        EXPECT_EQ(Librarian::catalog(QString::fromLatin1(c.path), catalogs), c.expected) << c.path;
    // Only the last dot of the last path component starts an extension, and not when it is that
    // component's first character.
    EXPECT_EQ(Librarian::stemOf("/a.b/c"), "/a.b/c");
    EXPECT_EQ(Librarian::stemOf("/a/.hidden"), "/a/.hidden");
    EXPECT_EQ(Librarian::stemOf("/a/b.tar.gz"), "/a/b.tar");
}

// The tile threads ask while the main thread rebuilds: each answer is all of one index.
TEST(ChartIndexRace, EveryAnswerIsAWholeIndex)
{
    QTemporaryDir dir;
    std::vector<CatalogueEntry> many, others;
    for (int i = 0; i < 200; ++i) {
        const double at = i * 0.01;
        // Every cell starts between 0 and 1.99, so the tile below meets all 200, and each is half
        // a degree high, which fits 1:20000. The two libraries share no key, so a mixed answer
        // could equal neither reference.
        many.push_back({"OLD" + std::to_string(i) + ".000", at, at, at + 0.5, at + 0.5});
        others.push_back({"NEW" + std::to_string(i) + ".000", at, at, at + 0.5, at + 0.5});
    }
    Library a, b;
    a.add(QString::fromStdString(writeCatalogue(dir.filePath("a").toStdString(), many)));
    b.add(QString::fromStdString(writeCatalogue(dir.filePath("b").toStdString(), others)));
    const GeoRect tile{0, 0, 3, 3};
    // Each reload replaces the shared index with that library's own. Both reference answers are
    // taken here, before any reader runs.
    b.reload();
    const std::vector<QString> answerB = keys(Librarian::chartHeaders(20000, tile));
    a.reload();
    const std::vector<QString> answerA = keys(Librarian::chartHeaders(20000, tile));
    // Fatal checks belong before the threads start: returning with a joinable std::thread would
    // terminate the program.
    ASSERT_EQ(answerA.size(), 200u);
    ASSERT_EQ(answerB.size(), 200u);

    constexpr int kReaders = 8;
    constexpr int kRebuilds = 20;
    constexpr int kQueries = 50;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    // Counts the readers that have reached kQueries.
    std::atomic<int> slowest{0};
    // Sized up front and never grown; each reader touches only its own element, so no lock is
    // needed.
    std::vector<int> counts(kReaders, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        // The reader's number is copied because the loop variable moves on; the rest is captured
        // by reference and outlives the threads, which are joined below.
        readers.emplace_back([&, r] {
            while (!done.load()) {
                const auto answer = keys(Librarian::chartHeaders(20000, tile));
                // The comparison includes order, so rebuilding the same library must also give the
                // same sequence each time.
                if (answer != answerA && answer != answerB)
                    ++bad;
                // The loaded state must hold throughout a rebuild, not drop while the new index is
                // being made.
                if (!Librarian::chartHeadersLoaded())
                    ++bad;
                // Equality, not "at least", so each reader is counted once.
                if (++counts[r] == kQueries)
                    ++slowest;
            }
        });
    }
    // Runs at least kRebuilds times and goes on until every reader has made its queries, so a slow
    // reader still overlaps with rebuilds. It begins with b because a was loaded last, making each
    // reload a real change.
    for (int i = 0; i < kRebuilds || slowest.load() < kReaders; ++i)
        (i % 2 ? a : b).reload();
    // Must come before the joins, as the readers leave their loop only on this flag.
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace marlix::test::chart_index_test
