#pragma once
// How the AIS input reads its radar and GPS sentences (TTM, TLL, RSD, RMC), apart from what it
// does with them: each function takes one sentence after the checksum test (cut at its
// checksum, see NMEA.h) and answers the reading in the program's units (nautical miles, knots,
// degrees true), or none where the handler stops. Standard library only, so the field reading
// can be fuzzed on its own.
//
// A field that is missing, empty, or not a finite number is no reading: a garbage distance or
// bearing is never read as 0, which would put a target on the own ship.

#include <cstdint>
#include <optional>
#include <string_view>

namespace marlix::RadarFields {

constexpr float kMissing = -1000.0f;

// The table key of radar target `number`: -number, except 0, 200 and 201 (which would be an AIS
// key, the radar cursor and the GPS target), which are -1000 - number. None above 999 or below 0.
std::optional<std::int32_t> radarKey(std::int64_t number);

// TTM: fields 1 number, 2 distance, 3 bearing, 4 bearing reference ("R" relative), 5 speed,
// 6 course, 7 course reference ("R" relative), 10 units of distance and speed (K: kilometres and
// km/h, S: statute miles and mph, anything else nautical), 12 status.
struct Tracked {
    std::int64_t number = 0;
    float distance = 0.0f; // nautical miles, >= 0
    float bearing = 0.0f;  // degrees true, [0, 360)
    float speed = kMissing;  // knots
    float course = kMissing; // degrees true
    char status = 0;         // first character of field 12, 0 when empty or missing
};
// None when fields 1 to 3 are not all there and numbers, the number is not a whole number from
// 0 to 999, the distance is negative, or the bearing is relative while the own course
// (`ownCourse`, degrees true) is unknown (-1000). A relative course without the own course is
// an unknown course.
std::optional<Tracked> ttm(std::string_view sentence, float ownCourse);

struct Position {
    float x = 0.0f; // longitude, east positive
    float y = 0.0f; // latitude, north positive
};
// TLL: fields 2 and 3 latitude, 4 and 5 longitude, 8 status. None when a field of 2 to 5 is
// empty, the status is present, non-empty and not "T", or the position is not strictly inside
// (-180, 180) and (-90, 90).
std::optional<Position> tll(std::string_view sentence);

struct Cursor {
    float range = 0.0f;   // nautical miles, >= 0
    float bearing = 0.0f; // degrees true, [0, 360)
};
// RSD: fields 9 cursor range and 10 cursor bearing.
std::optional<Cursor> rsd(std::string_view sentence);

struct GpsFix {
    Position position;
    float sog = 0.0f; // knots; an empty field is 0
    float cog = 0.0f; // degrees; an empty field is 0
};
// RMC: fields 2 status ("V" void), 3 to 6 position, 7 speed, 8 course. None for a void fix, an
// empty latitude or longitude, or a position not inside the ranges above (half a position is
// no position).
std::optional<GpsFix> rmc(std::string_view sentence);

} // namespace marlix::RadarFields
