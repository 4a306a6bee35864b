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
// for its handler) performed on the main thread, queued in order while the reader goes on (it
// never waits for the main thread; what it reads of the settings and the goto the main thread
// publishes). The neighbours on that road are reached through GPSLinks.
//
// Threads: everything here runs on the main thread except processRawSentence() and the
// reader's own work; hasConnection(), hasRepeatConnection(), simulate() and nmeaFile() may be
// asked from any thread.
//
// The output (GPSControllerOutput.cpp): every sentence read is repeated to the repeat port or
// the instruments' port, and at most every 2 s an autopilot pass writes the goto's sentences
// there and to the TCP server's clients, with the active route for the server alone.
//
// The panel: UTC, latitude, longitude, course, speed and fix fields, the compass strip, the data
// lamp and the transparent, satellites, settings and monitor buttons; the GPS menu's connect,
// simulate, recorded file, receiver information and anchor alarm entries. The panel's own
// display seams of GPSLinks (showPosition, compassHeading, the satellite table, ...) are filled
// here; a link set from outside is called after the panel.
//
// The watches (main thread, on two repeating timers): no valid fix for 90 s raises the no-fix
// alarm (at most one of its alerts open at a time); a receiver waypoint not announced for 20 s
// is dropped. The anchor alarm fires once per arming when a fix lies at or beyond the
// anchor-drag distance. Their dates come from one clock that tests replace (setClock).

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "navinput/Damper.h"
#include "navinput/GPSLinks.h"
#include "navinput/nmea/NMEA.h"
#include "platform/MainHandOff.h"
#include "platform/Notification.h"

#include "platform/ObserverToken.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QMessageBox;
class QPushButton;
class QTimer;
class QWidget;

namespace marlix {

class GPSMonitorController;
class GPSReader;
class GPSSatelliteController;
class GPSSettingsController;
class GPSSimulateController;
class GPSWaypointController;
class NSCogFormatter;
class NSCompassView;
class NSDataReadyView;
class NSPositionFormatter;
class NSSogFormatter;
class Preferences;
class RegisteredThread;
class Serial;

// Posted on the main thread whenever the reader released the GPS port or a simulation ended.
inline const QString kGPSConnectionClosedNotification = QStringLiteral("gpsConnectionClosedNotification");

class GPSController : public WindowController {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marlix.Marlix.GPS")
    // Scripting ("/gps"): texts as the panel shows them, trimmed; empty text while neither
    // connected nor simulating.
    Q_PROPERTY(QString latitude READ scriptLatitude)
    Q_PROPERTY(QString longitude READ scriptLongitude)
    Q_PROPERTY(QString sog READ scriptSog)
    Q_PROPERTY(QString cog READ scriptCog)
    Q_PROPERTY(QString fix READ scriptFix)
    Q_PROPERTY(QString utc READ scriptUtc)
    Q_PROPERTY(QString altitude READ scriptAltitude)
    Q_PROPERTY(bool canConnect READ scriptCanConnect)
    Q_PROPERTY(bool isConnected READ scriptIsConnected)
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // The watches' periods and limits.
    static constexpr std::chrono::seconds kPositionWatchPeriod { 15 };
    static constexpr std::chrono::seconds kPositionLimit { 90 };
    static constexpr std::chrono::seconds kWaypointWatchPeriod { 10 };
    static constexpr std::chrono::seconds kWaypointLimit { 20 };
    static constexpr std::chrono::seconds kAnchorRepeat { 10 };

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
    // The links as given (the panel's own seams are not among them).
    void setLinks(GPSLinks links);
    const GPSLinks& links() const { return outside_; }
    // The drawers that fade with the panel and share its light mode; not owned.
    void setGPSWaypointController(GPSWaypointController* controller) { gpsWaypointController_ = controller; }
    void setGPSSimulateController(GPSSimulateController* controller) { gpsSimulateController_ = controller; }
    GPSSatelliteController* gpsSatelliteController() const { return gpsSatelliteController_; }
    // The clock of the watches and of the autopilot output, whose UTC fields it also gives
    // (default: the system clock). Setting it starts the autopilot's 2 s anew. Set it while
    // the reader thread is not running: the reader calls it.
    void setClock(Clock clock);
    // The sound and speech of the alarms: a sound by its resource name ("anchor", "buzz") and
    // a spoken text by its localization key. Default: the sound resources and Alert.
    void setSoundPlayer(std::function<void(const QString& name)> play) { playSound_ = std::move(play); }
    void setSpeaker(std::function<void(const QString& key)> speak) { speak_ = std::move(speak); }
    // The GPS panel.
    QWidget* window() const;

