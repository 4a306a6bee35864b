#pragma once
// One field of a record in the ISO 8211 object tree: its tag and one row per repetition of its
// subfield group (none for a field described without subfields).

#include "engine/data/ISORow.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace marlix {

class ISOField {
public:
    ISOField(std::string name, std::vector<ISORow> rows) : name_(std::move(name)), rows_(std::move(rows)) {}
    const std::string& name() const { return name_; }
    const std::vector<ISORow>& rows() const { return rows_; }

    // "\t\t[ Field ][TAG][rows: N]" and a line feed, each row's report, then an empty line.
    void report(std::ostream& out) const;

private:
    std::string name_;
    std::vector<ISORow> rows_;
};

} // namespace marlix
