/*
 * Feeds GRIB edition 1 messages to the decoder, either built in memory with buildGrib1 or loaded
 * from sample files, and checks what comes out. readAll calls grib1ReadMessage until it returns
 * something other than grib1MessageRead and keeps that last status, so a stream of n messages
 * gives n + 1 entries. The two kinds of failure stay apart: the status tells how the stream went,
 * while a message that was found but refused still counts as read and carries its reason in
 * message.error. That is why many tests put a good message behind a bad one and expect it to
 * decode.
 */
#include "weather/Grib1Decoder.h"
#include "weather/Grib1Builder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace marlix {
namespace {

using test::append;
using test::buildGrib1;
using test::Grib1Build;

// The outcome of one read call. In the last entry of a list the status is what matters, since no
// message was read.
struct Decoded {
    int status = 0;
    Grib1Message message;
};

// Reads every message of `bytes`; the last status ends the list.
std::vector<Decoded> readAll(const std::vector<std::uint8_t>& bytes)
{
    // Holds at least one entry on return, even for empty input, so callers may index [0] without a
    // size check.
    std::vector<Decoded> out;
    Grib1Input input(bytes);
    // The bound keeps a decoder that stops advancing from hanging the test run.
    for (int guard = 0; guard < 1000; ++guard) {
        // A fresh message for each read, so nothing a previous message left in the struct can show
        // up in the next one.
        Decoded d;
        d.status = grib1ReadMessage(input, d.message);
        out.push_back(std::move(d));
        // Looks at out.back() because d has been moved from by now.
        if (out.back().status != grib1MessageRead)
            break;
    }
    return out;
}

// EXPECT_TRUE and not ASSERT_TRUE: the fatal form returns without a value, which does not compile
// in a function that returns one. A failed load therefore goes on to the caller, whose own size
// checks have to stop it.
std::vector<std::uint8_t> loadData(const char* name)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(grib1LoadFile(test::dataPath(QString("grib/") + name).toStdString(), bytes, &error)) << error;
    return bytes;
}

TEST(Grib1Decoder, UnpacksWithDecimalAndBinaryScale)
{
    // D = 1, E = -2, R = 1013.0 (IBM 0x433F5000), X = 8: (8 x 0.25 + 1013) / 10.
    Grib1Build b;
    b.ni = 1;
    b.nj = 1;
    b.decimalScale = 1;
    b.binaryScale = -2;
    b.reference = 1013.0;
    b.packed = {8};
    // Checks the builder's own encoding first, so that a wrong value below points at the decoder.
    // 0x43 is the exponent 67 - 64 = 3, and the fraction 0x3F5000 times 16^3 is 0x3F5 = 1013.
    EXPECT_EQ(test::ibmFromDouble(1013.0), 0x433F5000u);
    const auto all = readAll(buildGrib1(b));
    // One message plus the closing end-of-file entry.
    ASSERT_EQ(all.size(), 2u);
    const Grib1Message& m = all[0].message;
    ASSERT_TRUE(m.error.empty()) << m.error;
    ASSERT_EQ(m.values.size(), 1u);
    EXPECT_DOUBLE_EQ(m.values[0], 101.5);
    // The reference value is reported with the decimal scale applied as well: 1013 / 10.
    EXPECT_DOUBLE_EQ(m.referenceValue, 101.3);
    EXPECT_EQ(all[1].status, grib1EndOfFile);
}

TEST(Grib1Decoder, HelpersOfTheFormat)
{
    EXPECT_DOUBLE_EQ(grib1IbmFloat(0x433F5000u), 1013.0);
    // The top bit of 0xC2 is the sign and leaves 0x42, the exponent 66 - 64 = 2. The fraction 0x64
    // / 256 times 16^2 gives 100, hence -100.
    EXPECT_DOUBLE_EQ(grib1IbmFloat(0xC2640000u), -100.0);
    EXPECT_DOUBLE_EQ(grib1IbmFloat(0), 0.0);
    // GRIB 1 integers hold a sign bit and a magnitude, not two's complement: 0x8002 is -2, where a
    // plain 16-bit cast would give -32766.
    EXPECT_EQ(grib1SignMagnitude(0x800000u | 45000u, 24), -45000);
    EXPECT_EQ(grib1SignMagnitude(0x8002u, 16), -2);
    EXPECT_EQ(grib1SignMagnitude(0x0002u, 16), 2);
}

