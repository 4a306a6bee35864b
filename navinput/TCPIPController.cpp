/*
 * Builds the TCP/IP window and ties its client and server halves to the connection model. The
 * check boxes, radio buttons and text fields are the state: each action reads them, so code that
 * wants a change sets the control first and then calls the action. Actions create or close a side
 * of the model, and the model's callbacks set the boxes and the two indicators to what really
 * happened. Lines received by the client go straight on to the GPS controller. The constructor
 * builds the controls, and awakeFromNib then fills them from the settings, which can already start
 * the server.
 */
#include "navinput/TCPIPController.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/GPSController.h"
#include "platform/MainQueue.h"
#include "platform/NSDataReadyView.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// Shared by loadSettings and saveSettings; a value stored under a changed name would no longer be
// found and its default would be used.
const QString kClientPortKey = QStringLiteral("tcpipClientPort");
const QString kClientHostKey = QStringLiteral("tcpipClientHost");
const QString kClientModeTCPKey = QStringLiteral("tcpipClientModeTCP");
const QString kClientModeUDPKey = QStringLiteral("tcpipClientModeUDP");
const QString kServerPortKey = QStringLiteral("tcpipServerPort");
const QString kServerEnableKey = QStringLiteral("tcpipServerEnable");
const QString kServerGPSKey = QStringLiteral("tcpipServerGPS");
const QString kServerInstrumentsKey = QStringLiteral("tcpipServerInstruments");
const QString kServerAISKey = QStringLiteral("tcpipServerAIS");
const QString kServerLimitKey = QStringLiteral("tcpipServerLimitToProcessed");

} // namespace

// Uses the shared connection; the constructor below takes any model, which it does not own and
// which must outlive the controller.
TCPIPController::TCPIPController(QObject* parent) : TCPIPController(TCPConnectionModel::tcpConnection(), parent) {}

TCPIPController::TCPIPController(TCPConnectionModel* model, QObject* parent) : WindowController(parent), model_(model)
{
    gpstcpipMenuItem_ = new QAction(localized("NSTCPIPMenu"), this);
    gpstcpipMenuItem_->setObjectName(QStringLiteral("gpstcpipMenuItem"));
    QObject::connect(gpstcpipMenuItem_, &QAction::triggered, this, [this] { onTCPIP(); });
    buildWindow();
}

TCPIPController::~TCPIPController()
{
    // The shared connection outlives this controller: the sides it runs close with it.
    model_->forgetDelegate(this);
    // A result that is still waiting in the main queue finds its QPointer null and is dropped.
    hostLookup_.reset();
}

