/*
 * Exercises the NMEA codec bottom up: checksum and framing first, then fields, positions, times,
 * names, hexadecimal and 6-bit helpers, sentence tables, and finally recorded logs that use these
 * pieces together. A received line is cut to its start character, given a zero byte and passed to
 * checkSumValid, which changes the buffer in place. Fields and the address are read after that
 * step, because it takes the checksum or line end off the text. The last test assembles AIS
 * messages from the logs and compares their fields with the output of the gpsdecode program.
 */
#include "navinput/nmea/NMEA.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace nmea_test {

using namespace marlix;
using namespace std::chrono;

namespace {

// A received line as the reader hands it to the codec: the bytes plus one zero byte.
std::string raw(std::string_view line)
{
    std::string buffer(line);
    // The zero has to be pushed as a real character so that it counts in size(). The terminator a
    // std::string keeps behind its text would not be seen through a string_view.
    buffer.push_back('\0');
    return buffer;
}

// The text the field operations see: up to the first zero byte.
std::string textOf(const std::string& buffer)
{
    // Building from c_str() stops at the first zero byte, so the comparison shows where the text
    // was cut even though the buffer may still hold bytes behind that point.
    return std::string(buffer.c_str());
}

} // namespace

// ---- checksum and framing ----

TEST(NMEA, ChecksumTestAndCut)
{
    const std::string gll = "$GPGLL,4916.45,N,12311.12,W,225444,A,";
    struct Case {
        const char* what;
        std::string line;
        // Matters just for lines without a star: a line that carries a right checksum passes with
        // false here as well, as the "zero checksum given" case shows.
        bool acceptWithoutChecksum;
        bool valid;
        // A star cuts the text even when the checksum is wrong. A line refused for having no
        // checksum, or no start character, keeps its full text, line end included.
        std::string textAfter; // text left for the field operations
    };
    // The lone-digit cases work on numbers: the body ending in AAN gives 0, and putting C (0x43)
    // for N (0x4E) changes that to 0x4E xor 0x43 = 0x0D, so a single D matches. In the GLL case
    // the sum is 0x1D, and a single 1 does not equal it.
    const Case cases[] = {
        { "upper-case digits", gll + "*1D\r\n", true, true, gll },
        { "lower-case digits", gll + "*1d\r\n", true, true, gll },
        { "wrong digits", gll + "*1E\r\n", true, false, gll },
        { "one digit is compared alone: wrong", gll + "*1", true, false, gll },
        { "one digit is compared alone: right", "$GPTXT,01,01,01,AAC*D", true, true, "$GPTXT,01,01,01,AAC" },
        // The exclusive-or of this body is 0: a field without digits must not read as 0.
        { "no hex digit at all", "$GPTXT,01,01,01,AAN*ZZ\r\n", true, false, "$GPTXT,01,01,01,AAN" },
        { "nothing after the star", "$GPTXT,01,01,01,AAN*", true, false, "$GPTXT,01,01,01,AAN" },
        { "zero checksum given", "$GPTXT,01,01,01,AAN*00\r\n", false, true, "$GPTXT,01,01,01,AAN" },
        { "no checksum, CR, accepted", gll + "\r\n", true, true, gll },
        { "no checksum, CR, refused", gll + "\r\n", false, false, gll + "\r\n" },
        { "no checksum, no CR", gll + "\n", true, false, gll + "\n" },
        { "leading blank", " " + gll + "*1D\r\n", true, false, " " + gll + "*1D\r\n" },
        { "AIS start character", "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A\r\n", false, true,
            "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0" },
        { "empty", "", true, false, "" },
        // triton400.log line 12: a GGA cut short, a GLL glued on; its checksum is the GLL's.
        { "glued sentences", "$GPGGA,030130$GPGLL,2638.1728,N,08011.3893,W,030131.000,A,A*41", true, false,
            "$GPGGA,030130$GPGLL,2638.1728,N,08011.3893,W,030131.000,A,A" },
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, since the checksum test writes into it; the text is
        // compared only after that call.
        std::string buffer = raw(c.line);
        EXPECT_EQ(NMEA::checkSumValid(buffer, c.acceptWithoutChecksum), c.valid) << c.what;
        EXPECT_EQ(textOf(buffer), c.textAfter) << c.what;
    }
}

