#pragma once
// The second chart engine's model of the S-52 presentation library: colour tables, look-up rows
// with their instructions, vector symbols, and one placeholder per line style and pattern (the
// engine draws those through the first engine's renderer). S52FileToS52 builds it from the
// records of StringToS52File (the second of the two passes); S52::lookup chooses a feature's row.
//
// Column rules of the records (characters count from 0):
//   "COLS"  the table name from character 10 up to the first unit separator;
//   "CCIE"  a 5-character token, then x, y, luminance and the use name, cut by unit separators;
//   "LUPT"  the object-class acronym at 10..15, the geometry letter at 16 ("A", "L", "P"), the
//           table name from 23 (priorities at 17..22 are not read);
//   "ATTC"  conditions cut by unit separators, empty pieces dropped;
//   "INST"  instructions cut at ";", empty pieces dropped; an instruction is a 2-letter command,
//           "(", its parameters cut at every "," (quotes are not special) and ")";
//   "DISC"  the display category, the whole datum.
// What a well-formed library does not hold is skipped with a message naming the record's line
// (S52::messages): a record with fewer than two fields, a short "LUPT", an unknown geometry
// letter, table or category (the row), an instruction under 5 characters or with an unknown
// command (the instruction), a "CCIE" with fewer than four pieces (the colour), a symbol
// without a usable "SYMD" (the symbol).
//
// Threads: the model is built once and published whole (S52::shared, a shared pointer copied
// under a lock); afterwards it is read without locks from the main thread and the tile threads. The
// only thing made later is an S52Color's display colour, once per colour (std::call_once).
//
// Standard library only, except S52Color::color() and S52::loadShared() (S52Shared.cpp, Qt).

#include "engine/data/ISO8211IHOS57Enums.h"
#include "engine/data/S52File.h"
#include "engine/data/S52Symbol.h"

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QColor;

namespace marlix {

// One colour of a colour table.
class S52Color {
public:
    // The colour of a "CCIE" datum; null when fewer than four pieces follow the token. Numbers
    // that are not numbers read as 0, the way the first engine reads them.
    static std::shared_ptr<const S52Color> init(std::string_view data);

    S52Color(std::string token, float x, float y, float luminance, std::string name);
    S52Color(const S52Color&) = delete;
    S52Color& operator=(const S52Color&) = delete;

    // Five characters ("CHBLK").
    const std::string& token() const { return token_; }
    // CIE 1931 chromaticity and luminance (cd/m²).
    float x() const { return x_; }
    float y() const { return y_; }
    float luminance() const { return luminance_; }
    // The use name the library gives ("black").
    const std::string& name() const { return name_; }

    // The display colour, converted the first time it is asked for (by the one process-wide
    // converter, OldS52Color::s52ColoQr(), itself made on first use) and kept. Invalid (no
    // colour) when the converter has no calibration or the values give none; callers treat that
    // colour as missing. Safe from any thread, also the first time. Qt.
    QColor color() const;

private:
    std::string token_;
    float x_ = 0;
    float y_ = 0;
    float luminance_ = 0;
    std::string name_;
    mutable std::once_flag made_;
    mutable std::uint32_t rgb_ = 0; // 0xAARRGGBB once made, when hasColor_
    mutable bool hasColor_ = false;
};

// One colour table ("DAY", "DUSK", "NIGHT").
struct S52ColorScheme {
    std::string name;
    std::vector<std::shared_ptr<const S52Color>> colors; // field order

    // The table of a "COLS" record; colours that cannot be read are skipped with a message.
    static std::shared_ptr<const S52ColorScheme> init(const S52Record& record, S52Messages& messages);
};

// One presentation instruction of a look-up row ("SY(BOYLAT14)").
struct S52Instruction {
    // Matched by case name (the instruction's first two characters).
    enum class Command : std::uint8_t { AC, AP, LS, LC, SY, CS, TE, TX };

    Command command = Command::AC;
    std::vector<std::string> params;

    static std::optional<Command> commandNamed(std::string_view name);
    static std::string_view caseName(Command command);
    // The instruction of `text`; none when it is under 5 characters or its command is unknown.
    static std::optional<S52Instruction> init(std::string_view text);
};

// One look-up row.
struct S52Lookup {
    // The look-up table, by its name in the library.
    enum class StyleType : std::uint8_t {
        plainArea,       // "PLAIN_BOUNDARIES"
        symbolizedArea,  // "SYMBOLIZED_BOUNDARIES"
        simplifiedPoint, // "SIMPLIFIED"
        paperPoint,      // "PAPER_CHART"
        line,            // "LINES"
    };
    enum class DisplayCategory : std::uint8_t {
        standard,         // "STANDARD"
        other,            // "OTHER"
        displayBase,      // "DISPLAYBASE"
        marinersStandard, // "MARINERS STANDARD"
        marinersOther,    // "MARINERS OTHER"
        none,             // "" (also a row without a "DISC" field)
    };
    static std::string_view text(StyleType styleType);
    static std::optional<StyleType> styleTypeNamed(std::string_view text);
    static std::string_view text(DisplayCategory category);
    static std::optional<DisplayCategory> displayCategoryNamed(std::string_view text);

    std::shared_ptr<const S52Record> record;
    ObjectType objectType = ObjectType::unknown;
    GeoType geoType = GeoType::area;
    StyleType styleType = StyleType::plainArea;
    std::vector<std::string> conditionals; // acronym and value ("CATLAM1"), text order
    std::vector<S52Instruction> instructions;
    DisplayCategory displayCategory = DisplayCategory::none;

