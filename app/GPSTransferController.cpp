/*
 * Runs a GPS transfer from a modal dialog: wait until the serial port is free, show the panel, do
 * the transfer inside the button's click, tell the outcome, close. The base class builds the
 * dialog, handles the wait and makes a transfer object from the current settings; the three
 * derived classes add their own choices and the operation itself. Control goes from
 * openTransferPanel to showTransferPanel, whose exec() returns once onTransfer has reached finish
 * or the user has cancelled. One dialog serves all openings of its controller, so resetPanel has
 * to run before exec().
 */
#include "app/GPSTransferController.h"

#include "core/Alert.h"
#include "navdata/Route.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/formats/ImportReport.h"
#include "navinput/GPSController.h"
#include "navinput/serial/Serial.h"
#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace marlix {

namespace {

QString text(const char* key) { return Alert::localizedStringWithKey(QString::fromLatin1(key)); }

} // namespace

GPSTransfer::ListReaders listReadersFor(TracksModel* tracks)
{
    GPSTransfer::ListReaders readers;
    readers.waypoint = [](const Waypoint& w) {
        return std::optional<GPSTransfer::WaypointFields>(
            GPSTransfer::WaypointFields{w.name(), w.positionOnGPS(), w.description()});
    };
    readers.routeWaypoints = [](const Route& route) {
        std::vector<std::shared_ptr<Waypoint>> out;
        // A missing reference still adds an entry, a null one, so the result keeps the route's
        // length and order: three references with an empty second give waypoint, null, waypoint.
        for (const auto& reference : route.waypointReferenceArray())
            out.push_back(reference ? reference->waypoint() : nullptr);
        return out;
    };
    readers.routeName = [](const Route& route) { return route.name(); };
    // The readers are called after this function has returned, so they hold a guarded pointer:
    // with the list null or destroyed, the count is 0 and sorting does nothing.
    QPointer<TracksModel> list(tracks);
    readers.trackCount = [list] { return list ? list->count() : 0; };
    readers.sortTracks = [list] {
        if (list)
            list->sort();
    };
    return readers;
}

// ---- GPSTransferController ----

GPSTransferController::GPSTransferController(QObject* parent) : QObject(parent) {}

// The dialog has no parent, so it is deleted here, and its labels, buttons and indicator go with
// it as children. The wait for the port ends first.
GPSTransferController::~GPSTransferController()
{
    stopObserving();
    delete transferPanel_.data();
}

void GPSTransferController::openTransferPanel()
{
    if (!Serial::owner()) {
        showTransferPanel();
        return;
    }
    // Registered before the owner is asked, as the connection may close, and post its
    // notification, within releaseSerial itself.
    closedToken_ = NotificationCenter::defaultCenter().addObserver(kGPSConnectionClosedNotification, nullptr,
        [this](const Notification&) {
            // Opened after the closing has run to its end, not inside its notification.
            QTimer::singleShot(0, this, [this] {
                // Two notifications would queue two of these calls. showTransferPanel drops the
                // token first, so a later call finds no wait under way and opens no second panel.
                if (isWaitingForPort())
                    showTransferPanel();
            });
        });
    releaseSerial();
}

void GPSTransferController::releaseSerial()
{
    // Looked up by name, so the owner's class need not be known here; indexOfMethod gives -1 for
    // an owner without the method, which is then left alone.
    QObject* owner = Serial::owner();
    if (owner && owner->metaObject()->indexOfMethod("releaseSerial()") >= 0)
        QMetaObject::invokeMethod(owner, "releaseSerial");
}

// Called once, from a derived constructor, which then connects transferButton_ to its own
// onTransfer. The layout makes the body a child of the panel; with a null body the status field
// comes first.
void GPSTransferController::buildPanel(const QString& titleKey, QWidget* body)
{
    auto* panel = new QDialog;
    panel->setWindowTitle(Alert::localizedStringWithKey(titleKey));
    panel->setModal(true);
    auto* layout = new QVBoxLayout(panel);
    if (body)
        layout->addWidget(body);
    statusField_ = new QLabel(panel);
    statusField_->setMinimumWidth(260);
    layout->addWidget(statusField_);
    progressIndicator_ = new QProgressBar(panel);
    progressIndicator_->setTextVisible(false);
    layout->addWidget(progressIndicator_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(text("NSCancel"), panel);
    transferButton_ = new QPushButton(text("NSTransfer"), panel);
    transferButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(transferButton_);
    layout->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, &GPSTransferController::onCancel);
    transferPanel_ = panel;
}