TEST(NMEA, ChecksumNeedsTwoBytesAfterTheStar)
{
    // Without the appended zero byte a lone digit at the very end is not enough.
    std::string buffer = "$GPTXT,01,01,01,AAC*D";
    EXPECT_FALSE(NMEA::checkSumValid(buffer, true));
    // The line is written afresh because the call above worked on this same string and may have
    // cut it.
    buffer = "$GPTXT,01,01,01,AAC*D";
    buffer.push_back('\0');
    EXPECT_TRUE(NMEA::checkSumValid(buffer, true));
}

TEST(NMEA, StartCutsLeadingGarbage)
{
    EXPECT_EQ(NMEA::start(" $GPGLL,1*00"), "$GPGLL,1*00");
    EXPECT_EQ(NMEA::start("xx!AIVDM,1"), "!AIVDM,1");
    // The first start character decides; a second one further on does not move the cut.
    EXPECT_EQ(NMEA::start("$GPGLL,$x"), "$GPGLL,$x");
    // tcp-test.log begins with the tail of a sentence: nothing to cut to, all of it stays.
    EXPECT_EQ(NMEA::start(",1.7,-30.40,M,-13.9,M,,*7D\n"), ",1.7,-30.40,M,-13.9,M,,*7D\n");
    EXPECT_EQ(NMEA::start(""), "");
}

TEST(NMEA, WrittenSentencesPassTheChecksumTest)
{
    // The body is passed with its start character but without a star; the star, two upper-case
    // digits and CR LF are added.
    const std::string out = NMEA::withChecksum("$GPWPL,4917.16,N,12310.64,W,003");
    EXPECT_EQ(out, "$GPWPL,4917.16,N,12310.64,W,003*65\r\n");
    EXPECT_EQ(NMEA::withChecksum("$GPAPA,A,A,0.10,R,N,V,V,011,M,DEST"), "$GPAPA,A,A,0.10,R,N,V,V,011,M,DEST*3F\r\n");
    std::string buffer = raw(out);
    // With false the sentence cannot pass merely for lacking a checksum, so the digits just
    // written are really compared.
    EXPECT_TRUE(NMEA::checkSumValid(buffer, false));
}

// ---- address and fields ----

TEST(NMEA, FieldsAndAddress)
{
    std::string gll = raw("$GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n");
    // This call must come first: it takes "*1D" and the line end off, so that the last field reads
    // as empty.
    ASSERT_TRUE(NMEA::checkSumValid(gll, true));
    // Seven commas make eight fields: the address is field 0, and the empty text after the last
    // comma counts.
    EXPECT_EQ(NMEA::count(gll), 8u);
    EXPECT_EQ(NMEA::parse(gll, 0), "$GPGLL");
    EXPECT_EQ(NMEA::parse(gll, 6), "A");
    EXPECT_EQ(NMEA::parse(gll, 7), "");
    // parse tells an empty field (index 7) from one that does not exist (index 8); field returns
    // an empty string in the second case too, so it cannot be used to test for presence.
    EXPECT_EQ(NMEA::parse(gll, 8), std::nullopt);
    EXPECT_EQ(NMEA::field(gll, 8), "");
    EXPECT_EQ(NMEA::prefix(gll), "G");
    EXPECT_EQ(NMEA::talker(gll), "GP");
    EXPECT_EQ(NMEA::command(gll), "GLL");

    // No checksum here, so the text is cut at the CR. Twelve commas remain, which gives 13 fields
    // with indexes 0 to 12.
    std::string rmc = raw("$GPRMC,,V,,,,,,,,,,\r\n");
    ASSERT_TRUE(NMEA::checkSumValid(rmc, true));
    EXPECT_EQ(NMEA::count(rmc), 13u);
    EXPECT_EQ(NMEA::parse(rmc, 1), "");
    EXPECT_EQ(NMEA::parse(rmc, 2), "V");
    EXPECT_EQ(NMEA::parse(rmc, 12), "");
    EXPECT_EQ(NMEA::parse(rmc, 13), std::nullopt);

    // A buffer holding nothing but the zero byte has no fields at all, not one empty field.
    EXPECT_EQ(NMEA::count(raw("")), 0u);
    EXPECT_EQ(NMEA::parse(raw(""), 0), std::nullopt);
    // The address needs the buffer to reach past it (the zero byte counts).
    EXPECT_EQ(NMEA::command(raw("$GPGG")), std::nullopt);
    // The address takes six characters, and a seventh byte must follow. Here the zero byte is the
    // seventh; the same text without it, on the next line, is refused.
    EXPECT_EQ(NMEA::command(raw("$GPGGA")), "GGA");
    EXPECT_EQ(NMEA::command("$GPGGA"), std::nullopt);
    EXPECT_EQ(NMEA::prefix(raw("$PGRME,15.0,M")), "P");
    // The talker is simply the two characters after the start character; digits are taken as they
    // come.
    EXPECT_EQ(NMEA::talker(raw("$02MWV,327.6,R")), "02");
}

