#pragma once
// One ISO 8211 file as the second chart engine holds it: its data records in file order, each
// with its kind, fields, rows and decoded subfield values. Built once by
// ISO8211Wrap::pathToISOFile, never changed afterwards; records are shared with what the engine
// builds from them. Standard library only; a tree is built and read on one thread.

#include "engine/data/ISORecord.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace marlix {

class ISOFile {
public:
    explicit ISOFile(std::vector<std::shared_ptr<const ISORecord>> records) : records_(std::move(records)) {}
    const std::vector<std::shared_ptr<const ISORecord>>& records() const { return records_; }

    // The census, to standard output (s57-dump --census) or `out`: "[ Chart ][records: N] " and
    // 42 "=", every record's report, an empty line, "[ Census ] " and 55 "=", one line per
    // record kind with its number of records ("\t[recordFeatureIdentifier: N]"), two line feeds,
    // then each kind ("\t[recordFeatureIdentifier]") with the number of fields of each tag in its
    // records ("\t\t[ATTF: N]", the "0001" fields counted). Kinds are sorted by their text form,
    // tags by their text, so the output is stable.
    void report() const;
    void report(std::ostream& out) const;

private:
    std::vector<std::shared_ptr<const ISORecord>> records_;
};

} // namespace marlix
