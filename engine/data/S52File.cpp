/*
 * Cuts the library text into records of tagged fields in one forward walk over its lines. convert
 * owns the cursor and readRecord moves it by at least one line on each call, so the walk ends
 * whatever the text holds. A damaged record yields null and a message in the result's own list,
 * and the walk goes on from the line after the damage.
 */
#include "engine/data/S52File.h"

#include "charts/s52/S52DaiReader.h"
#include "charts/s52/S52Text.h"

namespace marlix {

namespace {

constexpr char kUnitSeparator = '\x1f';
constexpr std::size_t kHeadSize = 9;

std::string at(std::size_t lineNumber)
{
    return "line " + std::to_string(lineNumber) + ": ";
}

// The length field as the format writes it: blanks (spaces, tabs) around an optionally signed
// run of decimal digits, nothing else. S52Text reads the forgiving way (a leading number, the
// rest ignored); a length is checked first, since a misread length cuts the data wrongly.
bool isLength(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // One sign only: " +12 " passes, while "+-5" fails on its second sign in the loop below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // Catches a blank field and a lone sign, which the digit loop would let through for want of
    // anything to check.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

void S52Messages::add(std::string text)
{
    // Counts even a text that is not kept, so count minus the list's size is the number left out;
    // append relies on that.
    ++count;
    if (messages.size() < kMaxMessages)
        messages.push_back(std::move(text));
}

void S52Messages::append(const S52Messages& other)
{
    for (const std::string& message : other.messages)
        add(message);
    // With 130 counted and 100 kept in `other`, the loop above has raised count by 100 and this
    // adds the remaining 30.
    const std::size_t unkept = other.count - other.messages.size();
    count += unkept;
}

std::string S52Messages::excerpt(std::string_view text)
{
    std::string out;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would come
    // out as dots.
    for (char c : text.substr(0, 40))
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '.' : c);
    return out;
}

const S52FileField* S52Record::field(std::string_view name) const
{
    for (const S52FileField& f : fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

S52File StringToS52File::convert(std::string_view text)
{
    S52File file;
    const std::vector<std::string_view> lines = S52DaiReader::splitLines(text);
    std::size_t position = 0;
    while (position < lines.size()) {
        if (auto record = readRecord(lines, position, file.messages))
            file.records.push_back(std::move(record));
    }
    return file;
}

std::shared_ptr<const S52Record> StringToS52File::readRecord(const std::vector<std::string_view>& lines,
                                                            std::size_t& position, S52Messages& messages)
{
    if (!lines[position].starts_with("0001")) {
        ++position;
        return nullptr;
    }
    const std::size_t first = position;
    auto record = std::make_shared<S52Record>();
    record->line = first + 1;
    while (position < lines.size()) {
        const std::string_view line = lines[position];
        const std::size_t lineNumber = position + 1;
        ++position;
        // Checked before anything is cut, so that the subtractions of kHeadSize below cannot wrap
        // around.
        if (line.size() < kHeadSize) {
            messages.add(at(lineNumber) + "field line shorter than its head, record of line "
                         + std::to_string(first + 1) + " dropped");
            return nullptr;
        }
        const std::string_view lengthText = line.substr(4, 5);
        if (!isLength(lengthText)) {
            messages.add(at(lineNumber) + "length field is no number, record of line " + std::to_string(first + 1)
                         + " dropped");
            return nullptr;
        }
        const int length = S52Text::intValue(lengthText);
        S52FileField field{std::string(line.substr(0, 4)), std::string()};
        if (length > 0) {
            if (line.size() - kHeadSize < static_cast<std::size_t>(length)) {
                messages.add(at(lineNumber) + "length field says " + std::to_string(length) + " but "
                             + std::to_string(line.size() - kHeadSize) + " characters follow the head, record of line "
                             + std::to_string(first + 1) + " dropped");
                return nullptr;
            }
            field.data.assign(line.substr(kHeadSize, static_cast<std::size_t>(length)));
            if (!field.data.empty() && field.data.back() == kUnitSeparator)
                field.data.pop_back();
        }
        // Compared before the move below, after which field.name can no longer be relied on.
        const bool last = field.name == "****";
        record->fields.push_back(std::move(field));
        if (last)
            return record;
    }
    messages.add(at(first + 1) + "record not closed by a \"****\" line before the end of the text, dropped");
    return nullptr;
}

} // namespace marlix
