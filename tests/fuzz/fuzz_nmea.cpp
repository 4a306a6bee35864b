// Feeds arbitrary bytes through the NMEA codec the way a reader does (cut to the start
// character, zero byte, checksum test, address, fields) and through every field parser, and
// checks the codec's own promises on the way.

#include "FuzzCheck.h"

#include "navinput/nmea/NMEA.h"

#include <cmath>
#include <cstring>
#include <string>

using marlix::NMEA;

using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    for (bool acceptWithoutChecksum : { false, true }) {
        std::string buffer(NMEA::start(input));
        buffer.push_back('\0');
        const bool valid = NMEA::checkSumValid(buffer, acceptWithoutChecksum);
        const std::string_view text(buffer.c_str());
        if (valid) {
            check(!text.empty() && (text[0] == '$' || text[0] == '!'));
            check(text.find('*') == std::string_view::npos);
            // What we write passes our own test.
            if (text.find_first_of("\r\n") == std::string_view::npos) {
                std::string written = NMEA::withChecksum(text);
                written.push_back('\0');
                check(NMEA::checkSumValid(written, false));
                check(std::string_view(written.c_str()) == text);
            }
        }

        const std::size_t fields = NMEA::count(buffer);
        for (std::uint32_t i = 0; i < fields; ++i)
            check(NMEA::parse(buffer, i).has_value());
        check(!NMEA::parse(buffer, static_cast<std::uint32_t>(fields)).has_value());

        NMEA::prefix(buffer);
        NMEA::talker(buffer);
        NMEA::command(buffer);
        const NMEA::Table table;
        check(NMEA::nmeaWithData(buffer, &table) == nullptr);

        for (std::uint32_t i = 0; i + 1 < fields && i < 24; ++i) {
            const std::string value = NMEA::field(buffer, i);
            const std::string hemisphere = NMEA::field(buffer, i + 1);
            const bool latitude = !hemisphere.empty() && (hemisphere[0] == 'N' || hemisphere[0] == 'S');
            marlix::fuzz::checkCoordinate(NMEA::position(value, hemisphere), latitude ? 90.0 : 180.0);
            const auto date = NMEA::dateFromUtc(value);
            check(date.has_value() == !NMEA::formatUtcToLocal(value).empty());
        }
    }

    // Free text through the name and hexadecimal helpers, at every offset.
    const std::string named = NMEA::name(input);
    check(named.size() <= input.size());
    for (std::size_t i = 0; i <= size && i < 64; ++i) {
        NMEA::parseUInt8HexValue(input, i);
        NMEA::parseUInt16HexValue(input, i);
        NMEA::parseUInt32HexValue(input, i);
        NMEA::parseUInt64HexValue(input, i);
        const std::string s = NMEA::parseStringHexValue(input, i, size);
        check(s.find('@') == std::string::npos);
    }

    // The bytes as an AIS payload.
    NMEA::Bits bits;
    bits.reserve(size * 6);
    for (unsigned char c : input) {
        const std::uint8_t v = NMEA::sixBitToBinary(c);
        check(v < 64);
        for (int b = 5; b >= 0; --b)
            bits.push_back((v >> b) & 1);
    }
    if (size >= 2) {
        const std::size_t start = data[0];
        const std::size_t n = data[1];
        NMEA::getUnsignedBits(bits, start, n);
        const std::string s = NMEA::getAsciiBits(bits, start, n);
        check(s.size() <= n / 6 + 1);
    }
    return 0;
}