// ---- positions and times ----

TEST(NMEA, Position)
{
    struct Case {
        const char* value;
        const char* hemisphere;
        float degrees; // kNoPosition for a failure
    };
    // The two digits before the point and the fraction are minutes, what stands before them is
    // degrees: 4807.038 is 48 + 7.038 / 60 = 48.1173. "12.5" has no degrees at all and gives 12.5
    // / 60 = 0.208333. South and west turn the sign. The hemisphere also picks the limit, so
    // 12311.12 is fine with E while 9000.001 already fails with N.
    const Case cases[] = {
        { "4807.038", "N", 48.1173f },
        { "01131.000", "W", -11.516667f },
        { "12.5", "N", 0.208333f },
        { "12311.12", "E", 123.185333f },
        { "2638.1726", "S", -26.636210f },
        { "0000.0000", "N", 0.0f },
        { "4807.038", "NE", 48.1173f }, // the first letter decides
        { "-4807.038", "N", kNoPosition },
        { "4807", "N", kNoPosition },
        { "4807.038", "n", kNoPosition },
        { "4807.038", "", kNoPosition },
        { "4807.038", "X", kNoPosition },
        { "48", "N", kNoPosition },
        { "", "", kNoPosition },
        { "48 7.038", "N", kNoPosition },
        // The ranges: up to a pole and the antimeridian, not beyond.
        { "9000.000", "S", -90.0f },
        { "9000.001", "N", kNoPosition },
        { "18000.000", "W", -180.0f },
        { "18000.001", "E", kNoPosition },
        { "17959.999", "E", 179.999983f },
        // A latitude of 40 digits overflowed to infinity (found by the Furuno and Magellan
        // line fuzzers).
        { "9999999999999999999999999999999999999999.5", "N", kNoPosition },
        { "0000000000000000000000000000000000000000.5", "N", 0.008333f },
    };
    for (const Case& c : cases) {
        const float got = NMEA::position(c.value, c.hemisphere);
        // The failure value is compared exactly, real positions with a tolerance. Between 128 and
        // 256 neighbouring floats lie about 1.5e-5 apart, so for 179.999983 and -180 the tolerance
        // of 1e-5 lets only the identical float through.
        if (c.degrees == kNoPosition)
            EXPECT_EQ(got, kNoPosition) << c.value << " " << c.hemisphere;
        else
            EXPECT_NEAR(got, c.degrees, 1e-5) << c.value << " " << c.hemisphere;
    }
    // The overflow case for a longitude: 120 digits are far beyond the largest float, about
    // 3.4e38.
    EXPECT_EQ(NMEA::position(std::string(120, '9') + ".5", "E"), kNoPosition);
}

