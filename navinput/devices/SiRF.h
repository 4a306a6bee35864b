#pragma once
// A receiver with a SiRF chipset: switched to NMEA output at the port's rate ("$PSRF100"), its
// sentences and rates chosen ("$PSRF103"), its start-up version line awaited, and its identity
// read. The set-up operations work on a port that is already open (the GPS reader's, on that
// thread); ident opens its own.

#include "navinput/devices/GPSTransfer.h"

#include <string_view>

namespace marlix {

class SiRF : public GPSTransfer {
public:
    // Lines waitForInitialize and ident read at most.
    static constexpr int kInitializeLines = 15;
    static constexpr int kIdentLines = 25;

    SiRF();
    ~SiRF() override;

    // "$PSRF100,1,<rate>,8,1,0": NMEA at the current rate, 8 data bits, 1 stop bit, no parity.
    bool initialize();
    // Reads lines until one holds "$Version" (at most kInitializeLines; stops at a silence).
    bool waitForInitialize();
    // Six "$PSRF103": GGA, GLL every second, GSA, GSV every 5 s, RMC, VTG every second.
    bool setNMEA();
    // SiRF binary at the current rate, the DGPS source, then back to NMEA at the port's rate.
    // Nothing in the program asks for it.
    bool setWAAS(bool on);
    // "$PSRF105,1" (development data on). Nothing in the program asks for it.
    bool setDebug();
    // One binary frame of the payload; true when every byte went out.
    bool sendCommand(std::string_view payload);

    // The unit's "$Version" line from "Version" to its end (line end included), or empty.
    QString ident() override;
};

} // namespace marlix
