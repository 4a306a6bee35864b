#pragma once
// Reads the IHO S-52 presentation library in its DAI exchange format: colour tables, look-up
// tables, line styles, patterns and symbols with their vector descriptions. Standard library
// only (fuzzed by tests/fuzz/fuzz_dai.cpp).
//
// The file is a run of modules; a module opens with a "0001" line and closes with a "****"
// line; every line is a field: a 4-character tag, a 5-digit length, the value (which ends in a
// unit separator, 0x1F, for most tags), and a CR LF line end.
//
// Damaged input never stops the reading: a line whose length field disagrees with it, a field
// outside a module, a module without its closing line, a record too short for its fixed
// positions or a vector command with unusable numbers is skipped and the reason noted in the
// result's messages; the rest of the file is read as usual.

#include "charts/s52/S52DaiLibrary.h"
#include "charts/s52/S52Module.h"

#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class S52DaiReader {
public:
    // Larger files are refused: the library is under 1 MB.
    static constexpr size_t maxFileSize = size_t(64) << 20;

    // The one place that names the presentation library we ship (a resource: name and type);
    // both chart engines read it. A later edition drops in by copying its DAI file to
    // resources/ and changing this name.
    static constexpr std::string_view kPresentationLibraryName = "PresLib_e4.0.0";
    static constexpr std::string_view kPresentationLibraryType = "dai";

    // Reads and interprets the whole text.
    static S52DaiLibrary read(std::string_view bytes);

    // The whole file at `path`; false with a reason when it cannot be read or is too large.
    static bool readFile(const std::string& path, std::string& bytes, std::string* error);

    // The lines of `bytes`: cut at every line feed, a carriage return before it dropped.
    // The views point into `bytes`.
    static std::vector<std::string_view> splitLines(std::string_view bytes);

    // Groups the lines into modules (see the file comment). Fields are cut before their last
    // unit separator; they are views into `bytes`, valid while it lives. Skipped lines and
    // dropped modules are noted in `diagnostics`.
    static std::vector<S52Module> createModules(std::string_view bytes, S52DaiLibrary& diagnostics);

    // Interprets one module by the tag of its first field ("COLS", "LUPT", "LNST", "PATT",
    // "SYMB"; others are ignored) and adds what it holds to `library`.
    static void processModule(const S52Module& module, S52DaiLibrary& library);

private:
    static void processCols(const S52Module& module, S52DaiLibrary& library);
    static void processLupt(const S52Module& module, S52DaiLibrary& library);
    static void processItem(const S52Module& module, S52ItemDefinition::Kind kind,
                            S52DaiLibrary& library);
};

} // namespace marlix
