#include "navinput/GPSController.h"

#include "app/Alert.h"
#include "app/AppController.h"
#include "app/PreferencesController.h"
#include "navinput/GPSMonitorController.h"
#include "navinput/GPSReader.h"
#include "navinput/GPSSettingsController.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

namespace marlix {

namespace {

// The sentence table. A row's minimum counts the fields the handler reads up to the last one
// it cannot do without (the address is field 0); a shorter sentence goes to updateUnknown.
// A row without handler would mean "known, ignored".
constexpr NMEA::Row<GPSController> kSentences[] = {
    { "GGA", &GPSController::updatePositionGGA, 7 },   // ... 6 fix quality (9 altitude optional)
    { "RMC", &GPSController::updatePositionRMC, 9 },   // ... 8 course (10, 11 variation optional)
    { "GLL", &GPSController::updatePositionGLL, 5 },   // lat, N/S, lon, E/W (5 UTC, 6 status: NMEA 2.0)
    { "VTG", &GPSController::updateCourseVTG, 6 },     // 1 true, 3 magnetic, 5 knots
    { "RMB", &GPSController::updateWaypointRMB, 13 },  // ... 12 closing speed
    { "BWC", &GPSController::updateWaypointBWC, 13 },  // ... 12 waypoint name
    { "WPL", &GPSController::updateWaypointWPL, 6 },   // lat, N/S, lon, E/W, name
    { "RTE", &GPSController::updateRouteRTE, 5 },      // count, number, mode, route name
    { "BOD", &GPSController::updateRouteBOD, 6 },      // ... 5 destination (6 origin may be absent)
    { "XTE", &GPSController::updateCrossTrackXTE, 5 }, // ... 3 cross-track, 4 direction
    { "GSV", &GPSController::updateSatelliteGSV, 3 },  // count, number
    { "GSA", &GPSController::updateSatelliteGSA, 3 },  // mode, fix type (15-17 DOP optional)
    { "GSS", &GPSController::updateSatelliteGSS, 3 },  // mode, fix type
    { "APA", &GPSController::updateAutopilotAPA, 0 },
    { "APB", &GPSController::updateAutopilotAPB, 0 },
    { "ZDA", &GPSController::updateTimeZDA, 2 },       // UTC
};

// The sentence identifiers an autopilot-only repeat lets through.
bool isPositionSentence(std::string_view raw)
{
    const std::optional<std::string> id = NMEA::command(raw);
    return id && (*id == "RMC" || *id == "GGA" || *id == "GLL");
}

// The identifiers of a receiver's navigation that the system's own goto replaces.
bool isNavigationSentence(std::string_view raw)
{
    static constexpr std::array<std::string_view, 9> kIds { "RMB", "BWC", "APA", "APB", "XTE", "WPL", "BOD",
        "RTE", "VTG" };
    const std::optional<std::string> id = NMEA::command(raw);
    if (!id)
        return false;
    for (std::string_view k : kIds)
        if (*id == k)
            return true;
    return false;
}

// The text of a sentence buffer up to its cut (the first zero byte).
QString sentenceText(std::string_view sentence)
{
    const std::size_t end = sentence.find('\0');
    const std::string_view text = end == std::string_view::npos ? sentence : sentence.substr(0, end);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A recorded file's lines, without their line ends; none when it cannot be read.
std::optional<std::vector<std::string>> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    std::vector<std::string> lines;
    for (const QByteArray& line : data.split('\n')) {
        std::string text(line.constData(), static_cast<std::size_t>(line.size()));
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        lines.push_back(std::move(text));
    }
    return lines;
}

} // namespace

GPSController::GPSController(QObject* parent)
    : QObject(parent)
    , m_reader(std::make_unique<GPSReader>(*this))
    , m_gpsMonitorController(new GPSMonitorController(this))
{
    m_nmeaDictionary.reserve(std::size(kSentences));
    for (const NMEA::Row<GPSController>& row : kSentences) {
        NMEA::Handler handler;
        if (row.handler) {
            auto member = row.handler;
            handler = [this, member](std::string_view s) { (this->*member)(s); };
        }
        m_nmeaDictionary.insert_or_assign(std::string(row.id), NMEA(std::move(handler), row.minimumFields));
    }
    const auto now = std::chrono::system_clock::now();
    m_positionDate = m_waypointDate = now;
    m_repeatDate.store(now);
    buildPanel();
}

GPSController::~GPSController()
{
    stopReader();
    if (m_panel)
        m_panel->removeEventFilter(this);
}

void GPSController::buildPanel()
{
    m_panel = std::make_unique<QWidget>();
    m_panel->setObjectName(QStringLiteral("gpsPanel"));
    m_panel->setWindowTitle(QStringLiteral("GPS"));
    auto* layout = new QVBoxLayout(m_panel.get());
    m_fixField = new QLabel(m_panel.get());
    m_fixField->setObjectName(QStringLiteral("fixField"));
    layout->addWidget(m_fixField);
    auto* buttons = new QHBoxLayout;
    auto makeButton = [&](const char* name, const char* key, bool checkable) {
        auto* button = new QPushButton(Alert::localizedStringWithKey(QString::fromLatin1(key)), m_panel.get());
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(checkable);
        buttons->addWidget(button);
        return button;
    };
    QPushButton* connectButton = makeButton("connectButton", "NSConnect", false);
    QPushButton* simulateButton = makeButton("simulateButton", "NSSimulate", false);
    QPushButton* fileButton = makeButton("fileButton", "NSNMEAFile", false);
    m_settingsButton = makeButton("settingsButton", "NSSettings", true);
    m_satellitesButton = makeButton("satellitesButton", "NSSatellites", true);
    m_monitorButton = makeButton("monitorButton", "NSMonitor", true);
    layout->addLayout(buttons);
    connect(connectButton, &QPushButton::clicked, this, &GPSController::onGPSConnect);
    connect(simulateButton, &QPushButton::clicked, this, &GPSController::onGPSSimulate);
    connect(fileButton, &QPushButton::clicked, this, &GPSController::onGPSFile);
    connect(m_settingsButton, &QPushButton::toggled, this, [this](bool on) {
        if (!m_gpsSettingsController)
            return;
        on ? m_gpsSettingsController->open() : m_gpsSettingsController->close();
    });
    connect(m_monitorButton, &QPushButton::toggled, this, [this](bool on) {
        on ? m_gpsMonitorController->open() : m_gpsMonitorController->close();
    });
    m_panel->installEventFilter(this);
}

QWidget* GPSController::window() const
{
    return m_panel.get();
}

bool GPSController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel.get() && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

// ---- waking, settings, sleep ----

void GPSController::setGPSSettingsController(GPSSettingsController* controller)
{
    if (m_gpsSettingsController == controller)
        return;
    if (m_gpsSettingsController)
        disconnect(m_gpsSettingsController, nullptr, this, nullptr);
    m_gpsSettingsController = controller;
    if (controller) {
        controller->setPanel(m_panel.get());
        connect(controller, &GPSSettingsController::selectionChanged, this, &GPSController::onGPSSettingsChange);
    }
}

void GPSController::setPreferencesController(PreferencesController* controller)
{
    m_preferencesController = controller;
}

void GPSController::awakeFromNib()
{
    if (AppController* app = AppController::sharedInstance()) {
        if (!m_gpsSettingsController)
            setGPSSettingsController(app->outlets().gpsSettingsController);
        if (!m_preferencesController)
            m_preferencesController = app->outlets().preferencesController;
    }
    loadSettings();
    const auto now = std::chrono::system_clock::now();
    m_positionDate = m_waypointDate = now;
    m_repeatDate.store(now);
    startReader();
}

void GPSController::loadSettings() {}

void GPSController::saveSettings() {}

void GPSController::applicationWillSleep(const Notification&)
{
    closeConnection();
    closePanel();
}

void GPSController::applicationWillWake(const Notification&)
{
    if (connectAtStartupPreference() && settingsCanConnect() && !hasConnection())
        onGPSConnect();
}

bool GPSController::connectAtStartupPreference() const
{
    return m_preferencesController && m_preferencesController->connectGPSAtStartup();
}

bool GPSController::disconnectAtClosePreference() const
{
    return m_preferencesController && m_preferencesController->disconnectGPSAtClose();
}

bool GPSController::settingsCanConnect() const
{
    return m_gpsSettingsController && m_gpsSettingsController->canConnect();
}

bool GPSController::shouldConnectAtStartup() const
{
    return connectAtStartupPreference() && settingsCanConnect() && !hasConnection();
}

// ---- the reader ----

void GPSController::startReader()
{
    if (m_thread)
        return;
    GPSReader* reader = m_reader.get();
    m_thread = ThreadRegistry::shared().start("GPS reader", [reader](std::stop_token stop) { reader->run(stop); });
}

void GPSController::stopReader()
{
    if (!m_thread)
        return;
    m_thread->requestStop();
    m_reader->wake();
    m_thread->join();
    m_thread.reset();
}

std::uint32_t GPSController::threadCommand() const
{
    return m_reader->threadCommand();
}

void GPSController::setThreadCommand(std::uint32_t command)
{
    m_reader->setThreadCommand(command);
}

bool GPSController::hasConnection() const
{
    return m_reader->hasConnection();
}

bool GPSController::hasRepeatConnection() const
{
    return m_reader->hasRepeatConnection();
}

bool GPSController::nmeaFile() const
{
    return m_reader->nmeaFile();
}

// ---- user actions ----

void GPSController::bringPanelForward()
{
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void GPSController::closePanel()
{
    if (m_panel->isVisible())
        m_panel->close();
}

void GPSController::setSettingsButtonsEnabled(bool enabled)
{
    if (!enabled) {
        m_settingsButton->setChecked(false);
        m_satellitesButton->setChecked(false);
    }
    m_settingsButton->setEnabled(enabled);
    m_satellitesButton->setEnabled(enabled);
}

void GPSController::onGPSConnect()
{
    GPSSettingsController* settings = m_gpsSettingsController;
    if (settings && !settings->port().isEmpty() && !settings->rate().isEmpty()) {
        if (!hasConnection()) {
            resetPositionDate();
            resetWaypointDate();
            setThreadCommand(GPSReader::kOpen);
        }
    } else if (!(m_links.tcpClientConnected && m_links.tcpClientConnected())) {
        m_settingsButton->setChecked(true);
        bringPanelForward();
        if (settings)
            settings->open();
    }
    bringPanelForward();
}

void GPSController::onGPSSimulate()
{
    if (!simulate()) {
        if (m_links.simulatorPosition && m_links.setSimulatorPosition && m_links.chartCenter
            && m_links.simulatorPosition() == QPointF(0, 0))
            m_links.setSimulatorPosition(m_links.chartCenter());
        m_simulate.store(true);
        setThreadCommand(GPSReader::kClear);
        setSettingsButtonsEnabled(false);
        if (m_gpsSettingsController)
            m_gpsSettingsController->close();
        if (m_links.closeWaypointPanel)
            m_links.closeWaypointPanel();
        if (m_links.openSimulatorPanel)
            m_links.openSimulatorPanel();
        m_fixField->setStyleSheet(QStringLiteral("color: red"));
        m_fixField->setText(Alert::localizedStringWithKey(QStringLiteral("NSSimulate")));
    }
    bringPanelForward();
}

void GPSController::onGPSFile()
{
    const QString path = QFileDialog::getOpenFileName(m_panel.get(),
        Alert::localizedStringWithKey(QStringLiteral("NSNMEAFile")));
    if (path.isEmpty() || MainQueue::isQuitting())
        return;
    playNMEAFile(path);
}

void GPSController::playNMEAFile(const QString& path)
{
    std::optional<std::vector<std::string>> lines = m_links.linesFromFile ? m_links.linesFromFile(path) : readLines(path);
    m_reader->playLines(lines ? std::move(*lines) : std::vector<std::string>());
}

void GPSController::closeConnection()
{
    if (hasConnection() || (m_gpsSettingsController && m_gpsSettingsController->type() == GPSSettingsController::kIPOnly))
        setThreadCommand(GPSReader::kClose);
    if (simulate())
        setThreadCommand(GPSReader::kCloseAfterSimulation);
}

void GPSController::releaseSerial()
{
    closeConnection();
    closePanel();
}

void GPSController::onGPSSettingsChange()
{
    if (m_gpsSettingsController && m_gpsSettingsController->getGPSSettingsSelection()) {
        resetPositionDate();
        resetWaypointDate();
        setThreadCommand(GPSReader::kOpen);
    }
}

void GPSController::windowWillClose()
{
    if (disconnectAtClosePreference() || simulate())
        closeConnection();
}

void GPSController::onConnectCommand()
{
    if (settingsCanConnect() && !hasConnection())
        simulate() ? onGPSSimulate() : onGPSConnect();
}

void GPSController::onDisconnectCommand()
{
    releaseSerial();
}

void GPSController::connectionClosed()
{
    m_simulate.store(false);
    if (m_links.closeSimulatorPanel)
        m_links.closeSimulatorPanel();
    if (m_links.resetOwnShipDisplay)
        m_links.resetOwnShipDisplay();
    m_fixField->setStyleSheet(QString());
    m_fixField->clear();
    if (m_links.setDataReady)
        m_links.setDataReady(0);

    m_positionOnGPSPoint = QPointF(kNoPosition, kNoPosition);
    if (m_links.setAnchorAlarm)
        m_links.setAnchorAlarm(false);
    if (m_links.plotPosition)
        m_links.plotPosition(m_positionOnGPSPoint);

    m_sog = kMissing;
    m_cog = kMissing;
    m_fix = 0;
    if (m_links.setSog)
        m_links.setSog(kMissing);
    if (m_links.setCog)
        m_links.setCog(kMissing);

    setSettingsButtonsEnabled(true);
    m_utcDate.reset();

    // Shown at once, so that a reconnection's "#### Open" that the reader queued meanwhile
    // comes after it.
    updateMonitor(QStringLiteral("#### Close Port"));
    NotificationCenter::defaultCenter().post(kGPSConnectionClosedNotification);
}

void GPSController::openPortFail(const QString& port)
{
    Alert::openPortFail(m_panel.get(), port);
}

void GPSController::updateMonitor(const QString& text)
{
    m_gpsMonitorController->append(text + QLatin1Char('\n'), false);
}

void GPSController::beep()
{
    if (m_links.beep)
        m_links.beep();
    else
        QApplication::beep();
}

// ---- sentences ----

void GPSController::setRawSentenceFromTCPIP(std::string_view bytes)
{
    setRawSentence(bytes);
}

void GPSController::setRawSentence(std::string_view bytes)
{
    // The same cut to the start character as a line from the port, so leading noise on the
    // link neither hides the sentence nor reaches the other inputs.
    const std::string copy(NMEA::start(bytes));
    processRawSentence(copy);
}

bool GPSController::isKnownSentence(std::string_view sentence) const
{
    return NMEA::nmeaWithData(sentence, &m_nmeaDictionary) != nullptr;
}

void GPSController::processRawSentence(std::string_view raw)
{
    if (raw.empty())
        return;
    sendRepeat(raw);
    if (m_links.aisRawSentence)
        m_links.aisRawSentence(raw);
    if (m_links.instrumentsRawSentence)
        m_links.instrumentsRawSentence(raw);

    std::string buffer(raw);
    buffer.push_back('\0');
    if (!NMEA::checkSumValid(buffer, true))
        return;
    const std::optional<std::string> prefix = NMEA::prefix(buffer);
    if (!prefix || *prefix == "P")
        return;

    const std::string_view sentence(buffer);
    const NMEA* entry = NMEA::nmeaWithData(sentence, &m_nmeaDictionary);
    const bool known = entry && entry->accepts(sentence);
    if (known && !entry->selector())
        return; // known, ignored
    // The handler runs on the main thread and the reader waits for it; at quit it does not
    // run at all.
    (void)MainQueue::sync([&] {
        if (known)
            entry->selector()(sentence);
        else
            updateUnknown(sentence);
    });
}

// ---- repeat output ----

bool GPSController::shouldRepeat(std::string_view raw) const
{
    if (!(m_links.runsOwnGoto && m_links.runsOwnGoto()))
        return true;
    return !isNavigationSentence(raw);
}

void GPSController::sendRepeat(std::string_view raw)
{
    GPSSettingsController* settings = m_gpsSettingsController;
    // Without a repeat port there is nothing to repeat to, and no need to ask the boxes.
    if (settings && !settings->repeatPort().isEmpty()) {
        // (Asked only when there is an instruments input to repeat through: the answer
        // comes from the main thread.)
        const bool toInstruments = m_links.instrumentsRepeat && settings->repeatToInstruments();
        std::shared_ptr<Serial> port = toInstruments ? nullptr : m_reader->repeatSerialPort();
        const bool open = toInstruments ? (m_links.instrumentsConnected && m_links.instrumentsConnected())
                                        : (port && port->isOpen());
        if (open && (!settings->autopilotOnly() || isPositionSentence(raw)) && shouldRepeat(raw)) {
            if (toInstruments)
                m_links.instrumentsRepeat(raw);
            else
                port->writePort(raw);
        }
    }
    autopilotPass();
}

void GPSController::autopilotPass()
{
    // The autopilot sentences are built from the system's own goto and route, which the
    // waypoint and route controllers will provide.
}

// ---- handlers ----

void GPSController::handled(std::string_view sentence)
{
    if (m_links.setDataReady)
        m_links.setDataReady(2);
    updateMonitor(sentence, true);
}

void GPSController::updateMonitor(std::string_view sentence, bool processed)
{
    if (!m_gpsMonitorController->start())
        return;
    QString text = sentenceText(sentence);
    GPSSettingsController* settings = m_gpsSettingsController;
    const bool repeated = settings && (hasRepeatConnection() || settings->repeatToInstruments())
        && shouldRepeat(sentence) && !settings->autopilotOnly();
    if (repeated)
        text = QLatin1Char('[') + text + QLatin1Char(']');
    m_gpsMonitorController->append(text + QLatin1Char('\n'), processed);
}

void GPSController::updateUnknown(std::string_view sentence)
{
    if (sentence.empty() || (sentence.front() != '$' && sentence.front() != '!'))
        return;
    if (m_links.setDataReady)
        m_links.setDataReady(1);
    updateMonitor(sentence, false);
}

// The fields of each sentence are read by the own-ship handlers; until they are there, each
// handler takes the common steps only.
void GPSController::updatePositionGGA(std::string_view sentence) { handled(sentence); }
void GPSController::updatePositionRMC(std::string_view sentence) { handled(sentence); }
void GPSController::updatePositionGLL(std::string_view sentence) { handled(sentence); }
void GPSController::updateCourseVTG(std::string_view sentence) { handled(sentence); }
void GPSController::updateWaypointRMB(std::string_view sentence) { handled(sentence); }
void GPSController::updateWaypointBWC(std::string_view sentence) { handled(sentence); }
void GPSController::updateWaypointWPL(std::string_view sentence) { handled(sentence); }
void GPSController::updateRouteRTE(std::string_view sentence) { handled(sentence); }
void GPSController::updateRouteBOD(std::string_view sentence) { handled(sentence); }
void GPSController::updateCrossTrackXTE(std::string_view sentence) { handled(sentence); }
void GPSController::updateSatelliteGSV(std::string_view sentence) { handled(sentence); }
void GPSController::updateSatelliteGSA(std::string_view sentence) { handled(sentence); }
void GPSController::updateSatelliteGSS(std::string_view sentence) { handled(sentence); }
void GPSController::updateAutopilotAPA(std::string_view sentence) { handled(sentence); }
void GPSController::updateAutopilotAPB(std::string_view sentence) { handled(sentence); }
void GPSController::updateTimeZDA(std::string_view sentence) { handled(sentence); }

} // namespace marlix