void TCPIPController::buildWindow()
{
    // The window has no Qt parent and is owned by the unique_ptr. The controls are its
    // descendants, so the plain pointers to them are good for as long as it lives.
    tcpipWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    tcpipWindow_->setObjectName(QStringLiteral("tcpipWindow"));
    tcpipWindow_->setWindowTitle(localized("NSTCPIP"));
    tcpipWindow_->installEventFilter(this);

    // textEdited comes from the user's typing and not from setText, so loading settings or showing
    // the looked-up address does not close a connection.
    const auto field = [this](const char* name) {
        auto* edit = new QLineEdit(tcpipWindow_.get());
        edit->setObjectName(QString::fromLatin1(name));
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, edit] { textDidBeginEditing(edit); });
        return edit;
    };
    // clicked is not sent by setChecked. Callbacks can therefore untick a box without running its
    // action, and loadSettings has to call the actions itself. The box starts as a child of the
    // window and moves into its group when the grid takes it.
    const auto box = [this](const char* name, const char* key, void (TCPIPController::*action)()) {
        auto* check = new QCheckBox(localized(key), tcpipWindow_.get());
        check->setObjectName(QString::fromLatin1(name));
        QObject::connect(check, &QCheckBox::clicked, this, [this, action] { (this->*action)(); });
        return check;
    };

    auto* client = new QGroupBox(localized("NSTCPIPClient"), tcpipWindow_.get());
    auto* clientGrid = new QGridLayout(client);
    enableClientButton_ = box("enableClientButton", "NSTCPIPEnable", &TCPIPController::onClientEnable);
    clientDataReadyView_ = new NSDataReadyView(client);
    clientDataReadyView_->setObjectName(QStringLiteral("clientDataReadyView"));
    clientTCPButtonCell_ = new QRadioButton(localized("NSTCPIPModeTCP"), client);
    clientTCPButtonCell_->setObjectName(QStringLiteral("clientTCPButtonCell"));
    clientUDPButtonCell_ = new QRadioButton(localized("NSTCPIPModeUDP"), client);
    clientUDPButtonCell_->setObjectName(QStringLiteral("clientUDPButtonCell"));
    // The group is exclusive by default, so checking one mode unchecks the other and exactly one
    // stays chosen.
    auto* modes = new QButtonGroup(client);
    modes->addButton(clientTCPButtonCell_);
    modes->addButton(clientUDPButtonCell_);
    // The mode in force when the settings name none.
    clientTCPButtonCell_->setChecked(true);
    for (QRadioButton* mode : {clientTCPButtonCell_, clientUDPButtonCell_})
        QObject::connect(mode, &QRadioButton::clicked, this, [this] { onMode(); });
    clientHostField_ = field("clientHostField");
    clientPortField_ = field("clientPortField");
    clientGrid->addWidget(enableClientButton_, 0, 0);
    clientGrid->addWidget(clientDataReadyView_, 0, 1, Qt::AlignRight);
    clientGrid->addWidget(clientTCPButtonCell_, 1, 0);
    clientGrid->addWidget(clientUDPButtonCell_, 1, 1);
    clientGrid->addWidget(new QLabel(localized("NSTCPIPHost"), client), 2, 0);
    clientGrid->addWidget(clientHostField_, 2, 1);
    clientGrid->addWidget(new QLabel(localized("NSTCPIPPort"), client), 3, 0);
    clientGrid->addWidget(clientPortField_, 3, 1);

    auto* server = new QGroupBox(localized("NSTCPIPServer"), tcpipWindow_.get());
    auto* serverGrid = new QGridLayout(server);
    enableServerButton_ = box("enableServerButton", "NSTCPIPEnable", &TCPIPController::onServerEnable);
    serverDataReadyView_ = new NSDataReadyView(server);
    serverDataReadyView_->setObjectName(QStringLiteral("serverDataReadyView"));
    serverHostField_ = field("serverHostField");
    serverHostField_->setReadOnly(true);
    serverPortField_ = field("serverPortField");
    serverConnectionCountField_ = new QLabel(server);
    serverConnectionCountField_->setObjectName(QStringLiteral("serverConnectionCountField"));
    gpsServerButton_ = box("gpsServerButton", "NSTCPIPSendGPS", &TCPIPController::onServerTransmit);
    instrumentsServerButton_ = box("instrumentsServerButton", "NSTCPIPSendInstruments", &TCPIPController::onServerTransmit);
    aisServerButton_ = box("aisServerButton", "NSTCPIPSendAIS", &TCPIPController::onServerTransmit);
    limitToProcessedButton_ = box("limitToProcessedButton", "NSTCPIPLimit", &TCPIPController::onServerLimitToProcessed);
    // Matches the model's own starting flags and the defaults in loadSettings, which therefore
    // only has to untick.
    for (QCheckBox* transmit : {gpsServerButton_, instrumentsServerButton_, aisServerButton_})
        transmit->setChecked(true);
    serverGrid->addWidget(enableServerButton_, 0, 0);
    serverGrid->addWidget(serverDataReadyView_, 0, 1, Qt::AlignRight);
    serverGrid->addWidget(new QLabel(localized("NSTCPIPHost"), server), 1, 0);
    serverGrid->addWidget(serverHostField_, 1, 1);
    serverGrid->addWidget(new QLabel(localized("NSTCPIPPort"), server), 2, 0);
    serverGrid->addWidget(serverPortField_, 2, 1);
    serverGrid->addWidget(new QLabel(localized("NSTCPIPClients"), server), 3, 0);
    serverGrid->addWidget(serverConnectionCountField_, 3, 1);
    serverGrid->addWidget(gpsServerButton_, 4, 0, 1, 2);
    serverGrid->addWidget(instrumentsServerButton_, 5, 0, 1, 2);
    serverGrid->addWidget(aisServerButton_, 6, 0, 1, 2);
    serverGrid->addWidget(limitToProcessedButton_, 7, 0, 1, 2);

    auto* layout = new QHBoxLayout(tcpipWindow_.get());
    layout->addWidget(client, 0, Qt::AlignTop);
    layout->addWidget(server, 0, Qt::AlignTop);
}

