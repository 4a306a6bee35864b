// libFuzzer target for the presentation-library (DAI) reader: any bytes must read without a
// crash, and whatever is read must be consistent (views within bounds, numbers in range).

#include "charts/s52/S52DaiReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace marlix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const S52DaiLibrary library = S52DaiReader::read(bytes);

    if (library.messages.size() > S52DaiLibrary::maxMessages || library.messageCount < library.messages.size())
        std::abort();
    for (const auto& table : library.colourTables) {
        for (const auto& colour : table.colours) {
            if (colour.token.size() != 5 || !std::isfinite(colour.x) || !std::isfinite(colour.y))
                std::abort();
        }
    }
    for (const auto& lupt : library.lupts) {
        if (lupt->table() == S52Lupt::Table::none || lupt->attc().empty())
            std::abort();
    }
    for (const auto& item : library.items) {
        for (const auto& vct : item.vct()) {
            for (double n : vct.numbers()) {
                if (!std::isfinite(n) || std::fabs(n) > S52Vct::maxMagnitude)
                    std::abort();
            }
        }
    }
    return 0;
}
