#include "charts/iso8211/ISO8211Field.h"

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <algorithm>

namespace marlix {

ISO8211Bytes ISO8211Field::bytes() const
{
    return record_->data().subspan(position_, size_);
}

int ISO8211Field::occurrenceCount() const
{
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const int subfields = descriptor.subfieldCount();
    // A repeating group without subfields would never advance; it is one occurrence.
    if (!descriptor.isRepeating() || subfields == 0)
        return 1;
    if (descriptor.fixedWidth() > 0)
        return static_cast<int>(std::min<std::size_t>(size_ / descriptor.fixedWidth(), INT32_MAX));

    const ISO8211Bytes field = bytes();
    const std::size_t size = field.size();
    std::size_t offset = 0;
    int count = 1;
    for (;;) {
        const std::size_t occurrenceStart = offset;
        for (int i = 0; i < subfields; ++i) {
            const ISO8211SubfieldDescriptor& subfield = *descriptor.subfieldAt(i);
            const std::size_t left = size - offset;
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
        ++count;
    }
}

std::optional<std::size_t> ISO8211Field::occurrenceStart(int occurrence) const
{
    if (occurrence < 0)
        return std::nullopt;
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const std::size_t size = size_;
    if (descriptor.fixedWidth() > 0) {
        if (static_cast<std::size_t>(occurrence) > size / descriptor.fixedWidth())
            return std::nullopt;
        return static_cast<std::size_t>(occurrence) * descriptor.fixedWidth();
    }
    const ISO8211Bytes field = bytes();
    std::size_t offset = 0;
    const int subfields = descriptor.subfieldCount();
    for (int k = 0; k < occurrence; ++k) {
        const std::size_t before = offset;
        for (int i = 0; i < subfields; ++i) {
            offset += descriptor.subfieldAt(i)->measure(field.subspan(offset)).consumed;
            if (offset > size)
                return std::nullopt;
        }
        if (offset == before)
            return std::nullopt;
    }
    return offset;
}

std::optional<ISO8211Bytes> ISO8211Field::subfieldBytes(const ISO8211SubfieldDescriptor* subfield,
                                                        int occurrence) const
{
    const std::optional<std::size_t> start = occurrenceStart(occurrence);
    if (!start)
        return std::nullopt;
    const ISO8211Bytes field = bytes();
    std::size_t offset = *start;
    const ISO8211FieldDescriptor& descriptor = *descriptor_;
    const int subfields = descriptor.subfieldCount();
    for (int i = 0; i < subfields; ++i) {
        const ISO8211SubfieldDescriptor* current = descriptor.subfieldAt(i);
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
    offset = std::min(offset, field.size());
    return field.subspan(*start, offset - *start);
}

} // namespace marlix