TEST(Grib1Decoder, BitmapGivesMissingPointsFltMax)
{
    Grib1Build b;
    b.ni = 3;
    b.nj = 2;
    b.la2 = 9000;
    b.lo2 = 2000;
    b.bitmap = {true, false, true, true, false, true};
    // Four values for six points: a set bit takes the next packed value and a clear bit takes
    // none, so the values after a gap must not shift.
    b.packed = {1, 2, 3, 4};
    const auto all = readAll(buildGrib1(b));
    const Grib1Message& m = all[0].message;
    ASSERT_TRUE(m.error.empty()) << m.error;
    ASSERT_EQ(m.rowCount, 2u);
    const std::vector<double> expected = {1, FLT_MAX, 2, 3, FLT_MAX, 4};
    EXPECT_EQ(m.values, expected);
    EXPECT_EQ(m.missingCount, 2u);
    // Row 1, column 2 is point 1 x 3 + 2 = 5, the last one, which got the fourth packed value.
    EXPECT_EQ(m.row(1)[2], 4.0);
}

TEST(Grib1Decoder, GridDescriptionAnglesAndIncrements)
{
    struct Case {
        const char* what;
        // Corners in thousandths of a degree, as the message stores them; the wanted increments
        // are in degrees.
        int la1, la2, lo1, lo2;
        // 0x80 says that the message gives its increments; with 0x00 they have to come from the
        // corners.
        std::uint8_t resolution;
        std::uint16_t di, dj;
        double wantDi, wantDj;
        // One flag covers both directions: in the signed j-increment case the i-increment is
        // usable, yet the flag is expected to be set.
        bool derived;
    };
    const Case cases[] = {
        {"stored increments", -45000, -44000, 10000, 12000, 0x80, 1000, 500, 1.0, 0.5, false},
        {"increments flagged absent", -45000, -43500, 10000, 12000, 0x00, 0, 0, 1.0, 0.75, true},
        // j-increment stored with its sign bit set (0x8000 | 500): taken from La1, La2, Nj.
        {"signed j-increment", -45000, -44000, 10000, 12000, 0x80, 1000, 0x8000 | 500, 1.0, 0.5, true},
        {"missing increments", -45000, -44000, 10000, 12000, 0x80, 0xFFFF, 0xFFFF, 1.0, 0.5, true},
        // Longitudes across 0: from 350 east to 10 east is 20 degrees.
        {"across the meridian", 0, 1000, 350000, 10000, 0x00, 0, 0, 10.0, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grib1Build b;
        // Three points a side make two steps, so a derived increment is half the span: latitudes
        // -45 to -43.5 give 1.5 / 2 = 0.75.
        b.ni = 3;
        b.nj = 3;
        b.la1 = c.la1;
        b.la2 = c.la2;
        b.lo1 = c.lo1;
        b.lo2 = c.lo2;
        b.resolutionFlags = c.resolution;
        b.di = c.di;
        b.dj = c.dj;
        // Rows run south to north, which matches the cases: La2 lies north of La1 in all of them.
        b.scanningMode = 0x40;
        b.packed.assign(9, 0);
        const auto all = readAll(buildGrib1(b));
        const Grib1Message& m = all[0].message;
        ASSERT_TRUE(m.error.empty()) << m.error;
        EXPECT_DOUBLE_EQ(m.la1, c.la1 * 0.001);
        EXPECT_DOUBLE_EQ(m.lo1, c.lo1 * 0.001);
        EXPECT_NEAR(m.di, c.wantDi, 1e-12);
        EXPECT_NEAR(m.dj, c.wantDj, 1e-12);
        EXPECT_EQ(m.incrementsDerived, c.derived);
    }
}

TEST(Grib1Decoder, FindsMarksAfterTextAndBetweenMessages)
{
    Grib1Build b;
    b.packed = {1, 2, 3, 4};
    const std::vector<std::uint8_t> one = buildGrib1(b);
    // Eleven octets of text that end in a broken mark, GRI and a newline. The search has to drop
    // the partial match and go on, so the first message starts at offset 11.
    std::vector<std::uint8_t> file = {'H', 'E', 'A', 'D', 'E', 'R', ' ', 'G', 'R', 'I', '\n'};
    append(file, one);
    append(file, {'G', 'G', 'x'});  // garbage with near-marks between messages
    // A different parameter number tells the second message from the first.
    b.parameter = 34;
    append(file, buildGrib1(b));
    const auto all = readAll(file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].message.offset, 11u);
    EXPECT_EQ(all[0].message.parameter, 33u);
    EXPECT_EQ(all[1].message.parameter, 34u);
    EXPECT_EQ(all[1].message.values, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(all[2].status, grib1EndOfFile);

    // Input without a mark, empty or not, is a normal end of file and not a truncation, because no
    // message was begun.
    EXPECT_EQ(readAll({})[0].status, grib1EndOfFile);
    EXPECT_EQ(readAll({'n', 'o', 'n', 'e'})[0].status, grib1EndOfFile);
}

TEST(Grib1Decoder, FileEndingInsideAMessage)
{
    Grib1Build b;
    b.packed = {1, 2, 3, 4};
    const std::vector<std::uint8_t> one = buildGrib1(b);
    std::vector<std::uint8_t> file = one;
    append(file, one);
    // The first 40 octets of a third message: its mark and length are there, its end is not.
    append(file, std::vector<std::uint8_t>(one.begin(), one.begin() + 40));
    const auto all = readAll(file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[1].message.error.empty());
    // The cut message yields a status of its own, so a caller can tell a damaged tail from a file
    // that ended between messages.
    EXPECT_EQ(all[2].status, grib1Truncated);
    // A cut within the first eight octets too.
    EXPECT_EQ(readAll({'G', 'R', 'I', 'B', 0, 0})[0].status, grib1Truncated);
}

TEST(Grib1Decoder, MessageWithoutGridDescriptionNeverTakesThePreviousGrid)
{
    Grib1Build b;
    b.packed = {1, 2, 3, 4};
    std::vector<std::uint8_t> file = buildGrib1(b);
    // Same size and values as the message before it. If the decoder held on to the previous grid,
    // this one would decode without complaint and put its values in the wrong place.
    Grib1Build noGrid = b;
    noGrid.withGrid = false;
    noGrid.gridIdentification = 3;
    append(file, buildGrib1(noGrid));
    const auto all = readAll(file);
    ASSERT_EQ(all.size(), 3u);
    const Grib1Message& m = all[1].message;
    EXPECT_NE(m.error.find("no grid description"), std::string::npos) << m.error;
    // A refused message leaves its grid fields at zero and has no values, so code that forgets to
    // look at the error finds nothing to plot.
    EXPECT_FALSE(m.gridValid);
    EXPECT_EQ(m.ni, 0u);
    EXPECT_TRUE(m.values.empty());
    EXPECT_EQ(m.rowCount, 0u);
}

TEST(Grib1Decoder, RefusesWhatItDoesNotUnpack)
{
    struct Case {
        const char* what;
        Grib1Build build;
        const char* error;
    };
    std::vector<Case> cases;
    // Starts from a valid four-point message and lets the case spoil it. The change runs after the
    // packed values are set, so a case can replace those too.
    auto add = [&](const char* what, const char* error, auto change) {
        Grib1Build b;
        b.packed = {1, 2, 3, 4};
        change(b);
        cases.push_back({what, b, error});
    };
    add("predefined bitmap", "predefined bitmap 5", [](Grib1Build& b) {
        b.bitmap = {true, true, true, true};
        b.bitmapTable = 5;
    });
    add("second-order packing", "second-order", [](Grib1Build& b) { b.dataFlags = 0x4; });
    add("spherical harmonics", "spherical harmonic", [](Grib1Build& b) { b.dataFlags = 0x8; });
    add("Mercator grid", "grid type 1", [](Grib1Build& b) { b.gridType = 1; });
    // 0xFFFF is the format's missing value; as the number of points along a row it means that the
    // rows differ in length.
    add("thinned grid", "thinned", [](Grib1Build& b) { b.ni = 0xFFFF; });
    add("too few values", "packed values", [](Grib1Build& b) { b.packed = {1, 2, 3}; });
    add("too few bitmap bits", "bitmap of 3 bits", [](Grib1Build& b) { b.bitmap = {true, true, true}; });
    // Here the bitmap fits the grid, but its four set bits call for four values and two are
    // packed.
    add("values missing for the bitmap", "packed values", [](Grib1Build& b) {
        b.bitmap = {true, true, true, true};
        b.packed = {1, 2};
    });
    // The header asks for 65000 x 65000 points (34 GB of doubles) over four packed values.
    add("huge grid", "larger than", [](Grib1Build& b) {
        b.ni = 65000;
        b.nj = 65000;
    });
    add("width above 32", "bits per value", [](Grib1Build& b) { b.bitsPerValue = 40; });
    add("no end mark", "7777", [](Grib1Build& b) { b.end7777 = false; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> file = buildGrib1(c.build);
        Grib1Build good;
        good.packed = {5, 6, 7, 8};
        // The good message behind the bad one shows that a refusal leaves the read position where
        // the next mark can still be found.
        append(file, buildGrib1(good));
        const auto all = readAll(file);
        ASSERT_EQ(all.size(), 3u);
        // Compares part of the text, so the wording around the key phrase may change.
        EXPECT_NE(all[0].message.error.find(c.error), std::string::npos) << all[0].message.error;
        EXPECT_TRUE(all[0].message.values.empty());
        // The next message still decodes.
        EXPECT_TRUE(all[1].message.error.empty()) << all[1].message.error;
        EXPECT_EQ(all[1].message.values, (std::vector<double>{5, 6, 7, 8}));
    }
}

TEST(Grib1Decoder, WidthsZeroToThirtyTwo)
{
    Grib1Build b;
    b.reference = 7.0;
    // With zero bits per value the data section holds no values and each point takes the
    // reference, 7.
    b.bitsPerValue = 0;
    b.packed = {};
    auto all = readAll(buildGrib1(b));
    ASSERT_TRUE(all[0].message.error.empty()) << all[0].message.error;
    EXPECT_EQ(all[0].message.values, (std::vector<double>{7, 7, 7, 7}));

    b.reference = 0.0;
    b.bitsPerValue = 32;
    // Values with the top bit set must stay positive: 0x80000001 is 2147483649. A double holds any
    // 32-bit integer exactly, so plain equality is fine.
    b.packed = {0xFFFFFFFFu, 0, 0x80000001u, 1};
    all = readAll(buildGrib1(b));
    ASSERT_TRUE(all[0].message.error.empty()) << all[0].message.error;
    EXPECT_EQ(all[0].message.values, (std::vector<double>{4294967295.0, 0, 2147483649.0, 1}));

    // Thirteen bits do not fit octet borders: the second value starts at bit 13, in the middle of
    // the second octet.
    b.bitsPerValue = 13;
    b.packed = {8191, 1, 4096, 77};
    all = readAll(buildGrib1(b));
    EXPECT_EQ(all[0].message.values, (std::vector<double>{8191, 1, 4096, 77}));
}

TEST(Grib1Decoder, OtherEditionsAreRefusedAndSkipped)
{
    // An edition 2 message (length in octets 9-16), then an edition 1 one.
    std::vector<std::uint8_t> file = {'G', 'R', 'I', 'B', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 24,
                                      1, 2, 3, 4, 5, 6, 7, 8};
    Grib1Build b;
    b.packed = {1, 2, 3, 4};
    append(file, buildGrib1(b));
    auto all = readAll(file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].message.error, "GRIB edition 2 is not supported");
    // The 16 octets of the header and the 8 behind it: the edition 2 length has to be read to
    // arrive at 24.
    EXPECT_EQ(all[1].message.offset, 24u);
    EXPECT_EQ(all[1].message.values.size(), 4u);

    // The edition-0 form: the length after the mark is section 1's (24).
    file = {'G', 'R', 'I', 'B', 0, 0, 24, 1};
    // The next message begins at offset 8, so taking the 24 as the length of the whole message
    // would jump past its mark.
    append(file, buildGrib1(b));
    all = readAll(file);
    EXPECT_EQ(all[0].message.error, "GRIB edition 0 is not supported");
    EXPECT_EQ(all[1].message.values.size(), 4u);
}

TEST(Grib1Decoder, ForecastTimes)
{
    struct Case {
        std::uint8_t unit, range;
        std::uint16_t p1;
        // The offset is P1 times the unit. Unit 10 is three hours, so 4 gives 43200, and unit 3
        // counts a month as 30 days. Ranges 4 and 5 give 0 whatever P1 says.
        long long seconds;  // -1: unit not supported
    };
    const Case cases[] = {
        {0, 0, 30, 1800},         {1, 0, 12, 43200},         {2, 0, 2, 172800},
        {3, 0, 1, 2592000},       {10, 0, 4, 43200},         {11, 0, 2, 43200},
        {12, 0, 3, 129600},       {13, 0, 3, 2700},          {254, 0, 90, 90},
        {1, 2, 6, 21600},         {1, 3, 6, 21600},          {1, 10, 744, 2678400},
        {1, 4, 6, 0},             {1, 5, 6, 0},              {4, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << int(c.unit) << " range " << int(c.range));
        Grib1Build b;
        b.timeUnit = c.unit;
        b.timeRange = c.range;
        // 744 needs more than one octet, so the case with range 10 also checks that P1 is read as
        // a 16-bit number.
        b.p1 = c.p1;
        b.packed = {1, 2, 3, 4};
        const auto all = readAll(buildGrib1(b));
        const Grib1Message& m = all[0].message;
        EXPECT_EQ(m.p1, c.p1);
        long long seconds = 0;
        EXPECT_EQ(grib1ForecastOffset(m, seconds), c.seconds >= 0);
        // The output is compared only when the call succeeded.
        if (c.seconds >= 0) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
    Grib1Build b;
    b.year = 2000;
    b.month = 2;
    b.day = 29;
    b.hour = 18;
    b.packed = {1, 2, 3, 4};
    auto all = readAll(buildGrib1(b));
    long long seconds = 0;
    ASSERT_TRUE(grib1ReferenceTime(all[0].message, seconds));
    // 29 February 2000, 18:00 UTC: a leap day in a century year that is a leap year.
    EXPECT_EQ(seconds, 951847200);
    int y, mo, d, h, mi;
    // Six hours later is midnight of 1 March, so hour, day and month roll over together.
    grib1CivilTime(seconds + 6 * 3600, y, mo, d, h, mi);
    EXPECT_EQ(y * 100000000LL + mo * 1000000 + d * 10000 + h * 100 + mi, 200003010000LL);
    b.year = 2001;  // no 29 February
    all = readAll(buildGrib1(b));
    // A date that does not exist makes the call fail instead of rolling over to 1 March.
    EXPECT_FALSE(grib1ReferenceTime(all[0].message, seconds));
}

// Values checked against: grib_get_data -m missing -F %.10g FILE (eccodes 2.28).
TEST(Grib1Decoder, RealFilesBothScanOrders)
{
    struct Case {
        const char* file;
        double firstLatitude, lastLatitude;
        double firstValue;
    };
    const Case cases[] = {
        {"regular_ll_sfc.grib", 90.0, -90.0, 0.0},
        {"scanning_mode_64.grib", -90.0, 90.0, 237.3663788},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto all = readAll(loadData(c.file));
        ASSERT_EQ(all.size(), 2u);
        const Grib1Message& m = all[0].message;
        ASSERT_TRUE(m.error.empty()) << m.error;
        EXPECT_EQ(m.ni, 72u);
        EXPECT_EQ(m.nj, 37u);
        EXPECT_EQ(m.rowCount, 37u);
        double lat = 0, lon = 0;
        // Point numbers count along the stored order, so point 0 lies at 90 N in one file and at
        // 90 S in the other.
        ASSERT_TRUE(grib1PointPosition(m, 0, lat, lon));
        EXPECT_DOUBLE_EQ(lat, c.firstLatitude);
        EXPECT_DOUBLE_EQ(lon, 0.0);
        ASSERT_TRUE(grib1PointPosition(m, 72 * 37 - 1, lat, lon));
        EXPECT_DOUBLE_EQ(lat, c.lastLatitude);
        // The last column is 71 x 5 = 355 degrees east, reported folded to -5.
        EXPECT_DOUBLE_EQ(lon, -5.0);
        // A first value of 0.0 in the table means that it is not checked for that file.
        if (c.firstValue != 0.0) {
            EXPECT_NEAR(m.values[0], c.firstValue, 1e-6);
        }
    }
    // The two files hold the same field: row j of one is row 36 - j of the other.
    const auto north = readAll(loadData("regular_ll_sfc.grib"));
    const auto south = readAll(loadData("scanning_mode_64.grib"));
    // E = -1 packs in steps of 0.5, so a rounded value may be 0.25 off; the tolerance of 0.26
    // leaves a little room above that.
    for (std::uint32_t j : {0u, 10u, 36u})
        for (std::uint32_t i : {0u, 33u, 71u})
            EXPECT_NEAR(north[0].message.row(j)[i], south[0].message.row(36 - j)[i], 0.26);  // 8 bits, E = -1
}

TEST(Grib1Decoder, RealBitmapSingleGridPointAndDamagedFiles)
{
    auto all = readAll(loadData("fields_with_missing_values.grib"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].message.hasBitmap);
    EXPECT_EQ(all[0].message.values.size(), 16380u);
    // The two messages have different counts, so each must be unpacked with its own bitmap.
    EXPECT_EQ(all[0].message.missingCount, 10808u);
    EXPECT_EQ(all[1].message.missingCount, 10891u);

    all = readAll(loadData("single_gridpoint.grib"));
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].message.timeRange, 10u);
    EXPECT_EQ(all[0].message.p1, 744u);
    EXPECT_NEAR(all[0].message.values[0], 274.6271973, 1e-6);
    // The tolerance follows the size of the value: with the 1e-6 used above, a decoded zero would
    // pass.
    EXPECT_NEAR(all[1].message.values[0], 4.579244717e-08, 1e-16);

    // The first message's length is damaged: it is refused, the second still decodes.
    all = readAll(loadData("era5-levels-corrupted.grib"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[0].message.error.find("damaged"), std::string::npos) << all[0].message.error;
    EXPECT_TRUE(all[1].message.error.empty()) << all[1].message.error;
    // Found although the length of the message before it cannot be relied on to reach it.
    EXPECT_EQ(all[1].message.offset, 22068u);
    EXPECT_NEAR(all[1].message.values[0], 252.66314697, 1e-6);

    all = readAll(loadData("regular_latlon_surface.grib2"));
    // A whole edition 2 file gives one refusal and then the end, with no false marks found inside
    // it.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].message.error, "GRIB edition 2 is not supported");
}

} // namespace
} // namespace marlix
