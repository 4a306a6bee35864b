/*
 * Turns the bytes of a DAI file into a library of colour tables, look-up entries and item
 * definitions. The bytes are cut into lines, each line is checked against its own length field,
 * and the lines between a "0001" and a "****" record are gathered into a module. Each complete
 * module then goes to one handler, chosen by the tag of its leading field. Bad input does not stop
 * the reading: the line, entry, command or module concerned is skipped, usually with a message
 * that names its line number. Only readFile reports failure through its return value.
 */
#include "charts/s52/S52DaiReader.h"

#include "charts/s52/S52Text.h"

#include <fstream>
#include <optional>

namespace marlix {

namespace {

// Ends a field, and inside a colour entry also separates the values.
constexpr char kUnitSeparator = '\x1f';

std::string at(size_t lineNumber)
{
    return "line " + std::to_string(lineNumber) + ": ";
}

// The first characters of a field for a message, without control characters.
std::string excerpt(std::string_view text)
{
    std::string out;
    // The cast matters where char is signed: without it, bytes from 0x80 up would compare as
    // negative and be replaced by dots.
    for (char c : text.substr(0, 40))
        out.push_back(static_cast<unsigned char>(c) < 0x20 ? '.' : c);
    return out;
}

// Item kinds: the tags of their fields and the size their name field needs.
struct ItemTags {
    // nameSize is the sum of the fixed columns that processItem cuts out: 8 + 6 × 5 = 38 for a
    // line style, 8 + 1 + 3 + 3 + 8 × 5 = 55 for a pattern, 8 + 1 + 6 × 5 = 39 for a symbol.
    // Change it together with those offsets.
    std::string_view name, exposition, colours, vectors;
    size_t nameSize;
};

constexpr ItemTags kLineStyleTags{"LIND", "LXPO", "LCRF", "LVCT", 38};
constexpr ItemTags kPatternTags{"PATD", "PXPO", "PCRF", "PVCT", 55};
constexpr ItemTags kSymbolTags{"SYMD", "SXPO", "SCRF", "SVCT", 39};

const ItemTags& tagsFor(S52ItemDefinition::Kind kind)
{
    switch (kind) {
    case S52ItemDefinition::Kind::lineStyle:
        return kLineStyleTags;
    case S52ItemDefinition::Kind::pattern:
        return kPatternTags;
    case S52ItemDefinition::Kind::symbol:
        break;
    }
    return kSymbolTags;
}

// Five-character integers from `start` on, `count` of them.
void readIntegers(std::string_view value, size_t start, int* out, size_t count)
{
    // The caller provides room for count integers in out. With start 9, the third number is taken
    // from offset 19.
    for (size_t i = 0; i < count; ++i)
        out[i] = S52Text::intValue(S52Text::piece(value, start + 5 * i, 5));
}

} // namespace

S52DaiLibrary S52DaiReader::read(std::string_view bytes)
{
    S52DaiLibrary library;
    const std::vector<S52Module> modules = createModules(bytes, library);
    for (const S52Module& module : modules)
        processModule(module, library);
    return library;
}

bool S52DaiReader::readFile(const std::string& path, std::string& bytes, std::string* error)
{
    // Binary mode keeps CR LF pairs as they are, so the measured size matches the number of bytes
    // read.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the size test below turns into an error before the value is
    // cast to an unsigned type.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<unsigned long long>(size) > maxFileSize) {
        if (error)
            *error = path + " is too large or cannot be measured";
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.assign(static_cast<size_t>(size), '\0');
    // A short read sets the stream's fail state and counts as an error. An empty file skips the
    // read and succeeds with empty bytes.
    if (size > 0 && !in.read(bytes.data(), size)) {
        if (error)
            *error = "cannot read " + path;
        bytes.clear();
        return false;
    }
    return true;
}

// The views refer into bytes, which must outlive them. Empty lines are kept so that the caller's
// line numbers match the file, but a final LF does not add one: "a\r\n\r\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> S52DaiReader::splitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // A CR is removed only in front of an LF; on a last line without an LF it stays and counts
        // towards the length.
        if (!line.empty() && line.back() == '\r' && end < bytes.size())
            line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

std::vector<S52Module> S52DaiReader::createModules(std::string_view bytes,
                                                   S52DaiLibrary& diagnostics)
{
    std::vector<S52Module> modules;
    // Holds the module being collected; empty between modules.
    std::optional<S52Module> open;
    size_t openedAt = 0;
    size_t lineNumber = 0;
    for (std::string_view line : splitLines(bytes)) {
        ++lineNumber;
        // The head is a four-character tag and a five-character length, so anything shorter cannot
        // be cut into its parts.
        if (line.size() < 9) {
            if (!line.empty())
                diagnostics.addMessage(at(lineNumber) + "shorter than a field head, skipped");
            continue;
        }
        const std::string_view tag = line.substr(0, 4);
        const long long length = S52Text::intValue(line.substr(4, 5));
        // The length counts everything after the head, including the closing separator, so this
        // test must come before that separator is cut off. A length of 10 needs a line of 19
        // characters.
        if (static_cast<long long>(line.size()) != length + 9) {
            diagnostics.addMessage(at(lineNumber) + "length field says " + std::to_string(length)
                                   + " but " + std::to_string(line.size() - 9)
                                   + " characters follow the head, skipped");
            continue;
        }
        // A start record while a module is still open means its end was lost; the old module is
        // dropped and the new one takes its place.
        if (tag == "0001") {
            if (open)
                diagnostics.addMessage(at(openedAt) + "module not closed before line "
                                       + std::to_string(lineNumber) + ", dropped");
            open.emplace();
            openedAt = lineNumber;
        } else if (tag == "****") {
            if (open)
                modules.push_back(std::move(*open));
            else
                diagnostics.addMessage(at(lineNumber) + "module end without a module");
            open.reset();
        } else if (open) {
            // Cuts at the last separator, dropping it and whatever follows. Earlier separators
            // stay, because processCols splits colour entries at them.
            const size_t separator = line.rfind(kUnitSeparator);
            if (separator != std::string_view::npos)
                line = line.substr(0, separator);
            open->addS52Field(S52Field::s52FieldWithString(line, lineNumber));
        } else {
            diagnostics.addMessage(at(lineNumber) + "field \"" + excerpt(tag)
                                   + "\" outside a module, skipped");
        }
    }
    // A module is handed on only by its end record, so a truncated file loses its last module
    // instead of delivering part of it.
    if (open)
        diagnostics.addMessage(at(openedAt) + "module not closed at the end of the file, dropped");
    return modules;
}

void S52DaiReader::processModule(const S52Module& module, S52DaiLibrary& library)
{
    // The handlers dereference this pointer without a test of their own and rely on the null check
    // here. A module of another kind matches no branch and is passed over without a message.
    const S52Field* first = module.moduleS52Field();
    if (!first)
        return;
    const std::string_view kind = first->fieldIdentification();
    if (kind == "COLS")
        processCols(module, library);
    else if (kind == "LUPT")
        processLupt(module, library);
    else if (kind == "PATT")
        processItem(module, S52ItemDefinition::Kind::pattern, library);
    else if (kind == "SYMB")
        processItem(module, S52ItemDefinition::Kind::symbol, library);
    else if (kind == "LNST")
        processItem(module, S52ItemDefinition::Kind::lineStyle, library);
}

void S52DaiReader::processCols(const S52Module& module, S52DaiLibrary& library)
{
    const S52Field& first = *module.moduleS52Field();
    const std::string_view head = first.fieldValue();
    // The fixed columns take 2 + 5 + 3 = 10 characters and the name is the rest, so a head of
    // exactly 10 gives an empty name.
    if (head.size() < 10) {
        library.addMessage(at(first.lineNumber()) + "colour table field too short, module skipped");
        return;
    }
    S52DaiColourTable table;
    table.modn = std::string(head.substr(0, 2));
    table.rcid = S52Text::intValue(head.substr(2, 5));
    table.stat = std::string(head.substr(7, 3));
    table.name = std::string(head.substr(10));
    for (const S52Field& field : module.s52Fields()) {
        if (field.fieldIdentification() != "CCIE")
            continue;
        const std::string_view value = field.fieldValue();
        // The size is tested first because substr(5) throws on a shorter value. A short one gets
        // an empty list and so fails the count check below, sharing its message.
        const auto parts = value.size() >= 5 ? S52Text::split(value.substr(5), kUnitSeparator)
                                             : std::vector<std::string_view>();
        if (parts.size() != 4) {
            library.addMessage(at(field.lineNumber())
                               + "colour entry without token, x, y, luminance and usage, skipped");
            continue;
        }
        S52DaiColour colour;
        colour.token = std::string(value.substr(0, 5));
        colour.x = static_cast<float>(S52Text::doubleValue(parts[0]));
        colour.y = static_cast<float>(S52Text::doubleValue(parts[1]));
        colour.luminance = static_cast<float>(S52Text::doubleValue(parts[2]));
        colour.usage = std::string(parts[3]);
        table.colours.push_back(std::move(colour));
    }
    library.colourTables.push_back(std::move(table));
}

void S52DaiReader::processLupt(const S52Module& module, S52DaiLibrary& library)
{
    const S52Field& first = *module.moduleS52Field();
    const std::string_view head = first.fieldValue();
    // The fixed columns add up to 2 + 5 + 3 + 6 + 1 + 5 + 1 = 23. With exactly 23 characters
    // substr(23) is still valid and gives an empty view.
    if (head.size() < 23) {
        library.addMessage(at(first.lineNumber()) + "look-up field too short, module skipped");
        return;
    }
    auto lupt = std::make_shared<S52Lupt>();
    lupt->setLupt(head.substr(0, 2), S52Text::intValue(head.substr(2, 5)), head.substr(7, 3),
                  head.substr(10, 6), head.substr(16, 1), S52Text::intValue(head.substr(17, 5)),
                  head.substr(22, 1), head.substr(23));
    bool hasConditions = false;
    // The fields are told apart by tag, so their order within the module does not matter.
    for (const S52Field& field : module.s52Fields()) {
        const std::string_view tag = field.fieldIdentification();
        if (tag == "ATTC") {
            lupt->addAttc(field.fieldValue());
            hasConditions = true;
        } else if (tag == "INST") {
            lupt->setInst(field.fieldValue());
        } else if (tag == "DISC") {
            lupt->setDisc(field.fieldValue());
        } else if (tag == "LUCM") {
            lupt->setLucm(field.fieldValue());
        }
    }
    // An entry enters its table when its condition field is read: one without is in none.
    if (!hasConditions) {
        library.addMessage(at(first.lineNumber()) + "look-up entry without a condition field");
        return;
    }
    if (lupt->table() == S52Lupt::Table::none) {
        library.addMessage(at(first.lineNumber()) + "look-up entry for unknown table \""
                           + excerpt(lupt->tnam()) + "\"");
        return;
    }
    library.lupts.push_back(std::move(lupt));
}

void S52DaiReader::processItem(const S52Module& module, S52ItemDefinition::Kind kind,
                               S52DaiLibrary& library)
{
    const S52Field& first = *module.moduleS52Field();
    const std::string_view head = first.fieldValue();
    if (head.size() < 10) {
        library.addMessage(at(first.lineNumber()) + "item field too short, module skipped");
        return;
    }
    const ItemTags& tags = tagsFor(kind);
    S52ItemDefinition item(kind);
    item.set(head.substr(0, 2), S52Text::intValue(head.substr(2, 5)), head.substr(7, 3));
    bool named = false;
    for (const S52Field& field : module.s52Fields()) {
        const std::string_view tag = field.fieldIdentification();
        const std::string_view value = field.fieldValue();
        if (tag == tags.name) {
            // Returning here discards the whole item, since it joins the library only at the end.
            // The test also runs before the check for a second name, so a short duplicate drops
            // the module too.
            if (value.size() < tags.nameSize) {
                library.addMessage(at(field.lineNumber()) + std::string(tag)
                                   + " field too short, module skipped");
                return;
            }
            if (named) {
                library.addMessage(at(field.lineNumber()) + "second " + std::string(tag)
                                   + " field ignored");
                continue;
            }
            named = true;
            // Sized for the pattern, which has eight numbers; the other kinds use the first six.
            int numbers[8] = {};
            switch (kind) {
            case S52ItemDefinition::Kind::lineStyle:
                // A line style has no letter after its eight-character name, so its numbers begin
                // at 8 and "V" is passed in that place. A symbol has the letter at 8 and its
                // numbers begin at 9.
                readIntegers(value, 8, numbers, 6);
                item.setNm(value.substr(0, 8), "V", numbers[0], numbers[1], numbers[2],
                           numbers[3], numbers[4], numbers[5]);
                break;
            case S52ItemDefinition::Kind::pattern:
                readIntegers(value, 15, numbers, 8);
                item.setPatd(value.substr(0, 8), value.substr(8, 1), value.substr(9, 3),
                             value.substr(12, 3), numbers[0], numbers[1], numbers[2], numbers[3],
                             numbers[4], numbers[5], numbers[6], numbers[7]);
                break;
            case S52ItemDefinition::Kind::symbol:
                readIntegers(value, 9, numbers, 6);
                item.setNm(value.substr(0, 8), value.substr(8, 1), numbers[0], numbers[1],
                           numbers[2], numbers[3], numbers[4], numbers[5]);
                break;
            }
        } else if (tag == tags.exposition) {
            item.setPo(value);
        } else if (tag == tags.colours) {
            item.addCrf(value);
        } else if (tag == tags.vectors) {
            // Each field is split on its own, so a command cannot run on into the next field.
            // "SPA;SW1;" gives the commands SPA and SW1; empty pieces are passed over.
            for (std::string_view piece : S52Text::split(value, ';')) {
                if (piece.empty())
                    continue;
                std::string error;
                std::optional<S52Vct> vct = S52Vct::s52VctWithInstruction(piece, &error);
                // Only this command is lost; the rest of the field and the item go on.
                if (!vct) {
                    library.addMessage(at(field.lineNumber()) + error + ", command skipped");
                    continue;
                }
                // Unlike a command that fails to parse, an unknown one is reported and still added
                // to the item, so later code has to expect it.
                if (vct->instruction() == S52Vct::unknown)
                    library.addMessage(at(field.lineNumber()) + "unknown vector command \""
                                       + excerpt(piece.substr(0, 2)) + "\" ignored");
                item.addVct(std::move(*vct));
            }
        }
    }
    if (!named) {
        library.addMessage(at(first.lineNumber()) + "item without a " + std::string(tags.name)
                           + " field, skipped");
        return;
    }
    library.items.push_back(std::move(item));
}

} // namespace marlix
