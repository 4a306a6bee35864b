/*
 * Feeds hand-written lines to readMagellanLine, readFurunoLine and magellanPosition and compares
 * the code, kind, position or text that comes back, then compares what sirfFrame builds with
 * expected bytes. No port is involved: each call takes its input as an argument and the test looks
 * at the result. withChecksum seals the well-formed sentences, so their sums are worked out here
 * and not by the code under test.
 */
#include "navinput/devices/DeviceLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace marlix;

namespace {

// XORs the characters after the leading "$" and appends the sum as two upper-case hex digits with
// CR LF. "$PMGNCMD,END" gives 3D, the value the cases below spell out by hand.
std::string withChecksum(const std::string& body)
{
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return body + tail;
}

// Takes numbers because a string literal holding a 00 byte would be cut there on its way into a
// std::string.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

} // namespace

// A line lacking "$" or "*" counts as kMagellanOther, not as a bad checksum. Once both are there a
// wrong sum outranks the text, so "$PMGNCMD,END*3C" is not taken for the end.
TEST(DeviceLinesTest, MagellanAnswerCodesTestTheChecksumFirst)
{
    struct Case {
        std::string line;
        int code;
    };
    const std::vector<Case> cases = {
        {"", kMagellanNothing},
        {withChecksum("$PMGNWPL,4807.038,N,01131.000,E,0,M,DOCK,,a"), kMagellanWaypoint},
        {withChecksum("$PMGNRTE,1,1,c,01,DOCK"), kMagellanRoute},
        {withChecksum("$PMGNTRK,4807.038,N,01131.000,E,0,M,120000,A,,140709"), kMagellanTrack},
        {withChecksum("$PMGNVER,19,3.05,MERIDIAN"), kMagellanVersion},
        {withChecksum("$PMGNCMD,END"), kMagellanEnd},
        {withChecksum("$PMGNCSM,28"), kMagellanChecksum},
        {withChecksum("$PMGNCMD,UNABLE"), kMagellanUnable},
        // END and UNABLE only as their whole text; another command is just another sentence.
        {withChecksum("$PMGNCMD,ENDS"), kMagellanOther},
        {withChecksum("$PMGNCMD,UNABLE,1"), kMagellanOther},
        {withChecksum("$GPGGA,1"), kMagellanOther},
        {"PMGNCMD,END*3D\r\n", kMagellanOther},     // no "$"
        {"$PMGNCMD,END\r\n", kMagellanOther},       // no "*"
        {"$PMGNCMD,END*3C\r\n", kMagellanBadChecksum},
        {"$PMGNCMD,END*3\r\n", kMagellanBadChecksum}, // one digit
        {"$PMGNCMD,END*3d\r\n", kMagellanEnd},        // either case
    };
    for (const Case& c : cases) {
        const MagellanLine read = readMagellanLine(c.line);
        EXPECT_EQ(read.code, c.code) << c.line;
    }
    // The body comes back without "*3D" and the line end, and the sum as a number.
    const MagellanLine end = readMagellanLine(withChecksum("$PMGNCMD,END"));
    EXPECT_EQ(end.checksum, 0x3Du);
    EXPECT_EQ(end.body, "$PMGNCMD,END");
}

TEST(DeviceLinesTest, FurunoLinesGiveWaypointsWithTheCommentRule)
{
    const FurunoLine buoy = readFurunoLine("$PFEC,GPwpl,1230.000,S,04515.000,W,BUOY1,Y,@9Buoy,A,,,,\r\n");
    EXPECT_EQ(buoy.kind, FurunoKind::waypoint);
    ASSERT_TRUE(buoy.hasPosition);
    // 1230.000 is 12 degrees 30 minutes: 12 + 30/60 = 12.5, negative for S. 04515.000,W gives
    // -45.25 the same way.
    EXPECT_FLOAT_EQ(buoy.latitude, -12.5f);
    EXPECT_FLOAT_EQ(buoy.longitude, -45.25f);
    EXPECT_EQ(buoy.name, "BUOY1");
    EXPECT_EQ(buoy.description, "Buoy");

    struct Case {
        std::string comment;
        std::string description;
    };
    // A comment starting with "@" loses two characters, whether the second is "9" or "@", and the
    // rest is the description. Without the "@", or with nothing left after it, the description is
    // one space and not an empty string.
    for (const Case& c : std::vector<Case>{{"Buoy", " "}, {"@9", " "}, {"", " "}, {"@9X", "X"}, {"@@Long text", "Long text"}}) {
        const FurunoLine read = readFurunoLine("$PFEC,GPwpl,0100.000,N,00100.000,E,A,Y," + c.comment + ",A,,,,");
        EXPECT_EQ(read.description, c.description) << c.comment;
    }

    EXPECT_EQ(readFurunoLine("$PFEC,GPwpa,1,2,3\r\n").kind, FurunoKind::attribute);
    EXPECT_EQ(readFurunoLine("$PFEC,GPxfr,CTL,E\r\n").kind, FurunoKind::end);
    // The E ends the transfer with or without a checksum behind it.
    EXPECT_EQ(readFurunoLine("$PFEC,GPxfr,CTL,E*4F\r\n").kind, FurunoKind::end);
    EXPECT_EQ(readFurunoLine("$PFEC,GPxfr,CTL,S\r\n").kind, FurunoKind::other);
    EXPECT_EQ(readFurunoLine("garbage\r\n").kind, FurunoKind::ignored);
    EXPECT_FALSE(readFurunoLine("$PFEC,GPwpl,north,N,,E,A").hasPosition);
}