TEST(NMEA, UtcTime)
{
    // A sentence gives a time without a date, so the second argument supplies the day. The cases
    // below move it around midnight.
    const sys_days day = 2024y / May / 1;
    const system_clock::time_point morning = day + 10h;

    EXPECT_EQ(NMEA::dateFromUtc("123519.00", morning), day + 12h + 35min + 19s);
    EXPECT_EQ(NMEA::dateFromUtc("123519", morning), day + 12h + 35min + 19s);
    EXPECT_EQ(NMEA::dateFromUtc("000000", morning), day);
    // Just after midnight a fix of 23:59:59 belongs to the day before, and the other way round.
    EXPECT_EQ(NMEA::dateFromUtc("235959", day + 5s), day - 1s);
    // At 23:59:58 a time of 00:00:01 is taken as three seconds ahead, on the next day, and not as
    // almost a day ago.
    EXPECT_EQ(NMEA::dateFromUtc("000001", day - 2s), day + 1s);
    // A second of 60, as in a leap second, is accepted and counted as 59, so the result stays
    // within the same day.
    EXPECT_EQ(NMEA::dateFromUtc("235960", day + 20h), day + 23h + 59min + 59s);
    // Six digits are required, and only a fraction may follow them. Hour 25 and minute 60 fail,
    // and so does a trailing letter.
    for (const char* bad : { "1235", "12351", "12:35:19", "", "1235.9", "256199", "126019", "12a519", "123519Z" })
        EXPECT_EQ(NMEA::dateFromUtc(bad, morning), std::nullopt) << bad;

    // The expected text keeps the hour of the input; the fraction is dropped. Input that does not
    // parse gives an empty string here, where dateFromUtc gives nullopt.
    EXPECT_EQ(NMEA::formatUtcToLocal("123519.00"), "12:35:19");
    EXPECT_EQ(NMEA::formatUtcToLocal("1235"), "");
    EXPECT_EQ(NMEA::formatUtcToLocal("12:35:19"), "");
}

// ---- outgoing names and hexadecimal fields ----

