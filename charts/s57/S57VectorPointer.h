#pragma once
// A pointer from a vector record to another vector record (a VRPT entry): an edge's begin and
// end nodes. Its key is (record name, record identifier) of the record it names.

#include "charts/s57/S57Key.h"

#include <cstdint>

namespace marlix {

class S57VectorPointer {
public:
    void setRecordName(std::int32_t name) { recordName_ = name; }
    void setRecordID(std::int32_t id) { recordID_ = id; }
    void setTopology(std::uint32_t topology) { topology_ = topology; }
    void setOrient(std::uint32_t orient) { orient_ = orient; }
    void setUsage(std::uint32_t usage) { usage_ = usage; }
    void setMask(std::uint32_t mask) { mask_ = mask; }

    std::int32_t recordName() const { return recordName_; }
    std::int32_t recordID() const { return recordID_; }
    std::uint32_t topology() const { return topology_; }
    std::uint32_t orient() const { return orient_; }
    std::uint32_t usage() const { return usage_; }
    std::uint32_t mask() const { return mask_; }
    S57Key key() const { return s57Key(recordName_, recordID_); }

private:
    std::int32_t recordName_ = 0;
    std::int32_t recordID_ = 0;
    std::uint32_t topology_ = 255;
    std::uint32_t orient_ = 255;
    std::uint32_t usage_ = 255;
    std::uint32_t mask_ = 255;
};

} // namespace marlix
