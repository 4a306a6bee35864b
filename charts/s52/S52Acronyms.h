#pragma once
// The S-57 object-class and attribute acronyms by code, through which features find their
// look-up entries. Standard library only; constant tables, safe from any thread.

#include <string_view>

namespace marlix {

class S52Acronyms {
public:
    static constexpr unsigned objectCount = 161;    // "XXXXXX" at 0, codes 1..160
    static constexpr unsigned attributeCount = 189; // "XXXXXX" at 0, codes 1..188

    // The object-class acronym of `code` ("DEPARE" for 42) for 0 < code < 161, else "XXXXXX".
    static std::string_view objectCodeAcronym(unsigned code);
    // The attribute acronym of `code` ("OBJNAM" for 116) for 0 < code < 189, else empty.
    static std::string_view attributeCodeAcronym(unsigned code);
    // The code of the first entry equal to `acronym`; 0 when there is none ("XXXXXX" gives 0).
    static unsigned objectCode(std::string_view acronym);
    static unsigned attributeCode(std::string_view acronym);
};

} // namespace marlix
