#pragma once
// The instruments: the second NMEA 0183 input beside the GPS, and its panel. It takes a boat's
// instrument sentences (heading HDM, HDT, HDG; depth DBT, DPT; water temperature MTW; wind MWV,
// VWR, VWT; speed through water and heading VHW) from a serial port of its own, read by
// InstrumentsReader on a registered thread "Instruments reader", or from copies of the GPS
// input's lines while the instruments share the GPS port. Each sentence is handled on the main
// thread: the value is kept, shown in the panel and handed to the chart window.
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// The values are kept in the program's units: heading in degrees (magnetic and damped while the
// preferences ask for magnetic headings, true otherwise; the chart always gets a true one),
// depth in feet, temperature in degrees Fahrenheit (when the sentence said C or F), speeds in
// knots, wind angle -180 to 180 (negative from port). -1000 means no reading.
//
// Repeat output: the GPS repeat and autopilot sentences that go through the instruments port
// are written to it at once, whole, in one write (Serial serialises writes); with no open port
// they are dropped. Nothing waits in a queue for an instruments line to arrive.
//
// Threads: the handlers, the panel and the commands run on the main thread. processRawSentence
// runs on the thread that read the line (the instruments reader, the GPS reader, or the main
// thread for lines from TCP/IP) and hands the handler to the main thread in order without
// waiting for it (MainHandOff), so the repeat output this input writes never waits for a busy
// window. On the GPS input's road the handler of a copy runs inside the GPS input's own hop for
// that line (handleSentenceFromGPS), so sharing the port adds no second hop per line. sendRepeat,
// sendNMEACommand, hasConnection and setRawSentenceFromGPS may be called from any thread.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "navinput/Damper.h"
#include "navinput/InstrumentFields.h"
#include "navinput/nmea/NMEA.h"
#include "platform/MainHandOff.h"
#include "platform/ObserverToken.h"

#include <QPointF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QLabel;
class QPushButton;
class QWidget;

namespace marlix {

class InstrumentsMonitorController;
class InstrumentsReader;
class InstrumentsSettingsController;
class NSAwaFormatter;
class NSAwsFormatter;
class NSCogFormatter;
class NSCompassView;
class NSDataReadyView;
class NSDptFormatter;
class NSFormatter;
class NSSogFormatter;
class NSTmpFormatter;
class Preferences;
class Serial;
struct Notification;

// The instruments' neighbours outside this folder. An empty link means the neighbour is not
// there, and the instruments do without it.
struct InstrumentsLinks {
    // ---- on the thread that processes a line ----
    // The AIS input's copy of every non-empty line, before any test; `fromGPS` tells that the
    // line came as a copy of the GPS input's (the AIS input may have taken it there already).
    std::function<void(std::string_view raw, bool fromGPS)> aisRawSentence;
    // The TCP server's echo of lines read from the instruments' own port: whether it runs and
    // sends instrument data, whether it limits itself to sentences of our table, and the write.
    // Linked to the shared TCPConnectionModel by the main interface.
    std::function<bool()> serverTransmitsInstruments;
    std::function<bool()> serverLimitToProcessed;
    std::function<void(std::string_view line)> serverWrite;

    // ---- on the main thread ----
    // The chart window: true heading (degrees), depth (feet), wind angle and speed with the
    // apparent flag; -1000 clears each.
    std::function<void(float degrees)> setHeading;
    std::function<void(float feet)> setDepth;
    std::function<void(float degrees, bool apparent)> setWindAngle;
    std::function<void(float knots, bool apparent)> setWindSpeed;
    // Whether the TCP/IP client is connected (TCPConnectionModel, linked by the main interface).
    std::function<bool()> tcpClientConnected;
    // The system's active goto: the waypoint's position and the goto's start position.
    struct Goto {
        QPointF waypoint;
        QPointF start;
    };
    std::function<std::optional<Goto>()> gotoWaypoint;
};

class InstrumentsController : public WindowController {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marlix.Marlix.Instruments")
    // Scripting ("/instruments"): the six values as the panel shows them, trimmed; empty text
    // while the instruments neither have a port of their own nor share the GPS port.
    Q_PROPERTY(QString speed READ scriptSpeed)
    Q_PROPERTY(QString heading READ scriptHeading)
    Q_PROPERTY(QString depth READ scriptDepth)
    Q_PROPERTY(QString temperature READ scriptTemperature)
    Q_PROPERTY(QString windAngle READ scriptWindAngle)
    Q_PROPERTY(QString windSpeed READ scriptWindSpeed)
    Q_PROPERTY(bool canConnect READ scriptCanConnect)
    Q_PROPERTY(bool isConnected READ scriptIsConnected)
public:
    static constexpr float kMissing = -1000.0f;
    static constexpr std::uint32_t kHeadingDamperLength = 4;

