#pragma once
// The short lower-case English descriptions of the values of the enumerated S-57 attributes, as
// the pick report and the chart labels show them. Each list describes value codes 1, 2, 3 ... in
// order (code n at index n - 1); code 0 is "unknown" and is added by the object vocabulary with
// its localized text. Some lists repeat a text at two codes; the repeats are part of the lists.
//
// The light-characteristic abbreviations (for light labels) have no readable key and are reached
// by their field name only.

#include <span>
#include <string_view>
#include <vector>

namespace marlix {

class S57ValueDescriptions {
public:
    struct List {
        // The readable key of the attribute ("color"); null for the abbreviations.
        const char* key;
        // The S-57 attribute code; 0 for the abbreviations.
        int attribute;
        // The list's field name ("colorTypeArray").
        const char* field;
        // Descriptions of codes 1, 2, 3 ...
        std::span<const char* const> texts;
    };

    // Every list, in order of attribute code (the abbreviations after the light characteristics).
    static const std::vector<List>& lists();
};

} // namespace marlix
