#pragma once
// Builds AIS payloads field by field for tests: set fields at their bit offsets, then armour.

#include <cstdint>
#include <string>
#include <vector>

namespace marlix::test {

class AISTestEncoder {
public:
    explicit AISTestEncoder(std::size_t bits) : bits_(bits, 0) {}

    // `width` bits of `value` (two's complement for negative values) from `start`.
    AISTestEncoder& put(std::size_t start, std::size_t width, std::int64_t value)
    {
        for (std::size_t i = 0; i < width; ++i)
            bits_.at(start + i) = static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> (width - 1 - i)) & 1);
        return *this;
    }
    // Six-bit ASCII text, padded with "@".
    AISTestEncoder& text(std::size_t start, std::size_t width, const std::string& s)
    {
        for (std::size_t i = 0; i * 6 < width; ++i) {
            const unsigned char c = i < s.size() ? static_cast<unsigned char>(s[i]) : '@';
            put(start + i * 6, 6, c >= 64 ? c - 64 : c);
        }
        return *this;
    }

    // The armoured payload; fillBits() zero bits pad it to whole characters.
    std::string payload() const
    {
        std::string out;
        for (std::size_t at = 0; at < bits_.size(); at += 6) {
            unsigned v = 0;
            for (std::size_t i = 0; i < 6; ++i)
                v = (v << 1) | (at + i < bits_.size() ? bits_[at + i] : 0);
            out.push_back(static_cast<char>(v + 48 + (v > 39 ? 8 : 0)));
        }
        return out;
    }
    std::string fillBits() const { return std::to_string((6 - bits_.size() % 6) % 6); }

    // A class A position report (168 bits): raw speed (1/10 kn), longitude and latitude
    // (1/10000 minute), course (1/10 degree), heading (degrees).
    static AISTestEncoder positionA(unsigned type, std::uint32_t mmsi, std::int64_t speed, std::int64_t lon,
                                    std::int64_t lat, std::int64_t course, std::int64_t heading)
    {
        AISTestEncoder e(168);
        e.put(0, 6, type).put(8, 30, mmsi).put(50, 10, speed).put(61, 28, lon).put(89, 27, lat);
        e.put(116, 12, course).put(128, 9, heading);
        return e;
    }
    // A class B position report, type 18 (168 bits).
    static AISTestEncoder positionB(std::uint32_t mmsi, std::int64_t speed, std::int64_t lon, std::int64_t lat,
                                    std::int64_t course)
    {
        AISTestEncoder e(168);
        e.put(0, 6, 18).put(8, 30, mmsi).put(46, 10, speed).put(57, 28, lon).put(85, 27, lat).put(112, 12, course);
        e.put(124, 9, 511);
        return e;
    }
    // Static and voyage data, type 5 (424 bits).
    static AISTestEncoder staticVoyage(std::uint32_t mmsi, const std::string& callSign, const std::string& name,
                                       unsigned shipType, unsigned bow, unsigned stern, unsigned port,
                                       unsigned starboard, const std::string& destination)
    {
        AISTestEncoder e(424);
        e.put(0, 6, 5).put(8, 30, mmsi).text(70, 42, callSign).text(112, 120, name).put(232, 8, shipType);
        e.put(240, 9, bow).put(249, 9, stern).put(258, 6, port).put(264, 6, starboard).text(302, 120, destination);
        return e;
    }

private:
    std::vector<std::uint8_t> bits_;
};

} // namespace marlix::test
