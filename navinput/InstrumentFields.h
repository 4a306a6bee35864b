#pragma once
// How the instruments read the fields of their sentences, apart from what they do with the
// values: each function takes one sentence after the checksum test (cut at its checksum, see
// NMEA.h) and answers the reading in the program's units, or none where the handler stops.
// Standard library only, so the field reading can be fuzzed on its own.
//
// A field that is missing, empty, or not a finite number is no reading (a garbage field is
// never read as 0, which would pass for a real depth or wind).

#include <cstdint>
#include <optional>
#include <string_view>

namespace marlix::InstrumentFields {

// The number in field `index` as a float.
std::optional<float> number(std::string_view sentence, std::uint32_t index);
// Field `index` is non-empty and begins with `c`.
bool beginsWith(std::string_view sentence, std::uint32_t index, char c);

// HDG: the variation the sentence gives in fields 4 and 5 ("W" negative), when both are there.
std::optional<float> hdgVariation(std::string_view sentence);
// DPT: depth in feet, (field 1 + field 2 offset) metres; none at 0.1 m or less.
std::optional<float> dptFeet(std::string_view sentence);
// MTW: the temperature, Fahrenheit when field 2 says "C"; as received otherwise.
std::optional<float> mtwTemperature(std::string_view sentence);

struct Wind {
    std::optional<float> angle; // degrees, negative from port
    std::optional<float> speed; // knots
};
// MWV: none unless field 2 is the chosen reference ("R" apparent, "T" true). Angles above 180
// lose 360; speed by its unit: K x 0.5396, M x 1.9438, S x 0.8684, anything else knots.
std::optional<Wind> mwv(std::string_view sentence, bool apparent);
// VWR and VWT: angle negated for "L"; speed in knots (field 3), else metres per second
// (field 5) x 1.9438.
Wind relativeWind(std::string_view sentence);

} // namespace marlix::InstrumentFields
