/*
 * Turns a subfield's format text into decoding rules (value type, width, kind, byte order), then
 * reads and writes values by them. Until setSubfieldFormat has accepted a format, the descriptor
 * acts as delimited text whose numbers read as 0. Number reading splits on isBinary: binary values
 * go through binaryPattern and a switch on the kind, the others through measure and a text
 * conversion. Number writing splits the same way, into bytes laid out by position or digits passed
 * to encodeTextForm. The consumed count from a read tells the caller where the next value starts.
 */
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace marlix {

namespace {

// No single value can be wider than the largest record.
constexpr std::int64_t kMaxWidth = kISO8211MaxRecordLength;

// Holds for the letter of every accepted format that is not binary. It fails for the initial
// letter 0, which is how the readers notice that no format has been accepted yet.
bool isTextLetter(char c)
{
    return c == 'A' || c == 'C' || c == 'I' || c == 'R' || c == 'S';
}

int truncateToInt(double value)
{
    // Converting NaN or a value outside the int range is undefined behaviour: refuse it.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(value);
}

} // namespace

void ISO8211SubfieldDescriptor::setSubfieldName(std::string_view name)
{
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    name_.assign(name);
}

// Works on locals and stores them at the end, so a refused format changes nothing but the kept
// text. For "A(5)" number is 5, delimited is false and the width is 5.
bool ISO8211SubfieldDescriptor::setSubfieldFormat(std::string_view format)
{
    format_.assign(format);
    if (format.empty())
        return false;

    const char letter = format[0];
    // The size test comes first because a one-letter format such as "A" has no second character to
    // look at.
    const bool parenthesised = format.size() > 1 && format[1] == '(';
    std::int64_t number = 0;
    if (parenthesised) {
        number = iso8211Decimal(reinterpret_cast<const unsigned char*>(format.data()) + 2,
                                format.size() - 2);
        if (number < 0 || number > kMaxWidth)
            return false;
    }

    // Left without a value on purpose of the switch: each case that does not return sets it before
    // it is stored.
    ISO8211ValueType type;
    int kind = 0;
    bool delimited = !parenthesised || number == 0;
    std::int64_t width = delimited ? 0 : number;

    switch (letter) {
    case 'A':
    case 'C':
        type = ISO8211ValueType::text;
        break;
    case 'I':
    case 'S':
        type = ISO8211ValueType::integer;
        break;
    case 'R':
        type = ISO8211ValueType::real;
        break;
    case 'B':
    case 'b':
        // A format like "b12" has no parenthesis and was marked delimited above; binary values
        // have a fixed width, so the mark is taken back.
        delimited = false;
        if (parenthesised) {
            // The number counts bits.
            width = number / 8;
            kind = 2;
            // Up to 39 bits the division gives at most 4 bytes, which the integer readers can
            // convert. B(40) gives 5 bytes and becomes a binary string.
            type = number > 39 ? ISO8211ValueType::binaryString : ISO8211ValueType::integer;
        } else {
            if (format.size() < 2 || format[1] < '1' || format[1] > '9')
                return false;
            // For "b14" the kind is 1 and the width, read from the third character on, is 4.
            kind = format[1] - '0';
            type = (kind == 1 || kind == 2) ? ISO8211ValueType::integer : ISO8211ValueType::real;
            width = iso8211Decimal(reinterpret_cast<const unsigned char*>(format.data()) + 2,
                                   format.size() - 2);
        }
        // Catches bit counts below 8 too: B(7) divides to a width of 0.
        if (width <= 0 || width > kMaxWidth)
            return false;
        break;
    default:
        return false;
    }

    // Reached only after every check has passed, so the members describing the decoding change
    // together.
    valueType_ = type;
    binaryKind_ = kind;
    delimited_ = delimited;
    width_ = static_cast<std::size_t>(width);
    letter_ = letter;
    return true;
}

// The other reading methods for text formats build on this, so the rules for where a value ends
// live here alone. With "AB", UT, "C" the length is 2 and 3 bytes are consumed.
ISO8211Extent ISO8211SubfieldDescriptor::measure(ISO8211Bytes bytes) const
{
    if (!delimited_) {
        const std::size_t n = std::min(width_, bytes.size());
        return {n, n};
    }
    if (bytes.empty())
        return {0, 0};
    const unsigned char* start = bytes.data();
    std::size_t length = bytes.size();
    if (const void* ut = std::memchr(start, kISO8211UnitTerminator, length))
        length = static_cast<std::size_t>(static_cast<const unsigned char*>(ut) - start);
    // A value that starts with a non-printable byte is binary text (for example two-byte
    // characters) in which 0x1E can occur; only UT ends it.
    if (iso8211IsPrintable(start[0])) {
        // The search covers only the bytes before the UT found above, so whichever terminator
        // comes first ends the value.
        if (const void* ft = std::memchr(start, kISO8211FieldTerminator, length))
            length = static_cast<std::size_t>(static_cast<const unsigned char*>(ft) - start);
    }
    // The extra byte is the terminator. It is counted even when none was found: "AB" at the end of
    // the bytes gives length 2 and consumed 3, so a caller must compare consumed with what remains
    // before stepping on.
    return {length, length + 1};
}

ISO8211Bytes ISO8211SubfieldDescriptor::valueBytes(ISO8211Bytes bytes) const
{
    return bytes.first(measure(bytes).length);
}

std::string_view ISO8211SubfieldDescriptor::readText(ISO8211Bytes bytes, std::size_t* consumed) const
{
    const ISO8211Extent extent = measure(bytes);
    if (consumed)
        *consumed = extent.consumed;
    // This const method overwrites a mutable member, so two threads must not call it on the same
    // descriptor at the same time.
    buffer_.assign(reinterpret_cast<const char*>(bytes.data()), extent.length);
    return std::string_view(buffer_.data(), buffer_.size());
}

// The caller must have checked that width_ bytes are there and that width_ is at most 8; the loops
// check neither. The bytes 01 02 give 258 for 'B' and 513 for 'b', because the 'b' loop starts
// from the last byte.
std::uint64_t ISO8211SubfieldDescriptor::binaryPattern(const unsigned char* bytes) const
{
    std::uint64_t value = 0;
    if (letter_ == 'B') {
        for (std::size_t i = 0; i < width_; ++i)
            value = (value << 8) | bytes[i];
    } else {
        for (std::size_t i = width_; i-- > 0;)
            value = (value << 8) | bytes[i];
    }
    return value;
}

int ISO8211SubfieldDescriptor::readInteger(ISO8211Bytes bytes, std::size_t* consumed) const
{
    if (isBinary()) {
        if (bytes.size() < width_) {
            if (consumed)
                *consumed = 0;
            return 0;
        }
        if (consumed)
            *consumed = width_;
        // A wider value does not fit the 64-bit pattern. It reads as 0, but consumed is already
        // set, so the caller can still step over it.
        if (width_ > 8)
            return 0;
        const std::uint64_t pattern = binaryPattern(bytes.data());
        switch (binaryKind_) {
        case 1:
            if (width_ == 1)
                return static_cast<std::uint8_t>(pattern);
            if (width_ == 2)
                return static_cast<std::uint16_t>(pattern);
            // Four bytes FF give -1 here, while readReal returns 4294967295 for the same kind and
            // bytes, since a double can hold it.
            if (width_ == 4)
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
            return 0;
        case 2:
            if (width_ == 1)
                return static_cast<std::int8_t>(pattern);
            if (width_ == 2)
                return static_cast<std::int16_t>(pattern);
            if (width_ == 4)
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
            return 0;
        case 4:
            // The bits are reinterpreted, not converted, and only then cut to an int: 2.9 gives 2
            // and -2.9 gives -2.
            if (width_ == 8)
                return truncateToInt(std::bit_cast<double>(pattern));
            if (width_ == 4)
                return truncateToInt(std::bit_cast<float>(static_cast<std::uint32_t>(pattern)));
            return 0;
        default:
            return 0;
        }
    }
    // Measured before the letter is checked, so consumed is set even when the result is 0 for want
    // of an accepted format.
    const ISO8211Extent extent = measure(bytes);
    if (consumed)
        *consumed = extent.consumed;
    if (!isTextLetter(letter_))
        return 0;
    return iso8211Decimal(bytes.data(), extent.length);
}

double ISO8211SubfieldDescriptor::readReal(ISO8211Bytes bytes, std::size_t* consumed) const
{
    if (isBinary()) {
        if (consumed)
            *consumed = width_;
        // Must come before binaryPattern, which reads width_ bytes without looking at the size.
        if (bytes.size() < width_ || width_ > 8)
            return 0.0;
        const std::uint64_t pattern = binaryPattern(bytes.data());
        switch (binaryKind_) {
        case 1:
            if (width_ == 1)
                return static_cast<std::uint8_t>(pattern);
            if (width_ == 2)
                return static_cast<std::uint16_t>(pattern);
            // Stays unsigned, unlike the same case in readInteger.
            if (width_ == 4)
                return static_cast<std::uint32_t>(pattern);
            return 0.0;
        case 2:
            if (width_ == 1)
                return static_cast<std::int8_t>(pattern);
            if (width_ == 2)
                return static_cast<std::int16_t>(pattern);
            if (width_ == 4)
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
            return 0.0;
        case 4:
            if (width_ == 8)
                return std::bit_cast<double>(pattern);
            if (width_ == 4)
                return std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
            return 0.0;
        default:
            return 0.0;
        }
    }
    const ISO8211Extent extent = measure(bytes);
    if (consumed)
        *consumed = extent.consumed;
    if (!isTextLetter(letter_))
        return 0.0;
    return iso8211Real(bytes.data(), extent.length);
}

// ---- writing ----

bool ISO8211SubfieldDescriptor::defaultBytes(unsigned char* out, std::size_t room,
                                             std::size_t* length) const
{
    const std::size_t n = delimited_ ? 1 : width_;
    // Set before the room check, so a caller that offered too little room still learns the size
    // needed.
    if (length)
        *length = n;
    if (!out)
        return true;
    if (room < n)
        return false;
    if (delimited_) {
        out[0] = kISO8211UnitTerminator;
    } else {
        unsigned char fill = '0';
        // The kind is tested before the value type, so a B(64) binary string is filled with zero
        // bytes and not with blanks.
        if (binaryKind_ != 0)
            fill = 0;
        else if (valueType_ == ISO8211ValueType::text || valueType_ == ISO8211ValueType::binaryString)
            fill = ' ';
        std::memset(out, fill, n);
    }
    return true;
}

bool ISO8211SubfieldDescriptor::encodeText(unsigned char* out, std::size_t room, std::string_view text,
                                           std::size_t* length) const
{
    if (delimited_) {
        if (text.find_first_of("\x1E\x1F") != std::string_view::npos)
            return false;
        // One more than the text, for the UT written after it.
        const std::size_t n = text.size() + 1;
        if (length)
            *length = n;
        if (!out)
            return true;
        if (room < n)
            return false;
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = kISO8211UnitTerminator;
        return true;
    }
    if (length)
        *length = width_;
    if (!out)
        return true;
    if (room < width_)
        return false;
    // In a width of 3, "ABCDE" is stored as "ABC" and "A" as "A" and two blanks.
    const std::size_t copied = std::min(text.size(), width_);
    std::memcpy(out, text.data(), copied);
    std::memset(out + copied, binaryKind_ != 0 ? 0 : ' ', width_ - copied);
    return true;
}

// Stores the digits of a number. Unlike encodeText it refuses a text longer than the width,
// because cutting digits would change the number. In a width of 5, "42" becomes "00042".
bool ISO8211SubfieldDescriptor::encodeTextForm(unsigned char* out, std::size_t room,
                                               std::string_view text, std::size_t* length) const
{
    if (delimited_)
        return encodeText(out, room, text, length);
    if (text.size() > width_)
        return false;
    if (length)
        *length = width_;
    if (!out)
        return true;
    if (room < width_)
        return false;
    const std::size_t pad = width_ - text.size();
    std::memset(out, '0', pad);
    std::memcpy(out + pad, text.data(), text.size());
    return true;
}

bool ISO8211SubfieldDescriptor::encodeBinaryInteger(unsigned char* out, std::size_t room,
                                                    std::int64_t value, std::size_t* length) const
{
    if (binaryKind_ != 1 && binaryKind_ != 2)
        return false;
    // A width of 1 gives a span of 256: 0 to 255 for kind 1, -128 to 127 for kind 2. From 4 bytes
    // on, both kinds take the signed and unsigned 32-bit ranges together; -1 in 4 bytes is stored
    // as four FF bytes, which readInteger turns back into -1.
    if (width_ < 4) {
        const std::int64_t span = std::int64_t{1} << (8 * width_);
        const std::int64_t low = binaryKind_ == 1 ? 0 : -span / 2;
        const std::int64_t high = binaryKind_ == 1 ? span - 1 : span / 2 - 1;
        if (value < low || value > high)
            return false;
    } else if (value < INT32_MIN || value > static_cast<std::int64_t>(UINT32_MAX)) {
        return false;
    }
    if (length)
        *length = width_;
    if (!out)
        return true;
    if (room < width_)
        return false;
    const auto pattern = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < width_; ++i) {
        // The test on i is needed because shifting a 32-bit value by 32 or more bits is undefined.
        const unsigned char byte = i < 4 ? static_cast<unsigned char>(pattern >> (8 * i)) : 0;
        // The value 258 in 2 bytes produces 02 and then 01; 'B' places them from the end, giving
        // 01 02, and 'b' from the start, giving 02 01.
        out[letter_ == 'B' ? width_ - 1 - i : i] = byte;
    }
    return true;
}

