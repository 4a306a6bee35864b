/*
 * Turns the bytes of one DDR field description into subfield descriptors with names, formats and
 * offsets, and builds such bytes again for writing. On reading, readFromDDR() cuts out the three
 * texts, then the subfields are created from the array descriptor, and after that the expanded
 * format controls are dealt out to them in order. For writing, define() stores the texts,
 * appendSubfield() extends them together with the subfield list, and ddrEntryBytes() joins them.
 * The fixed width and the offsets are derived from the subfields, so they are computed again
 * whenever formats or subfields change.
 */
#include "charts/iso8211/ISO8211FieldDescriptor.h"

#include "charts/iso8211/ISO8211File.h"

#include <algorithm>
#include <cstring>

namespace marlix {

namespace {

// Folds the letters a to z by hand, so the result does not depend on the locale; other bytes must
// match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// End of the item that starts at `start`: the first comma outside parentheses, or the end.
std::size_t itemEnd(std::string_view text, std::size_t start)
{
    // Commas inside parentheses belong to a nested group: in "2(A,I),R" the item ends at the comma
    // before R. The test for depth <= 0 lets a stray ")" pass without hiding the commas after it.
    int depth = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth <= 0)
            return i;
    }
    return text.size();
}

// An item's text without its first and last characters.
std::string_view strip(std::string_view item)
{
    // A text too short to hold a pair of parentheses gives an empty view; without this test size()
    // - 2 would wrap around.
    if (item.size() < 2)
        return {};
    return item.substr(1, item.size() - 2);
}

// Appends the expansion of `text` to `out`, calling itself for each group and each repeated item.
// For "(A,I,3R)" the outer parentheses are stripped, "A,I," is copied character by character, and
// the count 3 then appends "R,R,R". On failure `out` may hold a partial expansion, which
// expandFormatControls() drops.
bool expandInto(std::string_view text, int depth, std::string& out)
{
    if (depth > kISO8211MaxFormatNesting)
        return false;
    // A digit or "(" has a special meaning only at the start of an item. Later in the item it is
    // part of the format, so "b12" and "R(4)" are copied unchanged.
    bool itemStart = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (itemStart && c == '(') {
            const std::size_t end = itemEnd(text, i);
            if (!expandInto(strip(text.substr(i, end - i)), depth + 1, out))
                return false;
            i = end;
            itemStart = false;
        } else if (itemStart && c >= '0' && c <= '9') {
            std::size_t count = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                count = count * 10 + static_cast<std::size_t>(text[i] - '0');
                // Checked after each digit, so a long run of digits is refused before the count
                // can overflow.
                if (count > kISO8211MaxFormatExpansion)
                    return false;
                ++i;
            }
            const std::size_t end = itemEnd(text, i);
            std::string_view body = text.substr(i, end - i);
            // "2(b12,b14)" repeats the contents of the group, so its parentheses go; in "3R(4)"
            // the body starts with R and keeps them.
            if (!body.empty() && body.front() == '(')
                body = strip(body);
            std::string once;
            if (!expandInto(body, depth + 1, once))
                return false;
            // Tests the size before the copies are made. Each copy is counted with a comma, so
            // "3R" needs 3 * 2 = 6 bytes of room. The subtraction cannot wrap, because `out` is
            // held to the limit at the end of every pass.
            if (count > 0 && count * (once.size() + 1) > kISO8211MaxFormatExpansion - out.size())
                return false;
            // A count of 0 appends nothing and leaves an empty item, which assignSubfieldFormats()
            // skips.
            for (std::size_t k = 0; k < count; ++k) {
                if (k > 0)
                    out.push_back(',');
                out += once;
            }
            i = end;
            itemStart = false;
        } else {
            out.push_back(c);
            itemStart = c == ',';
            ++i;
        }
        if (out.size() > kISO8211MaxFormatExpansion)
            return false;
    }
    return true;
}

} // namespace

ISO8211FieldDescriptor::ISO8211FieldDescriptor() = default;
ISO8211FieldDescriptor::~ISO8211FieldDescriptor() = default;

std::optional<std::string> ISO8211FieldDescriptor::expandFormatControls(std::string_view formatControls)
{
    std::string out;
    if (!expandInto(formatControls, 0, out))
        return std::nullopt;
    return out;
}

