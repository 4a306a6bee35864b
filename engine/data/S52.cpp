/*
 * Turns the records of an S-52 presentation library into colour schemes, look-up rows and symbols,
 * and picks the row that fits a chart object. Loading runs through loadShared(): it reads the
 * text, convert() hands each record to an init() chosen by the tag of its second field, and
 * setShared() publishes the result. Colours, rows and instructions that cannot be used are dropped
 * and noted in the messages the library carries. Threads get the library from shared(), which
 * first runs a load left by loadSharedWhenFirstUsed(). The published pointer and the pending load
 * live in one process-wide object guarded by a mutex.
 */
#include "engine/data/S52.h"

#include "charts/s52/S52DaiReader.h"
#include "charts/s52/S52Text.h"

#include <array>
#include <functional>
#include <mutex>
#include <utility>

namespace marlix {

namespace {

// Ends the scheme name in a COLS field and divides the parts of CCIE and ATTC fields.
constexpr char kUnitSeparator = '\x1f';

// Prefix for messages, so that a skipped part can be found in the library's text by its line.
std::string at(const S52Record& record)
{
    return "line " + std::to_string(record.line) + ": ";
}

// find() turns a position in these three tables into an enum value, and caseName() and text() go
// the other way. Their order must therefore match the declarations of Command, StyleType and
// DisplayCategory; a new enumerator needs its text at the same position.
constexpr std::array<std::string_view, 8> kCommandNames = {"AC", "AP", "LS", "LC", "SY", "CS", "TE", "TX"};
constexpr std::array<std::string_view, 5> kStyleTexts = {"PLAIN_BOUNDARIES", "SYMBOLIZED_BOUNDARIES", "SIMPLIFIED",
                                                         "PAPER_CHART", "LINES"};
constexpr std::array<std::string_view, 6> kCategoryTexts = {"STANDARD",          "OTHER",          "DISPLAYBASE",
                                                            "MARINERS STANDARD", "MARINERS OTHER", ""};

// Linear search whose index becomes the enum value, so "LS" at index 2 of kCommandNames gives the
// Command with value 2. The comparison is exact, including case and blanks.
template <typename Enum, std::size_t N>
std::optional<Enum> find(const std::array<std::string_view, N>& texts, std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == text)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// The first ObjectType, in allCases() order, whose text form is `acronym`; `unknown` for none.
ObjectType objectTypeNamed(std::string_view acronym)
{
    // Built once, on the first call; the language makes this initialisation thread-safe. The keys
    // are views, so the map relies on caseName() giving text that outlives it.
    static const std::unordered_map<std::string_view, ObjectType> byName = [] {
        std::unordered_map<std::string_view, ObjectType> names;
        for (ObjectType type : ObjectType::allCases())
            names.try_emplace(type.caseName(), type); // the first of a name stays
        return names;
    }();
    const auto found = byName.find(acronym);
    return found == byName.end() ? ObjectType(ObjectType::unknown) : found->second;
}

// The pieces are views into `text`, so callers copy what they keep. Dropping empty ones means that
// a separator at the end or a doubled one yields no blank condition or instruction.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces = S52Text::split(text, separator);
    std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
    return pieces;
}

} // namespace

// ----------------------------------------------------------------------------------------------
// Colours

S52Color::S52Color(std::string token, float x, float y, float luminance, std::string name)
    : token_(std::move(token)), x_(x), y_(y), luminance_(luminance), name_(std::move(name))
{
}

// The first five characters are the token; the rest is split into x, y, luminance and name, and
// pieces after the fourth are ignored. Null tells the caller to note the entry as skipped.
std::shared_ptr<const S52Color> S52Color::init(std::string_view data)
{
    const std::vector<std::string_view> pieces = S52Text::split(S52Text::piece(data, 5, std::string_view::npos),
                                                                kUnitSeparator);
    if (data.size() < 5 || pieces.size() < 4)
        return nullptr;
    return std::make_shared<const S52Color>(std::string(data.substr(0, 5)),
                                            static_cast<float>(S52Text::doubleValue(pieces[0])),
                                            static_cast<float>(S52Text::doubleValue(pieces[1])),
                                            static_cast<float>(S52Text::doubleValue(pieces[2])),
                                            std::string(pieces[3]));
}