void TCPIPController::awakeFromNib()
{
    // May start the server, and on failure show the alert, before the window has ever been opened.
    loadSettings();
    centreOnScreen(tcpipWindow_.get());
}

void TCPIPController::loadSettings()
{
    // Fills the controls and then applies them to the model. Only the server can start from here:
    // whether the client was on is not stored, so the client begins switched off.
    clientPortField_->setText(OldSettings::stringItem(kClientPortKey, model_->defaultClientPort()));
    const QString host = OldSettings::stringItem(kClientHostKey);
    // Null means that no host was stored, and only then are the machine's interfaces asked; a host
    // stored as empty text stays empty.
    clientHostField_->setText(host.isNull() ? model_->defaultClientHost() : host);
    // With both modes stored as true, UDP wins because it is checked last; with neither, the TCP
    // default from buildWindow stays.
    if (OldSettings::boolItem(kClientModeTCPKey, false))
        clientTCPButtonCell_->setChecked(true);
    if (OldSettings::boolItem(kClientModeUDPKey, false))
        clientUDPButtonCell_->setChecked(true);
    // The host matters for TCP only; a UDP client is created from the port alone.
    clientHostField_->setEnabled(tcpClient());
    serverPortField_->setText(OldSettings::stringItem(kServerPortKey, model_->defaultServerPort()));
    if (!OldSettings::boolItem(kServerGPSKey, true))
        gpsServerButton_->setChecked(false);
    if (!OldSettings::boolItem(kServerInstrumentsKey, true))
        instrumentsServerButton_->setChecked(false);
    if (!OldSettings::boolItem(kServerAISKey, true))
        aisServerButton_->setChecked(false);
    // Called by hand since setChecked does not run it, and before the server starts, so the first
    // client already meets the stored flags.
    onServerTransmit();
    if (OldSettings::boolItem(kServerLimitKey, false)) {
        limitToProcessedButton_->setChecked(true);
        onServerLimitToProcessed();
    }
    // Last, when the port and the flags are in place. If the port cannot be opened, onServerEnable
    // unticks the box again.
    if (OldSettings::boolItem(kServerEnableKey, false)) {
        enableServerButton_->setChecked(true);
        onServerEnable();
    }
}

void TCPIPController::saveSettings()
{
    // Takes the values from the controls, not from the model, so a port that was typed but never
    // used is kept too. The client's enable box is left out.
    OldSettings::setItem(kClientPortKey, clientPort());
    OldSettings::setItem(kClientHostKey, clientHost());
    OldSettings::setItem(kClientModeTCPKey, tcpClient());
    OldSettings::setItem(kClientModeUDPKey, udpClient());
    OldSettings::setItem(kServerPortKey, serverPort());
    OldSettings::setItem(kServerEnableKey, serverEnabled());
    OldSettings::setItem(kServerGPSKey, gpsServer());
    OldSettings::setItem(kServerInstrumentsKey, instrumentsServer());
    OldSettings::setItem(kServerAISKey, aisServer());
    OldSettings::setItem(kServerLimitKey, limitToProcessed());
}

void TCPIPController::open()
{
    tcpipWindow_->show();
    tcpipWindow_->raise();
    // Activation also reaches eventFilter, which refreshes the connection count and the host
    // address.
    tcpipWindow_->activateWindow();
}