// Undoes what the last run left behind: onTransfer disables both buttons, and finish does not
// enable them again.
void GPSTransferController::resetPanel()
{
    progressIndicator_->setRange(0, 100);
    progressIndicator_->setValue(0);
    progressIndicator_->setVisible(false);
    cancelButton_->setEnabled(true);
    transferButton_->setEnabled(true);
}

std::unique_ptr<GPSTransfer> GPSTransferController::makeConfiguredTransfer(TransferOperation operation)
{
    // The callers test the result before using it, so a null ends as false and finish tells it as
    // incomplete.
    std::unique_ptr<GPSTransfer> transfer = makeTransfer(receiverType(), operation);
    if (!transfer)
        return nullptr;
    transfer->setDelegate(delegate_);
    transfer->setPanel(transferPanel_);
    transfer->setProgressIndicator(progressIndicator_, statusField_);
    // Port and rate are asked for now, not when the panel was built, so a changed setting counts
    // from the next transfer. An unset function gives an empty string.
    transfer->setPort(nullptr, settings_.port ? settings_.port() : QString(),
                      settings_.rate ? settings_.rate() : QString());
    transfer->setListReaders(readers_);
    // Of the three panels only the track one sets a formatter.
    if (dateFormatter_)
        transfer->setDateFormatter(dateFormatter_);
    return transfer;
}

void GPSTransferController::finish(bool ok, const QString& informative)
{
    // Answered before the panel closes, as the message stands over it.
    const QString text = Alert::localizedStringWithKey(ok ? QStringLiteral("NSTransferComplete")
                                                          : QStringLiteral("NSTransferIncomplete"));
    Alert::showMessage(informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative);
    // done() ends the exec() in showTransferPanel. The pointer is tested after the message, as it
    // turns null if the dialog was destroyed meanwhile.
    if (transferPanel_)
        transferPanel_->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

// Ends exec() with no outcome message. The button is disabled during a transfer, so a click closes
// a panel where none is running.
void GPSTransferController::onCancel()
{
    if (transferPanel_)
        transferPanel_->reject();
}

// ---- waypoints ----

WaypointTransferController::WaypointTransferController(QObject* parent) : GPSTransferController(parent)
{
    auto* body = new QWidget;
    auto* choices = new QVBoxLayout(body);
    // Radio buttons with the same parent exclude each other, so checking one in showTransferPanel
    // clears the other.
    receiveButtonCell_ = new QRadioButton(text("NSTransferReceive"), body);
    sendButtonCell_ = new QRadioButton(text("NSTransferSend"), body);
    choices->addWidget(receiveButtonCell_);
    choices->addWidget(sendButtonCell_);
    buildPanel(QStringLiteral("NSTransferWaypointsTitle"), body);
    connect(transferButton_, &QPushButton::clicked, this, &WaypointTransferController::onTransfer);
}

void WaypointTransferController::showTransferPanel()
{
    stopObserving();
    resetPanel();
    const unsigned type = receiverType();
    // Receiving is offered for types 0, 1 and 3. With type 2, or the 5 that receiverType gives
    // without settings, the receive button is disabled and the send button is checked instead. The
    // choice is set afresh at each opening.
    const bool canReceive = type == 0 || type == 1 || type == 3;
    receiveButtonCell_->setEnabled(canReceive);
    sendButtonCell_->setEnabled(delegate() && delegate()->transferWaypointCount() > 0);
    (canReceive ? receiveButtonCell_ : sendButtonCell_)->setChecked(true);
    statusField_->clear();
    transferPanel_->exec();
}

bool WaypointTransferController::receiveWaypoints()
{
    // Cleared before the transfer is made, so a receiver without a class does not show the names
    // of an earlier run.
    repeatedNames_.clear();
    std::unique_ptr<GPSTransfer> transfer = makeConfiguredTransfer(TransferOperation::receiveWaypoints);
    const bool ok = transfer && transfer->receiveWaypoints();
    // Taken after a failure too, and before the transfer object goes at the end of this method.
    if (transfer)
        repeatedNames_ = transfer->repeatedNames();
    return ok;
}

bool WaypointTransferController::sendWaypoints()
{
    std::unique_ptr<GPSTransfer> transfer = makeConfiguredTransfer(TransferOperation::sendWaypoints);
    return transfer && transfer->sendWaypoints();
}

void WaypointTransferController::onTransfer()
{
    // Both go off before the transfer starts, so that a click cannot begin a second one or cancel
    // this one.
    cancelButton_->setEnabled(false);
    transferButton_->setEnabled(false);
    // The receive choice counts only where it is offered.
    const bool receive = receiveButtonCell_->isChecked() && receiveButtonCell_->isEnabled();
    if (!receive) {
        finish(sendWaypoints());
        return;
    }
    const bool ok = receiveWaypoints();
    // As a file's import says it: the names the unit gave more than one waypoint.
    formats::ImportReport report;
    for (const QString& name : std::as_const(repeatedNames_))
        report.merged(name);
    finish(ok, report.mergedText());
}

// ---- a route ----

RouteTransferController::RouteTransferController(QObject* parent) : GPSTransferController(parent)
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->addWidget(new QLabel(text("NSTransferRouteNumber"), body));
    routeNumberField_ = new QLineEdit(body);
    routeNumberField_->setReadOnly(true);
    routeNumberField_->setMaximumWidth(48);
    routeNumberStepper_ = new QSpinBox(body);
    // The range of 1 to 99 fits the two digits that onRouteNumber writes.
    routeNumberStepper_->setRange(kFirstRouteNumber, kLastRouteNumber);
    routeNumberStepper_->setValue(kFirstRouteNumber);
    row->addWidget(routeNumberField_);
    row->addWidget(routeNumberStepper_);
    buildPanel(QStringLiteral("NSTransferRouteTitle"), body);
    // Connected after the first value is set, so the field is still empty here; showTransferPanel
    // fills it by calling onRouteNumber itself.
    connect(routeNumberStepper_, &QSpinBox::valueChanged, this, &RouteTransferController::onRouteNumber);
    connect(transferButton_, &QPushButton::clicked, this, &RouteTransferController::onTransfer);
}

