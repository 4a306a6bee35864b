#pragma once
// One data record in the ISO 8211 object tree: its fields in order (the first is the record
// identifier field "0001") and its kind, the FieldType of its second field's tag ("DSID",
// "DSPM", "FRID" or "VRID" in an S-57 cell). A record without a kind is never made: make()
// refuses fewer than two fields and a second tag that is no FieldType, and the whole-file read
// leaves such records out.

#include "engine/data/ISO8211IHOS57Enums.h"
#include "engine/data/ISOField.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace marlix {

class ISORecord {
public:
    // The record, or null when its fields give it no kind.
    static std::shared_ptr<const ISORecord> make(std::vector<ISOField> fields);
    // The kind `fields` would give a record; none for fewer than two fields or a second tag that
    // is no FieldType raw value.
    static std::optional<FieldType> kindOf(const std::vector<ISOField>& fields);

    const std::vector<ISOField>& fields() const { return fields_; }
    FieldType recordType() const { return recordType_; }

    // The value labelled `label` in row `row` of the first field tagged `tag`; null when that
    // field, row or label does not exist (later fields of the same tag are not searched).
    const ISOData* data(std::string_view tag, std::size_t row, std::string_view label) const;

    // "\t[ Record ][fields: N]" and a line feed, then each field's report.
    void report(std::ostream& out) const;

private:
    ISORecord(std::vector<ISOField> fields, FieldType type) : fields_(std::move(fields)), recordType_(type) {}

    std::vector<ISOField> fields_;
    FieldType recordType_;
};

} // namespace marlix
