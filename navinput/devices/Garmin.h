#pragma once
// A Garmin unit on the Garmin binary serial link in its host-link mode: identifies the unit and
// learns its record formats, receives and sends waypoints, sends one route and receives the
// track log. It also sets up a Garmin receiver that the GPS connection reads in NMEA mode
// ($PGRMC, $PGRMO). Frames are in GarminFrame.h, record layouts in GarminRecords.h.
//
// Transfers and ident() run on the main thread and block it (the transfer panels run them from
// a modal panel); each first shows "NSSlaveMode" (the user puts the unit into host-link mode),
// opens its own port at the link's 9600 baud without flow control and closes it at the end.
// initialize() runs on the GPS reader thread, on the port that thread holds.
//
// Waits are bounded: a byte comes within the port's read time-out (about 5 s), and a wait for
// a wanted packet that passes over other packets gives up after kWaitBound in all, so a unit
// that keeps talking cannot hold the main thread.

#include "navinput/devices/GPSTransfer.h"
#include "navinput/devices/GarminRecords.h"
#include "navinput/devices/WaitBound.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class Serial;

class Garmin : public GPSTransfer {
public:
    static constexpr int kAttempts = 5;
    // The other units' overall time bound (WaitBound), checked at every byte here: packets are
    // not counted, a stream of unwanted ones cannot outlast it.
    static constexpr std::chrono::milliseconds kWaitBound { WaitBound::kTime };
    static constexpr std::chrono::milliseconds kIdentPause { 3000 };

    Garmin();
    ~Garmin() override;

    // ---- the formats the unit announced (all false until getIdent) ----
    bool usesD108WaypointType() const { return usesD108WaypointType_; }
    bool usesD109WaypointType() const { return usesD109WaypointType_; }
    bool usesD110WaypointType() const { return usesD110WaypointType_; }
    bool usesD150WaypointType() const { return usesD150WaypointType_; }
    bool usesD210RouteType() const { return usesD210RouteType_; }
    bool usesD300TrackType() const { return usesD300TrackType_; }
    bool usesD301TrackType() const { return usesD301TrackType_; }
    bool usesD302TrackType() const { return usesD302TrackType_; }
    bool usesD310TrackType() const { return usesD310TrackType_; }
    bool usesD311TrackType() const { return usesD311TrackType_; }
    bool usesD312TrackType() const { return usesD312TrackType_; }
    // D108, else D109, else D110, else D150, else D100.
    garmin::WaypointFormat waypointFormat() const;
    // D301, else D302, else D300.
    garmin::TrackFormat trackFormat() const;
    // A track header comes first with D310, D311 or D312.
    bool expectsTrackHeader() const { return usesD310TrackType_ || usesD311TrackType_ || usesD312TrackType_; }

    // An open port (the GPS connection's) keeps its rate; otherwise the rate is "9600".
    void setPort(std::shared_ptr<Serial> port, const QString& portName, const QString& rate) override;

    // $PGRMC with the rate code (5 for 19200, 4 for 9600, 3 otherwise), then $PGRMO,,3 (every
    // sentence on), on the already open port. True when both went out whole.
    bool initialize();

    // ---- transfers: true when the whole transfer completed ----
    bool receiveWaypoints() override;
    bool sendWaypoints() override;
    // The route's waypoints (references without waypoint are passed over) under the number
    // that `number` reads as.
    bool sendRoute(const Route* route, const QString& number) override;
    // Points without a valid position (a unit sends 7FFFFFFF semicircles for a point without a
    // fix) are acknowledged and skipped.
    bool receiveTracks() override;
    // "Version: <description>\nID: <product>", or a null text.
    QString ident() override;

    // The identification step: the product identifier, 0 on failure. Sets the format flags.
    int getIdent();
    // Position reports on and off (nothing in the program calls them).
    bool startPrivate();
    bool stopPrivate();
    // The unit's product identifier and description from the last getIdent/ident.
    int productID() const { return productID_; }
    const QString& productDescription() const { return productDescription_; }

    // ---- link ----
    // One frame in one write; true when every byte went out.
    bool sendCommand(std::uint8_t id, std::string_view data);
    // The data of the next packet with either wanted identifier (stored in `found`); other
    // packets are dropped. Nothing on a failed byte read, a bad frame or after kWaitBound.
    std::optional<std::string> getResponse(std::uint8_t wanted1, std::uint8_t wanted2, std::uint8_t* found);
    // Up to kAttempts times: the frame, then the wait for a wanted packet.
    std::optional<std::string> sendCommandWaitForResponse(std::uint8_t id, std::string_view data,
                                                          std::uint8_t wanted1, std::uint8_t wanted2,
                                                          std::uint8_t* found);

