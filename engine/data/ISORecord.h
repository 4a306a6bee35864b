#pragma once
// One data record in the ISO 8211 object tree: its fields in order (the first is the record
// identifier field "0001"). Its kind is the tag of its second field ("DSID", "FRID", "VRID" in
// an S-57 cell); the tree holds no record with fewer than two fields.

#include "engine/data/ISOField.h"

#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class ISORecord {
public:
    explicit ISORecord(std::vector<ISOField> fields);

    const std::vector<ISOField>& fields() const { return fields_; }
    // The tag of the second field; empty when there are fewer than two.
    const std::string& recordTag() const { return recordTag_; }

    // The value labelled `label` in row `row` of the first field tagged `tag`; null when that
    // field, row or label does not exist (later fields of the same tag are not searched).
    const ISOData* data(std::string_view tag, std::size_t row, std::string_view label) const;

private:
    std::vector<ISOField> fields_;
    std::string recordTag_;
};

} // namespace marlix
