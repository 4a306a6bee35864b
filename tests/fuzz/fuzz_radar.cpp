// Feeds arbitrary bytes through the AIS input's radar and RMC field reading the way its reader
// does (cut to the start character, zero byte, checksum required) and checks its promises:
// every reading is finite, distances are not negative, bearings lie in [0, 360), positions lie
// inside the ranges, and a target's key never lands on a vessel, the cursor or the GPS target.

#include "FuzzCheck.h"

#include "navinput/RadarFields.h"
#include "navinput/nmea/NMEA.h"

#include <cmath>
#include <string>

using marlix::NMEA;
namespace fields = marlix::RadarFields;

using marlix::fuzz::check;

namespace {

void checkValue(float v)
{
    check(std::isfinite(v));
}

void checkBearing(float v)
{
    check(std::isfinite(v) && v >= 0.0f && v < 360.0f);
}

void checkPosition(const fields::Position& p)
{
    marlix::fuzz::checkPosition(p.y, p.x);
    check(p.x > -180.0f && p.x < 180.0f && p.y > -90.0f && p.y < 90.0f);  // the radar input's open ranges
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string buffer(NMEA::start(input));
    buffer.push_back('\0');
    if (!NMEA::checkSumValid(buffer, false))
        return 0;
    const std::string_view sentence(buffer);

    for (float ownCourse : { fields::kMissing, 0.0f, 355.0f }) {
        if (const std::optional<fields::Tracked> t = fields::ttm(sentence, ownCourse)) {
            check(t->number >= 0 && t->number <= 999);
            check(t->distance >= 0.0f);
            checkValue(t->distance);
            checkBearing(t->bearing);
            checkValue(t->speed);
            checkValue(t->course);
            const std::optional<std::int32_t> key = fields::radarKey(t->number);
            check(key && *key < 0 && *key != -200 && *key != -201);
        }
    }
    if (const std::optional<fields::Position> p = fields::tll(sentence))
        checkPosition(*p);
    if (const std::optional<fields::Cursor> c = fields::rsd(sentence)) {
        check(c->range >= 0.0f);
        checkValue(c->range);
        checkBearing(c->bearing);
    }
    if (const std::optional<fields::GpsFix> f = fields::rmc(sentence)) {
        checkPosition(f->position);
        checkValue(f->sog);
        checkValue(f->cog);
    }
    return 0;
}
