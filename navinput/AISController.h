#pragma once
// The AIS and radar target input, and its panel: the third NMEA 0183 input beside the GPS and
// the instruments. It reads AIS ("VDM", "VDO") and radar ("TTM", "TLL", "RSD") sentences and
// RMC fixes on the AIS stream from a serial port of its own, read by AISReader on the
// registered thread "AIS reader", or takes the copies the GPS and instruments inputs hand it.
// It keeps the targets of the shared AISModel up to date, ages them out every 15 s, gives each
// its distance and bearing from the own ship at every own fix and raises the proximity alarm.
// The panel shows the table with its filters, an info sheet that follows one target, the
// monitor drawer (AISMonitorController) and the settings drawer (AISSettingsController).
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// Keys: an AIS vessel is its MMSI; a radar target n is -n, except 0, 200 and 201, which would
// land on an AIS key, the radar cursor (-200) or the GPS target (-201): those are -1000 - n.
// Numbers above 999 are not radar targets and are dropped.
//
// Threads: the handlers, the panel and the commands run on the main thread, like the model.
// processRawSentence runs on the thread that read the line (the AIS reader, the GPS or the
// instruments reader, or the main thread for lines from TCP/IP) and hands the handler to the
// main thread in order without waiting for it (MainHandOff). setRawSentenceFromGPS, setRawSentenceFromInstruments, hasConnection,
// useGPSPort and useInstrumentsPort may be called from any thread: the settings' two boxes
// are read from atomic mirrors, never through a wait for the main thread.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "navinput/ais/AISDecoder.h"
#include "navinput/nmea/NMEA.h"
#include "platform/MainHandOff.h"
#include "platform/ObserverToken.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QModelIndex;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;

namespace marlix {

class AISModel;
class AISMonitorController;
class AISPosition;
class AISReader;
class AISSettingsController;
class NSDataReadyView;
class Preferences;
class Serial;
struct Notification;

// The AIS input's neighbours outside this folder. An empty link means the neighbour is not
// there, and the input does without it.
struct AISLinks {
    // ---- on the AIS reader ----
    // The TCP server's echo of lines read from the AIS port: whether it runs and sends AIS
    // data, whether it limits itself to sentences of our table, and the write.
    // Linked to the shared TCPConnectionModel by the main interface.
    std::function<bool()> serverTransmitAIS;
    std::function<bool()> serverLimitToProcessed;
    std::function<void(std::string_view line)> serverWrite;

    // ---- on the main thread ----
    // Whether the TCP/IP client is connected (TCPConnectionModel, linked by the main interface).
    std::function<bool()> tcpClientConnected;
    // The one waypoint "RADAR" of a TLL sentence, created or moved (name, position,
    // description, goto flag).
    std::function<void(const QString& name, QPointF position, const QString& description, bool makeGoto)>
        createWaypointFromGPS;
    // Whether the application is the active one (the info sheet closes when it is not).
    // Empty: the application's own state.
    std::function<bool()> applicationActive;
    // The system beep of the proximity alarm. Empty: the application's beep.
    std::function<void()> beep;
};

class AISController : public WindowController {
    Q_OBJECT
public:
    static constexpr float kMissing = -1000.0f;
    // Ageing runs this often (milliseconds); the info sheet refreshes every second.
    static constexpr int kAgeingInterval = 15000;
    static constexpr int kInfoInterval = 1000;

    explicit AISController(QObject* parent = nullptr);
    // Stops and joins the reader (serving the main queue meanwhile); it closes its port.
    ~AISController() override;

    // ---- outlets and links (set before awakeFromNib) ----
    void setAISSettingsController(AISSettingsController* controller);
    AISSettingsController* aisSettingsController() const { return settings_; }
    AISMonitorController* aisMonitorController() const { return monitor_; }
    // Not owned; outlives this controller. Without it: no connection at start-up and no
    // proximity alarm sound or sheet.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    // Set before the reader starts (the reader reads them without a lock).
    void setLinks(AISLinks links) { links_ = std::move(links); }
    const AISLinks& links() const { return links_; }

