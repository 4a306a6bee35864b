#pragma once
// The GPS input's neighbours that it calls: the instruments and AIS inputs, the TCP server, the
// simulator, the receiver protocols, and the windows that show the own ship. Each link is a
// plain function so the GPS input does not depend on how a neighbour is built; an empty link
// means that neighbour is not there, and the GPS input then does without it.
//
// Threads: the links in the first group are called on the thread that read the sentence (the
// GPS reader, or the main thread for sentences from TCP/IP), so the neighbour behind them must
// take the call from either. Every other link is called on the main thread.

#include "navinput/AutopilotSnapshot.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class Serial;

struct GPSLinks {
    // ---- on the reading thread ----

    // Every raw sentence, as read (cut to its start character, with its checksum and line end),
    // before the checksum test: each input decides by its own settings whether to take a copy.
    std::function<void(std::string_view raw)> aisRawSentence;         // AIS input
    std::function<void(std::string_view raw)> instrumentsRawSentence; // instruments input
    // The instruments' handling of their copy of a sentence past the checksum test (cut at its
    // checksum, not proprietary), on the main thread inside the GPS input's own wait for that
    // line, so that sharing the GPS port costs the GPS road no second wait per line. With it
    // set, instrumentsRawSentence only hands the raw copy on (to the AIS input).
    std::function<void(std::string_view sentence)> instrumentsSentence;

    // The repeat through the instruments' port: whether that port is open, and the queueing
    // of one sentence for the instruments' own reader to write.
    std::function<bool()> instrumentsConnected;
    std::function<void(std::string_view raw)> instrumentsRepeat;

    // The TCP server: whether it runs and sends GPS data, whether it limits itself to
    // sentences of the sender's own table, and the write of one line to all its clients.
    std::function<bool()> serverSendsGPS;
    std::function<bool()> serverLimitToProcessed;
    std::function<void(std::string_view line)> serverWrite;

    // The system navigates to a waypoint of its own (a goto not taken from the receiver): the
    // receiver's navigation sentences are then neither repeated nor echoed.
    std::function<bool()> runsOwnGoto;

    // The simulated vessel's next sentence (raw bytes with CR LF), or none.
    std::function<std::optional<std::string>()> nextSimulatedSentence;

    // Receiver protocols on the GPS port, by receiver type: after the port opened (Garmin:
    // initialise; SiRF: wait for it and switch it to NMEA), and before it closes (SiRF).
    std::function<void(unsigned type, Serial& port, const QString& name, const QString& rate)> receiverOpened;
    std::function<void(unsigned type, Serial& port, const QString& name, const QString& rate)> receiverClosing;

    // ---- on the main thread ----

    // Whether the TCP/IP client is connected (then the GPS needs no serial port to connect).
    std::function<bool()> tcpClientConnected;

    // The simulator: its position and its window.
    std::function<QPointF()> simulatorPosition;
    std::function<void(QPointF)> setSimulatorPosition;
    std::function<void()> openSimulatorPanel;
    std::function<void()> closeSimulatorPanel;

    // The centre of the chart window (where a simulation starts from (0, 0)).
    std::function<QPointF()> chartCenter;

    // The own ship to the AIS, chart, instruments and track controllers; (-10000, -10000) when
    // there is none. A fix reaches them in the order of GPSController::setPosition.
    std::function<void(QPointF position)> aisPlotPosition;
    std::function<void(QPointF position)> chartPlotPosition;
    std::function<void(QPointF position)> instrumentsPlotPosition;
    std::function<void(QPointF position)> trackPlotPosition;
    // Speed and course over ground (-1000 when missing) to the chart and AIS controllers.
    std::function<void(float knots)> setSog;
    std::function<void(float degrees)> setCog;
    // The simulated vessel follows the receiver while the system does not simulate.
    std::function<void(float knots)> setSimulatorSpeed;
    std::function<void(float degrees)> setSimulatorHeading;

    // The anchor watch, given every fix.
    std::function<void(QPointF position)> checkAnchorAlarm;

