/*
 * Locates occurrences and subfields inside a field's slice of the record data. With a fixed width
 * the offsets come from arithmetic; otherwise subfields are measured one after another, since each
 * start depends on what came before. Both subfieldBytes() and occurrenceBytes() get their starting
 * point from occurrenceStart(). The walks store their progress in mutable members, so even const
 * calls need outside locking when threads share a field.
 */
#include "charts/iso8211/ISO8211Field.h"

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <algorithm>

namespace marlix {

ISO8211Bytes ISO8211Field::bytes() const
{
    // Positions are checked when a record is read or built; clamp anyway so that a view can never
    // leave the record.
    const ISO8211Bytes data = record_->data();
    // subspan() needs a start no greater than the data size; a start equal to it gives an empty
    // view.
    if (position_ > data.size())
        return {};
    return data.subspan(position_, std::min(size_, data.size() - position_));
}

int ISO8211Field::occurrenceCount() const
{
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const int subfields = descriptor.subfieldCount();
    // A repeating group without subfields would never advance; it is one occurrence.
    if (!descriptor.isRepeating() || subfields == 0)
        return 1;
    // The division drops the closing FT: three occurrences of 8 bytes plus FT make 25 bytes, and
    // 25 / 8 = 3.
    if (descriptor.fixedWidth() > 0)
        return static_cast<int>(std::min<std::size_t>(size_ / descriptor.fixedWidth(), INT32_MAX));
    // -1 means not counted yet; 0 is a valid result, when even the first occurrence is cut short.
    if (countCache_ < 0)
        countCache_ = walkOccurrences();
    return countCache_;
}

int ISO8211Field::walkOccurrences() const
{
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const int subfields = descriptor.subfieldCount();

    const ISO8211Bytes field = bytes();
    const std::size_t size = field.size();
    std::size_t offset = 0;
    // Counts the occurrence now being walked, which is why running past the end answers count - 1.
    int count = 1;
    for (;;) {
        const std::size_t occurrenceStart = offset;
        for (int i = 0; i < subfields; ++i) {
            const ISO8211SubfieldDescriptor& subfield = *descriptor.subfieldAt(i);
            const std::size_t left = size - offset;
            // A fixed subfield wider than the rest adds its full width, which pushes the offset
            // past the end and drops the occurrence.
            if (!subfield.isDelimited() && subfield.width() > left)
                offset += subfield.width();
            else
                offset += subfield.measure(field.subspan(offset)).consumed;
            if (offset > size)
                return count - 1;
        }
        // Every occurrence consumes at least one byte unless the field is exhausted; guard anyway.
        if (offset + 2 > size || offset == occurrenceStart)
            return count;
        // At least two bytes are left, more than a lone FT, so another occurrence begins. In a
        // 9-byte field, offset 7 gets here while offset 8 has already returned.
        ++count;
    }
}

std::optional<std::size_t> ISO8211Field::occurrenceStart(int occurrence) const
{
    if (occurrence < 0)
        return std::nullopt;
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const std::size_t size = bytes().size();
    if (descriptor.fixedWidth() > 0) {
        // An occurrence equal to the quotient passes, as its start still lies within the field: 25
        // bytes of width 8 put occurrence 3 at offset 24. Callers rely on the start never
        // exceeding the size.
        if (static_cast<std::size_t>(occurrence) > size / descriptor.fixedWidth())
            return std::nullopt;
        return static_cast<std::size_t>(occurrence) * descriptor.fixedWidth();
    }
    const ISO8211Bytes field = bytes();
    std::size_t offset = 0;
    int k = 0;
    // The stored pair is an occurrence and its offset, so a walk can resume there going forward;
    // an earlier occurrence has to be walked from 0.
    if (walkOccurrence_ <= occurrence) {
        k = walkOccurrence_;
        offset = walkOffset_;
    }
    const int subfields = descriptor.subfieldCount();
    for (; k < occurrence; ++k) {
        const std::size_t before = offset;
        for (int i = 0; i < subfields; ++i) {
            offset += descriptor.subfieldAt(i)->measure(field.subspan(offset)).consumed;
            if (offset > size)
                return std::nullopt;
        }
        // An occurrence that consumes nothing, as with no subfields, has no successor.
        if (offset == before)
            return std::nullopt;
    }
    // Stored only after a complete walk, so a failed one leaves the earlier pair valid.
    walkOccurrence_ = occurrence;
    walkOffset_ = offset;
    return offset;
}

std::optional<ISO8211Bytes> ISO8211Field::subfieldBytes(const ISO8211SubfieldDescriptor* subfield,
                                                        int occurrence) const
{
    const std::optional<std::size_t> start = occurrenceStart(occurrence);
    if (!start)
        return std::nullopt;
    const ISO8211Bytes field = bytes();
    // Fixed widths: when the subfield's start lies inside the field, every subfield before it had
    // its whole width there, so the walk below would land on the same offset.
    const std::ptrdiff_t fixed = descriptor_->fixedOffset(descriptor_->indexOf(subfield));
    // The subtraction cannot wrap because the start is at most the size. In 25 bytes, start 8 and
    // fixed offset 5 give 5 <= 17 and a view from byte 13.
    if (fixed >= 0 && static_cast<std::size_t>(fixed) <= field.size() - *start)
        return field.subspan(*start + static_cast<std::size_t>(fixed));
    std::size_t offset = *start;
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const int subfields = descriptor.subfieldCount();
    for (int i = 0; i < subfields; ++i) {
        const ISO8211SubfieldDescriptor* current = descriptor.subfieldAt(i);
        // The walk matches by address, not by name.
        if (current == subfield)
            return field.subspan(offset);
        offset += current->measure(field.subspan(offset)).consumed;
        if (offset > field.size())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ISO8211Bytes> ISO8211Field::occurrenceBytes(int occurrence) const
{
    if (occurrence < 0 || occurrence >= occurrenceCount())
        return std::nullopt;
    const ISO8211Bytes field = bytes();
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const int subfields = descriptor.subfieldCount();
    if (subfields == 0)
        return field;
    const std::optional<std::size_t> start = occurrenceStart(occurrence);
    if (!start)
        return std::nullopt;
    std::size_t offset = *start;
    for (int i = 0; i < subfields && offset < field.size(); ++i)
        offset += descriptor.subfieldAt(i)->measure(field.subspan(offset)).consumed;
    // If the last step passes the field's end, the view is cut there, whereas subfieldBytes()
    // answers empty when its walk overruns.
    offset = std::min(offset, field.size());
    return field.subspan(*start, offset - *start);
}

} // namespace marlix