namespace {

// Mirrors the kind 4 cases of the readers. A width of 4 goes through float, so the stored value
// can be a rounded one; widths other than 4 and 8 are refused.
bool encodeIEEE(unsigned char* out, std::size_t room, std::size_t width, bool mostSignificantFirst,
                double value, std::size_t* length)
{
    std::uint64_t pattern;
    if (width == 8)
        pattern = std::bit_cast<std::uint64_t>(value);
    else if (width == 4)
        pattern = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    else
        return false;
    if (length)
        *length = width;
    if (!out)
        return true;
    if (room < width)
        return false;
    for (std::size_t i = 0; i < width; ++i) {
        const auto byte = static_cast<unsigned char>(pattern >> (8 * i));
        out[mostSignificantFirst ? width - 1 - i : i] = byte;
    }
    return true;
}

} // namespace

bool ISO8211SubfieldDescriptor::encodeInteger(unsigned char* out, std::size_t room, int value,
                                              std::size_t* length) const
{
    if (isBinary()) {
        if (binaryKind_ == 4)
            return encodeIEEE(out, room, width_, letter_ == 'B', value, length);
        return encodeBinaryInteger(out, room, value, length);
    }
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room.
    // to_chars writes no zero byte; the view's length comes from result.ptr.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return encodeTextForm(out, room, std::string_view(text, result.ptr - text), length);
}

bool ISO8211SubfieldDescriptor::encodeReal(unsigned char* out, std::size_t room, double value,
                                           std::size_t* length) const
{
    if (!std::isfinite(value))
        return false;
    if (isBinary()) {
        if (binaryKind_ == 4)
            return encodeIEEE(out, room, width_, letter_ == 'B', value, length);
        // Has to precede the cast below. 2.0 passes and 2.5 is refused, because trunc gives 2.
        if (value != std::trunc(value) || value < INT_MIN || value > INT_MAX)
            return false;
        return encodeBinaryInteger(out, room, static_cast<std::int64_t>(value), length);
    }
    char text[32];
    // Sixteen significant digits write 0.1 as "0.1"; a seventeenth would show the binary rounding
    // as 0.10000000000000001.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    if (result.ec != std::errc())
        return false;
    return encodeTextForm(out, room, std::string_view(text, result.ptr - text), length);
}

} // namespace marlix
