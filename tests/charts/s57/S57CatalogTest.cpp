// Catalogue records and catalogues: issue dates, cell types, extents, the object-name and
// description filters, the natural sort, and reading CATALOG.031 (ECDIS Chart 1, US1AK90M,
// case-insensitive paths, refused paths).

#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57Paths.h"
#include "charts/s57/S57Strings.h"
#include "support/TestSupport.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace s57_catalog_test {

using namespace marlix;
namespace fs = std::filesystem;

namespace {

// The record gets nothing but its path. Key, base name and cell type are all read from that, so
// made-up paths such as /x/A.000 serve and no file has to exist.
std::shared_ptr<S57CatalogRecord> record(const std::string& path)
{
    auto r = std::make_shared<S57CatalogRecord>();
    r->setPath(path);
    return r;
}

// The arguments must form a real date. The conversion does not reject a day past the month's end
// but counts on, so day(2024, 2, 30) would give 1 March.
std::chrono::sys_days day(int y, unsigned m, unsigned d)
{
    return std::chrono::sys_days(std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(m),
                                                             std::chrono::day(d)});
}

// Gives the full path of a test data file, not its contents.
std::string data(const char* relative) { return marlix::test::dataPath(relative).toStdString(); }

} // namespace

// A digit counts as it stands (US5MD11M gives 5), 0 is raised to 1, a letter gives 6, and a name
// of two characters, with no third to read, gives 1.
TEST(S57CatalogTest, CellTypeFromTheThirdCharacter)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"/x/US5MD11M.000", 5}, {"/x/US0AK00M.000", 1}, {"/x/USXAB.000", 6}, {"/x/US.000", 1}, {"/x/AA4C1XMS.001", 4},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(record(path)->cellType(), type) << path;
}

TEST(S57CatalogTest, IssueDateAndComment)
{
    auto r = record("/x/A.000");
    // The date of a fresh record is not fixed by this test, so it is kept here and the refused
    // texts are checked against it.
    const auto created = r->issueDate();
    r->setIssueDate("2005123");                // seven characters: unchanged
    EXPECT_EQ(r->issueDate(), created);
    r->setIssueDate("20240230");               // not a day of the calendar: unchanged
    EXPECT_EQ(r->issueDate(), created);
    r->setIssueDate("20050412");
    EXPECT_EQ(r->issueDate(), day(2005, 4, 12));
    r->setComment("ISDT=201");                 // 8 characters: ignored
    EXPECT_EQ(r->issueDate(), day(2005, 4, 12));
    // The date is taken from the middle of the text: the eight digits after ISDT= count, and the
    // words around them do not matter.
    r->setComment("Produced by NOAA, ISDT=20250923, more");
    EXPECT_EQ(r->issueDate(), day(2025, 9, 23));

    // The clock holds 1677-09-22 to 2262-04-11 (nanoseconds in 64 bits): a day outside is
    // refused as bad input, never wrapped into another date.
    const std::pair<const char*, std::optional<std::chrono::sys_days>> edges[] = {
        {"22620411", day(2262, 4, 11)}, {"22620412", std::nullopt}, {"99991231", std::nullopt},
        {"16770922", day(1677, 9, 22)}, {"16770921", std::nullopt}, {"00000101", std::nullopt},
    };
    // The 64-bit limits fall inside a day, and a date stands for its midnight. The lower limit is
    // shortly after midnight on 1677-09-21, so that day is refused and the 22nd is the first to
    // fit. The upper limit is late on 2262-04-11, whose midnight still fits.
    for (const auto& [text, expected] : edges) {
        // Each row starts from a known date. Without this, the refused 22620412 would leave the
        // 2262-04-11 of the row before, and the fallback of 2005-04-12 would not match.
        r->setIssueDate("20050412");
        r->setIssueDate(text);
        EXPECT_EQ(r->issueDate(), expected.value_or(day(2005, 4, 12))) << text;
    }
    // The same range holds for a date found in a comment. The last row above was refused, so
    // 2005-04-12 is still set.
    r->setComment("ISDT=30000101");
    EXPECT_EQ(r->issueDate(), day(2005, 4, 12));
}