// Never returns null: a scheme whose colours are all unusable is still returned, with an empty
// list. Colours keep the order of their CCIE fields, which matters because S52::color() takes the
// first match.
std::shared_ptr<const S52ColorScheme> S52ColorScheme::init(const S52Record& record, S52Messages& messages)
{
    auto scheme = std::make_shared<S52ColorScheme>();
    if (const S52FileField* cols = record.field("COLS")) {
        const std::string_view head = cols->data;
        // Without a separator find() returns npos and the whole field is taken. The name proper
        // starts at character 10 of this text.
        const std::string_view name = head.substr(0, head.find(kUnitSeparator));
        scheme->name = std::string(S52Text::piece(name, 10, std::string_view::npos));
    }
    for (const S52FileField& field : record.fields) {
        if (field.name != "CCIE")
            continue;
        if (auto color = S52Color::init(field.data))
            scheme->colors.push_back(std::move(color));
        else
            messages.add(at(record) + "colour \"" + S52Messages::excerpt(field.data)
                         + "\" without token, x, y, luminance and name, skipped");
    }
    return scheme;
}

// ----------------------------------------------------------------------------------------------
// Look-up rows

std::optional<S52Instruction::Command> S52Instruction::commandNamed(std::string_view name)
{
    return find<Command>(kCommandNames, name);
}

std::string_view S52Instruction::caseName(Command command)
{
    return kCommandNames[static_cast<std::size_t>(command)];
}

std::optional<S52Instruction> S52Instruction::init(std::string_view text)
{
    if (text.size() < 5)
        return std::nullopt;
    const std::optional<Command> command = commandNamed(text.substr(0, 2));
    if (!command)
        return std::nullopt;
    S52Instruction instruction;
    instruction.command = *command;
    // Cuts by position: two letters and one character in front, one character at the end.
    // "SY(BOYLAT13)" has 12 characters, so 8 are taken from position 3, giving "BOYLAT13". The
    // minimum of 5 characters keeps the length size - 4 from wrapping below zero and leaves at
    // least one character.
    for (std::string_view param : S52Text::split(text.substr(3, text.size() - 4), ','))
        instruction.params.emplace_back(param);
    return instruction;
}

std::string_view S52Lookup::text(StyleType styleType)
{
    return kStyleTexts[static_cast<std::size_t>(styleType)];
}

std::optional<S52Lookup::StyleType> S52Lookup::styleTypeNamed(std::string_view text)
{
    return find<StyleType>(kStyleTexts, text);
}

std::string_view S52Lookup::text(DisplayCategory category)
{
    return kCategoryTexts[static_cast<std::size_t>(category)];
}

std::optional<S52Lookup::DisplayCategory> S52Lookup::displayCategoryNamed(std::string_view text)
{
    return find<DisplayCategory>(kCategoryTexts, text);
}