    // The row of a "LUPT" record; null (with a message) when the record gives it no object
    // class column, geometry, table or category. The class is the first ObjectType, in
    // allCases() order, whose text form equals the acronym; `unknown` when none does.
    static std::shared_ptr<const S52Lookup> init(std::shared_ptr<const S52Record> record, S52Messages& messages);
};

// Placeholders: one per line-style and pattern record, so that their counts are known.
struct S52LineStyle {};
struct S52Pattern {};

class S52 {
public:
    using Rows = std::vector<std::shared_ptr<const S52Lookup>>;

    // Stores the lists, files the rows by object class (`byObject`, text order) and gathers the
    // set of every condition some row lists.
    S52(std::vector<std::shared_ptr<const S52ColorScheme>> colorSchemes, Rows lookups,
        std::vector<S52LineStyle> lineStyles, std::vector<S52Pattern> patterns,
        std::vector<std::shared_ptr<const S52Symbol>> symbols, S52Messages messages = {});
    S52(const S52&) = delete;
    S52& operator=(const S52&) = delete;

    const std::vector<std::shared_ptr<const S52ColorScheme>>& colorSchemes() const { return colorSchemes_; }
    const Rows& lookups() const { return lookups_; }
    const std::vector<S52LineStyle>& lineStyles() const { return lineStyles_; }
    const std::vector<S52Pattern>& patterns() const { return patterns_; }
    const std::vector<std::shared_ptr<const S52Symbol>>& symbols() const { return symbols_; }
    const std::unordered_map<ObjectType, Rows>& byObject() const { return byObject_; }
    // Why parts of the library were dropped or skipped, by both passes.
    const S52Messages& messages() const { return messages_; }

    // The first table named `name` of `schemes`, or null; the first colour with `token` of
    // `colors`, or null. The style's colour look-ups and the symbol pen both use them.
    static std::shared_ptr<const S52ColorScheme> scheme(std::string_view name,
                                                        std::span<const std::shared_ptr<const S52ColorScheme>> schemes);
    static std::shared_ptr<const S52Color> color(std::string_view token,
                                                 std::span<const std::shared_ptr<const S52Color>> colors);

    // Whether some row lists `conditional` among its conditions (exact text). The record model
    // keeps only a feature's conditionals that some row can ask for.
    bool listsConditional(std::string_view conditional) const;

    // The row for a feature of `objectType` with `conditionals`, drawn as `geoType` from table
    // `styleType`: among the class's rows of that geometry and table, in text order, a row
    // without conditionals qualifies with count 0; a row with some qualifies (with their count)
    // when each equals one of the feature's, exactly, letter case included, so never for a
    // feature without any. The first qualifying row stays unless a later one has a strictly
    // greater count. Nothing, silently, when the class has no row of that geometry and table;
    // nothing and a report (one write to `report`, lines "[ Lookup Not Found ] " + 64 "=",
    // "\tObjectType: " + the class's case name, "\tConditionals:", "\t\t" + each of the
    // feature's conditionals, 85 "=") when such rows exist but none qualifies. Any thread;
    // reports of two threads come out whole, since standard output writes each block at once.
    std::shared_ptr<const S52Lookup> lookup(ObjectType objectType, std::span<const std::string> conditionals,
                                            GeoType geoType, S52Lookup::StyleType styleType,
                                            std::ostream& report = std::cout) const;

    // The process-wide library; null until a load has set it. Read from any thread; a holder
    // keeps its library alive when a later load replaces it. The first call that finds none runs
    // the load given to loadSharedWhenFirstUsed, once (callers on other threads wait for it; a
    // load that sets nothing is not tried again).
    static std::shared_ptr<const S52> shared();
    static void setShared(std::shared_ptr<const S52> library);
    // The load shared() runs when first asked: the program's start gives S52::loadShared here, so
    // the library (3.5 MB) is read when a chart of the engine, or a symbol, is first drawn, not
    // by every start that never draws one. A few milliseconds (bench_s52). Replaces a load not yet
    // run; an empty one runs none. Any thread.
    static void loadSharedWhenFirstUsed(std::function<void()> load);
    // Reads the shipped library (the resource S52DaiReader::kPresentationLibraryName of type
    // kPresentationLibraryType, the one the first engine reads) through both passes and makes
    // it the shared one. A missing resource changes nothing, silently; one that cannot be read
    // changes nothing and prints why. Any thread (the engine's start, or the first use). Qt.
    static void loadShared();
    // The same for the file at `path`; false, with the reason printed to `out`, when it cannot
    // be read. Messages of damaged records are printed to `out` too.
    static bool loadShared(const std::string& path, std::ostream& out = std::cout);

private:
    std::vector<std::shared_ptr<const S52ColorScheme>> colorSchemes_;
    Rows lookups_;
    std::vector<S52LineStyle> lineStyles_;
    std::vector<S52Pattern> patterns_;
    std::vector<std::shared_ptr<const S52Symbol>> symbols_;
    std::unordered_map<ObjectType, Rows> byObject_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> conditionals_;
    S52Messages messages_;
};

class S52FileToS52 {
public:
    // The library of `file`'s records, by the kind of each record's second field: "LBID"
    // skipped; "COLS", "LUPT" and "SYMB" converted; "LNST" and "PATT" one placeholder each;
    // any other kind skipped with the line "New Field Token [" + kind + "] Found!" on `out`.
    // The file's messages and those of skipped rows are the library's messages.
    static std::shared_ptr<const S52> convert(const S52File& file, std::ostream& out = std::cout);
};

} // namespace marlix
