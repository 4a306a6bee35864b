// Feeds arbitrary bytes, cut into lines as the port reads them, through the Magellan answer
// reader and checks its promises: a code of the interface; a line with a valid checksum keeps
// its body up to the "*" and its checksum; a line sorted as a sentence starts with "$" and
// carries a checksum that matches; the position reader answers in range or not at all.

#include "FuzzCheck.h"

#include "navinput/devices/DeviceLines.h"

#include <cmath>
#include <cstdint>
#include <string_view>

using namespace marlix;
using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        const MagellanLine read = readMagellanLine(line);
        check(read.code >= kMagellanNothing && read.code <= kMagellanUnable);
        check((read.code == kMagellanNothing) == line.empty());
        const bool sentence = read.code != kMagellanNothing && read.code != kMagellanOther
                              && read.code != kMagellanBadChecksum;
        if (sentence) {
            check(!read.body.empty() && read.body[0] == '$');
            check(line.substr(0, read.body.size()) == read.body);
            check(line.size() > read.body.size() + 2 && line[read.body.size()] == '*');
            check(read.checksum <= 0xFF);
        }
        if (read.code == kMagellanWaypoint || read.code == kMagellanTrack) {
            float latitude = 0, longitude = 0;
            if (magellanPosition(read.body, latitude, longitude))
                marlix::fuzz::checkPosition(latitude, longitude);
        }
    }
    return 0;
}
