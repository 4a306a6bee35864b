#pragma once
// One decoded GRIB edition 1 message (WMO FM 92). Standard library only.
//
// Octet numbers in the comments count from 1 at the start of their section, as the WMO manual
// does. Latitudes and longitudes are degrees (north and east positive); increments are positive
// degrees; the sign of a step comes from the scanning mode.
//
// The record is reused for every message of a file: grib1ReadMessage() resets every field
// before it fills it, so nothing of one message leaks into the next.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marlix {

struct Grib1Message {
    // ---- where the message sits in its input ----
    std::span<const std::uint8_t> bytes;  // the whole message; a view into the input, valid
                                          // while the input lives and until the next read
    std::size_t offset = 0;               // of the "GRIB" mark in the input (bytes)
    std::uint32_t bitCursor = 0;          // next section, in bits from the start of the message
    std::uint32_t totalLength = 0;        // section 0, octets 5-7
    std::uint32_t edition = 0;            // section 0, octet 8 (0 for the headerless edition-0 form)

    // ---- section 1: product definition ----
    std::uint32_t pdsLength = 0;          // octets 1-3
    std::uint32_t tableVersion = 0;       // 4
    std::uint32_t centre = 0;             // 5
    std::uint32_t process = 0;            // 6
    std::uint32_t gridIdentification = 0; // 7
    bool hasGridDescription = false;      // 8, bit 0x80
    bool hasBitmap = false;               // 8, bit 0x40
    std::uint32_t parameter = 0;          // 9 (code table 2 of the table version)
    std::uint32_t levelType = 0;          // 10
    std::uint32_t levelValue = 0;         // 11-12
    int year = 0;                         // 13 + (25 - 1) x 100, with the century
    std::uint32_t month = 0;              // 14
    std::uint32_t day = 0;                // 15
    std::uint32_t hour = 0;               // 16
    std::uint32_t minute = 0;             // 17
    std::uint32_t timeUnit = 0;           // 18 (code table 4)
    std::uint32_t p1 = 0;                 // 19, or 19-20 for time range 10
    std::uint32_t p2 = 0;                 // 20
    std::uint32_t timeRange = 0;          // 21 (code table 5)
    std::uint32_t subCentre = 0;          // 26
    int decimalScale = 0;                 // D, 27-28 (sign and magnitude)

    // ---- section 2: grid description ----
    bool gridValid = false;               // section 2 was present and read for this message
    std::uint32_t gdsLength = 0;          // octets 1-3
    std::uint32_t dataRepresentation = 0; // 6 (code table 6): 0, 3, 4, 5, 10 are read
    std::uint32_t ni = 0;                 // 7-8 (Nx for types 3 and 5)
    std::uint32_t nj = 0;                 // 9-10 (Ny)
    double la1 = 0.0;                     // 11-13, degrees
    double lo1 = 0.0;                     // 14-16, degrees
    std::uint32_t resolutionFlags = 0;    // 17 (0x80: increments given)
    double la2 = 0.0;                     // 18-20 (types 0, 4, 10), degrees
    double lo2 = 0.0;                     // 21-23 (types 0, 4, 10), degrees
    std::uint32_t rawDi = 0;              // 24-25 as stored, millidegrees (types 0, 4, 10)
    std::uint32_t rawDj = 0;              // 26-27 as stored (type 0: millidegrees; 4: N; 10: raw)
    double di = 0.0;                      // i increment in use, degrees >= 0 (see decoder)
    double dj = 0.0;                      // j increment in use, degrees >= 0 (type 0 only)
    bool incrementsDerived = false;       // di/dj were worked out from the corners
    double lov = 0.0;                     // 18-20 (types 3 and 5), degrees
    std::uint32_t dx = 0;                 // 21-23 (types 3 and 5), metres
    std::uint32_t dy = 0;                 // 24-26 (types 3 and 5), metres
    std::uint32_t projectionCentre = 0;   // 27 (types 3 and 5)
    std::uint32_t scanningMode = 0;       // 28 (0x80 i negative, 0x40 j positive, 0x20 j fastest)

    // ---- section 4: binary data ----
    std::uint32_t bdsLength = 0;          // octets 1-3
    std::uint32_t bdsFlags = 0;           // upper four bits of octet 4, 0-15
    int binaryScale = 0;                  // E, 5-6 (sign and magnitude)
    double referenceValue = 0.0;          // R / 10^D
    std::uint32_t bitsPerValue = 0;       // 11

    // ---- values ----
    // rowCount rows of ni values each, row after row in the file's point order: point k is
    // row k / ni, column k mod ni. A point without a value (bitmap bit 0) holds FLT_MAX.
    // Empty (rowCount 0) when the message yields no values.
    std::vector<double> values;
    std::uint32_t rowCount = 0;
    std::uint32_t missingCount = 0;       // points set to FLT_MAX by the bitmap

    // Why the message yields no values (empty when it does): a refused edition, a damaged
    // section, a kind of packing or grid this decoder does not unpack.
    std::string error;

    // Row j (0 <= j < rowCount): ni values.
    std::span<const double> row(std::uint32_t j) const
    {
        return std::span<const double>(values).subspan(std::size_t(j) * ni, ni);
    }
};

} // namespace marlix