// ---- the state of the controls ----

QString TCPIPController::clientHost() const { return clientHostField_->text().trimmed(); }
// Trimmed here, so the settings get the clean text as well; whether it is a valid port is decided
// by the model's create methods.
QString TCPIPController::clientPort() const { return clientPortField_->text().trimmed(); }
QString TCPIPController::serverPort() const { return serverPortField_->text().trimmed(); }
// What the user asked for, which for a moment can differ from the model: the box is already ticked
// while the create is still being tried.
bool TCPIPController::clientEnabled() const { return enableClientButton_->isChecked(); }
bool TCPIPController::serverEnabled() const { return enableServerButton_->isChecked(); }
bool TCPIPController::gpsServer() const { return gpsServerButton_->isChecked(); }
bool TCPIPController::instrumentsServer() const { return instrumentsServerButton_->isChecked(); }
bool TCPIPController::aisServer() const { return aisServerButton_->isChecked(); }
bool TCPIPController::limitToProcessed() const { return limitToProcessedButton_->isChecked(); }
bool TCPIPController::tcpClient() const { return clientTCPButtonCell_->isChecked(); }
bool TCPIPController::udpClient() const { return clientUDPButtonCell_->isChecked(); }

// ---- actions ----

void TCPIPController::failConnect()
{
    Alert::showMessageWithKey(tcpipWindow_.get(), QStringLiteral("NSFailConnect"));
}

void TCPIPController::onClientEnable()
{
    // The box already shows the new state when this runs, whether the user clicked it or onMode or
    // textDidBeginEditing unticked it.
    if (!clientEnabled()) {
        // With a client to close, this calls clientSocketDisconnected before it returns.
        model_->closeClientConnection(true);
        // Also when there was no client to close (and so no callback).
        clientDataReadyView_->drawDataReady(0);
        // Turned off on purpose: its GPS is watched no more, as a serial port closed.
        if (gpsController_)
            gpsController_->networkInputClosed();
        return;
    }
    const bool made = tcpClient() ? model_->createClientConnection(this, clientHost(), clientPort())
                                  : model_->createClientUDPConnection(this, clientPort());
    if (!made) {
        // Unticked before the alert, so the window does not show an enabled client while the
        // message is up.
        enableClientButton_->setChecked(false);
        clientDataReadyView_->drawDataReady(0);
        failConnect();
        return;
    }
    // Created but not yet connected; clientSocketConnected raises the indicator to 2.
    clientDataReadyView_->drawDataReady(1);
}

void TCPIPController::onServerEnable()
{
    if (serverEnabled()) {
        // Fails for a bad port, a port that cannot be listened on, or a server that already
        // exists.
        if (!model_->createServerConnection(this, serverPort())) {
            enableServerButton_->setChecked(false);
            failConnect();
            return;
        }
    } else {
        // Calls serverSocketDisconnected when there was a server; the update below also covers the
        // case where there was none.
        model_->closeServerConnection();
    }
    updateConnections();
}

void TCPIPController::onServerTransmit()
{
    model_->setServerTransmit(gpsServer(), instrumentsServer(), aisServer());
    // The server's indicator depends on the flags as well as on the clients, so it is worked out
    // again.
    updateConnections();
}

void TCPIPController::onServerLimitToProcessed()
{
    model_->setServerLimitToProcessed(limitToProcessed());
}

void TCPIPController::onMode()
{
    // A client of the old mode is closed and not reopened in the new one; the user has to enable
    // it again. The box is unticked first because onClientEnable acts on what it shows.
    if (clientEnabled()) {
        enableClientButton_->setChecked(false);
        onClientEnable();
    }
    clientHostField_->setEnabled(tcpClient());
}

