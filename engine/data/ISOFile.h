#pragma once
// One ISO 8211 file as the second chart engine holds it: its data records in file order, each
// with its fields, rows and decoded subfield values. Built once by ISO8211Wrap::pathToISOFile,
// never changed afterwards; records are shared with what the engine builds from them.
// Standard library only; a tree is built and read on one thread.

#include "engine/data/ISORecord.h"

#include <memory>
#include <vector>

namespace marlix {

class ISOFile {
public:
    explicit ISOFile(std::vector<std::shared_ptr<const ISORecord>> records) : records_(std::move(records)) {}
    const std::vector<std::shared_ptr<const ISORecord>>& records() const { return records_; }

private:
    std::vector<std::shared_ptr<const ISORecord>> records_;
};

} // namespace marlix
