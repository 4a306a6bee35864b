/*
 * Reads GRIB edition 1 messages one by one from a byte buffer and turns each into a record of
 * header fields plus a flat array of doubles. One read runs in a fixed order: find the message,
 * decode section 1, decode the grid, then unpack bitmap and data. The stages share the record: the
 * grid stage finds its section from pdsLength, and the data stage starts at bitCursor and needs
 * gridValid. Damaged or unsupported messages still count as read and carry an error text, so the
 * caller can go on to the next. The remaining functions turn decoded fields into positions and
 * times, or load the file.
 */
#include "weather/Grib1Decoder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace marlix {

namespace {

// Section 0 (8) + the shortest section 1 (28) + the shortest section 4 (11) + section 5 (4).
constexpr std::uint32_t minimumMessageLength = 8 + 28 + 11 + 4;

// Unsigned big-endian number of `count` octets at byte `at` of the message; the caller has
// checked that they lie inside it.
std::uint32_t octets(const Grib1Message& m, std::size_t at, int count)
{
    // Holds at most 4 octets; with more, the first ones would be shifted out. Example: 01 02 03
    // gives 0x010203 = 66051.
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | m.bytes[at + std::size_t(i)];
    return v;
}

// A 24-bit latitude or longitude in millidegrees, sign and magnitude.
double angle24(const Grib1Message& m, std::size_t at)
{
    // Example: 0x8005DC has the sign bit set and magnitude 1500, so the angle is -1.5 degrees.
    return grib1SignMagnitude(octets(m, at, 3), 24) * 0.001;
}

// The format must use %llu, since both arguments arrive as unsigned long long whatever the caller
// passes. A format with a single %llu ignores b. Text beyond 159 characters is cut.
std::string describe(const char* fmt, unsigned long long a, unsigned long long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Returns false so that a decoding stage can record its reason and leave in one return statement.
bool fail(Grib1Message& m, std::string reason)
{
    m.error = std::move(reason);
    return false;
}

// Offset of the next "GRIB" mark at or after `from`, or size when there is none.
std::size_t findMark(const std::uint8_t* data, std::size_t size, std::size_t from)
{
    static constexpr std::uint8_t mark[4] = {'G', 'R', 'I', 'B'};
    if (from >= size)
        return size;
    // std::search returns data + size when nothing matches, so the difference below is then size,
    // the "none" answer.
    const std::uint8_t* hit = std::search(data + from, data + size, mark, mark + 4);
    return std::size_t(hit - data);
}

// Where section 2 begins: right after section 1, taken as at least 28 octets long.
std::size_t gridSectionStart(const Grib1Message& m)
{
    // Must use the same minimum of 28 as grib1DecodeProductDefinition, or the two would disagree
    // on where section 1 ends.
    return 8 + std::max<std::size_t>(m.pdsLength, 28);
}

// The section end for bounds: everything before the "7777" of section 5.
std::size_t sectionsEnd(const Grib1Message& m)
{
    // Needs a totalLength of at least 4, or the unsigned subtraction wraps; the minimum length
    // check on reading guarantees it.
    return m.totalLength - 4;
}

// Whether a stored increment agrees with the corners it should span: the stored value has
// millidegree resolution, so each step may be off by half a millidegree.
bool incrementAgrees(double stored, double span, std::uint32_t count)
{
    if (count < 2)
        return true;
    // Example: 31 points over 10 degrees have a true step of 0.3333, stored as 0.333. Over 30
    // steps that spans 9.99, off by 0.01, well within the tolerance of 0.032.
    const double steps = double(count - 1);
    return stored > 0.0 && std::fabs(stored * steps - span) <= 0.001 * steps + 0.002;
}

void workOutIncrements(Grib1Message& m)
{
    // Without this flag the stored increments are ignored and the steps come from the corners.
    const bool given = (m.resolutionFlags & 0x80) != 0;
    // Longitude span in the scanning direction, into [0, 360).
    double lonSpan = (m.scanningMode & 0x80) ? m.lo1 - m.lo2 : m.lo2 - m.lo1;
    // Handles grids across the zero meridian: eastward from 350 to 10 gives -340, which becomes
    // 20.
    lonSpan = std::fmod(lonSpan, 360.0);
    if (lonSpan < 0.0)
        lonSpan += 360.0;
    const double derivedDi = m.ni > 1 ? lonSpan / double(m.ni - 1) : 0.0;
    const double storedDi = m.rawDi * 0.001;
    // The raw value 0xFFFF means "missing". When the stored step contradicts the corners, the
    // corners win and incrementsDerived records it.
    if (given && m.rawDi != 0xFFFF && incrementAgrees(storedDi, lonSpan, m.ni)) {
        m.di = storedDi;
    } else {
        m.di = derivedDi;
        m.incrementsDerived = m.ni > 1;
    }
    if (m.dataRepresentation != 0)
        return;  // octets 26-27 are not an increment for the other types
    const double latSpan = std::fabs(m.la2 - m.la1);
    const double derivedDj = m.nj > 1 ? latSpan / double(m.nj - 1) : 0.0;
    const double storedDj = m.rawDj * 0.001;
    if (given && m.rawDj != 0xFFFF && incrementAgrees(storedDj, latSpan, m.nj)) {
        m.dj = storedDj;
    } else {
        m.dj = derivedDj;
        // Keeps a true set by the longitude step: one derived direction is enough.
        m.incrementsDerived = m.incrementsDerived || m.nj > 1;
    }
    // A single row or column keeps the stored step (it only sizes the cell).
    if (m.ni == 1 && given && m.rawDi != 0xFFFF)
        m.di = storedDi;
    if (m.nj == 1 && given && m.rawDj != 0xFFFF && !(m.rawDj & 0x8000))
        m.dj = storedDj;
}

// Reads `width` (0 to 32) bits at bit `bit` of the span [begin, end) of the message.
struct BitReader {
    const std::uint8_t* base;  // first byte of the packed values
    std::size_t available;     // bytes from base to the end of the message

    // Loads 8 bytes from the one holding the first bit, shifts the earlier bits out at the top and
    // moves the wanted ones down. With a shift of up to 7 and a width of up to 32, at most 39 of
    // the 64 bits matter. Example: bit 12, width 4 reads byte 1 with shift 4, giving its low half.
    std::uint32_t read(std::uint64_t bit, unsigned width) const
    {
        // Must come first: the final shift would be by 64, which is undefined for a 64-bit word.
        if (width == 0)
            return 0;
        const std::size_t byte = std::size_t(bit >> 3);
        const unsigned shift = unsigned(bit & 7);
        std::uint64_t word = 0;
        // Near the end of the message, zeros stand in for the bytes past it, so the 8-byte load
        // stays inside the span.
        if (byte + 8 <= available) {
            for (int i = 0; i < 8; ++i)
                word = (word << 8) | base[byte + std::size_t(i)];
        } else {
            for (std::size_t i = 0; i < 8; ++i)
                word = (word << 8) | (byte + i < available ? base[byte + i] : 0);
        }
        return std::uint32_t((word << shift) >> (64 - width));
    }
};

} // namespace

// Base-16 exponent biased by 64, with a 24-bit fraction below 1. Example: 0x42640000 has exponent
// 66 and fraction 6553600, so 6553600 x 2^(8 - 24) = 100. The result is exact, since a double
// holds 24 bits easily.
double grib1IbmFloat(std::uint32_t bits)
{
    const bool negative = (bits & 0x80000000u) != 0;
    const int exponent = int((bits >> 24) & 0x7F);
    const std::uint32_t fraction = bits & 0x00FFFFFFu;
    const double value = std::ldexp(double(fraction), 4 * (exponent - 64) - 24);
    return negative ? -value : value;
}

// Not two's complement: the top bit is the sign, the rest the size. With width 16, 0x8003 is -3,
// and 0x8000 is plain 0.
int grib1SignMagnitude(std::uint32_t bits, int width)
{
    const std::uint32_t signBit = 1u << (width - 1);
    const int size = int(bits & (signBit - 1));
    return (bits & signBit) ? -size : size;
}

// Each call moves the input position forward, at least past the mark it found or to the end, so a
// loop over a damaged file still ends.
int grib1FindAndReadMessage(Grib1Input& input, Grib1Message& m)
{
    // Fresh record, but keep the value buffer's memory for the next grid.
    std::vector<double> keep = std::move(m.values);
    // Drops the previous grid's values while keeping the capacity, so a message that fails early
    // shows no old data.
    keep.clear();
    m = Grib1Message{};
    m.values = std::move(keep);

    const std::uint8_t* data = input.data();
    const std::size_t size = input.size();
    const std::size_t at = findMark(data, size, input.position());
    if (at >= size) {
        input.setPosition(size);
        return grib1EndOfFile;
    }
    m.offset = at;
    // Section 0 needs 8 octets: the mark, a 3-octet length and the edition.
    if (size - at < 8) {
        input.setPosition(size);
        return grib1Truncated;
    }
    const std::uint32_t length = (std::uint32_t(data[at + 4]) << 16) | (std::uint32_t(data[at + 5]) << 8)
                                 | data[at + 6];
    m.edition = data[at + 7];
    m.totalLength = length;
    // A view into the input's memory, not a copy, so the input must outlive its use. It covers
    // just section 0 until the length has been checked.
    m.bytes = std::span<const std::uint8_t>(data + at, 8);

    if (length == 24) {
        // The edition-0 form has no section 0 length: this is already section 1's length.
        m.edition = 0;
        m.error = "GRIB edition 0 is not supported";
        input.setPosition(at + 4);
        return grib1MessageRead;
    }
    // Edition 2 keeps its total length in octets 9 to 16, so 16 octets must be present before it
    // can be read.
    if (m.edition == 2) {
        if (size - at < 16) {
            input.setPosition(size);
            return grib1Truncated;
        }
        std::uint64_t total = 0;
        for (int i = 8; i < 16; ++i)
            total = (total << 8) | data[at + std::size_t(i)];
        m.totalLength = std::uint32_t(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
        m.error = "GRIB edition 2 is not supported";
        // Skips the whole message when its length is plausible; otherwise steps past the mark and
        // searches again from there.
        input.setPosition(total >= 16 && total <= size - at ? at + std::size_t(total) : at + 4);
        return grib1MessageRead;
    }
    if (m.edition != 1) {
        m.error = describe("GRIB edition %llu is not supported", m.edition);
        input.setPosition(at + 4);
        return grib1MessageRead;
    }
    if (length < minimumMessageLength) {
        m.error = describe("damaged message: stated length %llu is too short", length);
        input.setPosition(at + 4);
        return grib1MessageRead;
    }
    // A length beyond the data is ambiguous, so a later mark decides: with none the data is
    // truncated, with one just this message is damaged and reading resumes at that mark.
    if (length > size - at) {
        // Either the file was cut short, or the length is damaged and good messages follow.
        const std::size_t next = findMark(data, size, at + 4);
        if (next >= size) {
            input.setPosition(size);
            return grib1Truncated;
        }
        m.bytes = std::span<const std::uint8_t>(data + at, size - at);
        m.error = describe("damaged message: stated length %llu runs past the next message at %llu",
                           length, next - at);
        input.setPosition(next);
        return grib1MessageRead;
    }
    m.bytes = std::span<const std::uint8_t>(data + at, length);
    // A wrong end means the length cannot be relied on, so the search resumes right after this
    // mark and can still find a message starting inside the stated span.
    if (std::memcmp(data + at + length - 4, "7777", 4) != 0) {
        m.error = describe("damaged message: no \"7777\" at its stated end (length %llu)", length);
        input.setPosition(at + 4);
        return grib1MessageRead;
    }
    m.bitCursor = 8 * 8;
    input.setPosition(at + length);
    return grib1MessageRead;
}

bool grib1DecodeProductDefinition(Grib1Message& m)
{
    const std::size_t s = 8;
    const std::uint32_t length = octets(m, s, 3);  // totalLength >= 51, so 3 octets exist
    m.pdsLength = length;
    // Fields up to octet 28 are read below whatever the stated length, so the bounds check has to
    // cover at least 28.
    const std::size_t used = std::max<std::size_t>(length, 28);
    if (s + used > sectionsEnd(m))
        return fail(m, describe("damaged message: section 1 length %llu does not fit", length));
    // Takes octet numbers counted from 1 within the section: octet(4) is the byte at s + 3.
    auto octet = [&](int k) { return std::uint32_t(m.bytes[s + std::size_t(k) - 1]); };
    m.tableVersion = octet(4);
    m.centre = octet(5);
    m.process = octet(6);
    m.gridIdentification = octet(7);
    m.hasGridDescription = (octet(8) & 0x80) != 0;
    m.hasBitmap = (octet(8) & 0x40) != 0;
    m.parameter = octet(9);
    m.levelType = octet(10);
    m.levelValue = octets(m, s + 10, 2);
    // Octet 25 is the century and octet 13 the year within it, running to 100. Year 2000 is 100
    // with century 20: 100 + 19 x 100; 2024 is 24 with century 21.
    m.year = int(octet(13)) + (int(octet(25)) - 1) * 100;
    m.month = octet(14);
    m.day = octet(15);
    m.hour = octet(16);
    m.minute = octet(17);
    m.timeUnit = octet(18);
    m.p1 = octet(19);
    m.p2 = octet(20);
    m.timeRange = octet(21);
    // Time range 10 spreads P1 over octets 19 and 20, so the single-octet value is replaced. p2
    // still holds octet 20 and has no meaning of its own here.
    if (m.timeRange == 10)
        m.p1 = octets(m, s + 18, 2);
    m.subCentre = octet(26);
    m.decimalScale = grib1SignMagnitude(octets(m, s + 26, 2), 16);
    m.bitCursor = std::uint32_t(s + used) * 8;
    return true;
}

bool grib1DecodeGridDescription(Grib1Message& m)
{
    // Depends on pdsLength, so section 1 has to be decoded first.
    const std::size_t s = gridSectionStart(m);
    if (s + 6 > sectionsEnd(m))
        return fail(m, "damaged message: section 2 does not fit");
    const std::uint32_t length = octets(m, s, 3);
    m.gdsLength = length;
    if (length < 6 || s + length > sectionsEnd(m))
        return fail(m, describe("damaged message: section 2 length %llu does not fit", length));
    m.bitCursor = std::uint32_t(s + length) * 8;
    auto octet = [&](int k) { return std::uint32_t(m.bytes[s + std::size_t(k) - 1]); };
    m.dataRepresentation = octet(6);
    const std::uint32_t type = m.dataRepresentation;
    const bool latLon = type == 0 || type == 4 || type == 10;
    const bool projected = type == 3 || type == 5;
    if (!latLon && !projected)
        return fail(m, describe("grid type %llu is not supported", type));
    // The scanning mode in octet 28 is the last field read, so a shorter section would let the
    // reads run into the next one.
    if (length < 28)
        return fail(m, describe("damaged message: section 2 of grid type %llu is only %llu octets", type,
                                length));
    m.ni = octets(m, s + 6, 2);
    m.nj = octets(m, s + 8, 2);
    m.la1 = angle24(m, s + 10);
    m.lo1 = angle24(m, s + 13);
    m.resolutionFlags = octet(17);
    m.scanningMode = octet(28);
    // The octets from 18 on mean different things by grid type: the far corner and increments
    // here, the orientation and grid lengths for projected grids.
    if (latLon) {
        m.la2 = angle24(m, s + 17);
        m.lo2 = angle24(m, s + 20);
        m.rawDi = octets(m, s + 23, 2);
        m.rawDj = octets(m, s + 25, 2);
    } else {
        m.lov = angle24(m, s + 17);
        m.dx = octets(m, s + 20, 3);
        m.dy = octets(m, s + 23, 3);
        m.projectionCentre = octet(27);
    }
    if (m.ni == 0xFFFF || m.nj == 0xFFFF)
        return fail(m, "thinned (quasi-regular) grids are not supported");
    // Runs after the corners, counts, flags and scanning mode are read, since it uses them all.
    // gridValid is set last, so a rejected grid leaves it false.
    if (latLon)
        workOutIncrements(m);
    m.gridValid = true;
    return true;
}

bool grib1DecodeBitmapAndData(Grib1Message& m)
{
    // Empties the old result first, so a failure below leaves no rows behind.
    grib1FreeRows(m);
    const std::size_t end = sectionsEnd(m);
    std::size_t s = m.bitCursor / 8;

    // Section 3: the bitmap.
    std::size_t bitmapStart = 0;
    std::uint64_t bitmapBits = 0;
    if (m.hasBitmap) {
        if (s + 6 > end)
            return fail(m, "damaged message: section 3 does not fit");
        const std::uint32_t length = octets(m, s, 3);
        const std::uint32_t unused = m.bytes[s + 3];
        const std::uint32_t table = octets(m, s + 4, 2);
        // The 48 bits are the section's 6 header octets. Requiring room for them and the unused
        // bits keeps the subtraction for bitmapBits from wrapping: length 20 with 4 unused gives
        // 160 - 4 - 48 = 108.
        if (length < 6 || s + length > end || std::uint64_t(length) * 8 < 48u + unused)
            return fail(m, describe("damaged message: section 3 length %llu does not fit", length));
        if (table != 0)
            return fail(m, describe("predefined bitmap %llu is not supported", table));
        bitmapStart = s + 6;
        bitmapBits = std::uint64_t(length) * 8 - unused - 48;
        s += length;
        m.bitCursor = std::uint32_t(s) * 8;
    }

    // Section 4: the binary data.
    if (s + 11 > end)
        return fail(m, "damaged message: section 4 does not fit");
    const std::uint32_t length = octets(m, s, 3);
    if (length < 11 || s + length > end)
        return fail(m, describe("damaged message: section 4 length %llu does not fit", length));
    m.bdsLength = length;
    // One octet holds both: flags in the high half, the count of unused bits at the section's end
    // in the low half.
    m.bdsFlags = m.bytes[s + 3] >> 4;
    const std::uint32_t unused = m.bytes[s + 3] & 0x0F;
    m.binaryScale = grib1SignMagnitude(octets(m, s + 4, 2), 16);
    const double reference = grib1IbmFloat(octets(m, s + 6, 4));
    m.bitsPerValue = m.bytes[s + 10];
    m.bitCursor = std::uint32_t(s + length) * 8;

    if (m.bdsFlags & 0x8)
        return fail(m, "spherical harmonic coefficients are not supported");
    if (m.bdsFlags & 0x4)
        return fail(m, "second-order (complex) packing is not supported");
    if (m.bdsFlags & 0x1)
        return fail(m, "packing with additional flags is not supported");
    if (m.bitsPerValue > 32)
        return fail(m, describe("%llu bits per value are not supported", m.bitsPerValue));
    // Real products stay far inside these; beyond them the values overflow double.
    if (std::abs(m.decimalScale) > 100 || std::abs(m.binaryScale) > 300)
        return fail(m, "scale factors out of range (D " + std::to_string(m.decimalScale) + ", E "
                           + std::to_string(m.binaryScale) + ")");
    // A value is (reference + packed x 2^E) / 10^D. Example: reference 2730, E 0, D 1 and packed
    // 15 give 273 + 1.5 = 274.5.
    const double s10 = std::pow(10.0, m.decimalScale);
    m.referenceValue = reference / s10;

    if (!m.gridValid)
        return fail(m, "no grid description");
    const std::uint64_t points = std::uint64_t(m.ni) * m.nj;
    if (points == 0)
        return fail(m, "empty grid (no points)");
    // Checked before the values are resized, so header counts cannot demand unlimited memory.
    if (points > grib1MaxPoints)
        return fail(m, describe("grid of %llu points is larger than %llu", points, grib1MaxPoints));

    // 88 bits are the 11 header octets of section 4; a section with less room than header plus
    // unused bits counts as holding none.
    const std::uint64_t packedBits =
        std::uint64_t(length) * 8 >= 88u + unused ? std::uint64_t(length) * 8 - 88 - unused : 0;
    const unsigned n = m.bitsPerValue;
    std::uint64_t count = n ? packedBits / n : packedBits;
    count = std::max<std::uint64_t>(count, 1);
    const bool latLon = m.dataRepresentation == 0 || m.dataRepresentation == 4
                        || m.dataRepresentation == 10;
    const std::uint32_t g = m.gridIdentification;
    // For these grid identifications the first packed value is stepped over: it is taken off the
    // available count, and unpacking starts one width later.
    const std::uint64_t skip = latLon && (g == 23 || g == 24 || g == 26 || g == 63 || g == 64) ? 1 : 0;
    const std::uint64_t available = count > skip ? count - skip : 0;

    std::uint64_t needed = points;
    if (m.hasBitmap) {
        if (bitmapBits < points)
            return fail(m, describe("damaged message: bitmap of %llu bits for %llu points", bitmapBits,
                                    points));
        needed = 0;
        // One bit per point, highest bit first: 0xA0 marks points 0 and 2 as present. Just the
        // present points have a packed value, so the set bits give the number needed.
        for (std::uint64_t k = 0; k < points; ++k)
            needed += (m.bytes[bitmapStart + k / 8] >> (7 - k % 8)) & 1;
    }
    // A width of 0 is a constant field: every value is the reference value.
    if (n != 0 && available < needed)
        return fail(m, describe("damaged message: %llu packed values for %llu needed", available, needed));

    const BitReader reader{m.bytes.data() + s + 11, m.bytes.size() - (s + 11)};
    const double twoE = std::ldexp(1.0, m.binaryScale);
    const double ref = m.referenceValue;
    m.values.resize(points);
    double* out = m.values.data();
    std::uint64_t bit = skip * n;
    if (!m.hasBitmap) {
        // With width 0 the reader returns 0 and the position stays put, so each point becomes the
        // reference value.
        for (std::uint64_t k = 0; k < points; ++k, bit += n)
            out[k] = double(reader.read(bit, n)) * twoE / s10 + ref;
    } else {
        std::uint32_t missing = 0;
        for (std::uint64_t k = 0; k < points; ++k) {
            if ((m.bytes[bitmapStart + k / 8] >> (7 - k % 8)) & 1) {
                out[k] = double(reader.read(bit, n)) * twoE / s10 + ref;
                // Advances for present points alone; moving on for a missing one would shift all
                // later values.
                bit += n;
            } else {
                // Missing points hold FLT_MAX, which users of the values must test for before
                // calculating with them.
                out[k] = double(FLT_MAX);
                ++missing;
            }
        }
        m.missingCount = missing;
    }
    // Set after everything has succeeded, so a nonzero rowCount means the values are complete.
    m.rowCount = m.nj;
    return true;
}

void grib1FreeRows(Grib1Message& m)
{
    m.values.clear();
    m.rowCount = 0;
    m.missingCount = 0;
}

int grib1ReadMessage(Grib1Input& input, Grib1Message& m)
{
    const int status = grib1FindAndReadMessage(input, m);
    // Unsupported editions and damaged frames also return grib1MessageRead, so the error text has
    // to be tested as well as the status.
    if (status != grib1MessageRead || !m.error.empty())
        return status;
    if (!grib1DecodeProductDefinition(m))
        return grib1MessageRead;
    if (!m.hasGridDescription) {
        // Its grid is one of the predefined ones, which we do not have; another message's grid
        // must never be used in its place.
        m.error = describe("no grid description (predefined grid %llu is not supported)",
                           m.gridIdentification);
        return grib1MessageRead;
    }
    if (!grib1DecodeGridDescription(m))
        return grib1MessageRead;
    // The result can be ignored: a failure has already put its reason in m.error, which the caller
    // must check.
    grib1DecodeBitmapAndData(m);
    return grib1MessageRead;
}

bool grib1PointPosition(const Grib1Message& m, std::uint32_t k, double& latitude, double& longitude)
{
    // The point count test also rejects grids with ni or nj of 0, which would otherwise divide by
    // zero below.
    if (!m.gridValid || m.dataRepresentation != 0 || std::uint64_t(k) >= std::uint64_t(m.ni) * m.nj)
        return false;
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    if (m.scanningMode & 0x20) {  // adjacent points run along j
        i = k / m.nj;
        j = k % m.nj;
    } else {
        // Example: with ni = 4, point 6 is column 2 of row 1.
        i = k % m.ni;
        j = k / m.ni;
    }
    latitude = m.la1 + ((m.scanningMode & 0x40) ? 1.0 : -1.0) * double(j) * m.dj;
    double lon = m.lo1 + ((m.scanningMode & 0x80) ? -1.0 : 1.0) * double(i) * m.di;
    // Wraps into [-180, 180): 359.5 becomes 539.5, then 179.5, then -0.5. A longitude of exactly
    // 180 comes out as -180.
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0.0)
        lon += 360.0;
    longitude = lon - 180.0;
    return true;
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at its end.
    y -= m <= 2;
    // Floor division into 400-year eras; plain division would round negative years towards zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year, from 0: 1 April has month number 1, so (153 + 2) / 5 = 31 days
    // precede it.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

} // namespace

bool grib1ReferenceTime(const Grib1Message& m, long long& seconds)
{
    static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes monthDays. On failure seconds is left unchanged.
    if (m.month < 1 || m.month > 12 || m.day < 1 || m.hour > 23 || m.minute > 59)
        return false;
    const bool leap = (m.year % 4 == 0 && m.year % 100 != 0) || m.year % 400 == 0;
    const unsigned last = monthDays[m.month - 1] + (m.month == 2 && leap ? 1 : 0);
    if (m.day > last)
        return false;
    seconds = daysFromCivil(m.year, m.month, m.day) * 86400 + m.hour * 3600LL + m.minute * 60LL;
    return true;
}

bool grib1ForecastOffset(const Grib1Message& m, long long& seconds)
{
    long long unit = 0;
    switch (m.timeUnit) {
    case 0: unit = 60; break;
    case 1: unit = 3600; break;
    case 2: unit = 86400; break;
    // A month counts as a fixed 30 days, so such offsets do not follow the calendar.
    case 3: unit = 30 * 86400; break;
    case 10: unit = 3 * 3600; break;
    case 11: unit = 6 * 3600; break;
    case 12: unit = 12 * 3600; break;
    case 13: unit = 15 * 60; break;
    case 254: unit = 1; break;
    default: return false;
    }
    // Other time ranges succeed with an offset of 0. Example of the sum: unit 11 with P1 = 4 gives
    // 4 x 21600 = 86400 seconds.
    const bool addsP1 = m.timeRange == 0 || m.timeRange == 2 || m.timeRange == 3 || m.timeRange == 10;
    seconds = addsP1 ? (long long)m.p1 * unit : 0;
    return true;
}

void grib1CivilTime(long long seconds, int& year, int& month, int& day, int& hour, int& minute)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399 seconds left, 23:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    hour = int(rest / 3600);
    minute = int(rest % 3600 / 60);
    // H. Hinnant's civil_from_days.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    // Removes the leap days from the day of the era before dividing, giving a year from 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so the calendar year is one higher for
    // them.
    year = int((long long)yoe + era * 400 + (month <= 2));
}

bool grib1LoadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error,
                   std::size_t maxBytes)
{
    // Opened at the end, so tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1 and is refused here with the same text. The limit is tested before
    // bytes is resized, so an oversized file costs no memory.
    if (size < 0 || std::uint64_t(size) > maxBytes) {
        if (error)
            *error = path + " is too large";
        return false;
    }
    bytes.resize(std::size_t(size));
    in.seekg(0);
    // An empty file succeeds with an empty buffer. After a failed read, bytes keeps its new size,
    // so its contents must not be used.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace marlix