    // ---- main-thread operations ----
    // Menu, button, scripting and start-up: opens the port when the settings name a port and a
    // rate (and it is not open yet); without them, and without a TCP/IP client, opens the
    // settings drawer. Always brings the panel forward.
    void onGPSConnect();
    void onGPSSimulate();
    // Asks for a recorded NMEA file and plays it; while one plays (the entry checked), stops it.
    void onGPSFile();
    // Plays the recorded file at `path` (a file that cannot be read plays nothing and beeps).
    // While it plays the panel's fix field says so and the menu entry is checked.
    void playNMEAFile(const QString& path);
    // Stops the file playing; the fix field and the entry say so.
    void stopNMEAFile();
    // The file played to its end or its first empty line (performed by the reader).
    void nmeaFileEnded();
    void closeConnection();
    // Gives the GPS port up (a GPS-unit transfer asks through Serial::owner(); also the
    // disconnect command): closes the connection and the panel.
    Q_INVOKABLE void releaseSerial();
    void onGPSSettingsChange();
    void windowWillClose();
    // The end of a connection or simulation (performed by the reader).
    void connectionClosed();
    void openPortFail(const QString& port);
    // Appends the text and a line feed to the monitor, as a note (not a handled sentence).
    void updateMonitor(const QString& text);
    // One line from the TCP/IP input: processed at once on the calling (main) thread. A fix
    // taken from it puts the network GPS under the position watch (networkFix()).
    void setRawSentenceFromTCPIP(std::string_view bytes);
    // The user turned the network input off: it is watched no more (as a serial port the user
    // closes), and the own-ship figures it gave are shown as old.
    void networkInputClosed();
    // A fix came over TCP or UDP since the network input was last turned off: the position
    // watch covers it, whether or not the link still stands (a feed killed mid-stream closes
    // the link at once; UDP has none to close).
    bool networkFix() const { return networkFix_; }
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
    // main thread (handed over in order, not waited for: see MainHandOff). Any thread.
    void processRawSentence(std::string_view raw);
    // The identifier of the sentence is in the sentence table.
    bool isKnownSentence(std::string_view sentence) const;
    const NMEA::Table& nmeaDictionary() const { return nmeaDictionary_; }

    // ---- repeat output ----
    // The repeat of a received sentence (as received, before the checksum test) to the repeat
    // port or through the instruments' port, then the autopilot pass.
    void sendRepeat(std::string_view raw);
    // The own fix a received sentence (raw, as for sendRepeat) brings, read by the position
    // handlers' rules: a GGA, RMC or GLL whose checksum holds, with a valid status and both
    // coordinates in range; an RMC adds its speed and course. None for anything else.
    static std::optional<AutopilotSnapshot::Fix> positionFix(std::string_view raw);
    // Whether a received sentence may be repeated and echoed: always, until the system runs a
    // goto of its own.
    bool shouldRepeat(std::string_view raw) const;
    // The autopilot pass, on the thread that runs the repeat: nothing until 2 s passed since
    // the last pass; then, with somewhere to write, it reads what the main thread last
    // published (publishedAutopilotSnapshot; taken afresh when the pass runs on the main
    // thread), and the sentences are formatted and written here: the two placeholders without a goto (with
    // autopilot-only or the receiver's goto switch on), the goto's set for a goto of our own,
    // then the active route to the server's clients alone. Passes from the reader and the main
    // thread never overlap within 2 s. The goto's figures are those of the fix the pass follows:
    // of `raw` itself when it is one (positionFix; its handler has not run yet), else of the
    // last fix the main thread took; never a figure of an earlier fix.
    void autopilotPass(std::string_view raw = {});
    static constexpr std::chrono::seconds kAutopilotPeriod { 2 };
    // Where a generated sentence goes besides the server: the open repeat port, the
    // instruments' port, or neither (both empty).
    struct RepeatOutput {
        std::shared_ptr<Serial> port;
        bool instruments = false;
    };
    // Writes one generated sentence (text without "*", checksum or line end; nothing for an
    // empty text). With an output: the text to the monitor (queued for the main thread, not
    // waited for) and the sentence with "*hh" and CR LF in one write, so a sentence repeated
    // from the other thread never falls inside it. Then, while the server runs and sends GPS
    // data, the same bytes to its clients. Any thread.
    void sendRepeat(const RepeatOutput& output, std::string_view text);
    // What one autopilot pass reads: the links' goto, route and tack speed, the own position,
    // course and speed with the goto's figures worked out from them
    // (AutopilotSentences::follow), the variation and the switches. Main thread.
    AutopilotSnapshot autopilotSnapshot() const;
    // Publishes autopilotSnapshot() and the settings' switches for the reader (main thread):
    // on linking, after every sentence handed to the main thread, after each pass that read it,
    // and whenever the goto changes (the composition root links that), so a goto set between
    // sentences reaches the very next pass.
    void publishAutopilotSnapshot();
    // The last published snapshot (any thread).
    std::shared_ptr<const AutopilotSnapshot> publishedAutopilotSnapshot() const;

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
    // The anchor-drag distance (nautical miles) without preferences: the preferences' default.
    static constexpr float kDefaultAnchorDragDistance = 0.02f;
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
    void resetPositionDate() { positionDate_ = clock_(); }
    void resetWaypointDate() { waypointDate_ = clock_(); }
    void resetRepeatDate() { repeatDate_.store(clock_()); }
    std::chrono::system_clock::time_point positionDate() const { return positionDate_; }
    std::chrono::system_clock::time_point waypointDate() const { return waypointDate_; }