// The checks run before the row is built, and the first that fails adds one message and gives
// null. After them nothing rejects the row: an unknown object acronym becomes ObjectType::unknown,
// and a bad instruction is dropped while the others stay.
std::shared_ptr<const S52Lookup> S52Lookup::init(std::shared_ptr<const S52Record> record, S52Messages& messages)
{
    const S52FileField* lupt = record->field("LUPT");
    const std::string_view head = lupt ? std::string_view(lupt->data) : std::string_view();
    // Covers all the offsets used below: the object acronym at 10 to 15, the geometry letter at 16
    // and the table name from 23. On exactly 23 characters substr(23) gives an empty text; on
    // fewer it would throw std::out_of_range.
    if (head.size() < 23) {
        messages.add(at(*record) + "look-up row too short, skipped");
        return nullptr;
    }
    const std::optional<GeoType> geoType = GeoType::init(head.substr(16, 1));
    if (!geoType) {
        messages.add(at(*record) + "look-up row of unknown geometry \"" + S52Messages::excerpt(head.substr(16, 1))
                     + "\", skipped");
        return nullptr;
    }
    const std::optional<StyleType> style = styleTypeNamed(head.substr(23));
    if (!style) {
        messages.add(at(*record) + "look-up row of unknown table \"" + S52Messages::excerpt(head.substr(23))
                     + "\", skipped");
        return nullptr;
    }
    const S52FileField* disc = record->field("DISC");
    const std::optional<DisplayCategory> category = displayCategoryNamed(disc ? std::string_view(disc->data) : "");
    if (!category) {
        messages.add(at(*record) + "look-up row of unknown display category \"" + S52Messages::excerpt(disc->data)
                     + "\", skipped");
        return nullptr;
    }

    auto row = std::make_shared<S52Lookup>();
    row->objectType = objectTypeNamed(head.substr(10, 6));
    row->geoType = *geoType;
    row->styleType = *style;
    row->displayCategory = *category;
    if (const S52FileField* attc = record->field("ATTC")) {
        for (std::string_view conditional : nonEmptyPieces(attc->data, kUnitSeparator))
            row->conditionals.emplace_back(conditional);
    }
    if (const S52FileField* inst = record->field("INST")) {
        // Instructions keep their order in the text, less the skipped ones.
        for (std::string_view text : nonEmptyPieces(inst->data, ';')) {
            if (std::optional<S52Instruction> instruction = S52Instruction::init(text))
                row->instructions.push_back(std::move(*instruction));
            else
                messages.add(at(*record) + "instruction \"" + S52Messages::excerpt(text)
                             + "\" unknown or too short, skipped");
        }
    }
    // Moved last, because the field lookups and messages above still dereference `record`. The row
    // shares ownership, so the record outlives the S52File it came from.
    row->record = std::move(record);
    return row;
}

// ----------------------------------------------------------------------------------------------
// The library

namespace {

// The published library: tile threads take it while the main thread may replace it, and a reader
// keeps the library it took. A mutex around the pointer's copy rather than
// std::atomic<std::shared_ptr>: libstdc++ 12 releases the latter's load with relaxed order, so a
// reader's copy and the next store are not ordered (ThreadSanitizer reports it). The lock is held
// for a reference-count change only.
struct SharedLibrary {
    // Guards `library`, `load` and `running`. A thread that needs both locks takes `loading` first
    // and never waits for `loading` while holding this one; the reverse order could deadlock.
    std::mutex mutex;
    std::shared_ptr<const S52> library;
    // The load shared() runs when it finds none (loadSharedWhenFirstUsed), whether it runs now,
    // and the lock that lets one thread run it while the others wait.
    std::function<void()> load;
    // Tells a thread that finds neither library nor load that one is on its way, so it waits for
    // the result and does not return null.
    bool running = false;
    std::mutex loading;
};

SharedLibrary& sharedLibrary()
{
    static SharedLibrary shared;
    return shared;
}

} // namespace

S52::S52(std::vector<std::shared_ptr<const S52ColorScheme>> colorSchemes, Rows lookups,
         std::vector<S52LineStyle> lineStyles, std::vector<S52Pattern> patterns,
         std::vector<std::shared_ptr<const S52Symbol>> symbols, S52Messages messages)
    : colorSchemes_(std::move(colorSchemes)), lookups_(std::move(lookups)), lineStyles_(std::move(lineStyles)),
      patterns_(std::move(patterns)), symbols_(std::move(symbols)), messages_(std::move(messages))
{
    // Reads the member, since the parameter has been moved from. Each object's rows stay in
    // library order, which decides ties in lookup(). The pointers are dereferenced unchecked, so
    // `lookups` must hold no null.
    for (const std::shared_ptr<const S52Lookup>& row : lookups_) {
        byObject_[row->objectType].push_back(row);
        for (const std::string& conditional : row->conditionals)
            conditionals_.insert(conditional);
    }
}

