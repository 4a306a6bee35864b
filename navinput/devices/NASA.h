#pragma once
// Switches the channel of an instrument with "$PNMLC". Nothing in the program makes one; it is
// kept for the instruments that speak it.

#include "navinput/devices/GPSTransfer.h"

namespace marlix {

class NASA : public GPSTransfer {
public:
    // "A" becomes "B", anything else "A"; then "$PNMLC,<letter>" with its checksum.
    bool switchChannel();
    char channel() const { return channel_; }

private:
    char channel_ = 'A';
};

} // namespace marlix
