#pragma once
// Terms, limits and small conversions shared by the ISO/IEC 8211 classes.
//
// An ISO 8211 file is a data descriptive record (DDR) followed by data records. Every record is a
// 24-byte leader, a directory of (tag, field length, field position) entries closed by FT, and a
// field area. The DDR's fields describe the data fields: their tags, subfield names and formats.
//
// Byte views: the readers hand out std::span views into buffers that an ISO8211File or an
// ISO8211Record owns. Each header says how long its views stay valid. Nothing here prints;
// failures come back as false, null or an empty optional, and ISO8211File keeps the status and a
// reason line for the caller's log.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marlix {

// Unit terminator: ends a delimited subfield value and the texts of a DDR field.
inline constexpr unsigned char kISO8211UnitTerminator = 0x1F;
// Field terminator: ends a field and the directory.
inline constexpr unsigned char kISO8211FieldTerminator = 0x1E;
// Every record starts with a leader of this many bytes.
inline constexpr std::size_t kISO8211LeaderSize = 24;

// Limits that bound what a damaged or hostile file can make us do.
// Largest data record accepted (bytes, leader included).
inline constexpr std::int64_t kISO8211MaxRecordLength = 100'000'000;
// Largest start of the field area a data record may state (bytes from the record's start).
inline constexpr std::int64_t kISO8211MaxFieldAreaStart = 100'000;
// Largest file read into memory (bytes). S-57 cells are a few megabytes.
inline constexpr std::size_t kISO8211MaxFileSize = 256u * 1024u * 1024u;
// Most fields one data record may have (S-57 records have a handful); bounds the memory a
// directory of tiny entries could claim.
inline constexpr std::size_t kISO8211MaxFieldsPerRecord = 100'000;
// Format controls: deepest nesting of parentheses and longest expansion (characters).
inline constexpr int kISO8211MaxFormatNesting = 32;
inline constexpr std::size_t kISO8211MaxFormatExpansion = 65536;

// A read-only view of bytes inside a record or a file buffer.
using ISO8211Bytes = std::span<const unsigned char>;

// Outcome of the last operation on an ISO8211File.
enum class ISO8211Status {
    ok,         // open, or the last record was read
    endOfFile,  // every record was read; the file ended cleanly at a record boundary
    damaged,    // the file is not ISO 8211, or a record is broken or cut short (see errorText)
    ioError,    // the file could not be read, created or written (see errorText)
    notOpen,    // no file is open
};

// Length and consumed bytes of one subfield value (see ISO8211SubfieldDescriptor::measure).
struct ISO8211Extent {
    std::size_t length = 0;    // bytes of the value itself, terminator excluded
    std::size_t consumed = 0;  // bytes to step over to reach the next subfield
};

// "Decimal of n characters": the leading decimal number in the first min(n, 32) bytes, read as
// the C library's decimal conversion does: leading white space and one sign skipped, then digits
// up to the first other byte; 0 when there are none. Saturates at the int range.
int iso8211Decimal(const unsigned char* bytes, std::size_t count);
inline int iso8211Decimal(ISO8211Bytes bytes) { return iso8211Decimal(bytes.data(), bytes.size()); }

// The real number at the start of the bytes: leading white space skipped, then the longest prefix
// that forms a decimal number (optional sign, digits, point, exponent; also "inf" and "nan"),
// 0 when there is none or when it does not fit a double. Locale-free.
double iso8211Real(const unsigned char* bytes, std::size_t count);

// Bytes 0x20 to 0x7E.
inline bool iso8211IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Tags compare without regard to ASCII case.
bool iso8211EqualsIgnoringCase(std::string_view a, std::string_view b);

// Bytes as text for messages: anything unprintable becomes '?'.
std::string iso8211Printable(ISO8211Bytes bytes);

// Writes `value` as exactly `digits` decimal digits, zero-padded, into `out`. False (and nothing
// written) when the value is negative or needs more digits.
bool iso8211PutDigits(unsigned char* out, int digits, std::int64_t value);

} // namespace marlix
