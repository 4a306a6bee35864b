/*
 * A plain struct of header fields and raw packed values is turned into one byte vector holding a
 * complete message, from the GRIB mark to the end mark. Numbers go out high octet first, signed
 * ones as sign and magnitude, the reference value as an IBM float. The sections follow each other
 * in file order, and the total length is patched in last, once the size is known. Values are not
 * checked against the grid or the bitmap, so an inconsistent description yields an equally
 * inconsistent message.
 */
#pragma once
// Builds small GRIB edition 1 messages for tests: each field of sections 1 to 4 can be set,
// so a test shows exactly the octets that matter to it.

#include <cmath>
#include <cstdint>
#include <vector>

namespace marlix::test {

// The defaults agree with each other: 2 by 2 points, one degree apart, from 10 to 9 degrees
// latitude and 0 to 1 degree longitude. They hold no packed values, so a test supplies its own.
struct Grib1Build {
    // Section 1.
    std::uint8_t tableVersion = 2;
    std::uint8_t centre = 7;  // NCEP: WMO parameter numbers
    std::uint8_t process = 96;
    std::uint8_t gridIdentification = 255;
    bool withGrid = true;
    std::uint8_t parameter = 33;
    std::uint8_t levelType = 1;
    std::uint16_t level = 0;
    int year = 2024;
    int month = 1;
    int day = 15;
    int hour = 0;
    int minute = 0;
    std::uint8_t timeUnit = 1;
    std::uint16_t p1 = 0;  // one octet unless timeRange is 10
    std::uint8_t p2 = 0;
    std::uint8_t timeRange = 0;
    int decimalScale = 0;

    // Section 2 (latitudes and longitudes in millidegrees).
    std::uint8_t gridType = 0;
    std::uint16_t ni = 2;
    std::uint16_t nj = 2;
    int la1 = 10000;
    int lo1 = 0;
    int la2 = 9000;
    int lo2 = 1000;
    std::uint8_t resolutionFlags = 0x80;
    std::uint16_t di = 1000;
    std::uint16_t dj = 1000;
    std::uint8_t scanningMode = 0;

    // Section 3: one bit per point when not empty.
    std::vector<bool> bitmap;
    std::uint16_t bitmapTable = 0;

    // Section 4.
    std::uint8_t dataFlags = 0;  // upper four bits of octet 4
    int binaryScale = 0;
    double reference = 0.0;      // written as an IBM float
    std::uint8_t bitsPerValue = 8;
    // Raw integers as stored, before any scaling; bits above bitsPerValue are dropped when they
    // are written.
    std::vector<std::uint32_t> packed;

