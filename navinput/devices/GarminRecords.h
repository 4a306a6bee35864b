#pragma once
// The Garmin record formats that the transfers write and read in a packet's data field: the
// waypoints D100, D108, D109, D110 and D150 (also used for route waypoints), the route header
// D201, the route link D210 and the track points D300, D301 and D302. Field names are those of
// the published Garmin device interface.
//
// Notation: positions are semicircles, signed 32 bits, latitude first; 2^31 semicircles are
// 180 degrees. Texts here are bytes already fitted to the unit (GPSTransfer::formattedName and
// formattedDescription give only "A"-"Z", "0"-"9", "-" and blanks); the Garmin class fits them
// and decides when a record cannot be filled (then it is all zero bytes of its length).
//
// Choices of ours:
// - In D108, D109 and D110 the identifier and the comment share a 102-byte area with their
//   terminators: a comment that would run past it (identifier over 49 characters) is cut, so
//   that facility, city, address and cross road keep their places.
// - A 6-byte D100 or D150 ident and a 40-byte comment read from a unit end at their first zero
//   byte and lose trailing blanks.
//
// Standard library only, so the readers can be fuzzed on their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlix::garmin {

enum class WaypointFormat { d100, d108, d109, d110, d150 };
enum class TrackFormat { d300, d301, d302 };

inline constexpr std::size_t kD100Size = 58;
inline constexpr std::size_t kD108Size = 154;
inline constexpr std::size_t kD109Size = 158;
inline constexpr std::size_t kD110Size = 168;
inline constexpr std::size_t kD150Size = 115;
inline constexpr std::size_t kD201Size = 21;
inline constexpr std::size_t kD210Size = 71;

// Field widths the texts are fitted to before building.
inline constexpr int kShortIdentLength = 6;    // D100, D150: padded with blanks
inline constexpr int kShortCommentLength = 40; // D100, D150
inline constexpr int kLongIdentLength = 51;    // D108, D109, D110: not padded
inline constexpr int kLongCommentLength = 51;  // D108, D109, D110
inline constexpr int kRouteCommentLength = 20; // D201
inline constexpr int kLinkIdentLength = 50;    // D210: not padded

// Degrees to semicircles: × 11930465 (2^31 / 180 rounded), the product rounded to single
// precision and truncated toward zero. 180° (a product of exactly 2^31, one past the 32-bit
// range) gives -2^31, the same meridian; other products outside the range are held at its ends
// and NaN gives 0.
std::int32_t semicirclesFromDegrees(float degrees);
// Semicircles to degrees in single precision: × 8.381903e-8 (180 / 2^31).
float degreesFromSemicircles(std::int32_t semicircles);

// ---- builders: the record of its table's length ----
struct WaypointBytes {
    std::string ident;   // fitted to the format's identifier width
    std::string comment; // fitted to the comment width, or empty for none
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
};
std::string makeWaypointRecord(WaypointFormat format, const WaypointBytes& waypoint);
std::string makeD201Record(std::uint8_t number, std::string_view comment);
std::string makeD210Record(std::string_view ident);

// ---- readers: nullopt for a record too short for its fields ----
struct ReceivedWaypoint {
    std::string name;
    std::string comment;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
};
std::optional<ReceivedWaypoint> readWaypointRecord(WaypointFormat format, std::string_view data);

// -1000, the value of a missing quantity.
inline constexpr float kMissingValue = -1000.0f;
// The Garmin time origin, 1989-12-31 00:00:00 UTC, in seconds since 1970.
inline constexpr std::int64_t kGarminEpoch = 631065600;

struct ReceivedTrackPoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::int64_t unixSeconds = 0;         // time (signed) + kGarminEpoch
    float depthFeet = kMissingValue;      // D301, D302; outside ±32000 ft: missing
    float temperatureF = kMissingValue;   // D302; outside ±200 °F: missing
};
std::optional<ReceivedTrackPoint> readTrackRecord(TrackFormat format, std::string_view data);

// 7FFFFFFF semicircles: what a unit sends for a track point without a fix.
inline constexpr std::int32_t kInvalidSemicircles = 0x7FFFFFFF;

} // namespace marlix::garmin
