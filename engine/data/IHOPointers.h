#pragma once
// The pointers of the engine's S-57 record model, plain values: from a vector record to
// another (IHOVRPT, S-57 field VRPT) and from a feature to a vector record (IHOFSPT, FSPT).
// `key` names the record pointed at as rcnm + ":" + rcid in decimal, the form of
// IHORecord::key, by which geometries are found.

#include <cstdint>
#include <string>

namespace marlix {

struct IHOVRPT {
    std::string key;
    std::uint64_t ornt = 0; // orientation: 1 forward, 2 reverse, 255 null
    std::uint64_t usag = 0; // usage indicator
    std::uint64_t topi = 0; // topology indicator: 1 beginning node, 2 end node, ...
    std::uint64_t mask = 0; // masking indicator

    bool operator==(const IHOVRPT&) const = default;
};

struct IHOFSPT {
    std::string key;
    std::uint64_t ornt = 0; // orientation: 1 forward, 2 reverse, 255 null
    std::uint64_t usag = 0; // usage indicator: 1 exterior, 2 interior, 3 truncated exterior
    std::uint64_t mask = 0; // masking indicator

    bool operator==(const IHOFSPT&) const = default;
};

} // namespace marlix
