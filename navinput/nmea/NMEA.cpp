/*
 * Takes NMEA sentences apart and builds them: framing, checksum, address, comma-separated fields,
 * positions, times, hexadecimal values and the six-bit characters of AIS payloads. checkSumValid
 * cuts a sentence in place by writing a zero byte, and the field readers stop at that byte, so the
 * checksum never shows up in a field or in the count. A table entry is found by the command
 * letters or by a PGN in decimal, and its accepts then tells whether the sentence has enough
 * fields. Malformed input comes back as nullopt, zero, empty text or kNoPosition.
 */
#include "navinput/nmea/NMEA.h"

#include <charconv>
#include <cmath>

namespace marlix {

namespace {

// The zero-terminated text of a buffer: everything before its first zero byte.
std::string_view textOf(std::string_view buffer)
{
    const std::size_t end = buffer.find('\0');
    return end == std::string_view::npos ? buffer : buffer.substr(0, end);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool onlyOf(std::string_view text, std::string_view allowed)
{
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

// The number value of the leading decimal of `text` ("07" is 7, ".038" is 0.038, "." is 0),
// parsed in single precision; 0 when it does not begin with a number.
float numberValue(std::string_view text)
{
    float value = 0.0f;
    // The fixed format takes no exponent, and parsing ends quietly at the first character that
    // does not belong to the number.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
        std::chars_format::fixed);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Only digits and "." reach here: out of range is either huge or vanishingly small.
        const std::string_view whole = text.substr(0, text.find('.'));
        // A nonzero digit before the point means the number was too large; otherwise it was too
        // small and becomes 0. The infinity is caught by the finite test in position.
        return whole.find_first_of("123456789") != std::string_view::npos ? HUGE_VALF : 0.0f;
    }
    return ec == std::errc() ? value : 0.0f;
}

// Fixed-width hexadecimal number at `index`; nullopt unless all `digits` characters are there
// and are hexadecimal digits.
std::optional<std::uint64_t> hexAt(std::string_view text, std::size_t index, std::size_t digits)
{
    // Subtracting after the first test keeps the check right for a huge index, where index +
    // digits could wrap round.
    if (index > text.size() || text.size() - index < digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = hexDigit(text[index + i]);
        if (d < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1F" goes from 1 to 0x1F, which is 31.
        // Sixteen digits fill the value exactly.
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}

struct TimeOfDay {
    int hour, minute, second;
};

// hhmmss followed by nothing or by digits and "." (hhmmss.ss); an impossible hour or minute
// fails; a leap second (60) reads as 59.
std::optional<TimeOfDay> timeOfDay(std::string_view text)
{
    if (text.size() < 6 || !onlyOf(text, "0123456789."))
        return std::nullopt;
    // The test above lets a point stand anywhere, so "12.345" passes it with six characters; this
    // loop refuses it.
    for (std::size_t i = 0; i < 6; ++i)
        if (!isDigit(text[i]))
            return std::nullopt;
    auto two = [&](std::size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
    TimeOfDay t { two(0), two(2), two(4) };
    if (t.hour > 23 || t.minute > 59 || t.second > 60)
        return std::nullopt;
    if (t.second == 60)
        t.second = 59;
    return t;
}

} // namespace

// ---- sentence tables ----

NMEA::NMEA(Handler selector, unsigned minimumFields)
    : selector_(std::move(selector))
    , minimumFields_(minimumFields)
{
}

bool NMEA::accepts(std::string_view sentence) const
{
    // The address counts as a field: "$GPGLL,a,b" has three, so minimumFields_ has to include it.
    return count(sentence) >= minimumFields_;
}

const NMEA* NMEA::nmeaWithData(std::string_view sentence, const Table* table)
{
    if (!table)
        return nullptr;
    // The talker is not part of the key: "$GPRMC,..." and "$GNRMC,..." both look up "RMC".
    const std::optional<std::string> key = command(sentence);
    return key ? nmeaWithKey(*key, table) : nullptr;
}

const NMEA* NMEA::nmeaWithKey(std::string_view key, const Table* table)
{
    if (!table)
        return nullptr;
    const auto it = table->find(std::string(key));
    return it == table->end() ? nullptr : &it->second;
}

const NMEA* NMEA::nmeaWithPGN(std::uint64_t number, const Table* table)
{
    return nmeaWithKey(std::to_string(number), table);
}

// ---- framing and address ----

std::string_view NMEA::start(std::string_view bytes)
{
    // Bytes without a start mark come back unchanged, not empty; checkSumValid then refuses them
    // by their first character.
    const std::size_t first = bytes.find_first_of("$!");
    return first == std::string_view::npos ? bytes : bytes.substr(first);
}

bool NMEA::checkSumValid(std::string& sentence, bool acceptWithoutChecksum)
{
    const std::string_view text = textOf(sentence);
    if (text.empty() || (text[0] != '$' && text[0] != '!'))
        return false;

    const std::size_t star = text.find('*');
    if (star == std::string_view::npos) {
        if (!acceptWithoutChecksum)
            return false;
        // A sentence without a checksum must at least show its line end, so one that was cut off
        // in transit is refused. The cut made here removes the line end from the last field.
        const std::size_t cr = text.find('\r');
        if (cr == std::string_view::npos)
            return false;
        sentence[cr] = '\0';
        return true;
    }

    // The sum is the XOR of everything between the start mark and the "*". For "$AB*03" it is 0x41
    // ^ 0x42 = 0x03, which matches.
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<std::uint8_t>(text[i]);
    bool valid = false;
    // Two bytes must follow the "*": the digits, or one digit and the appended zero byte.
    if (sentence.size() > star + 2) {
        int digits = 0;
        unsigned value = 0;
        for (std::size_t i = star + 1; i < star + 3; ++i) {
            // This reads from sentence and not from text, because text ends at the zero byte that
            // may follow a single digit. "$AB*3" plus that byte gives one digit with the value 3
            // and is valid.
            const int d = hexDigit(sentence[i]);
            if (d < 0)
                break;
            value = value * 16 + static_cast<unsigned>(d);
            ++digits;
        }
        // A checksum field without any digit is not a checksum of 0.
        valid = digits > 0 && value == sum;
    }
    // The cut is made even when the checksum is wrong, so a caller that gets false after a "*" was
    // found holds a changed sentence. The string keeps its size; only the zero byte marks the new
    // end.
    sentence[star] = '\0';
    return valid;
}

std::optional<std::string> NMEA::address(std::string_view sentence, std::size_t start, std::size_t length)
{
    // At least one character must follow the requested part: "$GPRMC," has a command, "$GPRMC"
    // alone has none.
    if (start > sentence.size() || sentence.size() - start <= length)
        return std::nullopt;
    return std::string(textOf(sentence.substr(start, length)));
}

// For "$GPRMC,..." these three give "G", "GP" and "RMC".
std::optional<std::string> NMEA::prefix(std::string_view sentence) { return address(sentence, 1, 1); }
std::optional<std::string> NMEA::talker(std::string_view sentence) { return address(sentence, 1, 2); }
std::optional<std::string> NMEA::command(std::string_view sentence) { return address(sentence, 3, 3); }

// ---- fields ----

std::optional<std::string> NMEA::parse(std::string_view sentence, std::uint32_t index)
{
    // Field 0 is the address with its start mark. An empty field is a value, a missing one is not:
    // in "$GPGLL,,N" index 1 gives "" and index 3 gives nullopt.
    std::string_view text = textOf(sentence);
    if (text.empty())
        return std::nullopt;
    for (std::uint32_t i = 0;; ++i) {
        const std::size_t comma = text.find(',');
        if (i == index)
            return std::string(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(comma + 1);
    }
}

std::string NMEA::field(std::string_view sentence, std::uint32_t index)
{
    // Missing and empty fields look the same here; callers that must tell them apart need parse.
    return parse(sentence, index).value_or(std::string());
}

std::size_t NMEA::count(std::string_view sentence)
{
    const std::string_view text = textOf(sentence);
    if (text.empty())
        return 0;
    std::size_t commas = 0;
    for (char c : text)
        commas += c == ',';
    // One more than the commas, so a trailing comma counts as an empty last field.
    return commas + 1;
}

float NMEA::position(std::string_view value, std::string_view hemisphere)
{
    if (value.size() < 3 || !onlyOf(value, "0123456789."))
        return kNoPosition;
    if (hemisphere.empty() || !onlyOf(hemisphere, "NSWE"))
        return kNoPosition;
    const std::size_t p = value.find('.');
    // The point is required because the split into degrees and minutes is measured back from it.
    if (p == std::string_view::npos)
        return kNoPosition;

    // ddmm.mmm: the two digits before the point are whole minutes, everything before them
    // whole degrees ("12.5" is 12.5 minutes, no degrees).
    const std::size_t m = p >= 3 ? p - 2 : 0;
    // "4807.038" with "N" has its point at 4, so m is 2: fraction 0.038, minutes 7, degrees 48,
    // and 7.038 / 60 + 48 is about 48.1173. Without degree digits the last part is empty and reads
    // as 0.
    const float fraction = numberValue(value.substr(p));
    const float minutes = numberValue(value.substr(m, 2));
    const float degrees = numberValue(value.substr(0, m));
    const float result = (fraction + minutes) / 60.0f + degrees;
    // A run of digits overflows to infinity; a latitude past a pole or a longitude past the
    // antimeridian is no place either. Both are "no position", never a number to plot.
    const bool latitude = hemisphere[0] == 'N' || hemisphere[0] == 'S';
    if (!std::isfinite(result) || result > (latitude ? 90.0f : 180.0f))
        return kNoPosition;
    // South and west are negative; the checks above worked on the unsigned size.
    return hemisphere[0] == 'S' || hemisphere[0] == 'W' ? -result : result;
}

std::optional<std::chrono::sys_seconds> NMEA::dateFromUtc(std::string_view text,
    std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    const std::optional<TimeOfDay> t = timeOfDay(text);
    if (!t)
        return std::nullopt;
    const sys_seconds nowSeconds = floor<seconds>(now);
    const sys_days today = floor<days>(nowSeconds);
    // At 23:59:50 on our clock the text "000005" first lands 23:59:45 in the past, more than
    // twelve hours, so it moves to the next day and ends up 15 seconds ahead. Fractions of a
    // second are dropped.
    sys_seconds date = today + hours(t->hour) + minutes(t->minute) + seconds(t->second);
    // A receiver's time of day belongs to the calendar day nearest to our clock: around
    // midnight UTC "today" would put the fix a whole day away.
    if (date - nowSeconds > hours(12))
        date -= days(1);
    else if (nowSeconds - date > hours(12))
        date += days(1);
    return date;
}

std::string NMEA::formatUtcToLocal(std::string_view text)
{
    // The text is only checked and regrouped, with no time zone applied: "123519.00" gives
    // "12:35:19". The digits come from the text and not from the parsed time, so a leap second
    // still shows as 60.
    if (!timeOfDay(text))
        return std::string();
    std::string out;
    out.reserve(8);
    out.append(text.substr(0, 2)).append(1, ':').append(text.substr(2, 2)).append(1, ':').append(text.substr(4, 2));
    return out;
}

std::string NMEA::name(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    int continuation = 0; // bytes still to skip of a multi-byte UTF-8 character
    for (unsigned char c : text) {
        // A byte is skipped only if it really is a continuation byte, so a character cut short
        // does not swallow the letter after it.
        if (continuation > 0 && (c & 0xC0) == 0x80) {
            --continuation;
            continue;
        }
        continuation = 0;
        if (c == ' ' || c == '+' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
            || (c >= 'a' && c <= 'z')) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if ((c & 0xE0) == 0xC0)
            continuation = 1;
        else if ((c & 0xF0) == 0xE0)
            continuation = 2;
        else if ((c & 0xF8) == 0xF0)
            continuation = 3;
        // One "-" stands for a whole character, however many bytes it has: "Zoë 1" becomes "Zo-
        // 1".
        out.push_back('-');
    }
    return out;
}

// ---- hexadecimal fields ----

std::uint8_t NMEA::parseUInt8HexValue(std::string_view text, std::size_t index)
{
    // A missing or unreadable value gives 0, which cannot be told from a real "00"; the wider
    // readers below behave the same way.
    return static_cast<std::uint8_t>(hexAt(text, index, 2).value_or(0));
}

std::uint16_t NMEA::parseUInt16HexValue(std::string_view text, std::size_t index)
{
    const auto v = static_cast<std::uint16_t>(hexAt(text, index, 4).value_or(0));
    // The text holds the low byte first, so the digits are read in order and the bytes then
    // swapped: "3412" becomes 0x1234.
    return __builtin_bswap16(v);
}

std::uint64_t NMEA::parseUInt32HexValue(std::string_view text, std::size_t index)
{
    const auto v = static_cast<std::uint32_t>(hexAt(text, index, 8).value_or(0));
    return __builtin_bswap32(v);
}

std::uint64_t NMEA::parseUInt64HexValue(std::string_view text, std::size_t index)
{
    return __builtin_bswap64(hexAt(text, index, 16).value_or(0));
}

std::string NMEA::parseStringHexValue(std::string_view text, std::size_t index, std::size_t bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i, index += 2) {
        if (index > text.size())
            break; // every further byte would read 0 too
        const std::uint8_t c = parseUInt8HexValue(text, index);
        // Unprintable bytes and "@" are left out and not replaced, so the result can be shorter
        // than bytes: "41424000" gives "AB".
        if (c >= 0x20 && c <= 0x7E && c != '@')
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// ---- AIS 6-bit payload ----

std::uint8_t NMEA::sixBitToBinary(unsigned char c)
{
    // The payload alphabet has a gap after "W", which the 8 closes: "0" is 0, "W" is 39, "`" is 48
    // - 8 = 40 and "w" is 63. The mask keeps a character from outside the alphabet within six
    // bits.
    int v = static_cast<int>(c) - 48;
    if (v > 40)
        v -= 8;
    return static_cast<std::uint8_t>(v & 0x3F);
}

char NMEA::binaryToSixBit(std::uint8_t v)
{
    // The reverse of sixBitToBinary for 0 to 63: 39 gives "W", and 40 jumps the gap to "`".
    return static_cast<char>(v + 48 + (v > 39 ? 8 : 0));
}

char NMEA::binaryToAscii(std::uint8_t v)
{
    // 1 gives "A" and 0 gives "@", while 32 to 63 are already their own ASCII codes, so 48 gives
    // "0".
    return static_cast<char>(v < 32 ? v + 64 : v);
}

std::uint8_t NMEA::asciiToBinary(unsigned char c)
{
    // The reverse of binaryToAscii for the characters it can produce; lower case is not folded, so
    // "a" gives 33 and not 1.
    return static_cast<std::uint8_t>(c >= 64 ? c - 64 : c);
}

std::uint32_t NMEA::getUnsignedBits(const Bits& bits, std::size_t start, std::size_t n)
{
    // A range that does not fit entirely gives 0 and no partial value, so callers cannot tell it
    // from a field of zeros.
    if (n == 0 || start > bits.size() || bits.size() - start < n)
        return 0;
    std::uint32_t value = 0;
    // The first bit is the highest: 1, 0, 1 gives 5. The result holds 32 bits, so with a larger n
    // the leading bits are shifted out.
    for (std::size_t i = start; i < start + n; ++i)
        value = (value << 1) | (bits[i] ? 1u : 0u);
    return value;
}

std::string NMEA::getAsciiBits(const Bits& bits, std::size_t start, std::size_t n)
{
    if (n == 0 || start > bits.size() || bits.size() - start < n)
        return std::string();
    std::string out;
    out.reserve(n / 6 + 1);
    // Characters are read as whole groups of six, so n should be a multiple of six.
    for (std::size_t offset = 0; offset < n; offset += 6) {
        char c = binaryToAscii(static_cast<std::uint8_t>(getUnsignedBits(bits, start + offset, 6)));
        // "@" is turned into a blank here so that the trimming below removes it as padding: "AB@@"
        // gives "AB". Blanks between other characters stay.
        out.push_back(c == '@' ? ' ' : c);
    }
    const std::size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = out.find_last_not_of(" \t");
    return out.substr(first, last - first + 1);
}

// ---- writing ----

std::uint8_t NMEA::checksum(std::string_view sentence)
{
    std::uint8_t sum = 0;
    const std::string_view text = textOf(sentence);
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        // Stopping at the "*" or the line end gives the same sum for a bare sentence and for one
        // that already carries its checksum.
        if (c == '*' || c == '\r' || c == '\n')
            break;
        sum ^= static_cast<std::uint8_t>(c);
    }
    return sum;
}

std::string NMEA::withChecksum(std::string_view sentence)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint8_t sum = checksum(sentence);
    std::string out;
    out.reserve(sentence.size() + 5);
    // The sentence is copied as it is, so it must come without "*" and line end, or they would
    // appear twice. "$AB" becomes "$AB*03" plus carriage return and line feed, the five characters
    // reserved above.
    out.append(sentence);
    out.push_back('*');
    out.push_back(kHex[sum >> 4]);
    out.push_back(kHex[sum & 0x0F]);
    out.append("\r\n");
    return out;
}

} // namespace marlix
