#pragma once
// A pointer from a feature to another feature (an FFPT entry): the long name (LNAM) of the
// feature it names. Its identification key is (identification number, subdivision).

#include "charts/s57/S57Key.h"

#include <cstdint>

namespace marlix {

class S57FeatureRecord {
public:
    void setAgency(std::int32_t agency) { agency_ = agency; }
    void setIdentification(std::int32_t identification) { identification_ = identification; }
    void setIdentificationSubdivision(std::int32_t subdivision) { subdivision_ = subdivision; }
    std::int32_t agency() const { return agency_; }
    std::int32_t identification() const { return identification_; }
    std::int32_t identificationSubdivision() const { return subdivision_; }
    S57Key identificationKey() const { return s57Key(identification_, subdivision_); }

private:
    std::int32_t agency_ = 0;
    std::int32_t identification_ = 0;
    std::int32_t subdivision_ = 0;
};

} // namespace marlix