TEST(NMEA, Name)
{
    EXPECT_EQ(NMEA::name("WP 1/a_b"), "WP 1-a-b");
    EXPECT_EQ(NMEA::name("Baie+Est-2"), "Baie+Est-2");
    EXPECT_EQ(NMEA::name("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), "-t- -"); // "été €": one "-" per character
    // These three would break a sentence if they went out in a name: a comma splits the field, a
    // star starts the checksum and a CR ends the line.
    EXPECT_EQ(NMEA::name("a,b*c\r"), "a-b-c-");
    EXPECT_EQ(NMEA::name(""), "");
}

TEST(NMEA, HexFields)
{
    EXPECT_EQ(NMEA::parseUInt8HexValue("7f", 0), 0x7F);
    EXPECT_EQ(NMEA::parseUInt8HexValue("xx7F", 2), 0x7F);
    // The low byte comes first: "34" is the low half and "12" the high half, which gives 0x1234.
    // The second argument is an offset in characters, not in bytes.
    EXPECT_EQ(NMEA::parseUInt16HexValue("3412", 0), 0x1234);
    // Too few digits, a character that is no hex digit and an offset past the end all give 0, so a
    // caller cannot tell these from a field that holds zero.
    EXPECT_EQ(NMEA::parseUInt16HexValue("341", 0), 0);
    EXPECT_EQ(NMEA::parseUInt16HexValue("34G2", 0), 0);
    EXPECT_EQ(NMEA::parseUInt16HexValue("3412", 5), 0);
    EXPECT_EQ(NMEA::parseUInt32HexValue("78563412", 0), 0x12345678u);
    EXPECT_EQ(NMEA::parseUInt32HexValue("..efbeadde", 2), 0xDEADBEEFu);
    EXPECT_EQ(NMEA::parseUInt64HexValue("0807060504030201", 0), 0x0102030405060708u);
    EXPECT_EQ(NMEA::parseUInt64HexValue("080706050403020", 0), 0u);
    // "WP@1" with a control byte: "@" and unprintable bytes are dropped; a short text ends it.
    EXPECT_EQ(NMEA::parseStringHexValue("5750400131", 0, 5), "WP1");
    // The length counts decoded bytes, not hex digits: one byte from offset 2 is "41", the letter
    // A.
    EXPECT_EQ(NMEA::parseStringHexValue("xx4142", 2, 1), "A");
    EXPECT_EQ(NMEA::parseStringHexValue("41", 0, 100), "A");
}

// ---- AIS 6-bit helpers ----

TEST(NMEA, SixBit)
{
    // The alphabet has a gap. '0' (48) to 'W' (87) stand for 0 to 39, which is the code less 48;
    // '`' (96) to 'w' (119) stand for 40 to 63, the code less 56. The pairs include both edges of
    // the gap.
    const std::pair<char, int> pairs[] = { { '0', 0 }, { 'W', 39 }, { '`', 40 }, { 'w', 63 }, { '1', 1 }, { 'P', 32 } };
    for (auto [c, v] : pairs) {
        EXPECT_EQ(NMEA::sixBitToBinary(static_cast<unsigned char>(c)), v) << c;
        EXPECT_EQ(NMEA::binaryToSixBit(static_cast<std::uint8_t>(v)), c) << v;
    }
    for (int v = 0; v < 64; ++v) {
        EXPECT_EQ(NMEA::sixBitToBinary(static_cast<unsigned char>(NMEA::binaryToSixBit(static_cast<std::uint8_t>(v)))), v);
        EXPECT_EQ(NMEA::asciiToBinary(static_cast<unsigned char>(NMEA::binaryToAscii(static_cast<std::uint8_t>(v)))), v);
    }
    // Texts inside a message use another alphabet than the payload characters: value 1 is 'A' here
    // but '1' above, so the two pairs of helpers must not be mixed.
    EXPECT_EQ(NMEA::binaryToAscii(1), 'A');
    EXPECT_EQ(NMEA::binaryToAscii(32), ' ');
    EXPECT_EQ(NMEA::asciiToBinary('Z'), 26);

    // The first bit is the highest: 1, 0, 1 reads as 5, and its last two bits as 1. A range that
    // leaves the vector gives 0 instead of the part that exists.
    const NMEA::Bits bits { 1, 0, 1 };
    EXPECT_EQ(NMEA::getUnsignedBits(bits, 0, 3), 5u);
    EXPECT_EQ(NMEA::getUnsignedBits(bits, 1, 2), 1u);
    EXPECT_EQ(NMEA::getUnsignedBits(bits, 0, 4), 0u);
    EXPECT_EQ(NMEA::getUnsignedBits(bits, 0, 0), 0u);
    EXPECT_EQ(NMEA::getUnsignedBits(bits, 4, 1), 0u);
    // SIZE_MAX + 2 wraps round to 1, so a bounds check that simply adds start and length would let
    // this range through.
    EXPECT_EQ(NMEA::getUnsignedBits(bits, SIZE_MAX, 2), 0u);

    NMEA::Bits text;
    for (char c : std::string("@HELLO@@@")) {
        const std::uint8_t v = NMEA::asciiToBinary(static_cast<unsigned char>(c));
        // Bits go in from the highest to the lowest, the order in which getUnsignedBits and
        // getAsciiBits read them.
        for (int b = 5; b >= 0; --b)
            text.push_back((v >> b) & 1);
    }
    // '@' has the value 0 and serves as padding; both the leading one and the three at the end are
    // left out of the result.
    EXPECT_EQ(NMEA::getAsciiBits(text, 0, text.size()), "HELLO");
    EXPECT_EQ(NMEA::getAsciiBits(text, 6, 12), "HE");
    // One bit more than the vector holds gives an empty text, not a shortened one.
    EXPECT_EQ(NMEA::getAsciiBits(text, 0, text.size() + 1), "");
    EXPECT_EQ(NMEA::getAsciiBits(text, 0, 0), "");
}

// ---- sentence tables ----

namespace {

// Stands in for a device reader: the handlers note the sentence and its first field in calls, so a
// test can see which one ran and with what data.
struct Reader {
    std::vector<std::string> calls;
    void onGGA(std::string_view s) { calls.push_back("GGA " + NMEA::field(s, 1)); }
    void onRMC(std::string_view s) { calls.push_back("RMC " + NMEA::field(s, 1)); }

    // The number belongs to the field count that accepts checks: the GGA below has 15 fields with
    // its address and passes, one with 3 is refused. The RMC row leaves the number to its default.
    static constexpr NMEA::Row<Reader> kSentences[] = {
        { "GGA", &Reader::onGGA, 15 },
        { "RMC", &Reader::onRMC },
    };
};

} // namespace

TEST(NMEA, SentenceTable)
{
    Reader reader;
    // Binds the rows to this reader; the handlers run on that object, so it has to outlive their
    // use through the table.
    const NMEA::Table table = NMEA::makeTable(&reader, Reader::kSentences);
    std::string gga = raw("$GPGGA,030129.00,2638.1726,N,08011.3892,W,1,06,1.5,00016,M,-0028,M,,*50\n");
    ASSERT_TRUE(NMEA::checkSumValid(gga, true));

    // The lookup goes by the three letters of the address alone. Whether the sentence is complete
    // is a separate question, put to accepts before the handler is called.
    const NMEA* entry = NMEA::nmeaWithData(gga, &table);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->accepts(gga));
    EXPECT_FALSE(entry->accepts(raw("$GPGGA,030129.00,2638.1726")));
    entry->selector()(gga);
    EXPECT_EQ(reader.calls, std::vector<std::string> { "GGA 030129.00" });

    EXPECT_EQ(NMEA::nmeaWithData(raw("$GPHDT,229.8,T"), &table), nullptr);
    EXPECT_EQ(NMEA::nmeaWithData(gga, nullptr), nullptr);
    // This buffer is too short to hold an address, so there is no key to look up and the result is
    // null, as for an unlisted sentence or a missing table.
    EXPECT_EQ(NMEA::nmeaWithData(raw("$GP"), &table), nullptr);
    EXPECT_NE(NMEA::nmeaWithKey("RMC", &table), nullptr);
    EXPECT_EQ(NMEA::nmeaWithKey("RMC", nullptr), nullptr);

    NMEA::Table byNumber;
    // Keys are text, so a PGN is entered as its decimal digits and nmeaWithPGN finds it from the
    // number 129025.
    byNumber.emplace("129025", NMEA::nmeaWithSelector([&](std::string_view) { reader.calls.push_back("PGN"); }));
    ASSERT_NE(NMEA::nmeaWithPGN(129025u, &byNumber), nullptr);
    NMEA::nmeaWithPGN(129025u, &byNumber)->selector()("");
    EXPECT_EQ(reader.calls.back(), "PGN");
    EXPECT_EQ(NMEA::nmeaWithPGN(18446744073709551615u, &byNumber), nullptr);
}

// ---- real recordings ----

namespace {

struct Recorded {
    std::string file;
    // Counted from 1 and including the '#' lines, so it is the line number an editor shows.
    int lineNumber;
    std::string line; // as received, CR LF (or LF alone) included
};

// Reads a log into lines, leaving out those that begin with '#'. A file that cannot be opened
// marks the test as failed and gives an empty list.
std::vector<Recorded> readRecording(const std::string& file)
{
    std::vector<Recorded> lines;
    // Binary mode keeps the CR bytes, on which the acceptance of lines without a checksum depends.
    std::ifstream in(marlix::test::dataPath(QString::fromStdString("nmea/" + file)).toStdString(), std::ios::binary);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(in.good()) << file;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line[0] == '#')
            continue;
        // getline removes the LF, so it is put back; a last line that had none gets one as well.
        lines.push_back({ file, number, line + "\n" });
    }
    return lines;
}

