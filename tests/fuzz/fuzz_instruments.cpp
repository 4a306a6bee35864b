// Feeds arbitrary bytes through the instruments' field reading the way their reader does (cut to
// the start character, zero byte, checksum test with sentences without checksum accepted) and
// checks its promises: every reading is a finite number, depths come only above 0.1 m, and a
// wind from a sentence of the other reference is no wind at all.

#include "FuzzCheck.h"

#include "navinput/InstrumentFields.h"
#include "navinput/nmea/NMEA.h"

#include <cmath>
#include <string>

using marlix::NMEA;
namespace fields = marlix::InstrumentFields;

using marlix::fuzz::check;

namespace {

void checkReading(const std::optional<float>& value)
{
    if (value)
        check(std::isfinite(*value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string buffer(NMEA::start(input));
    buffer.push_back('\0');
    if (!NMEA::checkSumValid(buffer, true))
        return 0;
    const std::string_view sentence(buffer);

    for (std::uint32_t i = 0; i < 8; ++i)
        checkReading(fields::number(sentence, i));
    checkReading(fields::hdgVariation(sentence));
    const std::optional<float> feet = fields::dptFeet(sentence);
    checkReading(feet);
    if (feet) {
        const std::optional<float> metres = fields::number(sentence, 1);
        check(metres && *metres > 0.1f);
    }
    checkReading(fields::mtwTemperature(sentence));
    for (bool apparent : { true, false }) {
        const std::optional<fields::Wind> wind = fields::mwv(sentence, apparent);
        if (wind) {
            check(fields::beginsWith(sentence, 2, apparent ? 'R' : 'T'));
            checkReading(wind->angle);
            checkReading(wind->speed);
            // One turn is taken off angles above 180, never more.
            if (wind->angle && *fields::number(sentence, 1) > 180.0f)
                check(*wind->angle == *fields::number(sentence, 1) - 360.0f);
        }
    }
    const fields::Wind relative = fields::relativeWind(sentence);
    checkReading(relative.angle);
    checkReading(relative.speed);
    return 0;
}
