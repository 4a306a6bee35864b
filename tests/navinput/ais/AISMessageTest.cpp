// Decoding of message types 1-3, 5, 18 and 24: scaling, "not available" values, short messages.

#include "navinput/ais/AISAssembler.h"
#include "navinput/ais/AISMessage.h"
#include "navinput/ais/AISTestEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace marlix::ais_message_test {
namespace {

using test::AISTestEncoder;

// Decodes an encoded message, first shortened by dropBits to imitate one that was cut off. It uses
// EXPECT because ASSERT only works in functions that return void.
std::optional<AISMessage> decode(const AISTestEncoder& e, std::size_t dropBits = 0)
{
    AISBits bits;
    EXPECT_TRUE(bits.appendPayload(e.payload()));
    // The fill bits go first, so dropBits counts from the true end: 168 bits less 31 leaves 137.
    bits.removeLast(std::stoul(e.fillBits()) + dropBits);
    return AISMessage::decode(bits);
}

// 181 and 91 degrees in 1/600000 degree, each just outside its valid range.
constexpr std::int64_t kLonNA = 108600000, kLatNA = 54600000;

TEST(AISMessage, PositionReportFields)
{
    // raw speed, lon, lat, course, heading -> stored speed, course, heading, lon, lat
    struct Case {
        // The raw fields go to the encoder, the rest are the expected results; what names the row
        // in a failure message.
        const char* what;
        std::int64_t speed, lon, lat, course, heading;
        float sog, cog, hdg;
        double x, y;
    };
    // Short names keep the table rows readable. N widens from float to double without change, so
    // the later test of c.x against N is exact.
    const float M = AISMessage::kMissing, N = kNoPosition;
    // The rows sit on both sides of each limit: speed 1019 is a value and 1020 is missing, course
    // 3599 against 3600, heading 359 against 360, longitude 108000000 against 108000001.
    const Case cases[] = {
        {"typical", 123, -74037230, 29028980, 2240, 215, 12.3f, 224.0f, 215.0f, -74037230 / 600000.0, 29028980 / 600000.0},
        {"speed 1023 and course 3600 not available", 1023, 600000, 600000, 3600, 511, M, M, M, 1.0, 1.0},
        {"speed 1019, heading 359", 1019, 600000, -600000, 3599, 359, 101.9f, 359.9f, 359.0f, 1.0, -1.0},
        {"speed 1020 is not available", 1020, 600000, 600000, 0, 360, M, 0.0f, M, 1.0, 1.0},
        {"-1 in 28 bits is -1/600000 degree", 0, -1, 0, 0, 0, 0.0f, 0.0f, 0.0f, -1.0 / 600000, 0.0},
        {"both coordinates not available", 10, kLonNA, kLatNA, 10, 10, 1.0f, 1.0f, 10.0f, N, N},
        {"longitude alone not available is no position", 10, kLonNA, 600000, 10, 10, 1.0f, 1.0f, 10.0f, N, N},
        {"latitude alone not available is no position", 10, 600000, kLatNA, 10, 10, 1.0f, 1.0f, 10.0f, N, N},
        {"out of range is no position", 10, 108000001, 600000, 10, 10, 1.0f, 1.0f, 10.0f, N, N},
        {"the limits are positions", 10, -108000000, 54000000, 10, 10, 1.0f, 1.0f, 10.0f, -180.0, 90.0},
    };
    for (const Case& c : cases) {
        for (unsigned type : {1u, 2u, 3u, 18u}) {
            // positionB takes no heading, so the heading column is unused for type 18 and the
            // decoded heading must be missing.
            const AISTestEncoder e = type == 18 ? AISTestEncoder::positionB(366123456, c.speed, c.lon, c.lat, c.course)
                                                : AISTestEncoder::positionA(type, 366123456, c.speed, c.lon, c.lat,
                                                                            c.course, c.heading);
            const auto m = decode(e);
            ASSERT_TRUE(m) << c.what;
            SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
            EXPECT_EQ(m->kind, AISMessage::Kind::PositionReport);
            EXPECT_EQ(m->type, type);
            EXPECT_EQ(m->mmsi, 366123456u);
            EXPECT_EQ(m->speed, c.sog);
            EXPECT_FLOAT_EQ(m->course, c.cog);
            EXPECT_EQ(m->heading, type == 18 ? M : c.hdg);
            // The raw longitude is kept even when there is no position, so 108600000 still reads
            // back as sent.
            EXPECT_EQ(m->longitudeRaw, c.lon);
            EXPECT_EQ(m->hasPosition(), c.x != N);
            // Single precision: 1e-7 of the value.
            EXPECT_NEAR(m->position.x, c.x, std::max(std::fabs(c.x) * 1e-7, 1e-12));
            // The tolerance scales with the value, about 5e-6 at 48.38 degrees. The 1e-12 floor
            // matters where zero is expected, as the scaled part is then zero.
            EXPECT_NEAR(m->position.y, c.y, std::max(std::fabs(c.y) * 1e-7, 1e-12));
        }
    }
}

TEST(AISMessage, StaticDataAndDimensions)
{
    const auto m5 = decode(AISTestEncoder::staticVoyage(351759000, "3FOF8", "EVER DIADEM", 70, 20, 5, 1, 31, "NEW YORK"));
    ASSERT_TRUE(m5);
    EXPECT_EQ(m5->kind, AISMessage::Kind::StaticVoyage);
    EXPECT_EQ(m5->callSign, "3FOF8");
    EXPECT_EQ(m5->name, "EVER DIADEM");
    EXPECT_EQ(m5->destination, "NEW YORK");
    EXPECT_EQ(m5->shipType, 70u);
    EXPECT_EQ(m5->lengthFeet(), 82u);  // 25 m = 82.021 ft, cut
    EXPECT_EQ(m5->beamFeet(), 104u);   // 32 m = 104.987 ft, cut
    // x comes from the fourth dimension (31 m) and y from the first (20 m). Unlike length and
    // beam, these keep their fraction.
    EXPECT_NEAR(m5->referencePointFeet().x, 31 * 3.28084, 1e-4);
    EXPECT_NEAR(m5->referencePointFeet().y, 20 * 3.28084, 1e-4);

    AISTestEncoder partA(168);
    partA.put(0, 6, 24).put(8, 30, 271041815).put(38, 2, 0).text(40, 120, "PROGUY");
    const auto a = decode(partA);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, AISMessage::Kind::StaticData);
    EXPECT_EQ(a->part, 0u);
    EXPECT_EQ(a->name, "PROGUY");