const char* const kRecordings[] = {
    "GPSmap-76S.log", "ac12.log", "bundg_zeus_9-head.log", "hemi-head.log", "humminbird-M37.log",
    "n2kd-183-merrimac-head.log", "nais400-merrimac-head.log", "sample-head.aivdm", "tcp-test.log", "triton400.log",
};

} // namespace

// Every sentence of the recordings goes through the reader's road: cut to the start character,
// zero byte, checksum test, address. Only the damaged lines the logs are known for fail.
TEST(NMEA, RecordedLogs)
{
    // Keyed by file and line number, '#' lines counted, so adding or removing a line at the head
    // of one of these logs means changing the number here.
    const std::set<std::pair<std::string, int>> damaged = {
        { "triton400.log", 19 }, // a GGA cut short with a GLL glued on
        { "tcp-test.log", 10 },  // the tail of a sentence before the first whole one
    };
    std::map<std::string, int> commands;
    int passed = 0;
    for (const char* file : kRecordings) {
        for (const Recorded& r : readRecording(file)) {
            std::string buffer = raw(NMEA::start(r.line));
            const bool valid = NMEA::checkSumValid(buffer, true);
            const bool isDamaged = damaged.count({ r.file, r.lineNumber }) > 0;
            // Works both ways: a sound line that is refused and a damaged line that passes both
            // fail the test.
            EXPECT_EQ(valid, !isDamaged) << r.file << ":" << r.lineNumber << " " << r.line;
            if (!valid)
                continue;
            ++passed;
            const std::optional<std::string> command = NMEA::command(buffer);
            // ASSERT, because the value is dereferenced right after.
            ASSERT_TRUE(command) << r.file << ":" << r.lineNumber;
            ++commands[*command];
            EXPECT_GE(NMEA::count(buffer), 2u) << r.file << ":" << r.lineNumber;
            // Indexes start at 0, so the count itself is the first index past the end.
            EXPECT_EQ(NMEA::parse(buffer, static_cast<std::uint32_t>(NMEA::count(buffer))), std::nullopt);

            // Every fix in these logs lies on the globe, and an empty fix reads as no position.
            std::uint32_t lat = 0;
            if (*command == "GGA")
                lat = 2;
            else if (*command == "RMC")
                lat = 3;
            else if (*command == "GLL")
                lat = 1;
            // lat is the index of the latitude; hemisphere, longitude and its hemisphere follow in
            // the next three fields. 0 is the address and can never hold a latitude, so it marks
            // sentences without a fix.
            if (lat) {
                const float y = NMEA::position(NMEA::field(buffer, lat), NMEA::field(buffer, lat + 1));
                const float x = NMEA::position(NMEA::field(buffer, lat + 2), NMEA::field(buffer, lat + 3));
                if (NMEA::field(buffer, lat).empty()) {
                    EXPECT_EQ(y, kNoPosition);
                } else {
                    EXPECT_TRUE(y > -90 && y < 90) << r.file << ":" << r.lineNumber;
                    EXPECT_TRUE(x > -180 && x < 180) << r.file << ":" << r.lineNumber;
                }
            }
        }
    }
    // Keeps the test from passing on logs that yielded next to nothing. In the loop below,
    // commands[id] creates a 0 for a type that was never seen, which then fails the comparison.
    EXPECT_GT(passed, 400);
    // The sentence types the readers' tables use, all seen through the codec.
    for (const char* id : { "GGA", "RMC", "GLL", "VTG", "RMB", "BWC", "RTE", "BOD", "XTE", "GSV", "GSA", "APB",
             "ZDA", "HDG", "HDM", "HDT", "MWV", "DPT", "DBT", "MTW", "VHW", "VDM" })
        EXPECT_GT(commands[id], 0) << id;
}