std::shared_ptr<const S52ColorScheme> S52::scheme(std::string_view name,
                                                 std::span<const std::shared_ptr<const S52ColorScheme>> schemes)
{
    for (const auto& scheme : schemes) {
        if (scheme && scheme->name == name)
            return scheme;
    }
    return nullptr;
}

std::shared_ptr<const S52Color> S52::color(std::string_view token, std::span<const std::shared_ptr<const S52Color>> colors)
{
    for (const auto& color : colors) {
        if (color && color->token() == token)
            return color;
    }
    return nullptr;
}

bool S52::listsConditional(std::string_view conditional) const
{
    return conditionals_.find(conditional) != conditionals_.end();
}

// Among the rows of this object, geometry and table, a row fits when the object has every
// condition it wants; the fitting row with the most conditions wins. If rows want none, {A} and
// {A, B}, an object with A and B gets the third, one with only A the second, and one with only C
// the first.
std::shared_ptr<const S52Lookup> S52::lookup(ObjectType objectType, std::span<const std::string> conditionals,
                                             GeoType geoType, S52Lookup::StyleType styleType,
                                             std::ostream& report) const
{
    const auto rows = byObject_.find(objectType);
    if (rows == byObject_.end())
        return nullptr;
    bool candidates = false;
    const std::shared_ptr<const S52Lookup>* best = nullptr;
    std::size_t bestCount = 0;
    for (const std::shared_ptr<const S52Lookup>& row : rows->second) {
        if (row->geoType != geoType || row->styleType != styleType)
            continue;
        // Set before the conditions are tested, so the report below appears only when rows exist
        // for this geometry and table but none fits. An object with no such rows gives null
        // silently.
        candidates = true;
        const std::vector<std::string>& wanted = row->conditionals;
        if (!wanted.empty()) {
            if (conditionals.empty())
                continue;
            bool all = true;
            for (const std::string& condition : wanted) {
                bool found = false;
                for (const std::string& has : conditionals) {
                    if (has == condition) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    all = false;
                    break;
                }
            }
            if (!all)
                continue;
        }
        // The comparison is strict, so of two fitting rows with equally many conditions the
        // earlier one stays.
        if (!best || wanted.size() > bestCount) {
            best = &row;
            bestCount = wanted.size();
        }
    }
    if (best)
        return *best;
    if (candidates) {
        // The heading is 21 characters and 64 "=" follow, which makes it as wide as the closing
        // line of 85.
        std::string block = "[ Lookup Not Found ] " + std::string(64, '=') + "\n\tObjectType: ";
        block += objectType.caseName();
        block += "\n\tConditionals:\n";
        for (const std::string& conditional : conditionals)
            block += "\t\t" + conditional + "\n";
        block += std::string(85, '=') + "\n";
        report.write(block.data(), static_cast<std::streamsize>(block.size()));
        report.flush();
    }
    return nullptr;
}

// Checks the state twice: once under `mutex` alone, which is all a call needs when the library is
// there, and again after the wait for `loading`. Returns null when no library is set and no load
// is left, or when the load published nothing.
std::shared_ptr<const S52> S52::shared()
{
    SharedLibrary& shared = sharedLibrary();
    {
        const std::lock_guard lock(shared.mutex);
        // With a load running this does not return, even though `load` is already empty; the
        // thread goes on to wait at `loading`.
        if (shared.library || (!shared.load && !shared.running))
            return shared.library;
    }
    // One load; threads that ask meanwhile wait here for it. It runs outside `mutex`: it ends in
    // setShared.
    const std::lock_guard loading(shared.loading);
    std::function<void()> load;
    {
        const std::lock_guard lock(shared.mutex);
        // Another thread may have finished the load during the wait. Its library is then returned,
        // or null if it found none.
        if (shared.library || !shared.load)
            return shared.library;
        // Taken: a load that finds nothing is not tried again by every later ask.
        load = std::exchange(shared.load, nullptr);
        shared.running = true;
    }
    // Runs with `loading` held, so the load must not call shared() before it has published a
    // library: the thread would lock a mutex it already owns.
    load();
    const std::lock_guard lock(shared.mutex);
    shared.running = false;
    return shared.library;
}

