// Feeds arbitrary packet data to the Garmin record readers (the first byte picks the format)
// and checks their promises: the texts of a waypoint hold no zero byte and lie inside the
// record; a track point's depth and temperature are either missing (-1000) or inside their
// limits; a waypoint whose texts fit goes out and reads back the same.

#include "FuzzCheck.h"

#include "navinput/devices/GarminRecords.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace marlix::garmin;
using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view record(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned choice = data[0] % 8;
    if (choice < 5) {
        static constexpr WaypointFormat kFormats[] = {WaypointFormat::d100, WaypointFormat::d108, WaypointFormat::d109,
                                                      WaypointFormat::d110, WaypointFormat::d150};
        const WaypointFormat format = kFormats[choice];
        const auto w = readWaypointRecord(format, record);
        if (!w)
            return 0;
        check(w->name.find('\0') == std::string::npos && w->comment.find('\0') == std::string::npos);
        check(w->name.size() + w->comment.size() + 2 <= record.size());
        if (format == WaypointFormat::d100 || format == WaypointFormat::d150) {
            check(w->name.size() <= 6 && w->comment.size() <= 40);
            return 0;
        }
        // Texts that fit the 102-byte area go out and come back unchanged.
        if (w->name.size() <= 51 && w->comment.size() + w->name.size() + 2 <= 102) {
            const std::string out = makeWaypointRecord(format, {w->name, w->comment, w->latitude, w->longitude});
            const auto back = readWaypointRecord(format, out);
            check(back && back->latitude == w->latitude && back->longitude == w->longitude);
            check(back->name == w->name);
            check(w->comment.empty() || back->comment == w->comment);
        }
        return 0;
    }
    static constexpr TrackFormat kTracks[] = {TrackFormat::d300, TrackFormat::d301, TrackFormat::d302};
    const auto p = readTrackRecord(kTracks[choice - 5], record);
    if (!p)
        return 0;
    check(p->depthFeet == kMissingValue || (p->depthFeet >= -32000.0f && p->depthFeet <= 32000.0f));
    check(p->temperatureF == kMissingValue || (p->temperatureF >= -200.0f && p->temperatureF <= 200.0f));
    check(p->unixSeconds - kGarminEpoch >= INT32_MIN && p->unixSeconds - kGarminEpoch <= INT32_MAX);
    return 0;
}
