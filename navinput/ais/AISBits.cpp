/*
 * Packs six-bit armoured characters into a byte vector and reads numbers and text back from any
 * bit offset. Appending and trimming both leave the unused low bits of the last byte zero, because
 * the next append ORs into that byte. The readers test the range first, so a field reaching past
 * the end gives 0 or shortened text instead of an access outside the vector.
 */
#include "navinput/ais/AISBits.h"

namespace marlix {

int AISBits::sixBitValue(unsigned char c)
{
    if (c >= '0' && c <= 'W')
        return c - '0';
    // The second run carries on where 'W' (39) stopped: '`' is 40 and 'w' is 63.
    if (c >= '`' && c <= 'w')
        return c - '`' + 40;
    return -1;
}

char AISBits::sixBitAscii(std::uint8_t v)
{
    v &= 0x3F;
    return static_cast<char>(v < 32 ? v + 64 : v);
}

void AISBits::appendSixBits(std::uint8_t v)
{
    // The unused low bits of the last byte are always zero (see removeLast), so OR-ing is enough.
    const std::size_t bit = size_ % 8;
    if (bit == 0) {
        bytes_.push_back(static_cast<std::uint8_t>(v << 2));
    } else if (bit <= 2) {
        bytes_.back() |= static_cast<std::uint8_t>(v << (2 - bit));
    } else {
        // The character straddles two bytes. With bit = 6, v >> 4 puts its top two bits in the
        // last byte and v << 4 puts the other four at the top of a new one.
        bytes_.back() |= static_cast<std::uint8_t>(v >> (bit - 2));
        bytes_.push_back(static_cast<std::uint8_t>(v << (10 - bit)));
    }
    size_ += 6;
}

bool AISBits::appendPayload(std::string_view payload)
{
    // Dividing the room left, rather than multiplying the payload size, cannot overflow. An empty
    // string takes at most 682 characters (4096 / 6).
    if (payload.size() > (kMaxBits - size_) / 6)
        return false;
    // All characters are tested before the first is appended, so a bad one leaves the string
    // untouched.
    for (unsigned char c : payload) {
        if (sixBitValue(c) < 0)
            return false;
    }
    bytes_.reserve((size_ + payload.size() * 6 + 7) / 8);
    for (unsigned char c : payload)
        appendSixBits(static_cast<std::uint8_t>(sixBitValue(c)));
    return true;
}

void AISBits::removeLast(std::size_t n)
{
    size_ -= n < size_ ? n : size_;
    bytes_.resize((size_ + 7) / 8);
    // Clears the bits just dropped from the byte that stays. Cutting 168 bits to 166 leaves six in
    // the last byte, so the mask is 0xFC.
    if (size_ % 8 != 0)
        bytes_.back() &= static_cast<std::uint8_t>(0xFF << (8 - size_ % 8));
}

void AISBits::clear()
{
    bytes_.clear();
    size_ = 0;
}

std::uint32_t AISBits::getUnsigned(std::size_t start, std::size_t width) const
{
    if (width == 0 || width > 32 || !holds(start, width))
        return 0;
    // At most five bytes hold a 32-bit field at any offset.
    const std::size_t first = start / 8, last = (start + width - 1) / 8;
    std::uint64_t acc = 0;
    for (std::size_t i = first; i <= last; ++i)
        acc = (acc << 8) | bytes_[i];
    // For 30 bits from bit 8, bytes 1 to 4 are loaded and tail is 40 - 38 = 2.
    const std::size_t tail = (last + 1) * 8 - (start + width);  // bits after the field in `acc`
    acc >>= tail;
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    return static_cast<std::uint32_t>(acc & mask);
}

std::int32_t AISBits::getSigned(std::size_t start, std::size_t width) const
{
    const std::uint32_t u = getUnsigned(start, width);
    if (width == 0 || width >= 32)
        return static_cast<std::int32_t>(u);
    const std::uint32_t sign = std::uint32_t{1} << (width - 1);
    // Flipping the sign bit and subtracting its weight extends the sign: for width 4, 15 becomes 7
    // - 8 = -1.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(u ^ sign) - static_cast<std::int64_t>(sign));
}

std::string AISBits::getText(std::size_t start, std::size_t width) const
{
    std::string out;
    if (start >= size_)
        return out;
    const std::size_t end = start + (width < size_ - start ? width : size_ - start);
    out.reserve(width / 6);
    for (std::size_t at = start; at + 6 <= end; at += 6) {
        const char c = sixBitAscii(static_cast<std::uint8_t>(getUnsigned(at, 6)));
        out.push_back(c == '@' ? ' ' : c);
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

} // namespace marlix