    // The system beep (links().beep when set).
    void beep();

    // ---- the watches and the anchor alarm (main thread) ----
    // Every 15 s: the no-fix alarm when no valid fix came for 90 s, while connected with no
    // recorded file playing, while fixes come over the network (networkFix), or (IP only)
    // unconnected with the AIS input connected.
    void positionTimer();
    // Every 10 s while connected: a receiver waypoint not announced for 20 s is dropped.
    void waypointTimer();
    // The no-fix alarm: restart, buzz, the alert (one at a time), no position to the chart,
    // track and instruments, lamp red, the panel's figures shown as old (figuresOld) until the
    // next fix. The own position is kept. `connected`: a GPS of ours (a serial port, or fixes
    // over the network) went quiet: "NSNoGPSPositionData" on the panel; else the IP-only text.
    void showPositionAlarm(bool connected);
    // The panel's position, course, speed and time are from a fix that is no longer current:
    // greyed, and the fix field says since when.
    void showFiguresOld(bool old);
    bool figuresOld() const { return figuresOld_; }
    // The open no-fix alert, if any.
    QMessageBox* positionAlert() const;
    void onGPSAnchorAlarm();
    // Arms at the instruments' position (nothing without one) or disarms.
    void setAnchorAlarm(bool on);
    // A fix at or beyond the anchor-drag distance from an armed anchor fires the alarm.
    void checkAnchorAlarm(QPointF position);
    void showAnchorArrivalAlarm();
    void anchorAlarmSound();
    void buzzSound();
    // The anchor sheet ended: the repeating sound stops.
    void alertDidEnd();
    QPointF anchorAlarmPosition() const { return anchorAlarmPositionOnGPSPoint_; }
    bool repeatAnchorAlarm() const { return repeatAnchorAlarm_; }
    // The 10 s repeat of the anchor sound (active while it repeats) and the open anchor sheet.
    QTimer* anchorRepeatTimer() const { return anchorRepeatTimer_; }
    QMessageBox* anchorAlert() const;
    QTimer* positionWatch() const { return positionWatch_; }
    QTimer* waypointWatch() const { return waypointWatch_; }

    // ---- receiver information ----
    // Connected: the port is given up first and the answer comes when the connection closed.
    void onGPSInfo();
    void showGPSInfo();

    // ---- the panel ----
    // Empties the fields, the compass and the GPS-waypoint drawer.
    void clearFields();
    void onTransparent(bool on);
    // 1 day, 2 dusk, 3 night ("lightNotification").
    void setLightMode(int mode);

    // ---- the GPS menu ----
    QAction* gpsConnectMenuItem() const { return gpsConnectMenuItem_; }
    QAction* gpsSimulateMenuItem() const { return gpsSimulateMenuItem_; }
    QAction* gpsFileMenuItem() const { return gpsFileMenuItem_; }
    QAction* gpsInfoMenuItem() const { return gpsInfoMenuItem_; }
    QAction* gpsAnchorAlarmMenuItem() const { return gpsAnchorAlarmMenuItem_; }
    bool validateMenuItem(const QAction* item) const;

    // ---- scripting ----
    QString scriptLatitude() const;
    QString scriptLongitude() const;
    QString scriptSog() const;
    QString scriptCog() const;
    QString scriptFix() const;
    QString scriptUtc() const;
    QString scriptAltitude() const;
    bool scriptCanConnect() const;
    bool scriptIsConnected() const;

