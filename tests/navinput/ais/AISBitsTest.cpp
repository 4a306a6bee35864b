// The byte-packed AIS bit string against the codec's one-entry-per-bit reader.

#include "navinput/ais/AISBits.h"
#include "navinput/nmea/NMEA.h"

#include <gtest/gtest.h>

#include <random>

namespace marlix {
namespace {

// Every field position and width of a random payload reads the same as NMEA::getUnsignedBits,
// also after fill bits are dropped and more characters appended (the packing across bytes).
TEST(AISBits, FieldsMatchTheBitListReader)
{
    std::mt19937 random(1371);
    const std::string alphabet = "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVW`abcdefghijklmnopqrstuvw";
    for (int round = 0; round < 40; ++round) {
        AISBits packed;
        NMEA::Bits list;
        for (int fragment = 0; fragment < 3; ++fragment) {
            std::string payload;
            const int n = std::uniform_int_distribution<int>(0, 30)(random);
            for (int i = 0; i < n; ++i)
                payload.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, 63)(random)]);
            ASSERT_TRUE(packed.appendPayload(payload));
            for (unsigned char c : payload) {
                const std::uint8_t v = NMEA::sixBitToBinary(c);
                for (int b = 5; b >= 0; --b)
                    list.push_back((v >> b) & 1);
            }
            const std::size_t fill = std::uniform_int_distribution<std::size_t>(0, 5)(random);
            packed.removeLast(fill);
            list.resize(list.size() - std::min(fill, list.size()));
        }
        ASSERT_EQ(packed.size(), list.size());
        for (std::size_t start = 0; start <= list.size() + 1; start += 3) {
            for (std::size_t width : {1u, 2u, 6u, 9u, 10u, 12u, 27u, 28u, 30u, 32u}) {
                ASSERT_EQ(packed.getUnsigned(start, width), NMEA::getUnsignedBits(list, start, width))
                    << "start " << start << " width " << width;
            }
        }
    }
}

TEST(AISBits, SignedFieldsAndText)
{
    AISBits bits;
    // "w" is 63: six ones; "0" is 0; "7" is 000111.
    ASSERT_TRUE(bits.appendPayload("wwwww07"));
    EXPECT_EQ(bits.getSigned(0, 28), -1);
    EXPECT_EQ(bits.getSigned(1, 6), -1);
    EXPECT_EQ(bits.getSigned(26, 6), -4);          // 1111 00
    EXPECT_EQ(bits.getSigned(30, 6), 0);
    EXPECT_EQ(bits.getSigned(38, 4), 7);           // 0111
    EXPECT_EQ(bits.getSigned(39, 3), -1);          // 111
    EXPECT_EQ(bits.getUnsigned(26, 6), 60u);

    // Six-bit ASCII: "@" reads as a space and is trimmed at both ends; a field cut short by the
    // end of the string gives the characters that are there.
    AISBits text;
    const auto six = [](char c) { return static_cast<char>(c >= 64 ? c - 64 : c); };
    std::string payload;
    for (char c : std::string("@@AB@C@@")) {
        const unsigned v = static_cast<unsigned char>(six(c));
        payload.push_back(static_cast<char>(v + 48 + (v > 39 ? 8 : 0)));
    }
    ASSERT_TRUE(text.appendPayload(payload));
    EXPECT_EQ(text.getText(0, 48), "AB C");
    EXPECT_EQ(text.getText(0, 120), "AB C");
    EXPECT_EQ(text.getText(48, 6), "");
}

TEST(AISBits, RefusesWhatIsNotArmouredAndStaysBounded)
{
    AISBits bits;
    ASSERT_TRUE(bits.appendPayload("15"));
    for (const char* bad : {"1X", "1_", "1 ", "1,", "\x80"}) {
        EXPECT_FALSE(bits.appendPayload(bad)) << bad;
        EXPECT_EQ(bits.size(), 12u) << "a refused payload appends nothing";
    }
    EXPECT_FALSE(bits.appendPayload(std::string(AISBits::kMaxBits / 6, '0')));
    EXPECT_EQ(bits.size(), 12u);
    // Fields outside the string read 0; removing more than there is empties it.
    EXPECT_EQ(bits.getUnsigned(8, 5), 0u);
    EXPECT_EQ(bits.getUnsigned(0, 33), 0u);
    bits.removeLast(100);
    EXPECT_TRUE(bits.empty());
    ASSERT_TRUE(bits.appendPayload("w"));
    EXPECT_EQ(bits.getUnsigned(0, 6), 63u);
}

} // namespace
} // namespace marlix
