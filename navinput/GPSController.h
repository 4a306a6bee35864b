#pragma once
// The GPS window's controller, its connection side: the sentence table, the reader that runs
// for the life of the program (GPSReader, on a registered thread), the commands by which the
// main thread opens and closes the GPS port and the repeat port, the three sources of
// sentences (serial port, simulator, recorded NMEA file), the entry for sentences that arrive
// over TCP/IP, and the processing of one raw sentence up to its handler on the main thread.
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// The road of one sentence (processRawSentence, on the reader thread; on the main thread for
// TCP/IP input): repeat output, AIS and instruments inputs, checksum test (a sentence without
// checksum passes when it ends in CR), proprietary sentences ("$P...") dropped, the handler
// from the table (updateUnknown when the identifier is not there or the sentence is too short
// for its handler) performed on the main thread while the reader waits. The neighbours on that
// road are reached through GPSLinks.
//
// Threads: everything here runs on the main thread except processRawSentence() and the
// reader's own work; hasConnection(), hasRepeatConnection(), simulate() and nmeaFile() may be
// asked from any thread.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "navinput/Damper.h"
#include "navinput/GPSLinks.h"
#include "navinput/nmea/NMEA.h"
#include "platform/Notification.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QWidget;

namespace marlix {

class GPSMonitorController;
class GPSReader;
class GPSSettingsController;
class NSDataReadyView;
class Preferences;
class RegisteredThread;

// Posted on the main thread whenever the reader released the GPS port or a simulation ended.
inline const QString kGPSConnectionClosedNotification = QStringLiteral("gpsConnectionClosedNotification");

class GPSController : public WindowController {
    Q_OBJECT
public:
    explicit GPSController(QObject* parent = nullptr);
    // Stops and joins the reader (serving the main queue meanwhile).
    ~GPSController() override;

    // Called once after the main interface connected its outlets: reads the settings, starts
    // the reader thread and sets the three dates to now.
    void awakeFromNib() override;

    void loadSettings() override;
    void saveSettings() override;

    // Sleep closes the connection and the panel; waking connects again when the preferences
    // ask for it and the settings can.
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;

    // ---- outlets and links ----
    void setGPSSettingsController(GPSSettingsController* controller);
    GPSSettingsController* gpsSettingsController() const { return gpsSettingsController_; }
    // The user's preferences (connect at start-up, variation); not owned, outlives this
    // controller. Without them nothing connects at start-up and the variation is 0.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    GPSMonitorController* gpsMonitorController() const { return gpsMonitorController_; }
    // Set before the reader starts (the reader reads them without a lock).
    void setLinks(GPSLinks links) { links_ = std::move(links); }
    const GPSLinks& links() const { return links_; }
    // The GPS panel.
    QWidget* window() const;

    // ---- main-thread operations ----
    // Menu, button, scripting and start-up: opens the port when the settings name a port and a
    // rate (and it is not open yet); without them, and without a TCP/IP client, opens the
    // settings drawer. Always brings the panel forward.
    void onGPSConnect();
    void onGPSSimulate();
    // Asks for a recorded NMEA file and plays it.
    void onGPSFile();
    // Plays the recorded file at `path` (a file that cannot be read plays nothing and beeps).
    void playNMEAFile(const QString& path);
    void closeConnection();
    // Gives the GPS port up (a GPS-unit transfer asks through Serial::owner(); also the
    // disconnect command): closes the connection and the panel.
    Q_INVOKABLE void releaseSerial();
    void onGPSSettingsChange();
    void windowWillClose();
    void onConnectCommand();
    void onDisconnectCommand();
    // The end of a connection or simulation (performed by the reader).
    void connectionClosed();
    void openPortFail(const QString& port);
    // Appends the text and a line feed to the monitor, as a note (not a handled sentence).
    void updateMonitor(const QString& text);
    // One line from the TCP/IP input: processed at once on the calling (main) thread.
    void setRawSentenceFromTCPIP(std::string_view bytes);
    void setRawSentence(std::string_view bytes);

