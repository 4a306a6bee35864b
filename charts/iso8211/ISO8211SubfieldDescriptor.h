#pragma once
// One subfield of a field description: its name and format, and the decoding and encoding of its
// values.
//
// Formats (the text of one item of a field's format controls):
//   A, C        text                      I, S   integer as text        R   real as text
//   X(n)        any of the above, n bytes wide; X(0) or no width means delimited by UT
//   bKW / BKW   binary, K the kind (1 unsigned, 2 signed, 4 IEEE real; others kept, not converted),
//               W the width in bytes: b11 1-byte unsigned, b12 2-byte, b14 4-byte, b24 4-byte signed,
//               b48 8-byte real
//   B(n) / b(n) binary of n bits (width n/8), kind 2; above 39 bits a binary string (B(40), B(64))
// "b" values are stored least-significant byte first, "B" values most-significant byte first.
//
// Reading works on a view of the bytes that remain in a field from the value's start (the
// "available" bytes) and never looks outside it.

#include "charts/iso8211/ISO8211Common.h"

#include <string>
#include <string_view>

namespace marlix {

enum class ISO8211ValueType { integer = 0, real = 1, text = 2, binaryString = 3 };

class ISO8211SubfieldDescriptor {
public:
    // A new subfield is delimited, of type text, binary kind 0, width 0, with an empty format.
    ISO8211SubfieldDescriptor() = default;

    // Trailing blanks are removed.
    void setSubfieldName(std::string_view name);
    // Applies a format (see the top of this header). The text is kept either way; an unknown
    // letter, a missing or zero binary width, or a binary kind that is not a digit 1-9 refuses the
    // format (false) and leaves the decoding as it was. A binary width of 0 would make the walks
    // over a field's occurrences stand still, so it is never accepted.
    bool setSubfieldFormat(std::string_view format);

    const std::string& name() const { return name_; }
    const std::string& format() const { return format_; }
    ISO8211ValueType valueType() const { return valueType_; }
    // 0 not binary, otherwise the kind digit (B(n) has kind 2).
    int binaryKind() const { return binaryKind_; }
    // Fixed width in bytes; 0 for a delimited subfield.
    std::size_t width() const { return width_; }
    bool isDelimited() const { return delimited_; }
    bool isBinary() const { return letter_ == 'B' || letter_ == 'b'; }
    // The delimiter of a delimited value.
    static constexpr unsigned char delimiter() { return kISO8211UnitTerminator; }

    // ---- reading ----

    // Length and consumed bytes of the value at the start of `bytes`.
    // Delimited: the value runs to the first UT; when its first byte is printable an FT ends it
    // too; with neither it runs over all the bytes. consumed = length + 1 whenever at least one
    // byte was there (so it can exceed bytes.size() by one: the value ran off the end), else 0.
    // Fixed width: length = consumed = the width, or bytes.size() when fewer remain.
    ISO8211Extent measure(ISO8211Bytes bytes) const;

    // The value's own bytes (terminator excluded), a view into `bytes`. No copy.
    ISO8211Bytes valueBytes(ISO8211Bytes bytes) const;

    // The value as text: its bytes followed by a zero byte, in this descriptor's own buffer.
    // The view (and its data(), which is zero-terminated) is valid until the next readText through
    // this same descriptor. `consumed` as in measure().
    std::string_view readText(ISO8211Bytes bytes, std::size_t* consumed = nullptr) const;

    // The value as an int.
    // Text formats (A, C, I, R, S): the decimal conversion of the text (see iso8211Decimal).
    // Binary: when fewer than width bytes remain, 0 and *consumed = 0. Otherwise *consumed = width
    // and: kinds 1 and 2 of 1 or 2 bytes as unsigned / signed; kinds 1 and 2 of 4 bytes as the
    // 32-bit pattern read as a signed int; kind 4 of 8 or 4 bytes, the IEEE real truncated toward
    // zero (0 when it is NaN or outside the int range); anything else 0.
    // Other formats give 0.
    int readInteger(ISO8211Bytes bytes, std::size_t* consumed = nullptr) const;

    // The value as a double.
    // Text formats: the real-number conversion of the text (see iso8211Real).
    // Binary: *consumed = width always; 0 unless all width bytes are there; kind 1 of 1, 2 or 4
    // bytes unsigned, kind 2 signed, kind 4 of 8 or 4 bytes IEEE; anything else 0.
    // Other formats give 0.
    double readReal(ISO8211Bytes bytes, std::size_t* consumed = nullptr) const;

    // ---- writing ----
    // Each encoder writes into out[0, room) and sets *length to the encoded length; with out null
    // it only reports the length. All refuse (false, nothing written) when room < length or when
    // the value cannot be represented.

    // Delimited: one UT. Fixed width: width zero bytes when binary, else width blanks (text and
    // binary strings) or '0' characters (integers and reals).
    bool defaultBytes(unsigned char* out, std::size_t room, std::size_t* length) const;
    // Delimited: the text and UT (a text holding UT or FT is refused: it would split the field).
    // Fixed width: the text cut to the width, the rest zero bytes when binary, blanks otherwise.
    bool encodeText(unsigned char* out, std::size_t room, std::string_view text,
                    std::size_t* length) const;
    // "%d". Delimited: text and UT. Fixed-width text: right-aligned, '0'-padded, refused when
    // longer than the width. Binary kinds 1 and 2: the width bytes from the least significant
    // (first for "b", last for "B"; bytes beyond the fourth 0), refused when a 1- or 2-byte width
    // cannot hold the value. Kind 4: the IEEE real of the value. Other binary kinds are refused.
    bool encodeInteger(unsigned char* out, std::size_t room, int value, std::size_t* length) const;
    // "%.16g" (C locale). Delimited: text and UT. Fixed-width text: right-aligned, '0'-padded,
    // refused when longer. Binary kind 4: IEEE (8 or 4 bytes); kinds 1 and 2: as encodeInteger
    // when the value is a whole number in the int range. Anything else, and NaN or infinity, is
    // refused.
    bool encodeReal(unsigned char* out, std::size_t room, double value, std::size_t* length) const;

private:
    bool encodeBinaryInteger(unsigned char* out, std::size_t room, std::int64_t value,
                             std::size_t* length) const;
    bool encodeTextForm(unsigned char* out, std::size_t room, std::string_view text,
                        std::size_t* length) const;
    // The width bytes assembled into an unsigned 64-bit pattern in the subfield's byte order.
    std::uint64_t binaryPattern(const unsigned char* bytes) const;

    std::string name_;
    std::string format_;
    ISO8211ValueType valueType_ = ISO8211ValueType::text;
    int binaryKind_ = 0;
    std::size_t width_ = 0;
    bool delimited_ = true;
    // First character of the last accepted format; 0 when none was accepted.
    char letter_ = 0;
    mutable std::string buffer_;
};

} // namespace marlix
