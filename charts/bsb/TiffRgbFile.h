#pragma once
// The bytes of an uncompressed baseline TIFF holding one 8-bit RGB image, written in three
// pieces so a large image can be streamed row by row: header(), then width x height x 3 bytes
// of pixels (rows top to bottom, red green blue), then trailer(). Little endian, one strip,
// 72 dpi. Standard library only.

#include <cstdint>
#include <vector>

namespace marlix {

class TiffRgbFile {
public:
    // Largest pixel data one file can address (the strip size is a 32-bit count).
    static constexpr std::uint64_t kMaxPixelBytes = 0xFFFF0000u;

    // Empty when width or height is 0 or the pixel data would be too large.
    static std::vector<std::uint8_t> header(std::uint32_t width, std::uint32_t height);
    static std::vector<std::uint8_t> trailer(std::uint32_t width, std::uint32_t height);
};

} // namespace marlix