    // ---- records ----
    // The record of its format's length; all zeros when the fitted name is empty or the
    // waypoint (null included) has no position.
    std::string makeD100WaypointType(const Waypoint* waypoint) const;
    std::string makeD108WaypointType(const Waypoint* waypoint) const;
    std::string makeD109WaypointType(const Waypoint* waypoint) const;
    std::string makeD110WaypointType(const Waypoint* waypoint) const;
    std::string makeD150WaypointType(const Waypoint* waypoint) const;
    std::string makeD201RouteType(const Route* route, int number) const;
    std::string makeD210RouteType(const Waypoint* waypoint) const;
    std::string makeWaypointType(const Waypoint* waypoint) const; // in the format in use

    // What the delegate made of the record, or null (record too short, no waypoint made; for
    // track points also a position outside the valid range).
    std::shared_ptr<Waypoint> makeWaypointWithD100(std::string_view data);
    std::shared_ptr<Waypoint> makeWaypointWithD108(std::string_view data);
    std::shared_ptr<Waypoint> makeWaypointWithD109(std::string_view data);
    std::shared_ptr<Waypoint> makeWaypointWithD110(std::string_view data);
    std::shared_ptr<Waypoint> makeWaypointWithD150(std::string_view data);
    std::shared_ptr<Track> makeTrackWithD300(std::string_view data);
    std::shared_ptr<Track> makeTrackWithD301(std::string_view data);
    std::shared_ptr<Track> makeTrackWithD302(std::string_view data);

    // ---- settings ----
    // How long one byte, one wait and the pause after identification may take (tests shorten
    // them; zero keeps the port's own byte time-out).
    void setLinkTimes(std::chrono::milliseconds byteTimeout, std::chrono::milliseconds waitBound,
                      std::chrono::milliseconds identPause);

private:
    std::string waypointRecord(garmin::WaypointFormat format, const WaypointFields* fields) const;
    std::string waypointRecord(garmin::WaypointFormat format, const Waypoint* waypoint) const;
    std::string linkRecord(const QString& name) const;

    enum class TrackRead { delivered, skipped, failed };
    TrackRead readTrackPoint(std::string_view data, QDateTime* date);
    // Whether the record reads but its position lies off the earth.
    static bool offTheEarth(garmin::WaypointFormat format, std::string_view data);
    std::shared_ptr<Waypoint> deliverWaypoint(garmin::WaypointFormat format, std::string_view data,
                                              QString* name = nullptr);
    std::shared_ptr<Track> deliverTrack(garmin::TrackFormat format, std::string_view data);
    // The common start of a transfer: "NSSlaveMode", the port, identification.
    bool beginTransfer(bool showFailure);
    void endTransfer();
    void clearFlags();
    bool sendAck(std::uint8_t id);

    bool usesD108WaypointType_ = false;
    bool usesD109WaypointType_ = false;
    bool usesD110WaypointType_ = false;
    bool usesD150WaypointType_ = false;
    bool usesD210RouteType_ = false;
    bool usesD300TrackType_ = false;
    bool usesD301TrackType_ = false;
    bool usesD302TrackType_ = false;
    bool usesD310TrackType_ = false;
    bool usesD311TrackType_ = false;
    bool usesD312TrackType_ = false;
    int productID_ = 0;
    QString productDescription_;
    std::chrono::milliseconds byteTimeout_ { 0 };
    std::chrono::milliseconds waitBound_ = kWaitBound;
    std::chrono::milliseconds identPause_ = kIdentPause;
};

// A new Garmin transfer (receiver type 0 of the receiver-type table).
std::unique_ptr<GPSTransfer> makeGarminTransfer();

// ---- the GPS connection's links for receiver type 0 ----
// After the GPS port opened: the NMEA set-up of a Garmin receiver on that port.
void garminReceiverOpened(Serial& port, const QString& name, const QString& rate);
// The unit's identity text, or nullopt when it could not be read.
std::optional<QString> garminReceiverIdent(const QString& port, const QString& rate);

} // namespace marlix
