#pragma once
// Writes synthetic BSB/KAP raster charts for tests: a header built from values (or given as
// text), run-length encoded rows at any colour depth, and the row index table that ends real
// files. Header-only, standard library only; tests include it, tools/kap-writer wraps it.
//
// Rows are encoded as the format defines them: a row number (1-based, 7-bit groups, bit 7 =
// more), runs, a 0x00 byte. A run of colour c and n + 1 pixels puts c in the `depth` colour
// bits of its first byte and n in base 128: the highest digit in the first byte's length bits,
// the rest in following bytes, bit 7 set on every byte that has a follower. Colour 0 always
// takes the two-byte form, so its first byte is never the 0x00 that ends a row.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace marlix::kapwriter {

struct Reference {
    double x = 0.0;  // pixel column
    double y = 0.0;  // pixel row from the top
    double latitude = 0.0;
    double longitude = 0.0;
};

struct Chart {
    std::string name = "SYNTHETIC CHART";
    std::string number = "9999";
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    std::string version = "3.0";
    int scale = 20000;
    std::string projection = "MERCATOR";
    double skew = 0.0;
    std::string depthUnits = "METERS";
    std::vector<std::array<int, 3>> rgb = {{0, 0, 0}, {255, 255, 255}, {200, 100, 50}, {10, 20, 30}};
    int firstIndex = 1;  // rgb[0] is written as RGB/firstIndex
    std::vector<std::array<int, 3>> day, dsk, ngt;  // empty: no record (the reader derives them)
    std::vector<Reference> references;
    std::vector<std::array<double, 2>> outline;  // latitude, longitude
    std::vector<std::string> polynomials;        // whole lines, e.g. "WPX/1,0,1,0"
    std::vector<std::string> extraLines;         // more header lines, written before the palettes
    std::string datumShift = "0.0,0.0";          // DTM/ (seconds of arc); empty: no record
    int depth = 4;
    std::vector<std::uint8_t> pixels;  // width x height indices, top row first; empty: a pattern
};

inline std::string formatNumber(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10f", v);
    return buffer;
}

inline void putPalette(std::string& out, const char* kind, const std::vector<std::array<int, 3>>& p, int first)
{
    for (std::size_t i = 0; i < p.size(); ++i)
        out += std::string(kind) + "/" + std::to_string(int(i) + first) + "," + std::to_string(p[i][0]) + ","
            + std::to_string(p[i][1]) + "," + std::to_string(p[i][2]) + "\r\n";
}

// The header text, without the closing 0x1A.
inline std::string headerText(const Chart& c)
{
    std::string out = "! Synthetic chart written by tools/kap-writer, not for navigation\r\n";
    out += "VER/" + c.version + "\r\n";
    out += "BSB/NA=" + c.name + ",NU=" + c.number + ",RA=" + std::to_string(c.width) + ","
        + std::to_string(c.height) + ",DU=254\r\n";
    out += "KNP/SC=" + std::to_string(c.scale) + ",GD=WGS84,PR=" + c.projection + ",PP=0.0,PI=UNKNOWN,SP=,SK="
        + formatNumber(c.skew) + "\r\n    TA=90.0,UN=" + c.depthUnits + ",SD=MEAN LOWER LOW WATER,DX=1.0,DY=1.0\r\n";
    out += "CED/SE=1,RE=01,ED=01/02/2020\r\n";
    out += "NTM/NE=1.1,ND=03/04/2021\r\n";
    for (const std::string& line : c.extraLines)
        out += line + "\r\n";
    putPalette(out, "RGB", c.rgb, c.firstIndex);
    putPalette(out, "DAY", c.day, c.firstIndex);
    putPalette(out, "DSK", c.dsk, c.firstIndex);
    putPalette(out, "NGT", c.ngt, c.firstIndex);
    for (std::size_t i = 0; i < c.references.size(); ++i) {
        const Reference& r = c.references[i];
        out += "REF/" + std::to_string(i + 1) + "," + formatNumber(r.x) + "," + formatNumber(r.y) + ","
            + formatNumber(r.latitude) + "," + formatNumber(r.longitude) + "\r\n";
    }
    for (std::size_t i = 0; i < c.outline.size(); ++i)
        out += "PLY/" + std::to_string(i + 1) + "," + formatNumber(c.outline[i][0]) + ","
            + formatNumber(c.outline[i][1]) + "\r\n";
    if (!c.datumShift.empty())
        out += "DTM/" + c.datumShift + "\r\n";
    for (const std::string& line : c.polynomials)
        out += line + "\r\n";
    // The reader wants 2,000 bytes before it looks at a file; small charts are padded here.
    while (out.size() < 2100)
        out += "! padding to the size every chart file has\r\n";
    return out;
}