TEST(NMEA, RecordedFixes)
{
    // Hand-read fixes of the recordings (degrees and minutes as logged).
    struct Case {
        const char* line;
        // Index of the latitude field, which differs by sentence: 2 in GGA, 3 in RMC, 1 in GLL.
        std::uint32_t field;
        double lat, lon;
    };
    const Case cases[] = {
        { "$GPGGA,030129.00,2638.1726,N,08011.3892,W,1,06,1.5,00016,M,-0028,M,,*50", 2, 26.636210, -80.189820 },
        { "$GPRMC,125106,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S*28", 3, 38.908478, -77.440872 },
        { "$GPGLL,5251.0093,N,00518.8170,E,094736,A,A*43", 1, 52.850155, 5.313617 },
    };
    for (const Case& c : cases) {
        std::string buffer = raw(std::string(c.line) + "\r\n");
        ASSERT_TRUE(NMEA::checkSumValid(buffer, true)) << c.line;
        // For the first case 2638.1726 is 26 + 38.1726 / 60 = 26.636210. The tolerance of 2e-5
        // degrees is about two metres of latitude.
        EXPECT_NEAR(NMEA::position(NMEA::field(buffer, c.field), NMEA::field(buffer, c.field + 1)), c.lat, 2e-5);
        EXPECT_NEAR(NMEA::position(NMEA::field(buffer, c.field + 2), NMEA::field(buffer, c.field + 3)), c.lon, 2e-5);
    }
}