    // Settings, table, observers, ageing timer; starts the reader.
    void awakeFromNib() override;
    void loadSettings() override;
    void saveSettings() override;
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;

    // ---- the reader ----
    AISReader& reader() { return *reader_; }
    void startReader();
    void stopReader();
    void setThreadCommand(std::uint32_t command);
    std::uint32_t threadCommand() const;
    // The reader's start-up question (main thread): connect at start-up asked, a port
    // listed, the port not open.
    bool shouldConnectAtStartup() const;

    // ---- input (see the threads note above) ----
    // The GPS input's copy of each raw line: with "aisUseGPSPort" every sentence but RMC, else
    // only TTM, TLL and RSD. A line without an identifier is ignored.
    void setRawSentenceFromGPS(std::string_view bytes);
    // Whether setRawSentenceFromGPS takes the line.
    bool takesFromGPS(std::string_view bytes) const;
    // The instruments input's copy: with "aisUseInstrumentsPort" every sentence but RMC. A copy
    // of a GPS line (fromGPS) that this input already took from the GPS input is not taken again.
    void setRawSentenceFromInstruments(std::string_view bytes, bool fromGPS);
    void setRawSentence(std::string_view bytes);
    // Checksum field required, proprietary sentences dropped, handler on the main thread.
    void processRawSentence(std::string_view raw);
    bool isKnownSentence(std::string_view sentence) const;
    const NMEA::Table& nmeaDictionary() const { return nmeaDictionary_; }

    // ---- the own ship (main thread) ----
    void plotPosition(QPointF position);
    void setSog(float knots) { gpsSog_ = knots; }
    void setCog(float degrees) { gpsCog_ = degrees; }
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }
    float gpsSog() const { return gpsSog_; }
    float gpsCog() const { return gpsCog_; }

    // ---- connection (main thread) ----
    bool hasConnection() const;
    std::shared_ptr<Serial> serialPort() const;
    bool useGPSPort() const;
    bool useInstrumentsPort() const;
    // The port is open or the settings take AIS data from the GPS or the instruments port.
    bool aisInputPresent() const;
    void closeConnection();
    // Closes the connection, then the panel.
    void releaseSerial();
    void openPortFail(const QString& port);
    // The reader closed the port: the table empties.
    void connectionClosed();
    void windowWillClose();

    // ---- sentence handlers (main thread; the sentence is cut at its checksum) ----
    void updateBinaryVDM(std::string_view sentence);
    void updateBinaryVDO(std::string_view sentence);
    void updateNasaMLS(std::string_view sentence);
    void updateTargetTTM(std::string_view sentence);
    void updateTargetTLL(std::string_view sentence);
    void updateRadarRSD(std::string_view sentence);
    void updatePositionRMC(std::string_view sentence);
    void updateUnknown(std::string_view sentence);

    // ---- ageing, filter, reload ----
    // One ageing pass (the 15-s timer's): timed-out targets redrawn, the expired, the GPS
    // target, the cursor and radar targets among them removed.
    void aisPositionTimer();
    // Whether the chart draws the target.
    bool showPosition(const AISPosition& position) const;
    bool showVesselNames() const;
    bool proximityAlarm() const;
    // The deferred table reload: at most one per idle period.
    void reloadData();
    // The same after an update that signalled its own row: the idle pass refreshes only the
    // rows that changed without a signal (AISModel::refreshRows), unless a reload was asked too.
    void refreshRows();
    void goneIdle();

    // ---- the panel (main thread) ----
    void onAISConnect();
    void onAISSettingsChange();
    // The four display items (stationary, underway, vessel names, class B): flips the sender.
    void onAISShow(QAction* item);
    void onAISProximityAlarm();
    void onTransparent(bool on);
    void onAISInfo();
    void onAISScrollTo();
    bool validateMenuItem(const QAction* item) const;
    AISPosition* selected() const;
    void setSelectedPosition(AISPosition* position);
    // From the chart: a click on a target selects it, its context menu hides it.
    Q_INVOKABLE void selectPosition(const marlix::AISPosition* position);
    Q_INVOKABLE void hidePosition(const marlix::AISPosition* position);
    void tableViewSelectionDidChange();
    // 1 day, 2 dusk, 3 night.
    void setLightMode(int mode);
    void updateMonitor(const QString& text);
    void updateMonitor(std::string_view sentence, bool processed);