// Inputs the Furuno and Magellan line fuzzers found: a latitude of 40 digits read as infinity,
// and a latitude marked E read as a longitude. Neither is a position.
TEST(DeviceLinesTest, UnplottablePositionsAreNoPosition)
{
    const std::string digits(40, '9');
    // Both readers get the same fields. Besides the overlong numbers there are a latitude marked
    // E, a longitude marked N and a latitude of 91 degrees.
    for (const std::string& fields : std::vector<std::string>{digits + ".0,N,00100.000,E", "0100.000,N," + digits + ".0,W",
                                                               "15000.000,E,00100.000,E", "0100.000,N,00100.000,N",
                                                               "9100.000,S,00100.000,E"}) {
        EXPECT_FALSE(readFurunoLine("$PFEC,GPwpl," + fields + ",A,Y,@9,A,,,,\r\n").hasPosition) << fields;
        float latitude = 0, longitude = 0;
        EXPECT_FALSE(magellanPosition("$PMGNWPL," + fields + ",0,M,DOCK,,a", latitude, longitude)) << fields;
    }
    float latitude = 0, longitude = 0;
    // The limits themselves are still positions. A float holds 90 and 180 exactly, so EXPECT_EQ
    // will do.
    ASSERT_TRUE(magellanPosition("$PMGNWPL,9000.000,S,18000.000,W,0,M,DOCK,,a", latitude, longitude));
    EXPECT_EQ(latitude, -90.0f);
    EXPECT_EQ(longitude, -180.0f);
}

TEST(DeviceLinesTest, SiRFFramesAreByteExact)
{
    // After A0 A2 come the payload's length (00 07), its seven bytes, their sum (85 + 01 = 00 86)
    // and B0 B3, with length and sum high byte first.
    EXPECT_EQ(sirfFrame(sirfDGPSSourcePayload(true)),
              bytes({0xA0, 0xA2, 0x00, 0x07, 0x85, 0x01, 0, 0, 0, 0, 0, 0x00, 0x86, 0xB0, 0xB3}));
    const std::string nmea = sirfSwitchToNMEAPayload(4800);
    // Must hold before the pieces are cut out: substr throws when its start lies past the end.
    ASSERT_EQ(nmea.size(), 24u);
    EXPECT_EQ(nmea.substr(0, 2), bytes({0x81, 0x02}));
    EXPECT_EQ(nmea.substr(2, 14), std::string(14, '\x01'));
    EXPECT_EQ(nmea.substr(16, 6), std::string(6, '\0'));
    // 4800 is 0x12C0, sent high byte first.
    EXPECT_EQ(nmea.substr(22), bytes({0x12, 0xC0}));
    // The sum is kept modulo 32768: 300 bytes of FF sum to 76500, which keeps 10964 (2A D4).
    const std::string big = sirfFrame(std::string(300, '\xFF'));
    EXPECT_EQ(big.substr(2, 2), bytes({0x01, 0x2C}));
    // The payload starts at byte 4, after the start bytes and the length, so 300 bytes of it put
    // the sum at 304.
    EXPECT_EQ(big.substr(304, 4), bytes({0x2A, 0xD4, 0xB0, 0xB3}));
    // 32768 bytes is 0x8000, one more than 15 bits can hold; the answer is an empty string, not a
    // frame.
    EXPECT_TRUE(sirfFrame(std::string(32768, 'x')).empty());
}