// The 6-bit helpers against gpsd's own decoder: message type, MMSI and the 6-bit texts of the
// single- and two-part messages of the recordings.
TEST(NMEA, SixBitFieldsMatchGpsdecode)
{
    const QString gpsdecode = QStandardPaths::findExecutable(QStringLiteral("gpsdecode"));
    // A missing program fails the test on the CI machine, where a silent skip would go unnoticed;
    // elsewhere the test is skipped.
    if (gpsdecode.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "gpsdecode (gpsd-clients) is missing";
        GTEST_SKIP() << "gpsdecode (gpsd-clients) is not installed";
    }
    for (const char* file : { "sample-head.aivdm", "nais400-merrimac-head.log" }) {
        QProcess peer;
        peer.setStandardInputFile(marlix::test::dataPath(QStringLiteral("nmea/") + QString::fromLatin1(file)));
        peer.start(gpsdecode, {});
        ASSERT_TRUE(peer.waitForFinished(20000));
        const QList<QByteArray> decoded = peer.readAllStandardOutput().split('\n');

        // Our side: assemble the payloads of each message (two-part ones joined).
        std::vector<NMEA::Bits> messages;
        // Bits of the message being assembled, kept from line to line. This relies on the parts of
        // a message following one another in the log without another message between them.
        NMEA::Bits pending;
        for (const Recorded& r : readRecording(file)) {
            std::string buffer = raw(NMEA::start(r.line));
            if (!NMEA::checkSumValid(buffer, false))
                continue;
            // Field 1 is the number of parts, field 2 the number of this part, field 5 the
            // payload. stol throws on text that is no number, which would end the test as failed.
            const long parts = std::stol(NMEA::field(buffer, 1));
            const long part = std::stol(NMEA::field(buffer, 2));
            // A payload character carries six bits. Fill bits at the end of a payload are not
            // removed, which does no harm here because the fields below are read at fixed offsets.
            for (char c : NMEA::field(buffer, 5)) {
                const std::uint8_t v = NMEA::sixBitToBinary(static_cast<unsigned char>(c));
                for (int b = 5; b >= 0; --b)
                    pending.push_back((v >> b) & 1);
            }
            // The last part completes the message; exchange hands the bits over and leaves pending
            // empty for the next one.
            if (part == parts)
                messages.push_back(std::exchange(pending, {}));
        }

        // gpsd holds some messages back (a type 24 half): match its reports to ours by type
        // and MMSI rather than by position.
        std::multimap<std::pair<std::uint32_t, std::uint32_t>, const NMEA::Bits*> ours;
        // The type is in bits 0 to 5 and the MMSI in the 30 bits from 8; the two bits between them
        // are skipped. The map holds pointers into messages, so nothing may be appended to that
        // vector from here on.
        for (const NMEA::Bits& bits : messages)
            ours.emplace(std::make_pair(NMEA::getUnsignedBits(bits, 0, 6), NMEA::getUnsignedBits(bits, 8, 30)), &bits);
        int matched = 0, texts = 0;
        for (const QByteArray& line : decoded) {
            // The split leaves an empty piece after the last line feed.
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject json = QJsonDocument::fromJson(line).object();
            const auto type = static_cast<std::uint32_t>(json.value("type").toInt());
            const auto mmsi = static_cast<std::uint32_t>(json.value("mmsi").toInteger());
            // Several messages can share type and MMSI, and find may return any of them. The texts
            // compared below must therefore be the same in all messages of one station.
            const auto found = ours.find({ type, mmsi });
            ASSERT_NE(found, ours.end()) << file << ": " << line.toStdString();
            ++matched;
            const NMEA::Bits& bits = *found->second;
            // Offsets and lengths are in bits, six to a character: the call sign has 42 / 6 = 7
            // characters, ship name and destination 120 / 6 = 20 each. The name starts at 70 + 42
            // = 112, right behind the call sign.
            if (type == 5) {
                EXPECT_EQ(NMEA::getAsciiBits(bits, 70, 42), json.value("callsign").toString().toStdString());
                EXPECT_EQ(NMEA::getAsciiBits(bits, 112, 120), json.value("shipname").toString().toStdString());
                EXPECT_EQ(NMEA::getAsciiBits(bits, 302, 120), json.value("destination").toString().toStdString());
                ++texts;
            } else if (type == 21) {
                EXPECT_EQ(NMEA::getAsciiBits(bits, 43, 120), json.value("name").toString().toStdString());
                ++texts;
            }
        }
        // Allows for up to three messages that gpsd did not report; a larger gap means that one
        // side lost messages.
        EXPECT_GE(matched + 3, static_cast<int>(messages.size())) << file;
        // Without a type 5 or type 21 message no text would have been compared, and the test would
        // prove nothing about getAsciiBits.
        EXPECT_GT(texts, 0) << file;
    }
}

} // namespace nmea_test
