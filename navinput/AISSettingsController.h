#pragma once
// The AIS settings drawer: the AIS input's own port and rate, and the two choices to take AIS
// data from the GPS port or from the instruments port instead ("aisUseGPSPort",
// "aisUseInstrumentsPort", "aisSerialPort", "aisRate" in the settings store). With no serial
// port on the machine the GPS-port box is turned on and every selection answers NO.
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// Threads: the controls belong to the main thread. port(), rate(), useGPSPort() and
// useInstrumentsPort() read remembered values (the boxes through atomic mirrors) and may be
// asked from any thread without waiting for the main thread.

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

class AISSettingsController : public WindowController {
    Q_OBJECT
public:
    explicit AISSettingsController(QObject* parent = nullptr);
    ~AISSettingsController() override;

    // Fills the lists with the machine's serial ports, then loadSettings().
    void awakeFromNib() override;
    // Fills the rate list and the port list with `ports`. awakeFromNib() gives Serial::ports();
    // tests give pseudo-terminals or none.
    void fillLists(const QStringList& ports);

    void loadSettings() override;
    // Writes both boxes and the remembered port and rate; one never chosen writes nothing.
    void saveSettings() override;

    // Takes the current selections into the remembered choices: without a listed port the
    // GPS-port box goes on and the answer is NO; the port and rate boxes are enabled only while
    // neither sharing box is on; with neither on, a port and a rate must be selected.
    bool getAISSettingsSelection();

    bool useGPSPort() const { return useGPSPort_.load(); }
    bool useInstrumentsPort() const { return useInstrumentsPort_.load(); }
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
    QCheckBox* useInstrumentsPortButton() const { return useInstrumentsPortButton_; }

Q_SIGNALS:
    // The user changed a control; the AIS input takes the selection and reconnects.
    void selectionChanged();

private:
    std::unique_ptr<QWidget> settingsView_;
    std::unique_ptr<PortChoice> ports_;
    QCheckBox* useGPSPortButton_ = nullptr;
    QCheckBox* useInstrumentsPortButton_ = nullptr;
    bool open_ = false;

    std::atomic<bool> useGPSPort_ { false };
    std::atomic<bool> useInstrumentsPort_ { false };
};

} // namespace marlix
