// Feeds arbitrary bytes, cut into arrivals of arbitrary sizes, through the network line
// assembly and checks its promises: every line ends with its line feed, holds no other, is at
// most 255 bytes and appears in the input in order; what stays buffered is less than a line;
// a discard empties it.

#include "FuzzCheck.h"

#include "navinput/NMEALineAssembler.h"

#include <cstdint>
#include <string>
#include <string_view>

using marlix::NMEALineAssembler;

using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the arrival size (1 to 256), the second whether to discard midway.
    const std::size_t piece = std::size_t(data[0]) + 1;
    const bool discardMidway = size > 1 && (data[1] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    NMEALineAssembler lines;
    std::size_t searchFrom = 0;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        lines.append(input.substr(at, piece));
        while (auto line = lines.next()) {
            check(!line->empty() && line->back() == '\n');
            check(line->size() <= NMEALineAssembler::kMaximumLine);
            check(line->find('\n') == line->size() - 1);
            const std::size_t found = input.find(*line, searchFrom);
            check(found != std::string_view::npos);
            searchFrom = found + line->size();
        }
        check(lines.buffered() < NMEALineAssembler::kMaximumLine);
        if (discardMidway && at == 0) {
            lines.discardAll();
            check(lines.buffered() == 0);
        }
    }
    return 0;
}
