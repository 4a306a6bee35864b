#pragma once
// One repetition of a field's subfield group in the ISO 8211 object tree: one value per
// subfield, in the order of the field's description.

#include "engine/data/ISOData.h"

#include <iosfwd>
#include <vector>

namespace marlix {

class ISORow {
public:
    explicit ISORow(std::vector<ISOData> datas) : datas_(std::move(datas)) {}
    const std::vector<ISOData>& datas() const { return datas_; }

    // One line: three tabs, "[ Row ][datas: N]", each value's report, a line feed.
    void report(std::ostream& out) const;

private:
    std::vector<ISOData> datas_;
};

} // namespace marlix
