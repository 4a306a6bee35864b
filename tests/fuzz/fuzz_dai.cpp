// libFuzzer target for the presentation-library (DAI) readers: any bytes must read without a
// crash, and whatever is read must be consistent (views within bounds, numbers in range). The
// second engine's two passes run over the same bytes: records whole, and every row found by a
// look-up with its own conditions.

#include "charts/s52/S52DaiReader.h"
#include "engine/data/S52.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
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

    const S52File file = StringToS52File::convert(bytes);
    const S52Messages& messages = file.messages;
    if (messages.messages.size() > S52Messages::kMaxMessages || messages.count < messages.messages.size())
        std::abort();
    for (const auto& record : file.records) {
        if (record->fields.size() < 2 || record->fields.front().name != "0001" || record->fields.back().name != "****")
            std::abort();
    }
    std::ostream discard(nullptr); // "New Field Token" and look-up reports go nowhere
    const std::shared_ptr<const S52> engine = S52FileToS52::convert(file, discard);
    if (engine->messages().count < file.messages.count)
        std::abort();
    for (const auto& row : engine->lookups()) {
        for (const auto& instruction : row->instructions) {
            if (instruction.params.empty())
                std::abort();
        }
        const auto found = engine->lookup(row->objectType, row->conditionals, row->geoType, row->styleType, discard);
        if (!found || found->conditionals.size() < row->conditionals.size())
            std::abort();
    }
    return 0;
}
