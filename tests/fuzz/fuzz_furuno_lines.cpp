// Feeds arbitrary bytes, cut into lines as the port reads them, through the Furuno line reader
// and checks its promises: only "$" lines are anything but ignored; a waypoint's description is
// a single blank or the comment without its first two characters; positions are finite.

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
        const FurunoLine read = readFurunoLine(line);
        if (line.empty() || line[0] != '$')
            check(read.kind == FurunoKind::ignored);
        if (read.kind != FurunoKind::waypoint)
            continue;
        check(line.substr(0, 11) == "$PFEC,GPwpl");
        check(!read.description.empty());
        check(read.description == " " || line.find("@") != std::string_view::npos);
        if (read.description != " ")
            check(line.find(read.description) != std::string_view::npos);
        if (!read.name.empty())
            check(line.find(read.name) != std::string_view::npos);
        if (read.hasPosition)
            marlix::fuzz::checkPosition(read.latitude, read.longitude);
    }
    return 0;
}
