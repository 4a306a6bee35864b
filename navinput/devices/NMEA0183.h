#pragma once
// Uploads waypoints ("$GPWPL", with checksum) and one route ("$GPRTE", one sentence without
// checksum, never split) to any unit that takes the standard sentences (receiver type Other).
// The port opens with XON/XOFF; the first failed write ends an upload.

#include "navinput/devices/GPSTransfer.h"

#include <chrono>
#include <optional>
#include <vector>

namespace marlix {

class NMEA0183 : public GPSTransfer {
public:
    // The setting that keeps waypoint names as they are; read once, when the object is made.
    static inline const QString kSkipFormattingKey = QStringLiteral("gpsTransferOtherSkipFormattingWaypointNames");

    NMEA0183();
    ~NMEA0183() override;

    bool sendWaypoints() override;
    bool sendRoute(const Route* route, const QString& number) override;
    // One "$GPWPL" per waypoint with a position and a name, a pause after each; true when at
    // least one was written.
    bool sendSelectedWaypoints(const std::vector<std::optional<WaypointFields>>& waypoints);

    // The base's rules, or the name as it is when the setting says so; either way without the
    // characters that would end or split the sentence.
    QString formattedName(const QString& name, int length, bool pad) const;

    bool skipFormattingWaypointNames() const { return skipFormattingWaypointNames_; }
    // The pause after each waypoint (0.1 s); tests shorten it.
    void setWaypointPause(std::chrono::milliseconds pause) { waypointPause_ = pause; }

private:
    bool skipFormattingWaypointNames_ = false;
    std::chrono::milliseconds waypointPause_ { 100 };
};

} // namespace marlix
