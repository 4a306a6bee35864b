#pragma once
// The instruments settings drawer: the instruments' own port and rate, and the choice to take
// the instruments from the GPS port instead ("instrumentsUseGPSPort", "instrumentsSerialPort",
// "instrumentsRate" in the settings store). With no serial port on the machine the shared-port
// box is turned on and every selection answers NO.
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// Threads: the controls belong to the main thread. port(), rate() and useGPSPort() read
// remembered values (useGPSPort() an atomic mirror of its box) and may be asked from any
// thread without waiting for the main thread.

#include "core/WindowController.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QWidget;

namespace marlix {

class PortChoice;

class InstrumentsSettingsController : public WindowController {
    Q_OBJECT
public:
    explicit InstrumentsSettingsController(QObject* parent = nullptr);
    ~InstrumentsSettingsController() override;

    // Fills the lists with the machine's serial ports, then loadSettings().
    void awakeFromNib() override;
    // Fills the rate list and the port list with `ports`. awakeFromNib() gives Serial::ports();
    // tests give pseudo-terminals.
    void fillLists(const QStringList& ports);

    void loadSettings() override;
    // Writes the box and the remembered port and rate; one never chosen writes nothing.
    void saveSettings() override;

    // Takes the current selections into the remembered choices; see the .cpp for the rules.
    bool getInstrumentsSettingsSelection();

    bool useGPSPort() const { return useGPSPort_.load(); }
    QString port() const;
    QString rate() const;
    // The port list has at least one item.
    bool canConnect() const;

    void open();
    void close();
    bool isOpen() const { return open_; }
    QWidget* settingsView() const { return settingsView_.get(); }
    QComboBox* portComboBox() const;
    QComboBox* rateComboBox() const;
    QCheckBox* useGPSPortButton() const { return useGPSPortButton_; }

Q_SIGNALS:
    // The user changed a control; the instruments take the selection and reconnect.
    void selectionChanged();

private:
    void setUseGPSPort(bool on);

    std::unique_ptr<QWidget> settingsView_;
    std::unique_ptr<PortChoice> ports_;
    QCheckBox* useGPSPortButton_ = nullptr;
    bool open_ = false;

    std::atomic<bool> useGPSPort_ { false };
};

} // namespace marlix