    bool hasConnection() const;
    bool hasRepeatConnection() const;
    bool simulate() const { return simulate_.load(); }
    bool nmeaFile() const;

    std::uint32_t threadCommand() const;
    void setThreadCommand(std::uint32_t command);

    // ---- the reader ----
    GPSReader& reader() { return *reader_; }
    void startReader();
    // Stops and joins the reader thread (serving the main queue); it closes its ports.
    void stopReader();
    // The reader's start-up question (main thread): connect at start-up is on, the settings
    // can connect and the GPS is not connected.
    bool shouldConnectAtStartup() const;

    // Repeat and autopilot output, AIS and instruments inputs, checksum, table, handler on the
    // main thread (waiting). Any thread.
    void processRawSentence(std::string_view raw);
    // The identifier of the sentence is in the sentence table.
    bool isKnownSentence(std::string_view sentence) const;
    const NMEA::Table& nmeaDictionary() const { return nmeaDictionary_; }

    // ---- repeat output ----
    // The repeat of a received sentence (as received, before the checksum test) to the repeat
    // port or through the instruments' port, then the autopilot pass.
    void sendRepeat(std::string_view raw);
    // Whether a received sentence may be repeated and echoed: always, until the system runs a
    // goto of its own.
    bool shouldRepeat(std::string_view raw) const;
    // The autopilot sentences, at most every 2 s while the system runs a goto of its own.
    void autopilotPass();

    // ---- sentence handlers (main thread; the sentence is cut at its checksum) ----
    virtual void updatePositionGGA(std::string_view sentence);
    virtual void updatePositionRMC(std::string_view sentence);
    virtual void updatePositionGLL(std::string_view sentence);
    virtual void updateCourseVTG(std::string_view sentence);
    virtual void updateWaypointRMB(std::string_view sentence);
    virtual void updateWaypointBWC(std::string_view sentence);
    virtual void updateWaypointWPL(std::string_view sentence);
    virtual void updateRouteRTE(std::string_view sentence);
    virtual void updateRouteBOD(std::string_view sentence);
    virtual void updateCrossTrackXTE(std::string_view sentence);
    virtual void updateSatelliteGSV(std::string_view sentence);
    virtual void updateSatelliteGSA(std::string_view sentence);
    virtual void updateSatelliteGSS(std::string_view sentence);
    virtual void updateAutopilotAPA(std::string_view sentence);
    virtual void updateAutopilotAPB(std::string_view sentence);
    virtual void updateTimeZDA(std::string_view sentence);
    // Any sentence not in the table (or too short for its handler).
    virtual void updateUnknown(std::string_view sentence);
    // Shows the sentence (up to the cut at its checksum) in the monitor, green when it was
    // handled; between "[" and "]" when it is also repeated.
    void updateMonitor(std::string_view sentence, bool processed);

    // ---- own ship (main thread; the handlers write it) ----
    static constexpr float kMissing = -1000.0f;
    // Below this speed over ground (knots) the course keeps its last value.
    static constexpr float kMinimumCourseSpeed = 0.25f;
    static constexpr int kSatelliteSlots = 12;
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }
    bool hasPosition() const { return isKnown(positionOnGPSPoint_); }
    float sog() const { return sog_; }
    // The smoothed course; rawCog() is the last course value that went into the smoothing.
    float cog() const { return cog_; }
    float rawCog() const { return rawCog_; }
    std::uint32_t fix() const { return fix_; }
    // The day of the last accepted UTC time, and that time as received ("hhmmss.ss").
    std::optional<std::chrono::sys_seconds> utcDate() const { return utcDate_; }
    const std::string& utcTime() const { return utcTime_; }
    const Damper& cogDamper() const { return cogDamper_; }
    // The receiver's route being collected from RTE sentences (none between routes).
    const std::optional<std::vector<QString>>& routeWaypointNames() const { return routeWaypointNames_; }

