#pragma once
// Everything the presentation-library reader takes out of a DAI file, before colours are
// converted and drawing paths are built (S52Model does that). Standard library only.

#include "charts/s52/S52ItemDefinition.h"
#include "charts/s52/S52Lupt.h"

#include <memory>
#include <string>
#include <vector>

namespace marlix {

// One colour of a colour table: token, CIE 1931 chromaticity x, y and luminance (cd/m²).
struct S52DaiColour {
    std::string token;
    float x = 0;
    float y = 0;
    float luminance = 0;
    std::string usage;
};

struct S52DaiColourTable {
    std::string modn;
    int rcid = 0;
    std::string stat;
    std::string name; // "DAY", "DUSK", "NIGHT"
    std::vector<S52DaiColour> colours; // file order; a repeated token appears twice, the later wins
};

struct S52DaiLibrary {
    std::vector<S52DaiColourTable> colourTables; // file order
    // The look-up entries that belong in a table (those with a condition field and a known
    // table name), in file order.
    std::vector<std::shared_ptr<const S52Lupt>> lupts;
    std::vector<S52ItemDefinition> items; // line styles, patterns and symbols, file order
    // Why records, fields or commands were skipped; at most maxMessages of them are kept,
    // messageCount counts them all.
    std::vector<std::string> messages;
    size_t messageCount = 0;
    static constexpr size_t maxMessages = 100;

    void addMessage(std::string text)
    {
        ++messageCount;
        if (messages.size() < maxMessages)
            messages.push_back(std::move(text));
    }
};

} // namespace marlix