    bool end7777 = true;
};

// Scales the value by 16 until it lies in [1/16, 1), counting the steps in an exponent biased by
// 64. 1.0 becomes 1/16 with exponent 65, giving 0x41100000. Fraction bits beyond 24 are cut off,
// not rounded.
inline std::uint32_t ibmFromDouble(double v)
{
    // Zero can never be scaled up to 1/16, so the second loop would not end.
    if (v == 0.0)
        return 0;
    std::uint32_t sign = v < 0 ? 0x80000000u : 0;
    v = std::fabs(v);
    int e = 64;
    while (v >= 1.0) {
        v /= 16.0;
        ++e;
    }
    while (v < 1.0 / 16.0) {
        v *= 16.0;
        --e;
    }
    return sign | (std::uint32_t(e) << 24) | std::uint32_t(v * 16777216.0);
}

// The top bit of the field carries the sign: -5 in 16 bits is 0x8005, not two's complement. The
// magnitude must fit in width - 1 bits.
inline std::uint32_t signMagnitude(int v, int width)
{
    const std::uint32_t size = std::uint32_t(v < 0 ? -v : v);
    return v < 0 ? (size | (1u << (width - 1))) : size;
}

inline std::vector<std::uint8_t> buildGrib1(const Grib1Build& b)
{
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t v, int octets) {
        for (int i = octets - 1; i >= 0; --i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto setLength = [&](std::size_t at, std::uint32_t length) {
        out[at] = std::uint8_t(length >> 16);
        out[at + 1] = std::uint8_t(length >> 8);
        out[at + 2] = std::uint8_t(length);
    };
    out = {'G', 'R', 'I', 'B', 0, 0, 0, 1};

    // Section 1, 28 octets.
    const std::size_t s1 = out.size();
    put(28, 3);
    put(b.tableVersion, 1);
    put(b.centre, 1);
    put(b.process, 1);
    put(b.gridIdentification, 1);
    put((b.withGrid ? 0x80 : 0) | (b.bitmap.empty() ? 0 : 0x40), 1);
    put(b.parameter, 1);
    put(b.levelType, 1);
    put(b.level, 2);
    // Year 2024 gives century 21 and year 24, while 2000 gives century 20 and year 100, since a
    // century's years run from 1 to 100.
    const int century = (b.year - 1) / 100 + 1;
    put(std::uint32_t(b.year - (century - 1) * 100), 1);
    put(std::uint32_t(b.month), 1);
    put(std::uint32_t(b.day), 1);
    put(std::uint32_t(b.hour), 1);
    put(std::uint32_t(b.minute), 1);
    put(b.timeUnit, 1);
    // Range 10 spreads p1 over both octets, so p2 is ignored; the section length stays the same.
    if (b.timeRange == 10) {
        put(b.p1, 2);
    } else {
        put(b.p1 & 0xFF, 1);
        put(b.p2, 1);
    }
    put(b.timeRange, 1);
    put(0, 2);  // number in average
    put(0, 1);  // missing from average
    put(std::uint32_t(century), 1);
    put(0, 1);  // sub-centre
    put(signMagnitude(b.decimalScale, 16), 2);
    setLength(s1, std::uint32_t(out.size() - s1));

    if (b.withGrid) {
        const std::size_t s2 = out.size();
        put(32, 3);
        put(0, 1);
        put(255, 1);
        put(b.gridType, 1);
        put(b.ni, 2);
        put(b.nj, 2);
        put(signMagnitude(b.la1, 24), 3);
        put(signMagnitude(b.lo1, 24), 3);
        put(b.resolutionFlags, 1);
        put(signMagnitude(b.la2, 24), 3);
        put(signMagnitude(b.lo2, 24), 3);
        put(b.di, 2);
        put(b.dj, 2);
        put(b.scanningMode, 1);
        put(0, 4);
        setLength(s2, std::uint32_t(out.size() - s2));
    }

    if (!b.bitmap.empty()) {
        const std::size_t s3 = out.size();
        const std::size_t bytes = (b.bitmap.size() + 7) / 8;
        const std::size_t padded = bytes + (bytes % 2);  // even section length
        put(std::uint32_t(6 + padded), 3);
        // The padding counts as unused bits: four points take one octet, padded to two, which
        // leaves 12 unused.
        put(std::uint32_t(padded * 8 - b.bitmap.size()), 1);
        put(b.bitmapTable, 2);
        std::vector<std::uint8_t> bits(padded, 0);
        for (std::size_t k = 0; k < b.bitmap.size(); ++k)
            if (b.bitmap[k])
                bits[k / 8] |= std::uint8_t(0x80 >> (k % 8));
        out.insert(out.end(), bits.begin(), bits.end());
        (void)s3;
    }

    const std::size_t s4 = out.size();
    const std::size_t packedBits = b.packed.size() * b.bitsPerValue;
    std::size_t dataBytes = (packedBits + 7) / 8;
    // Keeps the section length even. Four 8-bit values make 11 + 4 = 15, so a fifth data octet is
    // added and 8 bits are unused; the count never exceeds 15 and fits its half octet.
    if ((11 + dataBytes) % 2)
        ++dataBytes;
    const std::uint32_t unused = std::uint32_t(dataBytes * 8 - packedBits);
    put(std::uint32_t(11 + dataBytes), 3);
    put(std::uint32_t(b.dataFlags << 4) | (unused & 0x0F), 1);
    put(signMagnitude(b.binaryScale, 16), 2);
    put(ibmFromDouble(b.reference), 4);
    put(b.bitsPerValue, 1);
    std::vector<std::uint8_t> data(dataBytes, 0);
    std::size_t bit = 0;
    for (std::uint32_t x : b.packed) {
        // Values are packed back to back, highest bit first, and may straddle octets.
        for (int i = b.bitsPerValue - 1; i >= 0; --i, ++bit)
            if ((std::uint64_t(x) >> i) & 1)
                data[bit / 8] |= std::uint8_t(0x80 >> (bit % 8));
    }
    out.insert(out.end(), data.begin(), data.end());
    (void)s4;

    if (b.end7777)
        out.insert(out.end(), {'7', '7', '7', '7'});
    else
        out.insert(out.end(), {'0', '0', '0', '0'});
    // Must come after the end mark, whose four octets count in the total.
    setLength(4, std::uint32_t(out.size()));
    return out;
}

inline void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace marlix::test