// The catalogue's CRCS is the CRC-32 of zlib (python3 -c "import zlib; ..." gives the same for
// every listed file of the real sets); other texts leave the file unchecked.
TEST(S57CatalogTest, CatalogueCrcsAreThoseOfTheFiles)
{
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits. It pins down the
    // polynomial, the bit order and the final inversion together.
    const std::string check = "123456789";
    EXPECT_EQ(S57CatalogRecord::crc32(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
    // A null pointer is allowed when the size is 0, and no bytes give 0.
    EXPECT_EQ(S57CatalogRecord::crc32(nullptr, 0), 0u);

    auto r = record("/x/A.000");
    r->setCrc("193375df");
    EXPECT_EQ(r->crc(), std::optional<std::uint32_t>(0x193375DFu));
    r->setCrc("2820DEB"); // a leading zero left out, as NOAA's catalogues do
    EXPECT_EQ(r->crc(), std::optional<std::uint32_t>(0x02820DEBu));
    // A text that is not one to eight hex digits clears the CRC set before it, unlike a bad issue
    // date, which leaves the old one. Several of these are exactly eight characters long
    // ("0x1933DF", "1933 5DF"), so a check of the length alone would let them through.
    for (const char* text : {"", "1933 5DF", "193375DF0", "0x1933DF", "G93375DF", "-1"}) {
        r->setCrc(text);
        EXPECT_FALSE(r->crc()) << text;
    }

    const std::pair<const char*, std::size_t> sets[] = {
        {"s57/US1AK90M_ENC_ROOT/CATALOG.031", 9}, {"s57/maui/US4HA23M_ENC_ROOT/CATALOG.031", 1},
        {"s57/maui/US5HA24M_ENC_ROOT/CATALOG.031", 1}, {"ecdis-chart1/ENC_ROOT/CATALOG.031", 14},
    };
    for (const auto& [catalogue, withCrc] : sets) {
        S57CatalogRecords records;
        ASSERT_TRUE(records.load(data(catalogue))) << catalogue;
        // Counts the files really compared. Without it the test would pass if no record had a CRC,
        // since the loop would then skip them all.
        std::size_t checked = 0;
        for (const auto& each : records.s57CatalogRecordsSortedByPath()) {
            if (!each->crc())
                continue;
            std::ifstream in(each->path(), std::ios::binary);
            // The extra parentheses round the first iterator keep the line from being parsed as a
            // function declaration. A file that cannot be opened gives no bytes and so CRC 0,
            // which shows up as a mismatch with the listed value.
            const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(S57CatalogRecord::crc32(bytes.data(), bytes.size()), *each->crc()) << each->path();
            ++checked;
        }
        EXPECT_EQ(checked, withCrc) << catalogue;
    }
}

// Limits are cut off, not wrapped: -200 becomes -179.9, where wrapping would give 160. Even 180, a
// valid longitude, is pulled in to 179.9.
TEST(S57CatalogTest, ExtentsAreClampedAndNamed)
{
    auto r = record("/set/ENC_ROOT/US5MD11M.000");
    r->setNorthLatitude(95);
    r->setSouthLatitude(-95);
    r->setWestLongitude(-200);
    r->setEastLongitude(180);
    EXPECT_FLOAT_EQ(r->northLatitude(), 89.9f);
    EXPECT_FLOAT_EQ(r->southLatitude(), -89.9f);
    EXPECT_FLOAT_EQ(r->westLongitude(), -179.9f);
    EXPECT_FLOAT_EQ(r->eastLongitude(), 179.9f);
    // The key is the file name with its extension, so a base cell and its updates have different
    // keys but share one base name.
    EXPECT_EQ(r->key(), "US5MD11M.000");
    EXPECT_EQ(r->baseName(), "US5MD11M");
    // With no description set, the base name stands in for it; once one is set, the base name is
    // added after it.
    EXPECT_EQ(r->description(), "US5MD11M");
    r->setDescription("Baltimore Harbor");
    EXPECT_EQ(r->description(), "Baltimore Harbor - US5MD11M");
    EXPECT_TRUE(r->validCell());
    EXPECT_FALSE(S57CatalogRecord().validCell());
}

TEST(S57CatalogTest, ExtentOnTheChart)
{
    S57Controller projection;
    projection.setScale(200000);
    projection.chartSize();

    auto base = record("/x/US5MD11M.000");
    base->setBinaryPrimary(true);
    base->setNorthLatitude(39.3f);
    base->setSouthLatitude(39.2f);
    base->setWestLongitude(-76.7f);
    base->setEastLongitude(-76.5f);
    // Positions are given as longitude, then latitude. This one lies inside the limits, yet the
    // answer is false until buildExtent has run.
    EXPECT_FALSE(base->hasPosition(projection, {-76.6, 39.25})); // no extent yet
    base->buildExtent(projection);
    ASSERT_NE(base->extentOnChart(), nullptr);
    EXPECT_TRUE(base->hasPosition(projection, {-76.6, 39.25}));
    // 0.1 degrees east of the eastern limit of -76.5.
    EXPECT_FALSE(base->hasPosition(projection, {-76.4, 39.25}));
    // Values that are no position on earth must give a plain false.
    EXPECT_FALSE(base->hasPosition(projection, {-10000, -10000}));

    // An update record never gets an extent.
    auto update = record("/x/US5MD11M.001");
    update->setNorthLatitude(39.3f);
    update->buildExtent(projection);
    EXPECT_EQ(update->extentOnChart(), nullptr);
}

TEST(S57CatalogTest, ObjectNameFilterAndNaturalOrder)
{
    S57CatalogRecord r;
    for (const char* name : {"Buoy 10", "buoy 9", "Light 2", "", "Lighthouse", "Red Buoy"}) {
        auto object = std::make_shared<S57Object>();
        object->setName(name);
        r.addS57Object(object);
    }
    r.sortS57Objects();
    std::vector<std::string> names;
    for (const auto& object : r.s57Objects())
        names.push_back(object->name());
    // Digits compare as numbers, so 9 comes before 10, and the capital B makes no difference.
    // "Light 2" precedes "Lighthouse" because a space sorts before h.
    EXPECT_EQ(names, (std::vector<std::string>{"", "buoy 9", "Buoy 10", "Light 2", "Lighthouse", "Red Buoy"}));

    // The filter is stored in the record and stays set after the call, so each call replaces the
    // one before and the last one is still in force further down.
    const auto filtered = [&r](std::string_view filter) {
        r.setObjectNameFilter(filter);
        std::vector<std::string> out;
        for (const auto& object : r.s57ObjectsWithName())
            out.push_back(object->name());
        return out;
    };
    // "bu" begins two names, is inside a third; the unnamed object is always listed.
    EXPECT_EQ(filtered("bu"), (std::vector<std::string>{"", "buoy 9", "Buoy 10", "Red Buoy"}));
    EXPECT_EQ(filtered("r"), (std::vector<std::string>{"", "Red Buoy"}));
    EXPECT_EQ(filtered("").size(), 6u);
    // A filter longer than a name is compared over the name's length.
    EXPECT_EQ(filtered("Lighthouse keeper"), (std::vector<std::string>{"", "Lighthouse"}));

    // Index 1 is "buoy 9" after the sort above. The object is found by its address, not by its
    // name.
    r.removeS57Object(r.s57Objects()[1].get());
    EXPECT_EQ(r.s57Objects().size(), 5u);
    r.removeAllS57Objects();
    EXPECT_TRUE(r.s57Objects().empty());
    // The "Lighthouse keeper" filter is still set. The unnamed object passes any filter tried
    // here, so a filtered list left over from before the removal would not be empty.
    EXPECT_TRUE(r.s57ObjectsWithName().empty());
}

TEST(S57CatalogTest, NaturalCompareIsLocaleFreeAndTotal)
{
    // Numbers weigh more than case, so "A2" comes before "a10". Bytes decide only between texts
    // otherwise equal: "Buoy" before "buoy", and "a02" before "a2", as both have the value 2. The
    // bytes of the accented letter must compare as unsigned; as negative chars they would sort
    // before Z.
    const std::pair<const char*, const char*> ordered[] = {
        {"a2", "a10"}, {"A2", "a10"}, {"x", "y"}, {"Buoy", "buoy"}, {"a02", "a2"}, {"", "a"}, {"a", "a0"},
        {"Z", "\xc3\xa9"}, // bytes beyond ASCII after letters, whatever the locale
    };
    for (const auto& [a, b] : ordered) {
        EXPECT_LT(S57Strings::naturalCompare(a, b), 0) << a << " < " << b;
        // The swapped call must give the opposite sign, as sorting needs a consistent order.
        EXPECT_GT(S57Strings::naturalCompare(b, a), 0) << b << " > " << a;
    }
    EXPECT_EQ(S57Strings::naturalCompare("abc12", "abc12"), 0);
}

TEST(S57CatalogTest, SameKeyReplacesAndDescriptionFilter)
{
    S57CatalogRecords catalogue;
    auto first = record("/a/US5MD11M.000");
    auto second = record("/b/US5MD11M.000");
    catalogue.addS57CatalogRecord(first);
    catalogue.addS57CatalogRecord(second);
    ASSERT_EQ(catalogue.count(), 1u);
    // The folder is not part of the key, so /b/ takes the place of /a/. Shared pointers are
    // compared, so this must be the very same record; changes made through second below therefore
    // reach the catalogue.
    EXPECT_EQ(catalogue.recordForKey("US5MD11M.000"), second);

    auto update = record("/b/US5MD11M.001");
    auto other = record("/b/US4MD81M.000");
    other->setDescription("Chesapeake Bay");
    second->setDescription("Baltimore Harbor");
    for (auto& r : {second, other})
        r->setBinaryPrimary(true);
    catalogue.addS57CatalogRecord(update);
    catalogue.addS57CatalogRecord(other);
    // The update US5MD11M.001 is matched to the base cell US5MD11M.000. The record asked about in
    // the next check is not in the catalogue itself, and has no base cell there.
    EXPECT_TRUE(catalogue.hasPrimaryS57CatalogRecord(*update));
    EXPECT_FALSE(catalogue.hasPrimaryS57CatalogRecord(*record("/b/US3XX00M.001")));

    const auto listed = [&catalogue]() {
        std::vector<std::string> keys;
        for (const auto& r : catalogue.s57CatalogRecordsWithDescription())
            keys.push_back(r->key());
        return keys;
    };
    catalogue.setDescriptionFilter("  ", true);
    // A filter of blanks is trimmed to nothing and lets both base cells through, while the update
    // is not listed. The order is by description, Baltimore before Chesapeake; by key, US4MD81M
    // would come first.
    EXPECT_EQ(listed(), (std::vector<std::string>{"US5MD11M.000", "US4MD81M.000"}));
    catalogue.setDescriptionFilter(" bay ", true);
    // The blanks round the filter are dropped, case is ignored, and the match is with the second
    // word of "Chesapeake Bay".
    EXPECT_EQ(listed(), (std::vector<std::string>{"US4MD81M.000"}));
    catalogue.setDescriptionFilter("", false); // by object name: only loaded cells
    EXPECT_TRUE(listed().empty());
    auto buoy = std::make_shared<S57Object>();
    buoy->setName("Buoy 7");
    second->addS57Object(buoy);
    second->setLoaded(true);
    catalogue.setDescriptionFilter("buoy", false);
    EXPECT_EQ(listed(), (std::vector<std::string>{"US5MD11M.000"}));
    catalogue.setDescriptionFilter("light", false);
    EXPECT_TRUE(listed().empty());

    catalogue.removeS57CatalogRecord(*other);
    EXPECT_EQ(catalogue.count(), 2u);
    // The first record left the catalogue when second replaced it, so only second is checked after
    // the reset.
    first->setAbleToLoad(false);
    second->setAbleToLoad(false);
    catalogue.resetAbleToLoad();
    EXPECT_TRUE(second->ableToLoad());
}

// Both sorts, with names and descriptions that differ only by case: case-insensitively, then by
// bytes, so the order never depends on the map's.
TEST(S57CatalogTest, SortsIgnoringCaseThenByBytes)
{
    // Keys are case-sensitive: a1.000 and A1.000 are two records and neither replaces the other,
    // so all five stay.
    S57CatalogRecords catalogue;
    for (const auto& [path, description] : std::vector<std::pair<std::string, std::string>>{
             {"/x/a1.000", "Harbor"}, {"/x/C3.000", "Zulu"}, {"/x/A1.000", "Harbor"}, {"/x/c2.000", ""}, {"/x/B2.000", "alpha"}}) {
        auto r = record(path);
        r->setDescription(description);
        r->setBinaryPrimary(true);
        catalogue.addS57CatalogRecord(r);
    }
    const auto keys = [](const std::vector<std::shared_ptr<S57CatalogRecord>>& records) {
        std::vector<std::string> out;
        for (const auto& r : records)
            out.push_back(r->key());
        return out;
    };
    EXPECT_EQ(keys(catalogue.s57CatalogRecordsSortedByPath()),
              (std::vector<std::string>{"A1.000", "a1.000", "B2.000", "c2.000", "C3.000"}));
    catalogue.setDescriptionFilter("", true);
    // c2 has no description and sorts under its base name, between "alpha" and "Harbor". The two
    // Harbor cells differ only by the case of their names, and A is the lower byte.
    EXPECT_EQ(keys(catalogue.s57CatalogRecordsWithDescription()),
              (std::vector<std::string>{"B2.000", "c2.000", "A1.000", "a1.000", "C3.000"}));
}

TEST(S57CatalogTest, ReadsTheEcdisChart1Catalogue)
{
    S57CatalogRecords catalogue;
    ASSERT_TRUE(catalogue.load(data("ecdis-chart1/ENC_ROOT/CATALOG.031")));
    // 14 cells; the catalogue itself and README.TXT are not "BIN".
    const auto records = catalogue.s57CatalogRecordsSortedByPath();
    // This has to stop the test on failure, because front() and back() below are undefined on an
    // empty list.
    ASSERT_EQ(records.size(), 14u);
    EXPECT_EQ(records.front()->key(), "AA4C1XMS.000");
    EXPECT_EQ(records.back()->key(), "AA5C1WOO.000");
    for (const auto& r : records) {
        EXPECT_TRUE(r->binaryPrimary()) << r->key();
        EXPECT_EQ(r->format(), "BIN");
        EXPECT_TRUE(fs::exists(r->path())) << r->path();
    }
    const auto xms = catalogue.recordForKey("AA4C1XMS.000");
    EXPECT_EQ(xms->cellType(), 4u);
    EXPECT_EQ(catalogue.recordForKey("AA5C1MNS.000")->cellType(), 5u);
    // Limits are held in single precision, where neighbouring values near 15 are about 0.000001
    // apart; the tolerance of 0.00001 leaves room for that.
    EXPECT_NEAR(xms->southLatitude(), 15.00018, 1e-5);
    EXPECT_NEAR(xms->westLongitude(), -5.1358032, 1e-5);
    EXPECT_NEAR(xms->northLatitude(), 15.133311, 1e-5);
    EXPECT_NEAR(xms->eastLongitude(), -4.997983, 1e-5);
    EXPECT_GT(xms->area(), 0.0f);
}

TEST(S57CatalogTest, ReadsBackslashPathsAndUpdatesListedOutOfOrder)
{
    S57CatalogRecords catalogue;
    ASSERT_TRUE(catalogue.load(data("s57/US1AK90M_ENC_ROOT/CATALOG.031")));
    // The base cell and its eight updates; the TXT files are ASC.
    const auto records = catalogue.s57CatalogRecordsSortedByPath();
    ASSERT_EQ(records.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const std::string key = "US1AK90M.00" + std::to_string(i);
        EXPECT_EQ(records[static_cast<std::size_t>(i)]->key(), key);
        // Being binary is not enough to be a primary: the eight updates are listed here too, but
        // only .000 is one.
        EXPECT_EQ(records[static_cast<std::size_t>(i)]->binaryPrimary(), i == 0);
        // The expected path is the catalogue's own folder followed by the parts of the listed
        // name, joined with forward slashes.
        EXPECT_EQ(records[static_cast<std::size_t>(i)]->path(),
                  data("s57/US1AK90M_ENC_ROOT") + "/US1AK90M/" + key);
    }
    const auto base = catalogue.recordForKey("US1AK90M.000");
    EXPECT_EQ(base->cellType(), 1u);
    EXPECT_LT(base->westLongitude(), -179.0f); // coverage reaches 179.6 W
}

namespace {

class CatalogueFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time out of each other's
        // folder. A folder left by a run that crashed is cleared before use.
        folder_ = fs::temp_directory_path() / ("s57-catalog-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

} // namespace

TEST_F(CatalogueFolder, NamesAreFoundWithoutRegardToCase)
{
    // The set as unpacked on a system that lower-cased every name.
    const fs::path root = folder_ / "enc_root";
    fs::create_directories(root / "us1ak90m");
    fs::copy_file(data("s57/US1AK90M_ENC_ROOT/CATALOG.031"), root / "catalog.031");
    fs::copy_file(data("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.000"), root / "us1ak90m" / "us1ak90m.000");
    // The mixed case matches neither the catalogue's spelling nor the lower-cased folder, so
    // trying only those two would miss this file.
    fs::copy_file(data("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.002"), root / "us1ak90m" / "Us1Ak90m.002");
    S57CatalogRecords catalogue;
    ASSERT_TRUE(catalogue.load((root / "catalog.031").string()));
    // The two files found, and the seven updates it lists that are not there kept and marked.
    ASSERT_EQ(catalogue.count(), 9u);
    // Key and path take the spelling found on disk, not the US1AK90M.000 written in the catalogue.
    EXPECT_EQ(catalogue.recordForKey("us1ak90m.000")->path(), (root / "us1ak90m" / "us1ak90m.000").string());
    ASSERT_NE(catalogue.recordForKey("Us1Ak90m.002"), nullptr);
    int missing = 0;
    for (const auto& r : catalogue.s57CatalogRecords()) {
        const bool there = fs::is_regular_file(r->path());
        EXPECT_EQ(r->fileMissing(), !there) << r->path();
        // A listed file that is not there keeps its record but is barred from loading.
        EXPECT_EQ(r->ableToLoad(), there) << r->path();
        missing += !there;
    }
    EXPECT_EQ(missing, 7);

    // Updates beside a base cell, whatever their case, up to the first missing number.
    fs::copy_file(data("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.001"), root / "us1ak90m" / "US1AK90M.001");
    // This looks at the folder, not the catalogue: .001 was copied in after the load and is still
    // found. The search ends at .003, which is missing, and so returns two paths.
    const auto updates = S57Paths::updatePaths((root / "us1ak90m" / "us1ak90m.000").string());
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(fs::path(updates[0]).filename(), "US1AK90M.001");
    EXPECT_EQ(fs::path(updates[1]).filename(), "Us1Ak90m.002");
}

TEST_F(CatalogueFolder, EntriesThatLeaveTheSetAreDropped)
{
    // The ECDIS Chart 1 catalogue with one FILE changed, in place, to climb out of the set to a
    // file that exists there.
    const fs::path root = folder_ / "ENC_ROOT";
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(data("ecdis-chart1/ENC_ROOT")))
        fs::copy_file(entry.path(), root / entry.path().filename());
    // The target must exist. Entries whose file is merely missing are kept, so this shows that the
    // entry is dropped for leaving the set.
    fs::copy_file(root / "AA5C1AB1.000", folder_ / "C1AB1.000");
    std::ifstream in(root / "CATALOG.031", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The same file is opened for writing below, so the reader is closed first.
    in.close();
    const std::size_t at = bytes.find("AA5C1AB1.000");
    ASSERT_NE(at, std::string::npos);
    // The ISO 8211 records store field lengths and positions, so a longer or shorter name would
    // make the file unreadable and test something else.
    bytes.replace(at, 12, "..\\C1AB1.000"); // the same length, 12
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before load opens it.
    std::ofstream(root / "CATALOG.031", std::ios::binary | std::ios::trunc) << bytes;

    S57CatalogRecords catalogue;
    ASSERT_TRUE(catalogue.load((root / "CATALOG.031").string()));
    // 14 cells less the changed entry. One refused entry does not make the whole load fail.
    EXPECT_EQ(catalogue.count(), 13u);
    for (const auto& r : catalogue.s57CatalogRecords())
        EXPECT_EQ(r->path().find(".."), std::string::npos) << r->path();
}

TEST(S57CatalogTest, CatalogueNamesThatLeaveTheSetAreRefused)
{
    // Both slashes separate parts, and empty and "." parts are skipped. "A\..\..\B.000" goes down
    // one folder and up two, so it ends outside. A leading slash of either kind or a drive letter
    // is refused on every platform.
    const std::pair<const char*, bool> cases[] = {
        {"US1AK90M\\US1AK90M.000", true}, {"A/B.000", true}, {"A\\\\.\\B.000", true}, {"..\\etc\\passwd", false},
        {"A\\..\\..\\B.000", false},      {"\\abs.000", false}, {"/etc/passwd", false}, {"C:\\CELL.000", false},
    };
    for (const auto& [file, accepted] : cases)
        EXPECT_EQ(S57Paths::catalogComponents(file).has_value(), accepted) << file;
    EXPECT_EQ(*S57Paths::catalogComponents("A\\\\.\\B.000"), (std::vector<std::string>{"A", "B.000"}));
}

} // namespace s57_catalog_test