// Clears what an earlier call left before parsing, so a descriptor can be read again. The order
// matters: subfields must exist before formats can be assigned to them.
bool ISO8211FieldDescriptor::readFromDDR(ISO8211File* file, std::string_view tag, ISO8211Bytes bytes)
{
    file_ = file;
    tag_.assign(tag);
    subfields_.clear();
    repeating_ = false;
    fixedWidth_ = 0;
    fixedOffsets_.clear();

    dataStructureCode_ = 0;
    dataTypeCode_ = 0;
    // A code character outside the accepted range leaves the code at 0. For the structure code
    // that means an elementary field without subfields.
    if (!bytes.empty() && bytes[0] >= '0' && bytes[0] <= '3')
        dataStructureCode_ = bytes[0] - '0';
    if (bytes.size() > 1 && bytes[1] >= '1' && bytes[1] <= '6')
        dataTypeCode_ = bytes[1] - '0';

    // A negative control length would become huge as a size_t, hence the max. The min keeps
    // `position` within the field, so the subtraction in nextText cannot wrap.
    const std::size_t controls = file ? static_cast<std::size_t>(std::max(file->fieldControlLength(), 0)) : 9;
    std::size_t position = std::min(controls, bytes.size());

    // Each text runs to the first UT or FT before the field's last byte (its FT).
    auto nextText = [&]() -> std::string {
        const std::size_t available = bytes.size() - position;
        if (available == 0)
            return {};
        // The last byte is never part of a text. For "AB" UT "CD" FT the first call returns "AB"
        // and moves 3 bytes on; the second finds no terminator, returns "CD" and stops on the FT;
        // a third has a limit of 0 and returns an empty text.
        const std::size_t limit = available - 1;
        const unsigned char* start = bytes.data() + position;
        std::size_t length = limit;
        for (std::size_t i = 0; i < limit; ++i) {
            if (start[i] == kISO8211UnitTerminator || start[i] == kISO8211FieldTerminator) {
                length = i;
                break;
            }
        }
        position += length < limit ? length + 1 : length;
        return std::string(reinterpret_cast<const char*>(start), length);
    };
    name_ = nextText();
    arrayDescriptor_ = nextText();
    formatControls_ = nextText();

    if (dataStructureCode_ == 0)
        return true;
    parseArrayDescriptor(arrayDescriptor_);
    return assignSubfieldFormats(formatControls_);
}

// Creates one subfield per name: "*AB!CD" sets the repeating flag and gives AB and CD. Empty
// names, as in "AB!!CD", create nothing. The stored array descriptor keeps its "*", since only the
// local view is shortened.
void ISO8211FieldDescriptor::parseArrayDescriptor(std::string_view arrayDescriptor)
{
    if (!arrayDescriptor.empty() && arrayDescriptor.front() == '*') {
        repeating_ = true;
        arrayDescriptor.remove_prefix(1);
    }
    subfields_.reserve(static_cast<std::size_t>(std::count(arrayDescriptor.begin(), arrayDescriptor.end(), '!')) + 1);
    while (!arrayDescriptor.empty()) {
        const std::size_t bang = arrayDescriptor.find('!');
        const std::string_view piece = arrayDescriptor.substr(0, bang);
        if (!piece.empty()) {
            auto subfield = std::make_unique<ISO8211SubfieldDescriptor>();
            subfield->setSubfieldName(piece);
            subfields_.push_back(std::move(subfield));
        }
        if (bang == std::string_view::npos)
            break;
        arrayDescriptor.remove_prefix(bang + 1);
    }
}

// Gives the expanded items to the subfields by position. Surplus items are ignored, but too few
// items or a refused one make the result false; subfields not reached keep the format they were
// created with.
bool ISO8211FieldDescriptor::assignSubfieldFormats(std::string_view formatControls)
{
    if (formatControls.size() < 2 || formatControls.front() != '(' || formatControls.back() != ')')
        return false;
    const std::optional<std::string> expanded = expandFormatControls(formatControls);
    if (!expanded)
        return false;

    bool ok = true;
    std::size_t index = 0;
    std::string_view rest = *expanded;
    while (!rest.empty() && index < subfields_.size()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty())
            continue;
        while (!item.empty() && item.front() >= '0' && item.front() <= '9')
            item.remove_prefix(1);
        // The index advances even for a refused item, and the loop stops there, so later formats
        // cannot shift onto the wrong subfields.
        if (!subfields_[index++]->setSubfieldFormat(item)) {
            ok = false;
            break;
        }
    }
    if (index < subfields_.size())
        ok = false;
    // Also needed after a failure, because the formats assigned so far have changed the widths.
    updateFixedWidth();
    return ok;
}

// Widths of 1, 4 and 2 give the offsets 0, 1 and 5 and a fixed width of 7. One delimited or
// zero-width subfield makes every offset meaningless, so all are dropped and fixedOffset() returns
// -1.
void ISO8211FieldDescriptor::updateFixedWidth()
{
    std::size_t sum = 0;
    fixedOffsets_.clear();
    fixedOffsets_.reserve(subfields_.size());
    for (const auto& subfield : subfields_) {
        if (subfield->isDelimited() || subfield->width() == 0) {
            fixedWidth_ = 0;
            fixedOffsets_.clear();
            return;
        }
        fixedOffsets_.push_back(sum);
        sum += subfield->width();
    }
    fixedWidth_ = sum;
}

