#pragma once
// GRIB edition 1 decoder (WMO FM 92, sections 0 to 5): finds each message of a file, reads
// its product definition and grid description, and unpacks simple-packed grid-point data (1
// to 32 bits a value, with or without a bitmap) into rows of doubles. Standard library only.
//
// Reads from memory: a file is loaded whole first (grib1LoadFile, or the caller's own bytes,
// e.g. after bzip2). Every length and count from the file is checked against the bytes that
// remain before it is used; no allocation is sized from a header alone.
//
// What yields no values (the message's `error` says why; the next message is read as usual):
//   edition 0 and edition 2 messages, a message without a grid description (its grid would be
//   one of the predefined grids, which this decoder does not have), grid types other than 0, 3,
//   4, 5 and 10, thinned (quasi-regular) grids, predefined bitmaps, spherical-harmonic and
//   second-order packing, widths above 32 bits, more than grib1MaxPoints points, and damaged
//   messages: sections that do not fit the message, no "7777" end, too few packed values or
//   bitmap bits for the grid.
//
// Values: X x 2^E / 10^D + R / 10^D in double precision, E applied as an exact power of two.

#include "weather/Grib1Message.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marlix {

// The most points one message may unpack (64 MiB of doubles): a 0.1 degree global grid fits.
inline constexpr std::uint32_t grib1MaxPoints = 1u << 23;

// The bytes a file is read from, and where the next message search starts.
class Grib1Input {
public:
    Grib1Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit Grib1Input(const std::vector<std::uint8_t>& bytes)
        : data_(bytes.data()), size_(bytes.size()) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t position() const { return position_; }
    void setPosition(std::size_t position) { position_ = position < size_ ? position : size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Statuses of grib1ReadMessage and grib1FindAndReadMessage.
inline constexpr int grib1MessageRead = 0;   // a message was read (it may still hold no values)
inline constexpr int grib1EndOfFile = -1;    // no further "GRIB" mark
inline constexpr int grib1Truncated = 1;     // the input ends inside a message

// Reads the next message and decodes it. After grib1MessageRead the message's fields are
// valid; `values` is empty and `error` says why when it yields no values. The caller stops at
// any other status; messages read before stay valid.
int grib1ReadMessage(Grib1Input& input, Grib1Message& message);

// Resets the message, finds the next "GRIB" mark (skipping anything before it), and takes the
// message's bytes. A message whose stated length runs past the input, or that does not end
// with "7777", is damaged: when another mark follows, the search resumes just after this
// message's mark (status 0, `error` set), otherwise the input is taken to end inside it
// (status 1).
int grib1FindAndReadMessage(Grib1Input& input, Grib1Message& message);

// Section 1. A section that says it is shorter than 28 octets is read as 28 octets long.
// False (and `error` set) when it does not fit the message.
bool grib1DecodeProductDefinition(Grib1Message& message);

// Section 2, for the grid types 0, 3, 4, 5 and 10; works out the increments in use (`di`,
// `dj`): the stored ones, or, when they are flagged absent or the stored j-increment does not
// agree with La1, La2 and Nj (some files store it with the sign bit set), those of the corners.
bool grib1DecodeGridDescription(Grib1Message& message);

// Sections 3 and 4: the bitmap (when flagged) and the packed values, into `values`.
bool grib1DecodeBitmapAndData(Grib1Message& message);

// Drops the values (rowCount 0).
void grib1FreeRows(Grib1Message& message);

// The position of point k of a latitude/longitude grid (type 0) by its scanning mode, in
// degrees; the longitude is brought into [-180, 180). False for other grids or k out of range.
bool grib1PointPosition(const Grib1Message& message, std::uint32_t k, double& latitude,
                        double& longitude);

// Seconds from 1970-01-01 00:00 UTC of the reference time (year, month, day, hour, minute);
// false for a date that does not exist.
bool grib1ReferenceTime(const Grib1Message& message, long long& seconds);

// Seconds the forecast lies after its reference time: P1 times the time unit for the time
// ranges 0, 2, 3 and 10, nothing for the others (an accumulation, range 4, is dated at its
// reference time). Units: 0 minute, 1 hour, 2 day, 3 month (30 days), 10 three hours, 11 six
// hours, 12 twelve hours, 13 a quarter of an hour, 254 second. False for any other unit.
bool grib1ForecastOffset(const Grib1Message& message, long long& seconds);

// Calendar date and time of seconds from 1970-01-01 00:00 UTC.
void grib1CivilTime(long long seconds, int& year, int& month, int& day, int& hour, int& minute);

// Reads a whole file into `bytes` (at most maxBytes). False with `error` set on failure.
bool grib1LoadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error,
                   std::size_t maxBytes = std::size_t(1) << 30);

// Small helpers of the format, exposed for tests.
double grib1IbmFloat(std::uint32_t bits);           // IBM single precision
int grib1SignMagnitude(std::uint32_t bits, int width);  // first bit the sign, the rest the size

} // namespace marlix
