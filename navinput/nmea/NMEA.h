#pragma once
// The NMEA 0183 codec every sentence reader goes through (GPS, instruments, AIS, the GPS-unit
// protocols), and the entry type of their sentence tables. Standard library only, locale-free.
//
// A raw sentence is one received line as bytes:
//
//     $GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n
//     ^start ^address  fields ...             ^checksum
//
// The reader appends ONE zero byte after the received bytes and calls checkSumValid() once;
// that cuts the text at the "*" (or at the CR of a sentence without checksum) by writing a
// zero byte there. Every field operation reads the buffer as a zero-terminated text: it stops
// at the first zero byte, so after the cut it sees only the address and the data fields.
//
// Field 0 is the address with its start character ("$GPGLL"); an empty field is empty text,
// a field past the end is std::nullopt.

#include "core/NoPosition.h"

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marlix {

class NMEA {
public:
    // ---- sentence tables ----

    // The handler a reader performs for one sentence: it receives the raw buffer after the
    // checksum test (zero-terminated text, see above).
    using Handler = std::function<void(std::string_view sentence)>;

    // A table from the 3-character sentence identifier ("GGA"), or from the decimal text of a
    // number (nmeaWithPGN), to its entry.
    using Table = std::unordered_map<std::string, NMEA>;

    // One row of a reader's constant sentence array: identifier, handler of the owning
    // controller, and the fewest fields (address included) the handler can work with; a
    // sentence with fewer fields must not reach the handler (see accepts()).
    template <class Owner>
    struct Row {
        const char* id;
        void (Owner::*handler)(std::string_view sentence);
        unsigned minimumFields = 0;
    };

    explicit NMEA(Handler selector, unsigned minimumFields = 0);

    static NMEA nmeaWithSelector(Handler selector, unsigned minimumFields = 0)
    {
        return NMEA(std::move(selector), minimumFields);
    }

    const Handler& selector() const { return selector_; }
    unsigned minimumFields() const { return minimumFields_; }
    // True when the sentence has at least minimumFields() fields.
    bool accepts(std::string_view sentence) const;

    // Builds a table from a constant array of rows whose handlers are members of `owner`.
    // `owner` must outlive the table (the controllers own their tables).
    template <class Owner, std::size_t N>
    static Table makeTable(Owner* owner, const Row<Owner> (&rows)[N])
    {
        Table table;
        table.reserve(N);
        for (const Row<Owner>& row : rows) {
            auto handler = row.handler;
            table.insert_or_assign(std::string(row.id),
                NMEA([owner, handler](std::string_view s) { (owner->*handler)(s); }, row.minimumFields));
        }
        return table;
    }

    // The entry stored under command() of the sentence; nullptr when the table is missing,
    // the sentence has no command or the key is absent.
    static const NMEA* nmeaWithData(std::string_view sentence, const Table* table);
    static const NMEA* nmeaWithKey(std::string_view key, const Table* table);
    // Entry under the decimal text of `number` ("%lu").
    static const NMEA* nmeaWithPGN(std::uint64_t number, const Table* table);

    // ---- framing and address ----

    // The bytes from the first "$" or "!" to the end; all of them when they begin with one of
    // those characters or hold neither (a view into `bytes`).
    static std::string_view start(std::string_view bytes);

    // Whether the sentence is to be processed. It is also a cutter, despite its name: it
    // shortens the buffer in place (see above). The text must begin
    // with "$" or "!". With a "*": the exclusive-or of the bytes between the start character and
    // the "*" must equal the hexadecimal digits after it (either case; one digit is compared on
    // its own, no digit at all fails); the buffer must hold at least two bytes after the "*"
    // (the appended zero byte counts). Without a "*": passes only with
    // `acceptWithoutChecksum` and only when the text holds a CR, which becomes the end of text.
    static bool checkSumValid(std::string& sentence, bool acceptWithoutChecksum);

    // `length` bytes of the text from `start`; nullopt unless the buffer is longer than
    // start + length bytes.
    static std::optional<std::string> address(std::string_view sentence, std::size_t start, std::size_t length);
    static std::optional<std::string> prefix(std::string_view sentence);  // offset 1, 1 char ("P": proprietary)
    static std::optional<std::string> talker(std::string_view sentence);  // offset 1, 2 chars ("GP")
    static std::optional<std::string> command(std::string_view sentence); // offset 3, 3 chars ("GGA")

    // ---- fields ----

    static std::optional<std::string> parse(std::string_view sentence, std::uint32_t index);
    // parse() with a missing field as empty text.
    static std::string field(std::string_view sentence, std::uint32_t index);
    // Number of comma-separated fields of the text; 0 for empty text.
    static std::size_t count(std::string_view sentence);

    // ddmm.mmm / dddmm.mmm with hemisphere N, S, E or W to signed degrees in single precision;
    // kNoPosition when the texts are not of that form, or the value is not finite or lies
    // beyond 90 degrees (N, S) or 180 degrees (E, W).
    static float position(std::string_view value, std::string_view hemisphere);

    // hhmmss or hhmmss.ss as a UTC instant on the calendar day nearest to `now` (so a fix from
    // 23:59:59 that arrives just after midnight keeps its own day). Fractions of a second are
    // dropped; a leap second reads as :59. nullopt when the text is not six digits (plus
    // optional digits and "." after them) or names an impossible time.
    static std::optional<std::chrono::sys_seconds> dateFromUtc(std::string_view text,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // "hh:mm:ss" of a time text that dateFromUtc() accepts; empty text otherwise. Despite its
    // name it converts nothing: the text stays UTC.
    static std::string formatUtcToLocal(std::string_view text);

    // A name made safe for an outgoing sentence: every character that is not a space, A-Z,
    // a-z, 0-9, "+" or "-" becomes "-" (a multi-byte UTF-8 character becomes one "-").
    static std::string name(std::string_view text);

    // ---- hexadecimal fields (index = character offset into the text) ----
    // Each reads a fixed number of hexadecimal digits (either case) at the offset; the value
    // is sent least significant byte first ("3412" is 0x1234). 0 when the text is shorter than
    // offset + digits or any of those characters is not a hexadecimal digit.

    static std::uint8_t parseUInt8HexValue(std::string_view text, std::size_t index);   // 2 digits
    static std::uint16_t parseUInt16HexValue(std::string_view text, std::size_t index); // 4 digits
    // 8 digits; a 32-bit value handed out in 64 bits (as its callers store it).
    static std::uint64_t parseUInt32HexValue(std::string_view text, std::size_t index);
    static std::uint64_t parseUInt64HexValue(std::string_view text, std::size_t index); // 16 digits
    // `bytes` bytes of two digits each from the offset; keeps the printable ones (0x20-0x7E)
    // except "@".
    static std::string parseStringHexValue(std::string_view text, std::size_t index, std::size_t bytes);

    // ---- AIS 6-bit payload (ITU-R M.1371) ----

    // One entry (0 or 1) per bit; each payload character gives six, most significant first.
    using Bits = std::vector<std::uint8_t>;

    static std::uint8_t sixBitToBinary(unsigned char c);  // payload character -> 6-bit value
    static char binaryToSixBit(std::uint8_t v);           // 6-bit value -> payload character
    static char binaryToAscii(std::uint8_t v);            // 6-bit ASCII table
    static std::uint8_t asciiToBinary(unsigned char c);   // inverse of binaryToAscii
    // n bits from `start`, first bit most significant; 0 when n is 0 or the list is too short.
    static std::uint32_t getUnsignedBits(const Bits& bits, std::size_t start, std::size_t n);
    // 6-bit text of `n` bits from `start`; "@" reads as a space; spaces and tabs trimmed at
    // both ends; empty when n is 0 or the list is too short.
    static std::string getAsciiBits(const Bits& bits, std::size_t start, std::size_t n);

    // ---- writing ----

    // Exclusive-or of the bytes after the start character up to a "*" or the end of text.
    static std::uint8_t checksum(std::string_view sentence);
    // A generated sentence (start character, address, fields; no "*") followed by "*",
    // the upper-case two-digit checksum and CR LF.
    static std::string withChecksum(std::string_view sentence);

private:
    Handler selector_;
    unsigned minimumFields_ = 0;
};

} // namespace marlix