    // The info sheet.
    static QString stringForType(const AISPosition& position);
    static QString stringForClass(const AISPosition& position);
    void showAISInfo(AISPosition* position);
    // Refreshes the open sheet, or closes it when its target is gone, timed out, without a
    // position, or the application is not active.
    void updateAISInfo();
    // The sheet's text for a target (the 15 lines).
    QString infoText(const AISPosition& position) const;
    QMessageBox* infoSheet() const { return infoSheet_; }

    QWidget* window() const { return panel_.get(); }
    QTableView* aisTableView() const { return tableView_; }
    NSDataReadyView* dataReadyView() const { return dataReadyView_; }
    QPushButton* infoButton() const { return infoButton_; }
    QPushButton* scrollToButton() const { return scrollToButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* monitorButton() const { return monitorButton_; }
    QPushButton* transparentButton() const { return transparentButton_; }
    QAction* aisConnectMenuItem() const { return aisConnectMenuItem_; }
    QAction* aisShowStationaryMenuItem() const { return aisShowStationaryMenuItem_; }
    QAction* aisShowUnderwayMenuItem() const { return aisShowUnderwayMenuItem_; }
    QAction* aisShowVesselNamesMenuItem() const { return aisShowVesselNamesMenuItem_; }
    QAction* aisShowClassBMenuItem() const { return aisShowClassBMenuItem_; }
    QAction* aisProximityAlarmMenuItem() const { return aisProximityAlarmMenuItem_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    void dispatch(std::string_view sentence);
    void handled(std::string_view sentence);
    void bringPanelForward();
    void closePanel();
    void showAISProximityAlarm(const AISPosition& position);
    void invalidate(const AISPosition& position);
    bool ownPositionKnown() const { return isKnown(positionOnGPSPoint_); }
    bool tcpClientConnected() const;
    bool settingsCanConnect() const;
    void alertDidEnd();
    void requestRefresh();

    AISLinks links_;
    NMEA::Table nmeaDictionary_;
    AISDecoder decoder_;
    std::unique_ptr<AISReader> reader_;
    AISSettingsController* settings_ = nullptr;
    AISMonitorController* monitor_ = nullptr;
    Preferences* preferences_ = nullptr;
    ObserverToken lightToken_;
    ObserverToken idleToken_;
    QTimer* ageingTimer_ = nullptr;

    std::unique_ptr<QWidget> panel_;
    QTableView* tableView_ = nullptr;
    NSDataReadyView* dataReadyView_ = nullptr;
    QPushButton* infoButton_ = nullptr;
    QPushButton* scrollToButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* monitorButton_ = nullptr;
    QPushButton* transparentButton_ = nullptr;
    QAction* aisConnectMenuItem_ = nullptr;
    QAction* aisShowStationaryMenuItem_ = nullptr;
    QAction* aisShowUnderwayMenuItem_ = nullptr;
    QAction* aisShowVesselNamesMenuItem_ = nullptr;
    QAction* aisShowClassBMenuItem_ = nullptr;
    QAction* aisProximityAlarmMenuItem_ = nullptr;

    // The info sheet, its target and its 1-s timer.
    QPointer<QMessageBox> infoSheet_;
    std::weak_ptr<AISPosition> infoTarget_;
    QTimer* infoTimer_ = nullptr;

    std::weak_ptr<AISPosition> selected_;
    // The next idle pass reloads the whole table (else it refreshes the rows that need it).
    bool fullReload_ = false;
    QPointF positionOnGPSPoint_ { kNoPosition, kNoPosition };
    float gpsSog_ = kMissing;
    float gpsCog_ = kMissing;
    // Lines from the reading threads to their handlers.
    MainHandOff handOff_;
};

} // namespace marlix