    explicit InstrumentsController(QObject* parent = nullptr);
    // Stops and joins the reader (serving the main queue meanwhile); it closes its port.
    ~InstrumentsController() override;

    // ---- outlets and links (set before awakeFromNib) ----
    void setInstrumentsSettingsController(InstrumentsSettingsController* controller);
    InstrumentsSettingsController* instrumentsSettingsController() const { return settings_; }
    InstrumentsMonitorController* instrumentsMonitorController() const { return monitor_; }
    // Not owned; outlives this controller. Without them: true headings, true wind, variation 0,
    // no connection at start-up.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    // Set before the reader starts (the reader reads them without a lock).
    void setLinks(InstrumentsLinks links) { links_ = std::move(links); }
    const InstrumentsLinks& links() const { return links_; }

    // Settings, fields, formatters, damper, compass range, light observer; starts the reader.
    void awakeFromNib() override;
    void loadSettings() override;
    void saveSettings() override;
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;

    // ---- the reader ----
    InstrumentsReader& reader() { return *reader_; }
    void startReader();
    void stopReader();
    std::uint32_t threadCommand() const;
    void setThreadCommand(std::uint32_t command);
    // The reader's start-up question (main thread).
    bool shouldConnectAtStartup() const;

    // ---- input (see the threads note above) ----
    void processRawSentence(std::string_view raw, bool fromGPS = false);
    void setRawSentence(std::string_view bytes, bool fromGPS = false);
    // Taken only while the instruments share the GPS port: the whole road for one copy.
    void setRawSentenceFromGPS(std::string_view bytes);
    // The same road in two halves, for the GPS input's own road: the raw copy on the GPS
    // reader's thread (the AIS copy), then, on the main thread inside the GPS input's wait for
    // that line, the sentence the GPS input cut at its checksum (the handler). Both only while
    // sharing the GPS port.
    void takeRawCopyFromGPS(std::string_view raw);
    void handleSentenceFromGPS(std::string_view sentence);
    bool isKnownSentence(std::string_view sentence) const;
    const NMEA::Table& nmeaDictionary() const { return nmeaDictionary_; }

    // ---- repeat output (any thread) ----
    // Writes the sentence to the open instruments port at once, whole, in one write: with
    // "*" and the checksum and CR LF added when it holds no "*" after its first byte. Dropped
    // when no port is open. Returns whether it went out whole.
    bool sendRepeat(std::string_view bytes);
    bool sendNMEACommand(std::string_view bytes) { return sendRepeat(bytes); }
    // The bytes that go out for a repeated sentence (see sendRepeat).
    static std::string repeatBytes(std::string_view bytes);

    bool hasConnection() const;
    std::shared_ptr<Serial> serialPort() const;
    bool useGPSPort() const;

    // ---- commands (main thread) ----
    void onInstrumentsConnect();
    void onInstrumentsSettingsChange();
    void closeConnection();
    // Closes the connection, then the panel.
    void releaseSerial();
    void connectionClosed();
    void openPortFail(const QString& port);
    bool validateMenuItem(const QAction* item) const;
    QAction* instrumentsConnectMenuItem() const { return instrumentsConnectMenuItem_; }

    // ---- scripting ----
    QString scriptSpeed() const;
    QString scriptHeading() const;
    QString scriptDepth() const;
    QString scriptTemperature() const;
    QString scriptWindAngle() const;
    QString scriptWindSpeed() const;
    bool scriptCanConnect() const;
    bool scriptIsConnected() const;

    // ---- the GPS input's fix, for the compass ----
    void plotPosition(QPointF position) { positionOnGPSPoint_ = position; }
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }

    // ---- values (main thread) ----
    float lastHeading() const { return heading_; }
    float lastSpeed() const { return speed_; }
    float lastDepth() const { return depth_; }
    float lastTemperature() const { return temperature_; }
    float lastWindAngle() const { return windAngle_; }
    float lastWindSpeed() const { return windSpeed_; }

    // ---- sentence handlers (main thread; the sentence is cut at its checksum) ----
    void updateHDM(std::string_view sentence);
    void updateHDT(std::string_view sentence);
    void updateHDG(std::string_view sentence);
    void updateDBT(std::string_view sentence);
    void updateDPT(std::string_view sentence);
    void updateMTW(std::string_view sentence);
    void updateMWV(std::string_view sentence);
    void updateVHW(std::string_view sentence);
    void updateVWR(std::string_view sentence);
    void updateVWT(std::string_view sentence);
    void updateUnknown(std::string_view sentence);

