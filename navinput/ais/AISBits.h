#pragma once
// The bit string of one AIS message (ITU-R M.1371), packed eight bits to a byte.
//
// Payload characters of the NMEA armouring ("0".."W", "`".."w") each carry six bits, most
// significant first; fields are read at a bit offset and width, most significant bit first.
// Standard library only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class AISBits {
public:
    // The longest message kept: five slots of 256 bits is the standard's largest transmission;
    // this leaves room for receivers that pad, and caps what garbage can make us hold.
    static constexpr std::size_t kMaxBits = 4096;

    // The six-bit value of an armoured payload character; -1 for a character outside the
    // armouring alphabet.
    static int sixBitValue(unsigned char c);
    // The six-bit ASCII character of a value 0..63 ("@".."_" for 0..31, " ".."?" for 32..63).
    static char sixBitAscii(std::uint8_t v);

    // Appends the six bits of each character. False, and nothing appended, when a character is
    // not an armoured one or the string would grow past kMaxBits.
    bool appendPayload(std::string_view payload);
    // Drops the last n bits (all of them when there are fewer).
    void removeLast(std::size_t n);
    void clear();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Whether the bits [start, start + width) all lie inside the string.
    bool holds(std::size_t start, std::size_t width) const { return start <= size_ && width <= size_ - start; }

    // The unsigned value of `width` bits (at most 32) from `start`; 0 when width is 0 or the
    // field does not lie wholly inside the string.
    std::uint32_t getUnsigned(std::size_t start, std::size_t width) const;
    // The same field read as two's complement (sign-extended from `width` bits).
    std::int32_t getSigned(std::size_t start, std::size_t width) const;
    // Six-bit ASCII text of `width` bits from `start` (a multiple of 6): "@" reads as a space,
    // spaces trimmed at both ends. Only the characters that lie wholly inside the string are
    // read, so a field cut short by a short message gives its leading part.
    std::string getText(std::size_t start, std::size_t width) const;

private:
    void appendSixBits(std::uint8_t v);

    std::vector<std::uint8_t> bytes_;  // bit i is bit (7 - i % 8) of byte i / 8
    std::size_t size_ = 0;
};

} // namespace marlix
