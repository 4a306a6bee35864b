#pragma once
// The GPS settings drawer: the receiver type, the GPS port and rate, the repeat port and rate,
// and the repeat and autopilot-only boxes. It remembers the port and rate choices for the GPS
// reader, the repeat output and the GPS-unit transfers, and keeps them in the settings store
// ("serialPort", "rate", "repeatSerialPort", "repeatRate", "type", "repeat", "autopilot").
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// The remembered choices change only when getGPSSettingsSelection() runs: the lists show what
// the user picks, the choices are what the GPS input uses.
//
// Threads: the controls belong to the main thread. type(), port(), rate(), repeatPort(),
// repeatRate() and repeatSame() read remembered values and may be called from any thread.
// repeat(), autopilotOnly() and repeatToInstruments() read the boxes on the main thread; on any
// other thread they read what the main thread last published (publishSwitches()), so a reader
// never waits for a busy window to learn where its repeat goes.

#include "core/WindowController.h"

#include <QObject>
#include <Qt>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QCheckBox;
class QComboBox;
class QWidget;

namespace marlix {

class GPSSettingsController : public WindowController {
    Q_OBJECT
public:
    // Receiver types: the index of the type list.
    enum ReceiverType : unsigned {
        kGarmin = 0,
        kMagellan = 1,
        kSiRF = 2,
        kFuruno = 3,
        kOther = 4,  // any other NMEA receiver (the default)
        kIPOnly = 5, // no serial receiver: the input comes only over TCP/IP
    };
    static constexpr unsigned kTypeCount = 6;

    // The rates both rate lists offer, in their order.
    static const QStringList& rates();

    // What the instruments input says about its port, for repeatToInstruments().
    struct InstrumentsPort {
        bool sharesGPSPort = false; // the instruments read the GPS port itself
        QString port;               // its own port; empty when none is chosen
    };

    explicit GPSSettingsController(QObject* parent = nullptr);
    ~GPSSettingsController() override;

    // Fills the lists with the machine's serial ports, then loadSettings().
    void awakeFromNib() override;
    // Fills the type and rate lists and the two port lists with `ports` (names as the settings
    // keep them). awakeFromNib() gives Serial::ports(); tests give pseudo-terminals.
    void fillLists(const QStringList& ports);

    void loadSettings() override;
    // Writes the remembered choices; an absent one is not written, so the stored value stays.
    void saveSettings() override;

    // Takes the current selections into the remembered choices and updates which controls are
    // enabled. YES when a port and a rate are selected (and ports exist); NO leaves the
    // remembered choices as they were.
    bool getGPSSettingsSelection();

    unsigned type() const { return type_.load(); }
    QString port() const;
    QString rate() const;
    QString repeatPort() const;
    QString repeatRate() const;

    bool repeat() const;
    bool autopilotOnly() const;
    // A repeat port and a GPS port are remembered, and they are the same.
    bool repeatSame() const;
    // Repeat is on, a repeat port is remembered, and it is the instruments' own port: the
    // repeated sentences then go out through the instruments input.
    bool repeatToInstruments() const;
    // The port list holds at least one port.
    bool canConnect() const;
    // Publishes the three switches for the readers (main thread). Runs on every change of the
    // boxes and of the remembered repeat port; the GPS input also runs it with each sentence it
    // hands to the main thread, which follows a change of the instruments' own port.
    void publishSwitches();

    // The instruments' port (its settings are kept elsewhere); without a source there is none.
    void setInstrumentsPort(std::function<InstrumentsPort()> source);

    // The GPS panel the drawer hangs from (under it); not owned.
    void setPanel(QWidget* panel);

    // The drawer: the widget that holds the controls, and its opening and closing.
    QWidget* settingsView() const { return settingsView_.get(); }
    void open();
    void close();
    bool isOpen() const { return open_; }

    QComboBox* typeComboBox() const { return typeComboBox_; }
    QComboBox* portComboBox() const { return portComboBox_; }
    QComboBox* rateComboBox() const { return rateComboBox_; }
    QComboBox* repeatPortComboBox() const { return repeatPortComboBox_; }
    QComboBox* repeatRateComboBox() const { return repeatRateComboBox_; }
    QCheckBox* repeatButton() const { return repeatButton_; }
    QCheckBox* autopilotOnlyButton() const { return autopilotOnlyButton_; }

Q_SIGNALS:
    // The user changed a control; the GPS window takes the selection and reconnects.
    void selectionChanged();

private:
    bool repeatOnMain() const;
    bool repeatToInstrumentsOnMain() const;
    void selectItem(QComboBox* box, const QString& text);

    std::unique_ptr<QWidget> settingsView_;
    QWidget* gpsPanel_ = nullptr;
    QComboBox* typeComboBox_ = nullptr;
    QComboBox* rateComboBox_ = nullptr;
    QComboBox* portComboBox_ = nullptr;
    QComboBox* repeatRateComboBox_ = nullptr;
    QComboBox* repeatPortComboBox_ = nullptr;
    QCheckBox* repeatButton_ = nullptr;
    QCheckBox* autopilotOnlyButton_ = nullptr;
    bool open_ = false;

    // The remembered choices (null until a selection is taken), read by the GPS reader.
    mutable std::mutex mutex_;
    QString portString_;
    QString rateString_;
    QString repeatPortString_;
    QString repeatRateString_;
    std::atomic<unsigned> type_ { kOther };

    std::function<InstrumentsPort()> instrumentsPort_;

    // The switches as last published for the readers.
    std::atomic<bool> repeatPublished_ { false };
    std::atomic<bool> autopilotOnlyPublished_ { false };
    std::atomic<bool> repeatToInstrumentsPublished_ { false };
};

} // namespace marlix
