#pragma once
// The reader of BSB/KAP raster chart files (and NOS files with their ".geo" companion): the
// text header becomes header values, palettes, reference points, outline vertices and
// georeferencing polynomials; then the run-length encoded pixel rows are decoded one after
// the other into 8-bit colour indices. Standard library only.
//
// File layout
//   header text   records such as "BSB/NA=...,NU=...,RA=w,h", lines joined when the next
//                 starts with a space, up to and including a 0x1A byte
//   0x00 depth    (or two other bytes, 0x1A, 0x00, depth) - depth is the colour bits per byte
//   rows          a row number (7-bit groups, bit 7 = more), runs, a 0x00 byte
//   run byte      bit 7 = a length byte follows; then `depth` colour bits, then 7 - depth
//                 length bits; each following byte adds 7 more length bits; a run covers
//                 length + 1 pixels
//
// Coordinates: reference point x is the pixel column, y the pixel row counted from the top
// row 0. Positions are degrees.
//
// Limits (a damaged or hostile file is refused, never trusted): width 1 .. 65,535 pixels,
// width x height at most kMaxImageBytes, at least two bytes of rows for each row declared
// (a row number and the byte that ends it: no compression makes a row smaller), depth 1 .. 7, palette indices 0 .. 255, record numbers of
// REF/ and PLY/ (and the ".geo" Point and Vertex lines) 1 .. 10,000, a header text of at
// most 16 MiB, texts cut at 127 bytes, logical header lines at 1,007 characters. Records
// outside these limits are ignored one by one; sizes outside them refuse the file.
//
// Threads: a context is used by one thread at a time.

#include "charts/bsb/BufferedByteStream.h"
#include "charts/bsb/RasterPolynomial.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marlix {

// One palette: index -> red, green, blue. `highestIndex` is the largest index a record gave
// (not a count): the palette holds highestIndex + 1 entries, entry 0 included; entries no
// record set are black. Empty when absent.
struct RasterPalette {
    std::vector<std::array<std::uint8_t, 3>> entries;
    std::uint32_t highestIndex = 0;
    bool derived = false;  // copied from the RGB palette, no record of its own

    bool present() const { return !entries.empty(); }
};

// One PLY/ record: a vertex of the chart's coverage outline (degrees).
struct RasterOutlineVertex {
    float latitude = 0.0f;
    float longitude = 0.0f;
};

struct RasterChartInfo {
    static constexpr std::uint32_t kMaxWidth = 65535;
    static constexpr int kMaxPaletteIndex = 255;
    static constexpr long long kMaxRecordNumber = 10000;
    static constexpr std::size_t kMaxTextLength = 127;
    static constexpr std::size_t kMaxHeaderLength = 16u << 20;
    static constexpr std::size_t kLineBufferSize = 1008;
    // The memory budget of one decoded image: a byte a pixel (its 1/16 copy adds 1/256), and one
    // raster chart is loaded at a time. The largest charts published as BSB/KAP are some
    // 20,000 x 16,000 pixels (320 MB); 512 MiB takes them with room to spare, while a header
    // that claims more (the format's sizes reach 4 GiB, and a crafted file of a few kilobytes
    // can claim them: its rows cost two bytes each) is refused before anything is allocated.
    static constexpr std::uint64_t kMaxImageBytes = std::uint64_t(512) << 20;

    explicit RasterChartInfo(std::FILE* file)
        : stream(file)
    {
    }

    BufferedByteStream stream;         // positioned at the next row while open
    std::uint32_t width = 0;           // pixels per row
    std::uint32_t height = 0;          // rows
    std::int32_t scale = 0;            // chart scale denominator; 0 when absent
    float skewAngle = 0.0f;            // degrees
    std::string name;                  // BSB/ NA (or ".geo" Name)
    std::string number;                // BSB/ NU
    RasterPalette rgb, day, dsk, ngt;  // RGB/, DAY/, DSK/, NGT/ (the last three derived when absent)
    std::vector<RasterReferencePoint> referencePoints;  // REF/n at n - 1
    std::vector<RasterOutlineVertex> outline;           // PLY/n at n - 1
    std::uint32_t headerLength = 0;    // bytes of header text, the 0x1A included
    std::uint8_t depth = 0;            // colour bits per run byte, 1 .. 7
    std::uint16_t shift = 0;           // 7 - depth
    std::uint8_t colourMask = 0;       // the colour bits of a run byte
    std::uint8_t runMask = 0;          // the length bits of a run byte
    std::string projection, datum, depthUnits, soundingDatum;  // KNP/ PR, GD, UN, SD
    std::string editionDate;           // CED/ ED
    std::string noticeDate;            // NTM/ ND
    bool extraByte = false;            // chart "M014A" or "M0015": one more byte after every row
    float version = 0.0f;              // VER/; 0 = absent
    float latitudeShift = 0.0f;        // degrees, added to every computed position (DTM/)
    float longitudeShift = 0.0f;
    RasterPolynomial polynomials[4];   // WPX, WPY, PWX, PWY (RasterPolynomialKind)
    float phaseShift = 0.0f;           // degrees (CPH/, or set by the fit)
    float ulLongitude = 0.0f;          // ".geo" UL Longitude / LR Longitude
    float lrLongitude = 0.0f;

    const RasterPolynomial& polynomial(RasterPolynomialKind kind) const { return polynomials[int(kind)]; }
};

// Opens a chart file; null when it cannot be used (see the limits above), with the reason in
// `why` when given. The result is positioned at the first pixel row.
std::unique_ptr<RasterChartInfo> rasterChartOpen(const char* path, std::string* why = nullptr);
// The same over bytes in memory (the fuzz target and tests); no ".geo" companion.
std::unique_ptr<RasterChartInfo> rasterChartOpenMemory(const void* data, std::size_t size, std::string* why = nullptr);

// Decodes the next row in file order into `buffer` (at least width bytes) and answers true
// when it holds width pixels. `row` is not used: rows come strictly in file order. Answers
// false, leaving the buffer untouched, when the file ended before the row began (a truncated
// chart); a row cut short by the end of the file is completed with colour 0.
bool rasterChartReadRow(RasterChartInfo* info, std::uint32_t row, std::uint8_t* buffer);

// Closes the file and frees the context; null is accepted.
void rasterChartClose(std::unique_ptr<RasterChartInfo>& info);

// Steps of opening, public for tests and tools.
// Applies the header text (the 0x1A included or not) to `info`; false when a BSB/ or NOS/
// record lacks its required keys.
bool rasterChartParseHeader(RasterChartInfo& info, const char* text, std::size_t length);
// Reads the ".geo" companion of a NOS chart at `chartPath`; true when the chart then has at
// least 2 reference points and 4 outline vertices.
bool rasterChartReadGeoFile(RasterChartInfo& info, const std::string& chartPath);
// Derives the DAY, DSK and NGT palettes that no record gave from the RGB palette.
void rasterChartDerivePalette(RasterChartInfo& info);
// Sets the phase shift and fits all four polynomials from the reference points; false when a
// fit fails.
bool rasterChartFitPolynomials(RasterChartInfo& info);

// Leading-number readers of the header fields: optional white space, an optional sign and
// digits up to the first other character. The integer saturates; false when no digit.
bool rasterChartLeadingInteger(const char* text, long long& out);
bool rasterChartLeadingDouble(const char* text, double& out);

} // namespace marlix
