#pragma once
// A decoded S-57 long name (subfield LNAM, 64 bits): agency, feature identification number and
// subdivision.

#include <cstdint>
#include <string>

namespace marlix {

class ISODataAgency {
public:
    ISODataAgency(std::int64_t agen, std::int64_t fidn, std::int64_t fids) : agen_(agen), fidn_(fidn), fids_(fids) {}
    // Bytes 0-1 AGEN, 2-5 FIDN, 6-7 FIDS, all unsigned little-endian.
    static ISODataAgency fromBytes(const unsigned char bytes[8]);

    std::int64_t agen() const { return agen_; }
    std::int64_t fidn() const { return fidn_; }
    std::int64_t fids() const { return fids_; }
    // "550:1:5": the text by which a feature pointer finds the feature it names.
    std::string key() const;
    // "[AGEN: 550][FIDN: 1][FIDS: 5]"
    std::string description() const;

private:
    std::int64_t agen_;
    std::int64_t fidn_;
    std::int64_t fids_;
};

} // namespace marlix