    // ---- the panel ----
    QWidget* window() const { return panel_.get(); }
    void clearFields();
    // The compass from the heading and the active goto.
    void setCompass();
    void updateMonitor(const QString& text);
    void updateMonitor(std::string_view sentence, bool processed);
    // 1 day, 2 dusk, 3 night.
    void setLightMode(int mode);
    void onTransparent(bool on);
    void windowWillClose();

    NSCompassView* compassView() const { return compassView_; }
    NSDataReadyView* dataReadyView() const { return dataReadyView_; }
    QLabel* headingField() const { return headingField_; }
    QLabel* depthField() const { return depthField_; }
    QLabel* tempField() const { return tempField_; }
    QLabel* speedField() const { return speedField_; }
    QLabel* windAngleField() const { return windAngleField_; }
    QLabel* windSpeedField() const { return windSpeedField_; }
    QLabel* headingLabelField() const { return headingLabelField_; }
    QLabel* windAngleLabelField() const { return windAngleLabelField_; }
    QLabel* windSpeedLabelField() const { return windSpeedLabelField_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* transparentButton() const { return transparentButton_; }
    QPushButton* monitorButton() const { return monitorButton_; }
    const NSCogFormatter& cogFormatter() const { return *cogFormatter_; }

public Q_SLOTS:
    Q_SCRIPTABLE void onConnectCommand();
    Q_SCRIPTABLE void onDisconnectCommand();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    // The handler of a sentence past the checksum test, or updateUnknown (main thread).
    void dispatch(std::string_view sentence);
    void bringPanelForward();
    void closePanel();
    // The two steps every table handler starts with.
    void handled(std::string_view sentence);
    void showMagneticCaption();
    void showTrueCaption();
    void showWindCaptions(bool apparent);
    void show(QLabel* field, const NSFormatter& formatter, float value);
    QString scriptValue(const QLabel* field) const;
    void takeHeading(float heading, bool magnetic);
    void takeDepth(float feet);
    void takeWind(const InstrumentFields::Wind& wind, bool apparent);
    bool headingMagnetic() const;
    bool windApparent() const;
    float variation(bool ignoreTrueBearings) const;
    bool tcpClientConnected() const;
    bool settingsCanConnect() const;

    InstrumentsLinks links_;
    NMEA::Table nmeaDictionary_;
    std::unique_ptr<InstrumentsReader> reader_;
    InstrumentsSettingsController* settings_ = nullptr;
    InstrumentsMonitorController* monitor_ = nullptr;
    Preferences* preferences_ = nullptr;
    ObserverToken lightToken_;

    std::unique_ptr<QWidget> panel_;
    QLabel* depthField_ = nullptr;
    QLabel* tempField_ = nullptr;
    QLabel* headingField_ = nullptr;
    QLabel* speedField_ = nullptr;
    QLabel* windAngleField_ = nullptr;
    QLabel* windSpeedField_ = nullptr;
    QLabel* depthLabelField_ = nullptr;
    QLabel* tempLabelField_ = nullptr;
    QLabel* headingLabelField_ = nullptr;
    QLabel* speedLabelField_ = nullptr;
    QLabel* windAngleLabelField_ = nullptr;
    QLabel* windSpeedLabelField_ = nullptr;
    NSCompassView* compassView_ = nullptr;
    NSDataReadyView* dataReadyView_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* transparentButton_ = nullptr;
    QPushButton* monitorButton_ = nullptr;
    QAction* instrumentsConnectMenuItem_ = nullptr;
    bool resizing_ = false;
    // What the heading and wind captions show (none until a sentence set them).
    enum class Caption { none, magnetic, trueNorth, apparent, trueWind };
    Caption headingCaption_ = Caption::none;
    Caption windCaption_ = Caption::none;

    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::unique_ptr<NSDptFormatter> dptFormatter_;
    std::unique_ptr<NSSogFormatter> sogFormatter_;
    std::unique_ptr<NSAwaFormatter> awaFormatter_;
    std::unique_ptr<NSAwsFormatter> awsFormatter_;
    std::unique_ptr<NSTmpFormatter> tmpFormatter_;

    // The values (main thread only).
    float speed_ = kMissing;
    float depth_ = kMissing;
    float temperature_ = kMissing;
    float heading_ = kMissing;
    float windSpeed_ = kMissing;
    float windAngle_ = kMissing;
    Damper headingDamper_ { kHeadingDamperLength };
    QPointF positionOnGPSPoint_ { kNoPosition, kNoPosition };
    // Lines from the reading threads to their handlers.
    MainHandOff handOff_;
};

} // namespace marlix
