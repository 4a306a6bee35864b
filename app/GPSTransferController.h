#pragma once
// The three modal panels that exchange data with a GPS unit, and their common base: the waypoint
// panel (receive or send waypoints), the route panel (send one route under a route number) and
// the track panel (receive the track log). The waypoint, route and track windows ask for them
// (their transferRequested signals); the composition root connects those to openTransferPanel.
//
// The serial port first: with no owner registered (Serial::owner) the panel opens at once;
// otherwise the controller waits for "gpsConnectionClosedNotification" and asks the owner to
// releaseSerial, and opens its panel once the GPS connection has let the port go. The GPS
// connection stays closed afterwards; reconnecting is the user's.
//
// The transfer runs inside the Transfer action, blocking the panel's modal loop until it ends;
// the device repaints the status field and the indicator after each item. Then the outcome
// ("NSTransferComplete" / "NSTransferIncomplete") and the panel closes. A receiver type without
// a device class for the direction (TransferTable) is an incomplete transfer that touches no
// port. Main thread only.

#include "navinput/devices/GPSTransfer.h"
#include "navinput/devices/TransferTable.h"
#include "platform/ObserverToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QLineEdit;

namespace marlix {

class Route;
class TracksModel;

class GPSTransferController : public QObject {
    Q_OBJECT
public:
    // The GPS settings a transfer is made with (GPSSettingsController's type, port and rate).
    struct GPSSettings {
        std::function<unsigned()> type;
        std::function<QString()> port;
        std::function<QString()> rate;
    };

    explicit GPSTransferController(QObject* parent = nullptr);
    ~GPSTransferController() override;

    // The object that receives the waypoints or track points (not held).
    void setDelegate(GPSTransferDelegate* delegate) { delegate_ = delegate; }
    GPSTransferDelegate* delegate() const { return delegate_; }
    void setGPSSettings(GPSSettings settings) { settings_ = std::move(settings); }
    void setListReaders(GPSTransfer::ListReaders readers) { readers_ = std::move(readers); }

    // At once when nobody owns the GPS port; else once its owner has let it go.
    void openTransferPanel();
    // Asks the port's owner, when it has the invokable releaseSerial(), to give the port up.
    void releaseSerial();
    // Stops waiting for the port, then prepares and runs the panel modally.
    virtual void showTransferPanel() = 0;
    // Whether the controller waits for the GPS connection to close.
    bool isWaitingForPort() const { return closedToken_.isActive(); }

    QDialog* transferPanel() const { return transferPanel_; }
    QPushButton* transferButton() const { return transferButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* statusField() const { return statusField_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }

    void onCancel();

protected:
    void stopObserving() { closedToken_.reset(); }
    // The panel's common parts: status field, indicator, Cancel and Transfer, around `body`.
    void buildPanel(const QString& titleKey, QWidget* body);
    // Progress at 0 and hidden, both buttons enabled.
    void resetPanel();
    // The device class of the receiver type configured for one operation; null when there is none.
    std::unique_ptr<GPSTransfer> makeConfiguredTransfer(TransferOperation operation);
    // The outcome message (with `informative` below it when not empty), then the panel closes.
    void finish(bool ok, const QString& informative = QString());
    unsigned receiverType() const { return settings_.type ? settings_.type() : 5u; }

    QPointer<QDialog> transferPanel_;
    QPushButton* transferButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* statusField_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;

private:
    GPSTransferDelegate* delegate_ = nullptr;
    GPSSettings settings_;
    GPSTransfer::ListReaders readers_;
    ObserverToken closedToken_;

protected:
    std::function<QString(const QDateTime&)> dateFormatter_;
};

class WaypointTransferController : public GPSTransferController {
    Q_OBJECT
public:
    explicit WaypointTransferController(QObject* parent = nullptr);

    void showTransferPanel() override;
    bool receiveWaypoints();
    bool sendWaypoints();
    void onTransfer();
    // What the last receive took in as one: the names the unit sent more than once.
    const QStringList& repeatedNames() const { return repeatedNames_; }

    QRadioButton* receiveButtonCell() const { return receiveButtonCell_; }
    QRadioButton* sendButtonCell() const { return sendButtonCell_; }

private:
    QRadioButton* receiveButtonCell_ = nullptr;
    QRadioButton* sendButtonCell_ = nullptr;
    QStringList repeatedNames_;
};

class RouteTransferController : public GPSTransferController {
    Q_OBJECT
public:
    // The route number stepper's range and first value (ours to choose).
    static constexpr int kFirstRouteNumber = 1;
    static constexpr int kLastRouteNumber = 99;

    explicit RouteTransferController(QObject* parent = nullptr);

    // The route to send (not held beyond the panel; the route window passes its selection).
    void setRoute(std::shared_ptr<Route> route) { selectedRoute_ = std::move(route); }
    void showTransferPanel() override;
    void onRouteNumber();
    bool sendRoutes();
    void onTransfer();

    QSpinBox* routeNumberStepper() const { return routeNumberStepper_; }
    QLineEdit* routeNumberField() const { return routeNumberField_; }

private:
    std::shared_ptr<Route> selectedRoute_;
    QSpinBox* routeNumberStepper_ = nullptr;
    QLineEdit* routeNumberField_ = nullptr;
};

class TrackTransferController : public GPSTransferController {
    Q_OBJECT
public:
    explicit TrackTransferController(QObject* parent = nullptr);

    // A received point's date as the status field shows it: "%b-%d-%y %H:%M:%S" in English,
    // whatever the locale ("Jul-14-09 08:15:30"), local time.
    static QString formatDate(const QDateTime& date);

    // What marks the track list changed and redraws it after a received log.
    void setTracksChanged(std::function<void()> changed) { tracksChanged_ = std::move(changed); }

    void showTransferPanel() override;
    bool receiveTracks();
    void onTransfer();

private:
    std::function<void()> tracksChanged_;
};

// The list readers over the waypoint and route classes and the track list (which may be null).
GPSTransfer::ListReaders listReadersFor(TracksModel* tracks);

} // namespace marlix
