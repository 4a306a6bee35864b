#pragma once
// The TCP/IP window: NMEA over the network. A client receives sentences from a TCP server or as
// UDP datagrams and feeds them to the GPS input (GPSController::setRawSentenceFromTCPIP); a
// TCP server sends the GPS, instruments and AIS sentences to its clients. Both sides belong to
// the shared TCPConnectionModel; this controller is their delegate.
//
// Settings (read when it wakes, written at quit), in this order: "tcpipClientPort",
// "tcpipClientHost", "tcpipClientModeTCP", "tcpipClientModeUDP", "tcpipServerPort",
// "tcpipServerEnable", "tcpipServerGPS", "tcpipServerInstruments", "tcpipServerAIS",
// "tcpipServerLimitToProcessed". The client is off after every start; a saved server
// listens again. A side that cannot be made shows "NSFailConnect" as a sheet and its box goes
// back off. Every way the client ends (box off, time-out, disconnection, editing its fields,
// changing the mode) leaves its box off.
//
// Its menu entry, GPS ▸ TCP/IP…, is made here and placed by the main interface. Main thread
// only, except the own-address look-up, which runs on a registered thread each time the window
// becomes key and hands its answer back.

#include "core/WindowController.h"
#include "navinput/TCPConnectionModel.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <string_view>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace marlix {

class GPSController;
class NSDataReadyView;
class RegisteredThread;

class TCPIPController : public WindowController, public TCPConnectionDelegate {
    Q_OBJECT
public:
    // Works on the shared connection.
    explicit TCPIPController(QObject* parent = nullptr);
    // Works on `model` (not owned; must outlive the controller).
    explicit TCPIPController(TCPConnectionModel* model, QObject* parent = nullptr);
    ~TCPIPController() override;

    // Where received lines go (null: nowhere).
    void setGPSController(GPSController* gps) { gpsController_ = gps; }

    void awakeFromNib() override;
    void loadSettings() override;
    void saveSettings() override;

    // The menu entry's action: the window to the front, key.
    void open();
    void onTCPIP() { open(); }
    void onClientEnable();
    void onServerEnable();
    void onServerTransmit();
    void onServerLimitToProcessed();
    void onMode();
    // The window became key: the display, then the own-address look-up.
    void windowDidBecomeKey();
    // The user started editing `field`: a running side it belongs to closes.
    void textDidBeginEditing(QLineEdit* field);
    bool validateMenuItem(const QAction*) const { return true; }
    // The own address in the server host field ("NSUnknown" when empty).
    void updateServerHost(const QString& host);

    // The state getters, from the controls.
    QString clientHost() const;
    QString clientPort() const;
    QString serverPort() const;
    bool clientEnabled() const;
    bool serverEnabled() const;
    bool gpsServer() const;
    bool instrumentsServer() const;
    bool aisServer() const;
    bool limitToProcessed() const;
    bool tcpClient() const;
    bool udpClient() const;

    // ---- the model's callbacks ----
    void readNMEASentence(std::string_view line) override;
    void clientSocketConnected() override;
    void clientSocketDisconnected() override;
    void clientSocketTimedOut() override;
    void serverSocketConnected() override;
    void serverSocketDisconnected() override;
    void serverSocketTimedOut() override;
    void updateConnections() override;

    TCPConnectionModel* model() const { return model_; }
    QAction* gpstcpipMenuItem() const { return gpstcpipMenuItem_; }
    QWidget* tcpipWindow() const { return tcpipWindow_.get(); }
    QLineEdit* clientHostField() const { return clientHostField_; }
    QLineEdit* clientPortField() const { return clientPortField_; }
    QLineEdit* serverHostField() const { return serverHostField_; }
    QLineEdit* serverPortField() const { return serverPortField_; }
    QLabel* serverConnectionCountField() const { return serverConnectionCountField_; }
    QCheckBox* enableClientButton() const { return enableClientButton_; }
    QCheckBox* enableServerButton() const { return enableServerButton_; }
    QCheckBox* gpsServerButton() const { return gpsServerButton_; }
    QCheckBox* instrumentsServerButton() const { return instrumentsServerButton_; }
    QCheckBox* aisServerButton() const { return aisServerButton_; }
    QCheckBox* limitToProcessedButton() const { return limitToProcessedButton_; }
    QRadioButton* clientTCPButtonCell() const { return clientTCPButtonCell_; }
    QRadioButton* clientUDPButtonCell() const { return clientUDPButtonCell_; }
    NSDataReadyView* clientDataReadyView() const { return clientDataReadyView_; }
    NSDataReadyView* serverDataReadyView() const { return serverDataReadyView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void failConnect();

    TCPConnectionModel* model_;
    GPSController* gpsController_ = nullptr;
    std::shared_ptr<RegisteredThread> hostLookup_;

    QAction* gpstcpipMenuItem_ = nullptr;
    std::unique_ptr<QWidget> tcpipWindow_;
    QLineEdit* clientHostField_ = nullptr;
    QLineEdit* clientPortField_ = nullptr;
    QLineEdit* serverHostField_ = nullptr;
    QLineEdit* serverPortField_ = nullptr;
    QLabel* serverConnectionCountField_ = nullptr;
    QCheckBox* enableClientButton_ = nullptr;
    QCheckBox* enableServerButton_ = nullptr;
    QCheckBox* gpsServerButton_ = nullptr;
    QCheckBox* instrumentsServerButton_ = nullptr;
    QCheckBox* aisServerButton_ = nullptr;
    QCheckBox* limitToProcessedButton_ = nullptr;
    QRadioButton* clientTCPButtonCell_ = nullptr;
    QRadioButton* clientUDPButtonCell_ = nullptr;
    NSDataReadyView* clientDataReadyView_ = nullptr;
    NSDataReadyView* serverDataReadyView_ = nullptr;
};

} // namespace marlix