void TCPIPController::textDidBeginEditing(QLineEdit* field)
{
    // Once the text changes it no longer describes the running connection, so that side is
    // switched off. This happens at the first edit; with the box then off, further typing changes
    // nothing here.
    if ((field == clientHostField_ || field == clientPortField_) && clientEnabled()) {
        enableClientButton_->setChecked(false);
        onClientEnable();
    } else if ((field == serverHostField_ || field == serverPortField_) && serverEnabled()) {
        enableServerButton_->setChecked(false);
        onServerEnable();
    }
}

bool TCPIPController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and still goes on to the base class and the window.
    if (watched == tcpipWindow_.get() && event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    return WindowController::eventFilter(watched, event);
}

void TCPIPController::windowDidBecomeKey()
{
    updateConnections();
    // The previous look-up, if any, has long finished or finishes now: it only reads the
    // machine's interfaces.
    hostLookup_.reset();
    // The thread gets a guarded pointer instead of this, and it is tested only on the main thread,
    // where the controller may have gone by the time the answer arrives.
    QPointer<TCPIPController> self(this);
    hostLookup_ = ThreadRegistry::shared().start("TCP/IP address", [self](std::stop_token) {
        QThread::currentThread()->setPriority(QThread::LowestPriority);
        const QString host = TCPConnectionModel::serverHost();
        // Widgets may be touched on the main thread only, so the address travels back by value
        // through the main queue.
        MainQueue::async([self, host] {
            if (self)
                self->updateServerHost(host);
        });
    });
}

void TCPIPController::updateServerHost(const QString& host)
{
    // An empty address means that no IPv4 address outside the loopback range was found.
    serverHostField_->setText(host.isEmpty() ? localized("NSUnknown") : host);
}

// ---- the model's callbacks ----

void TCPIPController::readNMEASentence(std::string_view line)
{
    // Without a GPS controller the line is dropped; the connection itself stays up.
    if (gpsController_)
        gpsController_->setRawSentenceFromTCPIP(line);
}

void TCPIPController::clientSocketConnected()
{
    // Level 2 on the client's indicator, after 1 for created and 0 for closed.
    clientDataReadyView_->drawDataReady(2);
}

void TCPIPController::clientSocketDisconnected()
{
    // Does not run onClientEnable, so when the peer ends the connection networkInputClosed is not
    // called, unlike when the user turns the client off.
    enableClientButton_->setChecked(false);
    clientDataReadyView_->drawDataReady(0);
}

void TCPIPController::clientSocketTimedOut()
{
    // The model closes the client right after this callback and does not send
    // clientSocketDisconnected, so the controls are reset here.
    enableClientButton_->setChecked(false);
    clientDataReadyView_->drawDataReady(0);
}

void TCPIPController::serverSocketConnected()
{
    updateConnections();
}

void TCPIPController::serverSocketDisconnected()
{
    // The model has already dropped its server, so the update below clears the count and sets the
    // indicator to 0.
    enableServerButton_->setChecked(false);
    updateConnections();
}

void TCPIPController::serverSocketTimedOut()
{
    enableServerButton_->setChecked(false);
    updateConnections();
}

void TCPIPController::updateConnections()
{
    // Works out the server's indicator and count from the model alone, so it can be called at any
    // time on the main thread, and repeated calls do no harm.
    if (!model_->serverConnected()) {
        serverDataReadyView_->drawDataReady(0);
        serverConnectionCountField_->clear();
        return;
    }
    const unsigned count = model_->clientsConnected();
    // Listening with nobody connected: the count is left blank instead of showing 0.
    if (count == 0) {
        serverDataReadyView_->drawDataReady(1);
        serverConnectionCountField_->clear();
        return;
    }
    serverConnectionCountField_->setText(QString::number(count));
    // Level 2 needs a client and at least one kind of sentence switched on. Two clients with only
    // AIS ticked show "2" and level 2; with all three unticked the count stays "2" but the level
    // falls to 1.
    const bool transmits
        = model_->serverTransmitGPS() || model_->serverTransmitInstruments() || model_->serverTransmitAIS();
    serverDataReadyView_->drawDataReady(transmits ? 2 : 1);
}

} // namespace marlix