    AISTestEncoder partB(168);
    // Part B puts the ship type at bit 40 and the call sign at bit 90, 42 bits for 7 characters.
    partB.put(0, 6, 24).put(8, 30, 271041815).put(38, 2, 1).put(40, 8, 60).text(90, 42, "TC6163");
    partB.put(132, 9, 0).put(141, 9, 15).put(150, 6, 0).put(156, 6, 5);
    const auto b = decode(partB);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->part, 1u);
    EXPECT_EQ(b->shipType, 60u);
    EXPECT_EQ(b->callSign, "TC6163");
    // 0 + 15 m is 49.2 ft and 0 + 5 m is 16.4 ft, again cut.
    EXPECT_EQ(b->lengthFeet(), 49u);
    EXPECT_EQ(b->beamFeet(), 16u);
    // An absent name stays empty, so it can be told from a name that was received.
    EXPECT_TRUE(b->name.empty());
}

// A message of a decoded type that is shorter than its fields is not decoded: its missing
// fields would read as zeros and put a target at 0 N 0 E.
TEST(AISMessage, ShortMessagesAreNotDecoded)
{
    const AISTestEncoder a = AISTestEncoder::positionA(1, 123456789, 50, 600000, 600000, 100, 10);
    EXPECT_EQ(decode(a, 168 - 137)->kind, AISMessage::Kind::PositionReport);  // through the heading
    // One bit less cuts into the 9-bit heading, and the whole message is given up rather than just
    // that field.
    EXPECT_EQ(decode(a, 168 - 136)->kind, AISMessage::Kind::Other);
    // The type 18 course fills bits 112 to 123, so 123 bits lack its last one.
    EXPECT_EQ(decode(AISTestEncoder::positionB(123456789, 50, 600000, 600000, 100), 168 - 123)->kind,
              AISMessage::Kind::Other);
    const AISTestEncoder five = AISTestEncoder::staticVoyage(1, "A", "B", 1, 1, 1, 1, 1, "C");
    // The destination ends at bit 421, so 422 bits are enough although the full message has 424;
    // 300 bits end before the destination begins.
    EXPECT_EQ(decode(five, 424 - 422)->kind, AISMessage::Kind::StaticVoyage);
    EXPECT_EQ(decode(five, 424 - 300)->kind, AISMessage::Kind::Other);
    AISTestEncoder partB(168);
    partB.put(0, 6, 24).put(8, 30, 1).put(38, 2, 1);
    // The last dimension is 6 bits at 156 and needs 162 bits in all.
    EXPECT_EQ(decode(partB, 168 - 161)->kind, AISMessage::Kind::Other);

    // Too short for an MMSI: nothing at all; another type: its number and MMSI only.
    EXPECT_FALSE(decode(a, 168 - 37));
    AISTestEncoder four(168);
    four.put(0, 6, 4).put(8, 30, 3669702);
    const auto m4 = decode(four);
    ASSERT_TRUE(m4);
    // The result exists but holds no decoded fields, so callers must check decoded() as well as
    // the optional.
    EXPECT_FALSE(m4->decoded());
    EXPECT_EQ(m4->mmsi, 3669702u);
}

TEST(AISMessage, CanonicalFormEscapesText)
{
    // The call sign is A"B and the name is C\D, the two characters that JSON strings have to
    // escape.
    const auto m = decode(AISTestEncoder::staticVoyage(1, "A\"B", "C\\D", 1, 1, 1, 1, 1, ""));
    ASSERT_TRUE(m);
    // The whole string is compared, so key order counts too. Dimensions stay in metres beside the
    // feet: 1 + 1 = 2 m is 6.56 ft, cut to 6. Empty texts are written as "" rather than left out.
    EXPECT_EQ(m->canonical(),
              "{\"type\":5,\"mmsi\":1,\"channel\":\"\",\"own\":false,\"decoded\":true,\"shipname\":\"C\\\\D\","
              "\"callsign\":\"A\\\"B\",\"shiptype\":1,\"to_bow\":1,\"to_stern\":1,\"to_port\":1,\"to_starboard\":1,"
              "\"length_ft\":6,\"beam_ft\":6,\"destination\":\"\"}");
}

} // namespace
} // namespace marlix::ais_message_test
