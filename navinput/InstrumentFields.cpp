/*
 * Reads single fields out of a checked sentence and turns them into feet, Fahrenheit, knots or
 * signed degrees. Numeric values come in through number(), and converted ones go out through
 * finite(), so a bad field or an overflowing product ends as no reading instead of a wrong number.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "navinput/InstrumentFields.h"

#include "navinput/nmea/NMEA.h"
#include "platform/Format.h"

#include <cmath>
#include <string>

namespace marlix::InstrumentFields {

namespace {

constexpr double kFeetPerMetre = 3.28084;
// Compared in single precision, so that a depth of "0.1" is ignored too.
constexpr float kMinimumDepthMetres = 0.1f;

// The test follows the cast because a finite double can still be too large for a float and end up
// infinite.
std::optional<float> finite(double value)
{
    const auto f = static_cast<float>(value);
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

} // namespace

std::optional<float> number(std::string_view sentence, std::uint32_t index)
{
    const std::optional<std::string> text = NMEA::parse(sentence, index);
    if (!text || text->empty())
        return std::nullopt;
    double value = 0.0;
    if (!parseDouble(*text, value) || !std::isfinite(value))
        return std::nullopt;
    return finite(value);
}

bool beginsWith(std::string_view sentence, std::uint32_t index, char c)
{
    const std::optional<std::string> text = NMEA::parse(sentence, index);
    return text && !text->empty() && text->front() == c;
}

// Without a hemisphere letter the number is ignored, since its sign would be unknown. A letter
// other than W leaves it positive: 3.5 with W gives -3.5, with E 3.5.
std::optional<float> hdgVariation(std::string_view sentence)
{
    const std::optional<std::string> hemisphere = NMEA::parse(sentence, 5);
    if (!hemisphere || hemisphere->empty())
        return std::nullopt;
    const std::optional<float> given = number(sentence, 4);
    if (!given)
        return std::nullopt;
    return hemisphere->front() == 'W' ? -*given : *given;
}

std::optional<float> dptFeet(std::string_view sentence)
{
    const std::optional<float> metres = number(sentence, 1);
    // The limit applies to the depth as measured, before the offset. 10 m with an offset of -0.5
    // gives 9.5 m, or about 31.17 feet; a missing offset counts as none.
    if (!metres || *metres <= kMinimumDepthMetres)
        return std::nullopt;
    const std::optional<float> offset = number(sentence, 2);
    return finite((offset ? double(*metres) + double(*offset) : double(*metres)) * kFeetPerMetre);
}

std::optional<float> mtwTemperature(std::string_view sentence)
{
    const std::optional<float> value = number(sentence, 1);
    if (!value)
        return std::nullopt;
    // 20 with C becomes 68. Without the C the number passes through unchanged.
    return beginsWith(sentence, 2, 'C') ? finite(*value * 1.8 + 32.0) : value;
}

std::optional<Wind> mwv(std::string_view sentence, bool apparent)
{
    if (!beginsWith(sentence, 2, apparent ? 'R' : 'T'))
        return std::nullopt;
    Wind wind;
    // 350 becomes -10, while 180 itself stays 180. Angle and speed are read separately, so one may
    // be present without the other.
    if (const std::optional<float> angle = number(sentence, 1))
        wind.angle = *angle > 180.0f ? *angle - 360.0f : *angle;
    const std::optional<float> speed = number(sentence, 3);
    const std::optional<std::string> unit = NMEA::parse(sentence, 4);
    if (speed && unit && !unit->empty()) {
        double factor = 1.0;
        switch (unit->front()) {
        case 'K': factor = 0.5396; break;
        case 'M': factor = 1.9438; break;
        case 'S': factor = 0.8684; break;
        default: break; // knots
        }
        wind.speed = finite(*speed * factor);
    }
    return wind;
}

Wind relativeWind(std::string_view sentence)
{
    Wind wind;
    if (const std::optional<float> angle = number(sentence, 1))
        wind.angle = beginsWith(sentence, 2, 'L') ? -*angle : *angle;
    // Metres per second are looked at only when the knots field holds no number.
    if (const std::optional<float> knots = number(sentence, 3))
        wind.speed = knots;
    else if (const std::optional<float> metres = number(sentence, 5))
        wind.speed = finite(*metres * 1.9438);
    return wind;
}

} // namespace marlix::InstrumentFields
