#pragma once
// A Magellan unit through its "$PMGN" sentences: downloads of waypoints and of the track log,
// uploads of the waypoint list and of one route, and the unit's identity. Every sentence the
// host writes carries its checksum (sendNMEACommand); during a download the host acknowledges
// each record by echoing its checksum in "$PMGNCSM".
//
// Every operation opens its own port (XON/XOFF), asks the version, hands the unit over with
// "$PMGNCMD,HANDON" and ends with "$PMGNCMD,HANDOFF". Every wait that passes over unwanted
// lines is bounded (WaitBound): a unit that keeps talking without answering ends the operation
// as a silent one would. Main thread only; operations block it.

#include "navinput/devices/DeviceLines.h"
#include "navinput/devices/GPSTransfer.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class Magellan : public GPSTransfer {
public:
    // Checksum acknowledgements getVersion passes over before it gives up.
    static constexpr int kVersionAcknowledgements = 25;

    Magellan();
    ~Magellan() override;

    bool receiveWaypoints() override;
    bool sendWaypoints() override;
    bool sendRoute(const Route* route, const QString& number) override;
    bool receiveTracks() override;
    // "description - version" of the unit's "$PMGNVER", or empty when it did not answer.
    QString ident() override;

    // "$PMGNCMD,VERSION", then answers until "$PMGNVER" (true).
    bool getVersion();
    // One line read and acted on (a waypoint or track point delivered, the version kept); the
    // answer code, and the line's checksum in `checksum` when it was valid.
    int getResponse(unsigned* checksum = nullptr);
    // One "$PMGNWPL" per waypoint, each waiting for the unit's acknowledgement; true when at
    // least one was acknowledged.
    bool sendSelectedWaypoints(const std::vector<std::optional<WaypointFields>>& waypoints);

    // Upper case, cut to `length`, everything but A-Z and 0-9 a blank; not padded.
    QString formattedDescription(const QString& text, int length, bool flag) const override;

    const QString& statusString() const { return statusString_; }
    // How long the version answer stays in the status field (3 s); tests shorten it.
    void setVersionPause(std::chrono::milliseconds pause) { versionPause_ = pause; }

private:
    // Opens the port, asks the version and writes HANDON; on failure closes what it opened.
    bool begin();
    // HANDOFF (when HANDON went out) and the port closed.
    void end();
    bool download(const char* request, bool tracks);
    bool sendSentence(const std::string& sentence);

    QString statusString_;
    std::chrono::milliseconds versionPause_ { 3000 };
    bool handedOn_ = false;
    qsizetype delivered_ = 0;       // items of the running download
    qsizetype tracksBefore_ = 0;    // track points in the list when the track download began
};

} // namespace marlix