// Only stores the load, replacing one that has not run. While a library is published shared()
// returns that and leaves the load untouched.
void S52::loadSharedWhenFirstUsed(std::function<void()> load)
{
    SharedLibrary& shared = sharedLibrary();
    const std::lock_guard lock(shared.mutex);
    shared.load = std::move(load);
}

void S52::setShared(std::shared_ptr<const S52> library)
{
    SharedLibrary& shared = sharedLibrary();
    {
        const std::lock_guard lock(shared.mutex);
        // After the swap the parameter owns the old library, and readers that took a copy earlier
        // keep it alive for as long as they need.
        shared.library.swap(library);
    }
    // The replaced library (now in `library`) is released outside the lock.
}

bool S52::loadShared(const std::string& path, std::ostream& out)
{
    std::string text;
    std::string error;
    // A file that cannot be read leaves the published library in place.
    if (!S52DaiReader::readFile(path, text, &error)) {
        out << error << '\n';
        return false;
    }
    std::shared_ptr<const S52> library = S52FileToS52::convert(StringToS52File::convert(text), out);
    // A reference into the library, so it is read before the pointer is moved into setShared().
    const S52Messages& messages = library->messages();
    if (messages.count > 0) {
        out << "presentation library " << path << ": " << messages.count << " damaged or unusable parts skipped\n";
        for (const std::string& message : messages.messages)
            out << "  " << message << '\n';
    }
    setShared(std::move(library));
    return true;
}

std::shared_ptr<const S52> S52FileToS52::convert(const S52File& file, std::ostream& out)
{
    std::vector<std::shared_ptr<const S52ColorScheme>> colorSchemes;
    S52::Rows lookups;
    std::vector<S52LineStyle> lineStyles;
    std::vector<S52Pattern> patterns;
    std::vector<std::shared_ptr<const S52Symbol>> symbols;
    // Starts from a copy of the messages made while parsing, so the library reports those and the
    // ones from conversion together.
    S52Messages messages = file.messages;
    for (const std::shared_ptr<const S52Record>& record : file.records) {
        if (record->fields.size() < 2) {
            messages.add(at(*record) + "record without a kind, skipped");
            continue;
        }
        // The second field's tag names the kind, which is why records with fewer than two fields
        // were skipped above.
        const std::string& kind = record->fields[1].name;
        if (kind == "LBID") {
            continue;
        } else if (kind == "COLS") {
            colorSchemes.push_back(S52ColorScheme::init(*record, messages));
        } else if (kind == "LUPT") {
            // The row receives the shared pointer itself, not a reference to the record, because
            // it keeps the record.
            if (auto row = S52Lookup::init(record, messages))
                lookups.push_back(std::move(row));
        } else if (kind == "LNST") {
            lineStyles.emplace_back();
        } else if (kind == "PATT") {
            patterns.emplace_back();
        } else if (kind == "SYMB") {
            if (auto symbol = S52Symbol::init(record, messages))
                symbols.push_back(std::move(symbol));
        } else {
            // An unknown kind is written to `out` only; it adds no message, so loadShared() does
            // not count it among the skipped parts.
            out << "New Field Token [" << kind << "] Found!\n";
        }
    }
    return std::make_shared<const S52>(std::move(colorSchemes), std::move(lookups), std::move(lineStyles),
                                       std::move(patterns), std::move(symbols), std::move(messages));
}

} // namespace marlix
