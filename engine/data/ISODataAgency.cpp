/*
 * Decodes packed S-57 long names from eight bytes and formats them as text.
 */
#include "engine/data/ISODataAgency.h"

namespace marlix {

ISODataAgency ISODataAgency::fromBytes(const unsigned char bytes[8])
{
    // Each byte is widened to 32 unsigned bits before its shift, so the result does not depend on
    // the machine's byte order. For example, 0x26 and 0x02 give 38 + 512 = 550.
    const std::uint32_t agen = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8);
    const std::uint32_t fidn = static_cast<std::uint32_t>(bytes[2]) | (static_cast<std::uint32_t>(bytes[3]) << 8)
                               | (static_cast<std::uint32_t>(bytes[4]) << 16)
                               | (static_cast<std::uint32_t>(bytes[5]) << 24);
    const std::uint32_t fids = static_cast<std::uint32_t>(bytes[6]) | (static_cast<std::uint32_t>(bytes[7]) << 8);
    return ISODataAgency(agen, fidn, fids);
}

std::string ISODataAgency::key() const
{
    return std::to_string(agen_) + ":" + std::to_string(fidn_) + ":" + std::to_string(fids_);
}

std::string ISODataAgency::description() const
{
    return "[AGEN: " + std::to_string(agen_) + "][FIDN: " + std::to_string(fidn_) + "][FIDS: " + std::to_string(fids_)
           + "]";
}

} // namespace marlix