// Compares addresses, not names, so an equal subfield of another descriptor is not found.
int ISO8211FieldDescriptor::indexOf(const ISO8211SubfieldDescriptor* subfield) const
{
    for (std::size_t i = 0; i < subfields_.size(); ++i) {
        if (subfields_[i].get() == subfield)
            return static_cast<int>(i);
    }
    return -1;
}

ISO8211SubfieldDescriptor* ISO8211FieldDescriptor::subfieldAt(int index) const
{
    if (index < 0 || index >= subfieldCount())
        return nullptr;
    return subfields_[static_cast<std::size_t>(index)].get();
}

// With duplicate names the one listed first in the array descriptor wins.
ISO8211SubfieldDescriptor* ISO8211FieldDescriptor::subfieldNamed(std::string_view name) const
{
    for (const auto& subfield : subfields_) {
        if (equalsIgnoringCase(subfield->name(), name))
            return subfield.get();
    }
    return nullptr;
}

// ---- writing ----

bool ISO8211FieldDescriptor::define(std::string_view tag, std::string_view name,
                                    std::string_view arrayDescriptor, int dataStructureCode,
                                    int dataTypeCode, std::string_view formatControls)
{
    tag_.assign(tag);
    name_.assign(name);
    arrayDescriptor_.assign(arrayDescriptor);
    formatControls_.assign(formatControls);
    dataStructureCode_ = dataStructureCode;
    dataTypeCode_ = dataTypeCode;
    // The "*" stays in the stored text because ddrEntryBytes() writes that text as it is.
    repeating_ = !arrayDescriptor.empty() && arrayDescriptor.front() == '*';
    updateFixedWidth();
    return true;
}

// Keeps three things in step: the subfield list, the format controls and the array descriptor.
// Their order must agree, since a reader pairs names and formats by position.
bool ISO8211FieldDescriptor::appendSubfield(std::string_view name, std::string_view format)
{
    auto subfield = std::make_unique<ISO8211SubfieldDescriptor>();
    subfield->setSubfieldName(name);
    const bool accepted = subfield->setSubfieldFormat(format);
    subfields_.push_back(std::move(subfield));

    if (formatControls_.empty())
        formatControls_ = "()";
    const bool emptyList = formatControls_ == "()";
    std::string insert;
    if (!emptyList)
        insert.push_back(',');
    insert.append(format);
    // Inserts ahead of the closing parenthesis: "(A)" with the format "I(4)" becomes "(A,I(4))".
    // Format controls given to define() therefore have to end in ")".
    formatControls_.insert(formatControls_.size() - 1, insert);

    // A lone "*" only marks the group as repeating; the first name follows it directly.
    if (!arrayDescriptor_.empty() && arrayDescriptor_ != "*")
        arrayDescriptor_ += '!';
    arrayDescriptor_.append(name);

    updateFixedWidth();
    return accepted;
}

std::vector<unsigned char> ISO8211FieldDescriptor::defaultFieldBytes() const
{
    std::vector<unsigned char> out;
    for (const auto& subfield : subfields_) {
        std::size_t length = 0;
        // The first call has no buffer and serves to get the length; the second writes into the
        // space then added. The target address is taken after resize(), which may move the
        // vector's storage.
        subfield->defaultBytes(nullptr, 0, &length);
        const std::size_t at = out.size();
        out.resize(at + length);
        subfield->defaultBytes(out.data() + at, length, &length);
    }
    return out;
}

// Without format controls their UT is left out too, and nextText in readFromDDR() then yields an
// empty text for them.
std::vector<unsigned char> ISO8211FieldDescriptor::ddrEntryBytes() const
{
    std::vector<unsigned char> out;
    // The 12 extra bytes are the 9 field controls, two UT and one FT.
    out.reserve(name_.size() + arrayDescriptor_.size() + formatControls_.size() + 12);
    const auto digit = [](int code) {
        // Clamping keeps each code to one character, so the field controls stay 9 bytes long: 2
        // codes and the 7 characters below.
        return static_cast<unsigned char>('0' + std::clamp(code, 0, 9));
    };
    out.push_back(digit(dataStructureCode_));
    out.push_back(digit(dataTypeCode_));
    for (char c : std::string_view("00;&   "))
        out.push_back(static_cast<unsigned char>(c));
    out.insert(out.end(), name_.begin(), name_.end());
    out.push_back(kISO8211UnitTerminator);
    out.insert(out.end(), arrayDescriptor_.begin(), arrayDescriptor_.end());
    if (!formatControls_.empty()) {
        out.push_back(kISO8211UnitTerminator);
        out.insert(out.end(), formatControls_.begin(), formatControls_.end());
    }
    out.push_back(kISO8211FieldTerminator);
    return out;
}

} // namespace marlix
