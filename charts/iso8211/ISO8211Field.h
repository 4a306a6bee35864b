#pragma once
// One field of a record: its descriptor and where its bytes lie in the record's data. It owns no
// bytes; every view it hands out points into its record's data and is valid until that record
// reads its next record, is changed by a writing operation, or is destroyed.
//
// A field's bytes hold one occurrence of its descriptor's subfield group, or several when the
// descriptor repeats, and end with FT.

#include "charts/iso8211/ISO8211Common.h"

#include <optional>

namespace marlix {

class ISO8211FieldDescriptor;
class ISO8211SubfieldDescriptor;
class ISO8211Record;

class ISO8211Field {
public:
    ISO8211Field(const ISO8211Record* record, const ISO8211FieldDescriptor* descriptor,
                 std::size_t position, std::size_t size)
        : record_(record), descriptor_(descriptor), position_(position), size_(size)
    {
    }

    const ISO8211FieldDescriptor* descriptor() const { return descriptor_; }
    const ISO8211Record* record() const { return record_; }
    // Offset of the field's first byte in the record's data (bytes).
    std::size_t position() const { return position_; }
    // Bytes of the field, its closing FT included.
    std::size_t size() const { return size_; }
    // The field's bytes, FT included.
    ISO8211Bytes bytes() const;

    // 1 for a field that does not repeat. A repeating field with fixed-width subfields holds
    // size / fixed width occurrences; otherwise the occurrences are walked (an occurrence that
    // runs past the field's end is not counted).
    int occurrenceCount() const;

    // The value of `subfield` in occurrence `occurrence`: a view from the value's start to the
    // field's end. Empty optional when the occurrence is negative, when the subfield is not one of
    // the descriptor's, or when the walk leaves the field.
    std::optional<ISO8211Bytes> subfieldBytes(const ISO8211SubfieldDescriptor* subfield,
                                              int occurrence) const;

    // The bytes of one occurrence (0 to count - 1): from its first subfield to the end of its last
    // subfield's consumed bytes, within the field. A field without subfields is one occurrence:
    // all its bytes.
    std::optional<ISO8211Bytes> occurrenceBytes(int occurrence) const;

private:
    friend class ISO8211Record;

    // Offset (within the field) where occurrence `occurrence` starts; empty when it lies outside.
    std::optional<std::size_t> occurrenceStart(int occurrence) const;
    int walkOccurrences() const;
    // Forgets the walk caches; called whenever the field's bytes change.
    void invalidate() const
    {
        countCache_ = -1;
        walkOccurrence_ = 0;
        walkOffset_ = 0;
    }

    const ISO8211Record* record_;
    const ISO8211FieldDescriptor* descriptor_;
    std::size_t position_;
    std::size_t size_;
    // Walks over delimited occurrences remember where they got to, so reading occurrence after
    // occurrence costs linear time, not quadratic (a damaged field can hold 50,000 of them).
    mutable int countCache_ = -1;
    mutable int walkOccurrence_ = 0;
    mutable std::size_t walkOffset_ = 0;
};

} // namespace marlix