    // Track capture: whether it is on, its interval (s), the instruments' last readings and the
    // capture of one point (the track list decides whether it is due).
    struct TrackPoint {
        QPointF position;
        float cog = -1000.0f;
        float sog = -1000.0f;
        float heading = -1000.0f;
        float speed = -1000.0f;
        float depth = -1000.0f;
        float temperature = -1000.0f;
        float windAngle = -1000.0f;
        float windSpeed = -1000.0f;
        double interval = 0.0;
    };
    struct InstrumentReadings {
        float heading = -1000.0f;
        float speed = -1000.0f;
        float depth = -1000.0f;
        float temperature = -1000.0f;
        float windAngle = -1000.0f;
        float windSpeed = -1000.0f;
    };
    std::function<bool()> trackCapture;
    std::function<double()> trackCaptureInterval;
    std::function<InstrumentReadings()> instrumentReadings;
    std::function<void(const TrackPoint& point)> createTrackFromGPS;

    // The GPS window's own-ship fields: latitude and longitude (y, x), speed, course, UTC time
    // ("hh:mm:ss"), and the variation shown by the course formatter, the waypoint drawer and
    // the compass.
    std::function<void(QPointF position)> showPosition;
    std::function<void(float knots)> showSpeed;
    std::function<void(float degrees)> showCourse;
    std::function<void(const QString& time)> showUtc;
    std::function<void(float degrees)> setVariation;
    // The compass strip: heading, the course to the goto (-1000: none) and cross-track (-1000: none).
    std::function<void(int degrees)> compassHeading;
    std::function<void(int degrees)> compassCourse;
    std::function<void(float nauticalMiles)> compassXte;

    // The satellite panel: altitude (feet), the 12-slot table and the dilution values.
    std::function<void(float feet)> setAltitude;
    std::function<void()> clearSatellites;
    std::function<void(int slot, int number, int elevation, int azimuth, int snr)> setSatellite;
    std::function<void()> updateSatellites;
    std::function<void(float pdop, float hdop, float vdop)> setDop;

    // The GPS-waypoint drawer: whether the receiver's goto and route drive the system's own
    // (gotoActive), its cross-track and VMG fields, and the receiver's active waypoint.
    std::function<bool()> gotoActive;
    std::function<void(const QString& xte, const QString& direction)> setWaypointXte;
    std::function<QString()> waypointVmg;
    std::function<void(const QString& name, const QString& dtw, const QString& btw, const QString& vmg)> showWaypoint;

    // The waypoint list and the route list, for the receiver's goto and route.
    std::function<void(const QString& name, QPointF position, const QString& description, bool makeGoto)>
        createWaypointFromGPS;
    std::function<void()> cancelWaypointFromGPS;
    // The system's goto waypoint, when there is one.
    std::function<std::optional<QPointF>()> gotoWaypointPosition;
    std::function<void(const QString& origin, const QString& destination)> setActiveRouteWaypointsFromGPS;
    std::function<void(const QString& route, int index, const QString& waypoint)> createRouteFromGPS;
    // Bearing (degrees true) and cross-track (nautical miles) from the own ship to the goto.
    std::function<float()> bearingToWaypoint;
    std::function<float()> crossTrackToWaypoint;

    // The anchor alarm's arming.
    std::function<void(bool armed)> setAnchorAlarm;

    // Another view of the GPS data lamp (the panel draws its own): 0 no data, 1 not handled, 2 handled.
    std::function<void(int state)> setDataReady;
    // The GPS window's own-ship display is emptied at the end of a connection: position, speed,
    // course and UTC fields, compass, satellite table and dilution values, course smoothing.
    std::function<void()> resetOwnShipDisplay;
    // The GPS-waypoint drawer closes (a simulation starts).
    std::function<void()> closeWaypointPanel;

    // The system beep (a recorded file ended). Empty: the application's beep.
    std::function<void()> beep;

    // The last fix the instruments input took (the anchor alarm arms there; the scripting
    // latitude reads it); (-10000, -10000) when none. Empty: none.
    std::function<QPointF()> instrumentsPosition;
    // Whether the AIS input is connected (with receiver type IP only, the position watch then
    // runs without a GPS port).
    std::function<bool()> aisConnected;
    // The anchor circle on the chart: the anchor position, (-10000, -10000) for none.
    std::function<void(QPointF anchor)> chartAnchorAlarm;
    // The receiver's identity text for receiver types 0 (Garmin), 1 (Magellan) and 2 (SiRF),
    // asked on the closed port named in the settings at their rate; none when it does not answer.
    std::function<std::optional<QString>(unsigned type, const QString& port, const QString& rate)> receiverIdent;

    // The autopilot output's copy of the own goto, the active route and the palette's figures
    // (AutopilotSnapshot: the goto, route and figure members), made on the main thread inside
    // the pass's one hop. Empty: no goto, no route.
    std::function<AutopilotSnapshot()> autopilotSnapshot;
};

} // namespace marlix
