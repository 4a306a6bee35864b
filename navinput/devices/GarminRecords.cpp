/*
 * Packs waypoints, route headers and route links into fixed-length byte records, and unpacks
 * received waypoint and track records. Builders start from a zero-filled string of the format's
 * size and write fields at fixed offsets, so untouched bytes, text terminators among them, stay
 * zero. Readers check the length before they read and give nullopt for a short record. The
 * waypoint offsets stand in both the builder and the reader and have to agree.
 */
#include "navinput/devices/GarminRecords.h"

#include "navinput/devices/GarminFrame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace marlix::garmin {

namespace {

constexpr std::uint16_t kUserSymbol = 18;        // the default waypoint symbol
constexpr std::size_t kIdentAreaSize = 102;      // identifier and comment, D108/D109/D110
constexpr std::uint32_t kUnknown32 = 0xFFFFFFFF; // estimated time en route, time: not known

// Replaces exactly as many bytes as it writes, so the record keeps its length; longer text is cut
// to the width and shorter text leaves the rest of the field as it was.
void putBytes(std::string& out, std::size_t at, std::string_view bytes, std::size_t width)
{
    out.replace(at, std::min(bytes.size(), width), bytes.substr(0, width));
}

// The identifier, its zero, the comment and its zero, from `at` in an area of kIdentAreaSize.
void putIdentArea(std::string& out, std::size_t at, const WaypointBytes& w)
{
    // At most 101 bytes, so the identifier's zero always fits in the area.
    const std::string_view ident = std::string_view(w.ident).substr(0, kIdentAreaSize - 1);
    putBytes(out, at, ident, ident.size()); // the zero after it is already there
    if (w.comment.empty())
        return;
    const std::size_t used = ident.size() + 1;
    if (used + 1 >= kIdentAreaSize)
        return;
    // The last byte stays free for the comment's zero. With a 51-character identifier, used is 52
    // and room is 49, so a 51-character comment loses its last two characters.
    const std::size_t room = kIdentAreaSize - used - 1;
    putBytes(out, at + used, w.comment, room);
}

void putPosition(std::string& out, std::size_t at, const WaypointBytes& w)
{
    // The cast keeps the two's complement pattern: -1 is stored as four FF bytes.
    putU32(out, at, std::uint32_t(w.latitude));
    putU32(out, at + 4, std::uint32_t(w.longitude));
}

// Bytes up to the first zero, trailing blanks dropped.
std::string fixedText(std::string_view bytes)
{
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return std::string(bytes);
}

float readFloat(std::string_view data, std::size_t at)
{
    // Going through the integer makes the result independent of the host's byte order, and memcpy
    // reinterprets the bits without an aliasing problem.
    const std::uint32_t bits = readU32(data, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A converted quantity inside ±limit, else missing (NaN included).
float withinOrMissing(float value, float limit)
{
    // Both comparisons are false for NaN, which is how it ends up as missing; the limits
    // themselves are accepted.
    return (value >= -limit && value <= limit) ? value : kMissingValue;
}

} // namespace

std::int32_t semicirclesFromDegrees(float degrees)
{
    // 180 × 11930465 is 2147483700, which single precision rounds to exactly 2^31, so the equality
    // test below catches it. Likewise 90° gives exactly 2^30.
    const float product = degrees * 11930465.0f;
    // Tested first, because NaN fails every comparison below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(product))
        return 0;
    constexpr float kTwo31 = 2147483648.0f;
    if (product == kTwo31)
        return INT32_MIN; // +180°: the same meridian as -180°
    if (product > kTwo31)
        return INT32_MAX;
    if (product <= -kTwo31)
        return INT32_MIN;
    // The tests above leave only values that fit into 32 bits, as the cast requires.
    return std::int32_t(product); // truncates toward zero
}

float degreesFromSemicircles(std::int32_t semicircles) { return float(semicircles) * 8.381903e-8f; }

std::string makeWaypointRecord(WaypointFormat format, const WaypointBytes& w)
{
    std::string out;
    switch (format) {
    case WaypointFormat::d100:
        out.assign(kD100Size, '\0');
        // The identifier has no terminator here: six characters fill bytes 0 to 5 and the position
        // follows at once.
        putBytes(out, 0, w.ident, 6);
        putPosition(out, 6, w);
        putBytes(out, 18, w.comment, 40);
        break;
    case WaypointFormat::d108:
        out.assign(kD108Size, '\0');
        out[1] = char(255); // default colour
        out[3] = char(0x60);
        putU16(out, 4, kUserSymbol);
        putPosition(out, 24, w);
        // The area ends at 48 + 102 = 150, so the last four bytes of the 154 stay zero. D109 and
        // D110 also keep four zero bytes after theirs.
        putIdentArea(out, 48, w);
        break;
    case WaypointFormat::d109:
        out.assign(kD109Size, '\0');
        out[0] = 1;
        out[2] = char(0x1F); // default colour, symbol with name
        out[3] = char(0x70);
        putU16(out, 4, kUserSymbol);
        putPosition(out, 24, w);
        putU32(out, 48, kUnknown32);
        putIdentArea(out, 52, w);
        break;
    case WaypointFormat::d110:
        out.assign(kD110Size, '\0');
        out[0] = 1;
        out[2] = char(0x1F);
        out[3] = char(0x80);
        putU16(out, 4, kUserSymbol);
        putPosition(out, 24, w);
        putU32(out, 48, kUnknown32);
        putU32(out, 56, kUnknown32);
        putIdentArea(out, 62, w);
        break;
    case WaypointFormat::d150:
        out.assign(kD150Size, '\0');
        putBytes(out, 0, w.ident, 6);
        out[8] = 4; // user waypoint
        putPosition(out, 9, w);
        putBytes(out, 75, w.comment, 40);
        break;
    }
    return out;
}

std::string makeD201Record(std::uint8_t number, std::string_view comment)
{
    std::string out(kD201Size, '\0');
    out[0] = char(number);
    putBytes(out, 1, comment, 20);
    return out;
}

std::string makeD210Record(std::string_view ident)
{
    std::string out(kD210Size, '\0');
    ident = ident.substr(0, std::size_t(kLinkIdentLength));
    putU16(out, 0, ident.empty() ? 0 : 1);
    // Text of up to 50 bytes from offset 20 ends before byte 70, the last of the 71, which remains
    // as its zero.
    putBytes(out, 20, ident, ident.size());
    return out;
}

std::optional<ReceivedWaypoint> readWaypointRecord(WaypointFormat format, std::string_view data)
{
    ReceivedWaypoint w;
    // Used only by the formats with zero-terminated texts; D100 and D150 return from inside the
    // switch.
    std::size_t identAt = 0;
    switch (format) {
    case WaypointFormat::d100:
        if (data.size() < kD100Size)
            return std::nullopt;
        w.name = fixedText(data.substr(0, 6));
        w.latitude = std::int32_t(readU32(data, 6));
        w.longitude = std::int32_t(readU32(data, 10));
        w.comment = fixedText(data.substr(18, 40));
        return w;
    case WaypointFormat::d150:
        if (data.size() < kD150Size)
            return std::nullopt;
        w.name = fixedText(data.substr(0, 6));
        w.latitude = std::int32_t(readU32(data, 9));
        w.longitude = std::int32_t(readU32(data, 13));
        w.comment = fixedText(data.substr(75, 40));
        return w;
    case WaypointFormat::d108:
        identAt = 48;
        break;
    case WaypointFormat::d109:
        identAt = 52;
        break;
    case WaypointFormat::d110:
        identAt = 62;
        break;
    }
    // Both texts must end inside the record.
    if (data.size() <= identAt)
        return std::nullopt;
    const std::size_t nameEnd = data.find('\0', identAt);
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    // If the name's zero is the last byte, the search starts at the end of the data and finds
    // nothing, so the record is refused.
    const std::size_t commentEnd = data.find('\0', nameEnd + 1);
    if (commentEnd == std::string_view::npos)
        return std::nullopt;
    w.name = std::string(data.substr(identAt, nameEnd - identAt));
    w.comment = std::string(data.substr(nameEnd + 1, commentEnd - nameEnd - 1));
    // Bytes 24 to 31 exist, since the data is already known to be longer than identAt, which is at
    // least 48.
    w.latitude = std::int32_t(readU32(data, 24));
    w.longitude = std::int32_t(readU32(data, 28));
    return w;
}

std::optional<ReceivedTrackPoint> readTrackRecord(TrackFormat format, std::string_view data)
{
    // Indexed by the TrackFormat value, so the order must follow the enum.
    static constexpr std::size_t kMinimum[] = {12, 20, 24};
    if (data.size() < kMinimum[int(format)])
        return std::nullopt;
    ReceivedTrackPoint p;
    p.latitude = std::int32_t(readU32(data, 0));
    p.longitude = std::int32_t(readU32(data, 4));
    // The signed step lets a time lie before the Garmin origin: FFFFFFFF reads as -1 and gives
    // 631065599.
    p.unixSeconds = std::int64_t(std::int32_t(readU32(data, 8))) + kGarminEpoch;
    // The limit applies after the conversion from metres: 10 becomes 32.8084 ft, while a huge
    // value such as 1e25 becomes missing.
    if (format != TrackFormat::d300)
        p.depthFeet = withinOrMissing(readFloat(data, 16) * 3.28084f, 32000.0f);
    // Celsius to Fahrenheit, 20 giving 68, again checked after the conversion.
    if (format == TrackFormat::d302)
        p.temperatureF = withinOrMissing(readFloat(data, 20) * 1.8f + 32.0f, 200.0f);
    return p;
}

} // namespace marlix::garmin
