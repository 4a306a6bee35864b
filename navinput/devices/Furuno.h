#pragma once
// Furuno units through "$PFEC" sentences: waypoints up ("$PFEC,GPwpl" each, then
// "$PFEC,GPxfr,CTL,E"; no checksums) and down (until the unit's "$PFEC,GPxfr,CTL,E"). The user
// readies the unit at a message before the port opens (XON/XOFF). A download gives up after 101
// other sentences, and, as every wait of the GPS-unit protocols, after WaitBound's lines or
// time without a waypoint.

#include "navinput/devices/GPSTransfer.h"

namespace marlix {

class Furuno : public GPSTransfer {
public:
    // Other "$" sentences a download passes over; the next one ends it.
    static constexpr int kOtherSentences = 101;

    Furuno();
    ~Furuno() override;

    bool sendWaypoints() override;
    bool receiveWaypoints() override;
    // The download on the open port, until the unit's end sentence (true) or a silence, a wait
    // bound or too many other sentences (false).
    bool readWaypoints();
};

} // namespace marlix