    // The panel's controls.
    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* satellitesButton() const { return satellitesButton_; }
    QPushButton* transparentButton() const { return transparentButton_; }
    QPushButton* monitorButton() const { return monitorButton_; }
    QLabel* fixField() const { return fixField_; }
    QLabel* utcField() const { return utcField_; }
    QLabel* latitudeField() const { return latitudeField_; }
    QLabel* longitudeField() const { return longitudeField_; }
    QLabel* cogField() const { return cogField_; }
    QLabel* sogField() const { return sogField_; }
    NSCompassView* compassView() const { return compassView_; }
    const NSCogFormatter& cogFormatter() const { return *cogFormatter_; }
    // The data lamp: 0 no data, 1 data not handled, 2 handled data.
    NSDataReadyView* dataReadyView() const { return dataReadyView_; }

public Q_SLOTS:
    // Scripting: connect when the settings can and not connected (the simulator while
    // simulating); disconnect releases the port.
    Q_SCRIPTABLE void onConnectCommand();
    Q_SCRIPTABLE void onDisconnectCommand();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The links with the panel's own seams in front of the given ones.
    GPSLinks withPanel(const GPSLinks& given);
    void showPosition(QPointF position);
    void resetOwnShipDisplay();
    QPointF instrumentsPosition() const;
    QMessageBox* makeAlert(QWidget* window, const QString& key, Qt::WindowModality modality);
    // The lamp, and the link of whoever else shows it.
    void setDataReady(int state);
    // The two steps every handler but updateUnknown starts with.
    void handled(std::string_view sentence);
    void bringPanelForward();
    void closePanel();
    // The fix field: `text` (red when `warning`), unless a file plays.
    void showFix(const QString& text, bool warning);
    void showFileStopped();
    bool connectAtStartupPreference() const;
    bool disconnectAtClosePreference() const;
    bool settingsCanConnect() const;
    void setSettingsButtonsEnabled(bool enabled);
    void buildPanel();

    GPSLinks links_;
    GPSLinks outside_;
    NMEA::Table nmeaDictionary_;
    std::unique_ptr<GPSReader> reader_;
    std::shared_ptr<RegisteredThread> thread_;
    std::atomic<bool> simulate_ { false };

    // Set before the reader starts and never changed after: the reader reads it unlocked.
    GPSSettingsController* gpsSettingsController_ = nullptr;
    Preferences* preferences_ = nullptr;
    GPSMonitorController* gpsMonitorController_ = nullptr;

    GPSWaypointController* gpsWaypointController_ = nullptr;
    GPSSimulateController* gpsSimulateController_ = nullptr;
    GPSSatelliteController* gpsSatelliteController_ = nullptr;
    std::unique_ptr<NSPositionFormatter> latitudePositionFormatter_;
    std::unique_ptr<NSPositionFormatter> longitudePositionFormatter_;
    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::unique_ptr<NSSogFormatter> sogFormatter_;

    std::unique_ptr<QWidget> panel_;
    QLabel* utcField_ = nullptr;
    QLabel* latitudeField_ = nullptr;
    QLabel* longitudeField_ = nullptr;
    QLabel* cogField_ = nullptr;
    QLabel* sogField_ = nullptr;
    QLabel* utcLabelField_ = nullptr;
    QLabel* latitudeLabelField_ = nullptr;
    QLabel* longitudeLabelField_ = nullptr;
    QLabel* cogLabelField_ = nullptr;
    QLabel* sogLabelField_ = nullptr;
    QLabel* fixLabelField_ = nullptr;
    NSCompassView* compassView_ = nullptr;
    QPushButton* transparentButton_ = nullptr;
    QAction* gpsConnectMenuItem_ = nullptr;
    QAction* gpsFileMenuItem_ = nullptr;
    QAction* gpsInfoMenuItem_ = nullptr;
    QAction* gpsAnchorAlarmMenuItem_ = nullptr;
    bool resizing_ = false;
    ObserverToken lightToken_;
    ObserverToken infoToken_;

    // The watches and the anchor alarm.
    Clock clock_;
    QTimer* positionWatch_ = nullptr;
    QTimer* waypointWatch_ = nullptr;
    QTimer* anchorRepeatTimer_ = nullptr;
    QPointer<QMessageBox> positionAlert_;
    bool fromNetwork_ = false; // a TCP/IP line is being handled (on the main thread)
    bool networkFix_ = false;
    bool figuresOld_ = false;
    QPointer<QMessageBox> anchorAlert_;
    QPointF anchorAlarmPositionOnGPSPoint_ { kNoPosition, kNoPosition };
    bool repeatAnchorAlarm_ = false;
    std::function<void(const QString&)> playSound_;
    std::function<void(const QString&)> speak_;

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
    // Sentences from the reader to their handlers on the main thread.
    MainHandOff handOff_;
    mutable std::mutex publishedMutex_;
    std::shared_ptr<const AutopilotSnapshot> published_;
};

} // namespace marlix
