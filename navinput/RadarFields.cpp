/*
 * Turns the text fields of one sentence into checked numbers and builds a reading from them. The
 * helpers answer none for an unusable field, and each reader decides whether that ends the reading
 * or leaves a default. Nothing is kept between calls, so the own course has to be passed in by the
 * caller.
 */
#include "navinput/RadarFields.h"

#include "navinput/nmea/NMEA.h"
#include "platform/Format.h"

#include <cmath>
#include <string>

namespace marlix::RadarFields {

namespace {

constexpr double kKilometresPerNauticalMile = 1.852;
// About 0.869, so 10 statute miles become 8.69 nautical miles.
constexpr double kNauticalMilesPerStatuteMile = 1609.344 / 1852.0;

std::optional<double> number(std::string_view sentence, std::uint32_t index)
{
    const std::optional<std::string> text = NMEA::parse(sentence, index);
    if (!text || text->empty())
        return std::nullopt;
    // The float test matters because readings are stored as floats: 1e39 is finite as a double but
    // does not fit a float.
    double value = 0.0;
    if (!parseDouble(*text, value) || !std::isfinite(value) || !std::isfinite(static_cast<float>(value)))
        return std::nullopt;
    return value;
}

// A present, non-empty field's first character; 0 otherwise.
char firstOf(std::string_view sentence, std::uint32_t index)
{
    const std::optional<std::string> text = NMEA::parse(sentence, index);
    return text && !text->empty() ? text->front() : '\0';
}

bool nonEmpty(std::string_view sentence, std::uint32_t index)
{
    const std::optional<std::string> text = NMEA::parse(sentence, index);
    return text && !text->empty();
}

// Degrees folded into [0, 360).
float fold(double degrees)
{
    // fmod keeps the sign of its argument, so -10 stays -10 and becomes 350 by the addition, while
    // 725 gives 5.
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0)
        d += 360.0;
    // A double just below 360, such as 359.999999, rounds up to 360 as a float; it is turned into
    // 0 to keep the upper end open.
    auto f = static_cast<float>(d);
    return f >= 360.0f ? 0.0f : f;
}

bool inRange(const Position& p)
{
    // A NaN coordinate fails these comparisons too and is refused.
    return p.x > -180.0f && p.x < 180.0f && p.y > -90.0f && p.y < 90.0f;
}

std::optional<Position> position(std::string_view sentence, std::uint32_t latitude)
{
    // Looks at the two value fields only: for a start at field 3 these are 3 and 5. The fields
    // after each value go unchecked to the conversion.
    for (std::uint32_t i = latitude; i < latitude + 4; i += 2)
        if (!nonEmpty(sentence, i))
            return std::nullopt;
    // The sentence gives latitude first, but x is the longitude, so the later pair is read first.
    const Position p { NMEA::position(NMEA::field(sentence, latitude + 2), NMEA::field(sentence, latitude + 3)),
                       NMEA::position(NMEA::field(sentence, latitude), NMEA::field(sentence, latitude + 1)) };
    if (!inRange(p))
        return std::nullopt;
    return p;
}

} // namespace

std::optional<std::int32_t> radarKey(std::int64_t n)
{
    if (n < 0 || n > 999)
        return std::nullopt;
    // Ordinary keys run from -1 to -999, so -1000, -1200 and -1201 cannot collide with them:
    // target 5 has key -5, target 200 has -1200.
    if (n == 0 || n == 200 || n == 201)
        return static_cast<std::int32_t>(-1000 - n);
    return static_cast<std::int32_t>(-n);
}

std::optional<Tracked> ttm(std::string_view sentence, float ownCourse)
{
    const std::optional<double> n = number(sentence, 1);
    std::optional<double> distance = number(sentence, 2);
    const std::optional<double> bearing = number(sentence, 3);
    // The floor comparison refuses fractions such as 12.5, so the later cast to an integer loses
    // nothing.
    if (!n || !distance || !bearing || *n < 0.0 || *n > 999.0 || *n != std::floor(*n) || *distance < 0.0)
        return std::nullopt;
    const bool ownCourseKnown = ownCourse != kMissing && std::isfinite(ownCourse);
    const bool relativeBearing = firstOf(sentence, 4) == 'R';
    // A relative bearing needs the own course: without it the target would land anywhere.
    if (relativeBearing && !ownCourseKnown)
        return std::nullopt;

    // One factor serves distance and speed, as field 10 gives the unit of both; 1.852 km becomes 1
    // nautical mile.
    double scale = 1.0;
    switch (firstOf(sentence, 10)) {
    case 'K':
        scale = 1.0 / kKilometresPerNauticalMile;
        break;
    case 'S':
        scale = kNauticalMilesPerStatuteMile;
        break;
    default:
        break;
    }

    Tracked t;
    t.number = static_cast<std::int64_t>(*n);
    t.distance = static_cast<float>(*distance * scale);
    // With an own course of 350, a relative bearing of 20 gives 370, folded to 10.
    t.bearing = fold(relativeBearing ? *bearing + ownCourse : *bearing);
    // Speed and course are optional: without them the target is still returned, with kMissing in
    // their place.
    if (const std::optional<double> speed = number(sentence, 5))
        t.speed = static_cast<float>(*speed * scale);
    if (const std::optional<double> course = number(sentence, 6)) {
        if (firstOf(sentence, 7) != 'R')
            t.course = static_cast<float>(*course);
        else if (ownCourseKnown)
            t.course = fold(*course + ownCourse);
    }
    t.status = firstOf(sentence, 12);
    return t;
}

std::optional<Position> tll(std::string_view sentence)
{
    const std::optional<std::string> status = NMEA::parse(sentence, 8);
    // A missing or empty status passes; otherwise the whole field must be "T", not just its first
    // character.
    if (status && !status->empty() && *status != "T")
        return std::nullopt;
    return position(sentence, 2);
}

std::optional<Cursor> rsd(std::string_view sentence)
{
    const std::optional<double> range = number(sentence, 9);
    const std::optional<double> bearing = number(sentence, 10);
    if (!range || !bearing || *range < 0.0)
        return std::nullopt;
    return Cursor { static_cast<float>(*range), fold(*bearing) };
}

std::optional<GpsFix> rmc(std::string_view sentence)
{
    // Only "V" refuses the fix; an empty status goes on to the position test.
    if (firstOf(sentence, 2) == 'V')
        return std::nullopt;
    const std::optional<Position> p = position(sentence, 3);
    if (!p)
        return std::nullopt;
    GpsFix fix;
    fix.position = *p;
    // Unlike in ttm, an unreadable speed or course becomes 0 and not kMissing, and the course is
    // not folded.
    fix.sog = static_cast<float>(number(sentence, 7).value_or(0.0));
    fix.cog = static_cast<float>(number(sentence, 8).value_or(0.0));
    return fix;
}

} // namespace marlix::RadarFields
