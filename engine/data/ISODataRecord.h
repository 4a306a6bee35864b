#pragma once
// A decoded S-57 record pointer (subfield NAME, 40 bits): record name and record identifier.

#include <cstdint>
#include <string>

namespace marlix {

class ISODataRecord {
public:
    ISODataRecord(std::int64_t rcnm, std::int64_t rcid) : rcnm_(rcnm), rcid_(rcid) {}
    // Byte 0 the record name, bytes 1-4 the identifier (unsigned 32-bit little-endian).
    static ISODataRecord fromBytes(const unsigned char bytes[5]);

    std::int64_t rcnm() const { return rcnm_; }
    std::int64_t rcid() const { return rcid_; }
    // "[RCNM: 110][RCID: 42]"
    std::string description() const;

private:
    std::int64_t rcnm_;
    std::int64_t rcid_;
};

} // namespace marlix
