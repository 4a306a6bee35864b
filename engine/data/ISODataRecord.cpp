/*
 * Decodes packed S-57 record pointers from five bytes and formats them as text.
 */
#include "engine/data/ISODataRecord.h"

namespace marlix {

ISODataRecord ISODataRecord::fromBytes(const unsigned char bytes[5])
{
    // The identifier starts at the odd offset 1, so it is assembled byte by byte, not read as one
    // integer.
    const std::uint32_t rcid = static_cast<std::uint32_t>(bytes[1]) | (static_cast<std::uint32_t>(bytes[2]) << 8)
                               | (static_cast<std::uint32_t>(bytes[3]) << 16)
                               | (static_cast<std::uint32_t>(bytes[4]) << 24);
    return ISODataRecord(bytes[0], rcid);
}

std::string ISODataRecord::description() const
{
    return "[RCNM: " + std::to_string(rcnm_) + "][RCID: " + std::to_string(rcid_) + "]";
}

} // namespace marlix