    // The common road of the position sentences: fix status, UTC, altitude, the position and,
    // for an accepted fix, its fan-out in a fixed order (broadcast, simulator, AIS, chart,
    // instruments, panel, fix clock, anchor watch, track). Missing texts are nullopt.
    void setPosition(const std::optional<std::string>& utc, const std::optional<std::string>& latitude,
        const std::optional<std::string>& northSouth, const std::optional<std::string>& longitude,
        const std::optional<std::string>& eastWest, const std::optional<std::string>& status,
        const std::optional<std::string>& altitude);
    // Speed, then the smoothed course (frozen below 0.25 knots).
    void setCogSog(const std::optional<std::string>& course, const std::optional<std::string>& speed);
    void setDateFromUtc(std::string_view utc);
    // The receiver's waypoint: with gotoActive on, it becomes (or updates) a waypoint of the
    // list and, when active, the goto; the drawer shows it.
    void setWaypoint(const std::string& name, const std::string& latitude, const std::string& northSouth,
        const std::string& longitude, const std::string& eastWest, const std::optional<std::string>& bearing,
        const std::optional<std::string>& distance, const std::optional<QString>& vmg, bool active);

    // ---- the clocks of the watches and of the autopilot output ----
    void resetPositionDate() { positionDate_ = std::chrono::system_clock::now(); }
    void resetWaypointDate() { waypointDate_ = std::chrono::system_clock::now(); }
    void resetRepeatDate() { repeatDate_.store(std::chrono::system_clock::now()); }
    std::chrono::system_clock::time_point positionDate() const { return positionDate_; }
    std::chrono::system_clock::time_point waypointDate() const { return waypointDate_; }

    // The system beep (links().beep when set).
    void beep();

    // GPS ▸ Simulate: starts a simulation (onGPSSimulate).
    QAction* gpsSimulateMenuItem() const { return gpsSimulateMenuItem_; }
    // The simulate entry is enabled while not connected and no recorded file plays; any
    // other entry always.
    bool validateMenuItem(const QAction* item) const;

    // The panel's controls.
    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* satellitesButton() const { return satellitesButton_; }
    QLabel* fixField() const { return fixField_; }
    // The data lamp: 0 no data, 1 data not handled, 2 handled data.
    NSDataReadyView* dataReadyView() const { return dataReadyView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The lamp, and the link of whoever else shows it.
    void setDataReady(int state);
    // The two steps every handler but updateUnknown starts with.
    void handled(std::string_view sentence);
    void bringPanelForward();
    void closePanel();
    bool connectAtStartupPreference() const;
    bool disconnectAtClosePreference() const;
    bool settingsCanConnect() const;
    void setSettingsButtonsEnabled(bool enabled);
    void buildPanel();

    GPSLinks links_;
    NMEA::Table nmeaDictionary_;
    std::unique_ptr<GPSReader> reader_;
    std::shared_ptr<RegisteredThread> thread_;
    std::atomic<bool> simulate_ { false };

    // Set before the reader starts and never changed after: the reader reads it unlocked.
    GPSSettingsController* gpsSettingsController_ = nullptr;
    Preferences* preferences_ = nullptr;
    GPSMonitorController* gpsMonitorController_ = nullptr;

    std::unique_ptr<QWidget> panel_;
    QLabel* fixField_ = nullptr;
    NSDataReadyView* dataReadyView_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* satellitesButton_ = nullptr;
    QPushButton* monitorButton_ = nullptr;
    QAction* gpsSimulateMenuItem_ = nullptr;
    bool closingPanel_ = false;

    // Own-ship state (written on the main thread only).
    QPointF positionOnGPSPoint_ { kNoPosition, kNoPosition };
    std::uint32_t fix_ = 0;
    float sog_ = 0.0f;
    float cog_ = kMissing;
    float rawCog_ = kMissing;
    std::optional<std::chrono::sys_seconds> utcDate_;
    std::string utcTime_;
    Damper cogDamper_ { 4 };
    std::optional<std::vector<QString>> routeWaypointNames_;

    std::chrono::system_clock::time_point positionDate_;
    std::chrono::system_clock::time_point waypointDate_;
    // Passed by whichever thread runs the autopilot pass.
    std::atomic<std::chrono::system_clock::time_point> repeatDate_;
};

} // namespace marlix