inline void putRowNumber(std::string& out, std::uint32_t n)
{
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = std::uint8_t(n & 0x7F);
        n >>= 7;
    } while (n);
    for (int i = count - 1; i >= 0; --i)
        out.push_back(char(groups[i] | (i > 0 ? 0x80 : 0)));
}

// One run: `pixels` (>= 1) of colour `colour` (below 2^depth).
inline void putRun(std::string& out, int colour, std::uint32_t pixels, int depth)
{
    const unsigned runBits = unsigned(7 - depth);
    const unsigned runMask = (1u << runBits) - 1u;
    while (pixels > 0) {
        std::uint32_t chunk = pixels > 0x3FFF ? 0x3FFF : pixels;
        pixels -= chunk;
        std::uint32_t n = chunk - 1;
        // Base-128 digits below the first byte's length bits.
        std::uint8_t digits[4];
        int count = 0;
        while (n > runMask || (colour == 0 && count == 0)) {
            digits[count++] = std::uint8_t(n & 0x7F);
            n >>= 7;
        }
        const std::uint8_t first = std::uint8_t((unsigned(colour) << runBits) | n | (count ? 0x80 : 0));
        out.push_back(char(first));
        for (int i = count - 1; i >= 0; --i)
            out.push_back(char(digits[i] | (i > 0 ? 0x80 : 0)));
    }
}

inline std::string encodeRow(const std::uint8_t* row, std::uint32_t width, std::uint32_t rowNumber, int depth)
{
    std::string out;
    putRowNumber(out, rowNumber);
    std::uint32_t i = 0;
    while (i < width) {
        std::uint32_t j = i + 1;
        while (j < width && row[j] == row[i])
            ++j;
        putRun(out, row[i], j - i, depth);
        i = j;
    }
    out.push_back(0);
    return out;
}

// A deterministic picture using every palette index from 1 up.
inline std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height, int colours)
{
    std::vector<std::uint8_t> p(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            p[std::size_t(y) * width + x] = std::uint8_t(1 + ((x / 5 + y / 3 + (x * y) % 7) % colours));
    return p;
}

inline void putBigEndian32(std::string& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(char((v >> s) & 0xFF));
}

// The header text, 0x1A 0x00 depth, the rows, and the row index table.
inline std::string fileBytes(const std::string& header, int depth, const std::vector<std::string>& rows)
{
    std::string out = header;
    out.push_back(char(0x1A));
    out.push_back(0);
    out.push_back(char(depth));
    std::vector<std::uint32_t> offsets;
    for (const std::string& row : rows) {
        offsets.push_back(std::uint32_t(out.size()));
        out += row;
    }
    const std::uint32_t table = std::uint32_t(out.size());
    for (std::uint32_t o : offsets)
        putBigEndian32(out, o);
    putBigEndian32(out, table);
    return out;
}

inline std::string fileBytes(const Chart& c)
{
    std::vector<std::uint8_t> pixels = c.pixels;
    if (pixels.empty())
        pixels = pattern(c.width, c.height, int(c.rgb.size()));
    std::vector<std::string> rows;
    for (std::uint32_t r = 0; r < c.height; ++r)
        rows.push_back(encodeRow(pixels.data() + std::size_t(r) * c.width, c.width, r + 1, c.depth));
    return fileBytes(headerText(c), c.depth, rows);
}

inline bool writeFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace marlix::kapwriter