// Needs setRoute before each opening: without a route the wait for the port ends and no panel
// shows. The stepper is not reset, so the number last chosen stands at the next opening.
void RouteTransferController::showTransferPanel()
{
    stopObserving();
    if (!selectedRoute_)
        return;
    resetPanel();
    statusField_->setText(selectedRoute_->name());
    onRouteNumber();
    transferPanel_->exec();
    // Dropped only after exec(), as onTransfer runs inside it and sendRoutes needs the route.
    selectedRoute_.reset();
}

void RouteTransferController::onRouteNumber()
{
    // Padded to two digits: 7 becomes "07", 42 stays "42". sendRoutes passes on this text, not the
    // number, so the padding reaches the transfer too.
    routeNumberField_->setText(QString::asprintf("%02d", routeNumberStepper_->value()));
}

bool RouteTransferController::sendRoutes()
{
    std::unique_ptr<GPSTransfer> transfer = makeConfiguredTransfer(TransferOperation::sendRoute);
    // The transfer gets a plain pointer; selectedRoute_ keeps the route alive during the call.
    return transfer && selectedRoute_ && transfer->sendRoute(selectedRoute_.get(), routeNumberField_->text());
}

void RouteTransferController::onTransfer()
{
    cancelButton_->setEnabled(false);
    transferButton_->setEnabled(false);
    finish(sendRoutes());
}

// ---- the track log ----

TrackTransferController::TrackTransferController(QObject* parent) : GPSTransferController(parent)
{
    buildPanel(QStringLiteral("NSTransferTrackTitle"), nullptr);
    dateFormatter_ = &TrackTransferController::formatDate;
    connect(transferButton_, &QPushButton::clicked, this, &TrackTransferController::onTransfer);
}

QString TrackTransferController::formatDate(const QDateTime& date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("MMM-dd-yy HH:mm:ss"));
}

void TrackTransferController::showTransferPanel()
{
    stopObserving();
    resetPanel();
    statusField_->clear();
    transferPanel_->exec();
}

bool TrackTransferController::receiveTracks()
{
    std::unique_ptr<GPSTransfer> transfer = makeConfiguredTransfer(TransferOperation::receiveTracks);
    return transfer && transfer->receiveTracks();
}

void TrackTransferController::onTransfer()
{
    cancelButton_->setEnabled(false);
    transferButton_->setEnabled(false);
    const bool ok = receiveTracks();
    // Called before finish, so the list is brought up to date before the outcome message shows.
    if (ok && tracksChanged_)
        tracksChanged_();
    finish(ok);
}

} // namespace marlix
