// The Garmin link's frames and record formats, byte for byte.

#include "navinput/devices/Garmin.h"
#include "navinput/devices/GarminFrame.h"
#include "navinput/devices/GarminRecords.h"

#include "DeviceLists.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace garmin_records_test {

using namespace marlix;
using namespace marlix::garmin;
using marlix::test::Lists;
using marlix::test::routeThrough;
using marlix::test::waypointAt;

namespace {

// "10 0A 02" -> the bytes.
std::string hex(const char* text)
{
    // Blanks are skipped, then two digits are taken at once, so a byte below 10 hex needs its
    // leading zero. Bytes of 00 are kept, because the result is a std::string and not a C string.
    std::string out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

// The cast to unsigned keeps the bit pattern of a negative value, so -1 becomes FF FF FF FF.
std::string le32(std::int32_t v)
{
    std::string out(4, '\0');
    putU32(out, 0, std::uint32_t(v));
    return out;
}

std::string le32f(float f)
{
    // Copies the float's bits instead of converting its value: le32(10) and le32f(10.0f) are
    // different bytes.
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return le32(std::int32_t(bits));
}

// Reads a frame out of the bytes, as the port would hand them one at a time.
FrameStatus decode(const std::string& bytes, Frame& frame)
{
    // The position lives outside the lambda, so each call hands out the next byte. Once the bytes
    // are used up the lambda answers false, which readFrame reports as noByte.
    std::size_t at = 0;
    return readFrame([&](char& c) {
        if (at >= bytes.size())
            return false;
        c = bytes[at++];
        return true;
    }, frame);
}

} // namespace

TEST(GarminFrameTest, FramesAreWrittenWithDoubledDLEAndTheNegatedSum)
{
    struct Case {
        std::uint8_t id;
        std::string data;
        std::string frame;
    };
    // A frame is 10, the identifier, the size, the data, the checksum, then 10 03. The checksum
    // makes identifier, size, data and itself add up to 0 modulo 100 hex. For the 16 data bytes of
    // 01: 23 + 10 + 10 = 43, and -43 = BD.
    const std::vector<Case> cases = {
        // -(0A + 02 + 07 + 00) mod 100 hex = ED
        {Pid_Command_Data, hex("07 00"), hex("10 0A 02 07 00 ED 10 03")},
        // A data byte 10 goes out twice and counts once: -(06 + 02 + 10 + 00) = E8.
        {Pid_Ack_Byte, hex("10 00"), hex("10 06 02 10 10 00 E8 10 03")},
        // 16 data bytes: the size byte is doubled.
        {Pid_Wpt_Data, std::string(16, '\x01'), hex("10 23 10 10") + std::string(16, '\x01') + hex("BD 10 03")},
        // A checksum of 10 is doubled too; the identifier never is.
        {Pid_Product_Rqst, hex("02"), hex("10 FE 01 02 FF 10 03")},
        {Pid_Records, hex("DF"), hex("10 1B 01 DF 05 10 03")},
        {Pid_Records, hex("D4"), hex("10 1B 01 D4 10 10 10 03")},
        {Pid_Product_Rqst, {}, hex("10 FE 00 02 10 03")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeFrame(c.id, c.data), c.frame) << int(c.id);
        Frame back;
        // Each frame is also read back, which shows that the doubled bytes are made single again
        // before the size and checksum are applied.
        ASSERT_EQ(decode(c.frame, back), FrameStatus::ok) << int(c.id);
        EXPECT_EQ(back.id, c.id);
        EXPECT_EQ(back.data, c.data);
    }
}

TEST(GarminFrameTest, ReadingChecksEveryPartOfTheFrame)
{
    struct Case {
        const char* bytes;
        FrameStatus status;
    };
    // Most rows take the good frame 10 0A 02 07 00 ED 10 03 and spoil one part of it. Running out
    // of bytes is told apart from a wrong end: a closing 10 with nothing after it is noByte, while
    // a 10 followed by 02 is badEnd.
    const std::vector<Case> cases = {
        {"10 0A 02 07 00 ED 10 04", FrameStatus::ok}, // DLE EOT ends a frame as well
        {"00 10 0A 02 07 00 ED 10 03", FrameStatus::noDLE}, // no search for the next DLE
        {"10 0A 02 07 00 EE 10 03", FrameStatus::badChecksum},
        {"10 0A 02 07 00 ED 10 02", FrameStatus::badEnd},
        {"10 0A 02 07 00 ED 03", FrameStatus::badEnd},
        {"10 0A 02 07 00 ED 10", FrameStatus::noByte},
        {"10 0A 02 07", FrameStatus::noByte},
        {"", FrameStatus::noByte},
    };
    for (const Case& c : cases) {
        Frame frame;
        EXPECT_EQ(decode(hex(c.bytes), frame), c.status) << c.bytes;
    }
}

TEST(GarminRecordsTest, DegreesBecomeSemicirclesByTheSinglePrecisionRecipe)
{
    struct Case {
        float degrees;
        std::int32_t semicircles;
    };
    // The factor behind these numbers is 11930465 semicircles a degree. Between 2^29 and 2^30
    // single precision moves in steps of 64, so 45 * 11930465 = 536870925 lands on 536870912. A
    // double precision calculation would give other values. Not-a-number and values beyond the
    // range have fixed results, because converting such a float straight to an integer is
    // undefined in C++.
    const std::vector<Case> cases = {
        {45.0f, 536870912}, // 536870925 rounded to single precision
        {0.0f, 0},
        {90.0f, 1073741824},
        {-180.0f, INT32_MIN},
        {180.0f, INT32_MIN},   // 2^31 is one past the range: the same meridian as -180
        {1e-7f, 1},            // 1.19 truncated
        {-1e-7f, -1},          // toward zero
        {-45.5f, -542836160},  // -542836157.5 in single precision
        {std::nanf(""), 0},
        {1000.0f, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(semicirclesFromDegrees(c.degrees), c.semicircles) << c.degrees;
    // The way back is exact here: 2^29 semicircles are a quarter of 180 degrees.
    EXPECT_EQ(degreesFromSemicircles(536870912), 45.0f);
    EXPECT_EQ(degreesFromSemicircles(INT32_MIN), -180.0f);
}

TEST(GarminRecordsTest, WaypointRecordsCarryTheFixedValuesNameAndComment)
{
    Garmin g;
    Lists lists;
    g.setListReaders(lists.readers());
    // The latitude comes before the longitude here, the reverse of the x and y order of a QPointF
    // position.
    const auto mooring = waypointAt(QStringLiteral("Mooring 12"), 45.0, 0.0, QStringLiteral("Red buoy"));
    const std::string lat45 = le32(536870912);
    // The comment is padded with blanks to 51 characters: 8 of text and 43 blanks.
    const std::string comment51 = "RED BUOY" + std::string(43, ' ');

    const std::string d108 = g.makeD108WaypointType(mooring.get());
    // Fatal on purpose: the substr calls below throw when they start past the end of the record.
    ASSERT_EQ(d108.size(), 154u);
    EXPECT_EQ(d108.substr(0, 6), hex("00 FF 00 60 12 00"));
    EXPECT_EQ(d108.substr(6, 18), std::string(18, '\0'));
    EXPECT_EQ(d108.substr(24, 8), lat45 + le32(0));
    EXPECT_EQ(d108.substr(32, 16), std::string(16, '\0'));
    // Identifier and comment share 102 bytes, each closed by a zero, and the rest is zeros: 10 + 1
    // + 51 + 40. With the 48 bytes before them and the 4 after, that makes 154.
    EXPECT_EQ(d108.substr(48, 102), "MOORING-12" + std::string(1, '\0') + comment51 + std::string(40, '\0'));
    EXPECT_EQ(d108.substr(150), std::string(4, '\0'));

    const std::string d109 = g.makeD109WaypointType(mooring.get());
    // The texts start at 52 instead of 48, so the record is 4 bytes longer than D108; the 102
    // bytes of texts and the 4 closing bytes are the same.
    ASSERT_EQ(d109.size(), 158u);
    EXPECT_EQ(d109.substr(0, 6), hex("01 00 1F 70 12 00"));
    EXPECT_EQ(d109.substr(24, 8), lat45 + le32(0));
    EXPECT_EQ(d109.substr(44, 8), hex("00 00 00 00 FF FF FF FF"));
    EXPECT_EQ(d109.substr(52, 11), "MOORING-12" + std::string(1, '\0'));
    EXPECT_EQ(d109.substr(154), std::string(4, '\0'));

    const std::string d110 = g.makeD110WaypointType(mooring.get());
    ASSERT_EQ(d110.size(), 168u);
    EXPECT_EQ(d110.substr(0, 6), hex("01 00 1F 80 12 00"));
    // These 14 bytes move the texts to 62, which gives 62 + 102 + 4 = 168.
    EXPECT_EQ(d110.substr(48, 14), hex("FF FF FF FF 00 00 00 00 FF FF FF FF 00 00"));
    EXPECT_EQ(d110.substr(62, 63), "MOORING-12" + std::string(1, '\0') + comment51 + std::string(1, '\0'));
    EXPECT_EQ(d110.substr(164), std::string(4, '\0'));

    const std::string comment40 = "RED BUOY" + std::string(32, ' ');
    const std::string d100 = g.makeD100WaypointType(mooring.get());
    ASSERT_EQ(d100.size(), 58u);
    // The short formats have no terminators: the identifier is cut or padded to 6 characters and
    // the comment to 40, so 6 + 3 * 4 + 40 = 58.
    EXPECT_EQ(d100, "MOORIN" + lat45 + le32(0) + le32(0) + comment40);

    const std::string d150 = g.makeD150WaypointType(mooring.get());
    ASSERT_EQ(d150.size(), 115u);
    // Three bytes stand between the identifier and the latitude, so the latitude starts at 9 and
    // the longitude at 13.
    EXPECT_EQ(d150.substr(0, 13), "MOORIN" + hex("00 00 04") + lat45);
    EXPECT_EQ(d150.substr(13, 62), le32(0) + std::string(58, '\0'));
    EXPECT_EQ(d150.substr(75), comment40);

    // No description: no comment bytes; the short formats keep 40 zeros.
    const auto plain = waypointAt(QStringLiteral("ab"), 2.0, 1.0);
    // The two zeros close the identifier and the empty comment. An empty comment is not padded
    // with blanks, unlike one that has text.
    EXPECT_EQ(g.makeD108WaypointType(plain.get()).substr(48, 4), "AB" + std::string(2, '\0'));
    EXPECT_EQ(g.makeD100WaypointType(plain.get()).substr(0, 6), "AB    ");
    EXPECT_EQ(g.makeD100WaypointType(plain.get()).substr(18), std::string(40, '\0'));
}

TEST(GarminRecordsTest, AWaypointThatCannotBeFilledIsSentAsZeros)
{
    Garmin g;
    Lists lists;
    g.setListReaders(lists.readers());
    const auto noPosition = waypointAt(QStringLiteral("Lost"), -10000.0, -10000.0, QStringLiteral("x"));
    const auto noName = waypointAt(QString(), 1.0, 1.0, QStringLiteral("x"));
    // The maker still returns a record of full length, so a caller can't tell from the size that
    // the waypoint was refused. The element type is written out because a bare list of pointers
    // and nullptr has no single type to deduce.
    for (const Waypoint* w : std::vector<const Waypoint*> {noPosition.get(), noName.get(), nullptr}) {
        EXPECT_EQ(g.makeD108WaypointType(w), std::string(154, '\0'));
        EXPECT_EQ(g.makeD100WaypointType(w), std::string(58, '\0'));
        EXPECT_EQ(g.makeD150WaypointType(w), std::string(115, '\0'));
    }
}

TEST(GarminRecordsTest, ALongIdentifierCutsTheCommentSoTheTrailingTextsKeepTheirPlaces)
{
    Garmin g;
    Lists lists;
    g.setListReaders(lists.readers());
    // 60 characters are more than an identifier may take, so it is cut to 51 and the comment gives
    // way. After a short identifier such as "MOORING-12" the comment keeps all of its 51.
    const auto w = waypointAt(QString(60, QLatin1Char('a')), 1.0, 1.0, QStringLiteral("comment"));
    const std::string d108 = g.makeD108WaypointType(w.get());
    ASSERT_EQ(d108.size(), 154u);
    // 51 identifier characters and their zero, 49 of the comment and its zero: 102 bytes.
    EXPECT_EQ(d108.substr(48, 52), std::string(51, 'A') + std::string(1, '\0'));
    EXPECT_EQ(d108.substr(100, 50), ("COMMENT" + std::string(42, ' ')) + std::string(1, '\0'));
    EXPECT_EQ(d108.substr(150), std::string(4, '\0'));
    // Read back: both texts end inside the record.
    const auto back = readWaypointRecord(WaypointFormat::d108, d108);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, std::string(51, 'A'));
    // The 49 include the padding: reading a record does not take the blanks off the comment.
    EXPECT_EQ(back->comment.size(), 49u);
}

TEST(GarminRecordsTest, RouteHeaderAndLink)
{
    Garmin g;
    Lists lists;
    g.setListReaders(lists.readers());
    const auto route = routeThrough(QStringLiteral("Fuel-diesel petrol"), {});
    // One byte of route number, then the name padded to 20. Here "-" turns into a blank, while in
    // waypoint names a blank turns into "-".
    EXPECT_EQ(g.makeD201RouteType(route.get(), 3), hex("03") + "FUEL DIESEL PETROL  ");
    // A route without a name gets zeros, not blanks, but keeps its number.
    EXPECT_EQ(g.makeD201RouteType(routeThrough(QString(), {}).get(), 7), hex("07") + std::string(20, '\0'));

    const auto bar = waypointAt(QStringLiteral("Bar 2"), 1.0, 1.0);
    const std::string link = g.makeD210RouteType(bar.get());
    ASSERT_EQ(link.size(), 71u);
    // The identifier starts at 20 and has 51 bytes, filled with zeros: 2 + 18 + 5 + 46 = 71.
    EXPECT_EQ(link, hex("01 00") + std::string(18, '\0') + "BAR-2" + std::string(46, '\0'));
    // Without a waypoint even the leading 01 is left out.
    EXPECT_EQ(g.makeD210RouteType(nullptr), std::string(71, '\0'));
    const std::string longLink = g.makeD210RouteType(waypointAt(QString(70, QLatin1Char('z')), 1, 1).get());
    // Cut to 50 characters, so that the closing zero still fits into the 51 bytes.
    EXPECT_EQ(longLink.substr(20), std::string(50, 'Z') + std::string(1, '\0'));
}

TEST(GarminRecordsTest, WaypointRecordsAreReadBackToNamePositionAndComment)
{
    Garmin g;
    Lists r;
    g.setListReaders(r.readers());
    // The same object supplies the lists and receives what is read, so every record made below
    // comes back as an entry in r.waypoints.
    g.setDelegate(&r);
    const auto mooring = waypointAt(QStringLiteral("Mooring 12"), 45.0, -3.25, QStringLiteral("Red buoy"));
    // The order of these five calls matters: the loop below goes by index and expects the three
    // formats with long identifiers first.
    EXPECT_TRUE(g.makeWaypointWithD108(g.makeD108WaypointType(mooring.get())));
    EXPECT_TRUE(g.makeWaypointWithD109(g.makeD109WaypointType(mooring.get())));
    EXPECT_TRUE(g.makeWaypointWithD110(g.makeD110WaypointType(mooring.get())));
    EXPECT_TRUE(g.makeWaypointWithD100(g.makeD100WaypointType(mooring.get())));
    EXPECT_TRUE(g.makeWaypointWithD150(g.makeD150WaypointType(mooring.get())));
    ASSERT_EQ(r.waypoints.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.waypoints[i].name, i < 3 ? QStringLiteral("MOORING-12") : QStringLiteral("MOORIN")) << i;
        // Single precision both ways: within a few millionths of a degree.
        EXPECT_NEAR(r.waypoints[i].position.x(), -3.25, 1e-6) << i;
        // 45 degrees is exactly 2^29 semicircles and survives the trip unchanged, so it can be
        // compared for equality; -3.25 is not a whole number of semicircles.
        EXPECT_EQ(r.waypoints[i].position.y(), 45.0) << i;
        // Trimmed because the padding comes back too: up to 51 characters in the long formats, 40
        // in the short ones.
        EXPECT_EQ(r.waypoints[i].description.trimmed(), QStringLiteral("RED BUOY")) << i;
    }
    // A 6-byte ident padded with zeros or blanks loses them.
    std::string d100 = std::string("AB") + std::string(4, '\0') + std::string(52, '\0');
    EXPECT_EQ(readWaypointRecord(WaypointFormat::d100, d100)->name, "AB");
    d100.replace(0, 6, "AB    ");
    EXPECT_EQ(readWaypointRecord(WaypointFormat::d100, d100)->name, "AB");
}

TEST(GarminRecordsTest, ShortOrUnterminatedWaypointRecordsAreNotRead)
{
    // As long as the part of a D108 record that comes before its texts.
    const std::string head(48, '\0');
    struct Case {
        WaypointFormat format;
        std::string data;
    };
    // The fixed formats are tried one byte short, 57 of 58 and 114 of 115. The zeros are added as
    // characters, because "\0" as a string literal would append nothing.
    const std::vector<Case> cases = {
        {WaypointFormat::d100, std::string(57, 'A')},
        {WaypointFormat::d150, std::string(114, 'A')},
        {WaypointFormat::d108, head},                      // no name at all
        {WaypointFormat::d108, head + "NAME"},             // name runs out of the record
        {WaypointFormat::d108, head + "NAME" + '\0' + "CMT"}, // comment runs out
        {WaypointFormat::d110, std::string(62, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(readWaypointRecord(c.format, c.data)) << c.data.size();
    // Two terminated texts are enough: these 54 bytes are accepted although a D108 record we write
    // has 154.
    EXPECT_TRUE(readWaypointRecord(WaypointFormat::d108, head + "NAME" + '\0' + '\0'));
}

TEST(GarminRecordsTest, TrackPointsAreDatedAndConverted)
{
    // Latitude, then longitude: the 8 bytes that all three track formats begin with.
    const std::string position = le32(536870912) + le32(-4000000);
    struct Case {
        TrackFormat format;
        std::string data;
        const char* date; // UTC
        float depth;
        float temperature;
    };
    // Times are signed seconds from the start of 1989-12-31 UTC, so FF FF FF FF is -1, one second
    // before it. Depths come in metres and are delivered in feet; temperatures come in Celsius and
    // are delivered in Fahrenheit: 20 * 9 / 5 + 32 = 68. A value the format lacks, 1.0e25 or
    // not-a-number is delivered as -1000, so a depth of 0 stays a real reading.
    const std::vector<Case> cases = {
        {TrackFormat::d300, position + le32(0), "1989-12-31T00:00:00Z", -1000, -1000},
        {TrackFormat::d300, position + hex("FF FF FF FF"), "1989-12-30T23:59:59Z", -1000, -1000},
        {TrackFormat::d301, position + le32(3600) + le32f(0) + le32f(10.0f) + hex("00"), "1989-12-31T01:00:00Z",
         10.0f * 3.28084f, -1000},
        {TrackFormat::d301, position + le32(0) + le32f(0) + le32f(1.0e25f), "1989-12-31T00:00:00Z", -1000, -1000},
        {TrackFormat::d302, position + le32(0) + le32f(0) + le32f(2.0f) + le32f(20.0f), "1989-12-31T00:00:00Z",
         2.0f * 3.28084f, 68.0f},
        // What a unit sends when it has no temperature.
        {TrackFormat::d302, position + le32(0) + le32f(0) + le32f(1.0e25f) + le32f(1.0e25f), "1989-12-31T00:00:00Z",
         -1000, -1000},
        {TrackFormat::d302, position + le32(0) + le32f(0) + le32f(0) + le32f(std::nanf("")), "1989-12-31T00:00:00Z",
         0, -1000},
    };
    Garmin g;
    Lists r;
    g.setDelegate(&r);
    for (const Case& c : cases) {
        // The list grows with each delivered point, so it is emptied for the size check below to
        // count this round alone.
        r.tracks.clear();
        const std::shared_ptr<Track> made = c.format == TrackFormat::d300 ? g.makeTrackWithD300(c.data)
            : c.format == TrackFormat::d301                                ? g.makeTrackWithD301(c.data)
                                                                           : g.makeTrackWithD302(c.data);
        ASSERT_TRUE(made) << c.date;
        ASSERT_EQ(r.tracks.size(), 1u);
        EXPECT_EQ(r.tracks[0].date, QDateTime::fromString(QString::fromLatin1(c.date), Qt::ISODate)) << c.date;
        // The longitude is expected through the same conversion the reader uses, so comparing for
        // equality is sound although the value is rounded.
        EXPECT_EQ(r.tracks[0].position, QPointF(degreesFromSemicircles(-4000000), 45.0));
        EXPECT_FLOAT_EQ(r.tracks[0].depth, c.depth) << c.date;
        EXPECT_FLOAT_EQ(r.tracks[0].temperature, c.temperature) << c.date;
    }
    // Too short for its format, or without a valid position: nothing delivered.
    r.tracks.clear();
    // Each is one byte short. D300 needs 8 bytes of position and 4 of time, 12 in all; the two
    // floats of D301 make it 20, and the temperature of D302 makes it 24.
    EXPECT_FALSE(g.makeTrackWithD300(std::string(11, '\0')));
    EXPECT_FALSE(g.makeTrackWithD301(std::string(19, '\0')));
    EXPECT_FALSE(g.makeTrackWithD302(std::string(23, '\0')));
    // This record has its full 12 bytes, so it is the position that gets it refused.
    EXPECT_FALSE(g.makeTrackWithD300(le32(kInvalidSemicircles) + le32(kInvalidSemicircles) + le32(0)));
    EXPECT_TRUE(r.tracks.empty());
}

} // namespace garmin_records_test
