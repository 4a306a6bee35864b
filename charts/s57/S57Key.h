#pragma once
// Keys by which a loaded cell finds its records: (record name, record identifier) for vectors,
// features and pointers to them, (identification number, subdivision) for features and the
// feature pointers that name them. The agency is not part of the identification key.
//
// A key is the two 32-bit numbers packed into 64 bits; keyText gives the "%d %d" form for logs.

#include <cstdint>
#include <string>

namespace marlix {

using S57Key = std::uint64_t;

constexpr S57Key s57Key(std::int64_t first, std::int64_t second)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32)
           | static_cast<std::uint32_t>(second);
}

inline std::string s57KeyText(S57Key key)
{
    return std::to_string(static_cast<std::int32_t>(key >> 32)) + " "
           + std::to_string(static_cast<std::int32_t>(key & 0xFFFFFFFFu));
}

} // namespace marlix
