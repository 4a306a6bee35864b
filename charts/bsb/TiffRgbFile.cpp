/*
 * Builds the bytes that stand before and after an image's pixels. Each call works out the
 * directory offset again from width and height, so both must get the same values: header() stores
 * the offset and trailer() puts the directory there.
 */
#include "charts/bsb/TiffRgbFile.h"

namespace marlix {

namespace {

bool fits(std::uint32_t width, std::uint32_t height)
{
    return width > 0 && height > 0 && std::uint64_t(width) * height * 3u <= TiffRgbFile::kMaxPixelBytes;
}

// Keeps only the low 16 bits, low byte first.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

} // namespace

std::vector<std::uint8_t> TiffRgbFile::header(std::uint32_t width, std::uint32_t height)
{
    if (!fits(width, height))
        return {};
    // The directory follows the pixels, at an even offset.
    const std::uint32_t pixels = width * height * 3u;
    // A 1 x 1 image has 3 pixel bytes and one pad byte, so its directory starts at 8 + 3 + 1 = 12.
    const std::uint32_t directory = 8u + pixels + (pixels & 1u);
    // II declares little endian, which put16 and put32 must match; 42 is the TIFF magic number.
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
    put32(out, directory);
    return out;
}

std::vector<std::uint8_t> TiffRgbFile::trailer(std::uint32_t width, std::uint32_t height)
{
    if (!fits(width, height))
        return {};
    const std::uint32_t pixels = width * height * 3u;
    std::vector<std::uint8_t> out;
    if (pixels & 1u)
        out.push_back(0);
    const std::uint32_t directory = 8u + pixels + (pixels & 1u);
    constexpr std::uint32_t kEntries = 13;
    // The directory takes 2 + 13 * 12 + 4 = 162 bytes. With the directory at 12, the sample sizes
    // start at 174 and the resolutions at 180 and 188.
    const std::uint32_t extra = directory + 2u + kEntries * 12u + 4u;  // bits per sample, then resolutions
    enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };
    auto entry = [&out](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put16(out, tag);
        put16(out, type);
        put32(out, count);
        // A lone SHORT fills the first half of the 4-byte value field. Three SHORTs or a RATIONAL
        // do not fit, so their value is a file offset.
        if (type == kShort && count == 1) {
            put16(out, value);
            put16(out, 0);
        } else {
            put32(out, value);
        }
    };
    put16(out, kEntries);
    // TIFF wants entries in ascending tag order, and their number must stay equal to kEntries.
    entry(256, kLong, 1, width);           // ImageWidth
    entry(257, kLong, 1, height);          // ImageLength
    entry(258, kShort, 3, extra);          // BitsPerSample 8, 8, 8
    entry(259, kShort, 1, 1);              // Compression: none
    entry(262, kShort, 1, 2);              // PhotometricInterpretation: RGB
    entry(273, kLong, 1, 8);               // StripOffsets
    entry(277, kShort, 1, 3);              // SamplesPerPixel
    entry(278, kLong, 1, height);          // RowsPerStrip
    entry(279, kLong, 1, pixels);          // StripByteCounts
    entry(282, kRational, 1, extra + 6);   // XResolution
    entry(283, kRational, 1, extra + 14);  // YResolution
    entry(284, kShort, 1, 1);              // PlanarConfiguration: chunky
    entry(296, kShort, 1, 2);              // ResolutionUnit: inch
    put32(out, 0);                         // no next directory
    for (int i = 0; i < 3; ++i)
        put16(out, 8);
    for (int i = 0; i < 2; ++i) {
        put32(out, 72);
        put32(out, 1);
    }
    return out;
}

} // namespace marlix
