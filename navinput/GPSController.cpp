#include "navinput/GPSController.h"

#include "core/Alert.h"
#include "core/NavMath.h"
#include "core/Preferences.h"
#include "navinput/GPSMonitorController.h"
#include "navinput/GPSNotification.h"
#include "navinput/GPSReader.h"
#include "navinput/GPSSettingsController.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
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

#include <algorithm>
#include <array>
#include <climits>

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
    : WindowController(parent)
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

void GPSController::awakeFromNib()
{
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
    return m_preferences && m_preferences->connectGPSAtStartup();
}

bool GPSController::disconnectAtClosePreference() const
{
    return m_preferences && m_preferences->disconnectGPSAtClose();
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

    m_positionOnGPSPoint = noPosition<QPointF>();
    if (m_links.setAnchorAlarm)
        m_links.setAnchorAlarm(false);
    for (const auto& plot : { m_links.chartPlotPosition, m_links.trackPlotPosition, m_links.aisPlotPosition,
             m_links.instrumentsPlotPosition })
        if (plot)
            plot(m_positionOnGPSPoint);
    m_cogDamper.reset();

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
// ---- sentence handlers ----

namespace {

std::optional<std::string> fieldOf(std::string_view sentence, std::uint32_t index)
{
    return NMEA::parse(sentence, index);
}

bool isEmpty(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

// A number field in the C locale; none for empty or malformed text (a garbage field is not
// read as 0, which would pass for a real value).
std::optional<double> numberOf(const std::optional<std::string>& text)
{
    if (isEmpty(text))
        return std::nullopt;
    double value = 0.0;
    if (!parseDouble(*text, value))
        return std::nullopt;
    return value;
}

int intOf(const std::string& text)
{
    long long value = 0;
    if (parseInt(text, value) && value >= INT_MIN && value <= INT_MAX)
        return static_cast<int>(value);
    double real = 0.0;
    if (parseDouble(text, real) && real >= INT_MIN && real <= INT_MAX)
        return static_cast<int>(real);
    return 0;
}

QString qs(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

QString localized(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

} // namespace

void GPSController::setPosition(const std::optional<std::string>& utc, const std::optional<std::string>& latitude,
    const std::optional<std::string>& northSouth, const std::optional<std::string>& longitude,
    const std::optional<std::string>& eastWest, const std::optional<std::string>& status,
    const std::optional<std::string>& altitude)
{
    if (isEmpty(status))
        m_fix = 1;
    else if ((*status)[0] == 'A')
        m_fix = 1;
    else if ((*status)[0] == 'V')
        m_fix = 0;
    else
        m_fix = static_cast<std::uint32_t>(std::max(0, intOf(*status)));

    if (utc && utc->size() > 5) {
        const std::string time = NMEA::formatUtcToLocal(*utc);
        if (!time.empty()) {
            if (m_links.showUtc)
                m_links.showUtc(QString::fromStdString(time));
            setDateFromUtc(*utc);
        }
    }

    if (const std::optional<double> metres = numberOf(altitude); metres && m_links.setAltitude)
        m_links.setAltitude(static_cast<float>(*metres * 3.28084));

    if (isEmpty(latitude) || isEmpty(longitude) || m_fix == 0) {
        m_positionOnGPSPoint = noPosition<QPointF>();
        return;
    }
    const float x = NMEA::position(*longitude, eastWest.value_or(std::string()));
    const float y = NMEA::position(*latitude, northSouth.value_or(std::string()));
    // One bad coordinate makes the whole position unknown: half a position must not pass for
    // a known one to the watches that read it later.
    if (!(x > -180.0f && x < 180.0f && y > -90.0f && y < 90.0f)) {
        m_positionOnGPSPoint = noPosition<QPointF>();
        return;
    }
    const QPointF position(x, y);
    m_positionOnGPSPoint = position;

    GPSNotification::postGPSPosition(position, m_sog, m_cog, kMissing);
    if (!simulate() && m_links.setSimulatorPosition)
        m_links.setSimulatorPosition(position);
    if (m_links.aisPlotPosition)
        m_links.aisPlotPosition(position);
    if (m_links.chartPlotPosition)
        m_links.chartPlotPosition(position);
    if (m_links.instrumentsPlotPosition)
        m_links.instrumentsPlotPosition(position);
    if (m_links.showPosition)
        m_links.showPosition(position);
    resetPositionDate();
    if (m_links.checkAnchorAlarm)
        m_links.checkAnchorAlarm(position);
    if (m_links.trackPlotPosition)
        m_links.trackPlotPosition(position);
    if (m_links.trackCapture && m_links.trackCapture() && m_links.createTrackFromGPS) {
        GPSLinks::TrackPoint point;
        point.position = position;
        point.cog = m_cog;
        point.sog = m_sog;
        if (m_links.instrumentReadings) {
            const GPSLinks::InstrumentReadings r = m_links.instrumentReadings();
            point.heading = r.heading;
            point.speed = r.speed;
            point.depth = r.depth;
            point.temperature = r.temperature;
            point.windAngle = r.windAngle;
            point.windSpeed = r.windSpeed;
        }
        point.interval = m_links.trackCaptureInterval ? m_links.trackCaptureInterval() : 0.0;
        m_links.createTrackFromGPS(point);
    }
}

void GPSController::setCogSog(const std::optional<std::string>& course, const std::optional<std::string>& speed)
{
    if (const std::optional<double> knots = numberOf(speed)) {
        m_sog = static_cast<float>(*knots);
        if (m_sog >= 0.0f) {
            if (m_links.showSpeed)
                m_links.showSpeed(m_sog);
            if (m_links.setSog)
                m_links.setSog(m_sog);
            if (!simulate() && m_links.setSimulatorSpeed)
                m_links.setSimulatorSpeed(m_sog);
        }
    }
    const std::optional<double> degrees = numberOf(course);
    if (!degrees || m_sog < kMinimumCourseSpeed)
        return;

    if (m_links.setVariation)
        m_links.setVariation(m_preferences ? m_preferences->compassVariation(false) : 0.0f);

    m_rawCog = static_cast<float>(*degrees);
    m_cog = m_cogDamper.averageCourse(m_rawCog);
    if (!(m_cog >= 0.0f && m_cog <= 360.0f))
        return;

    if (m_links.showCourse)
        m_links.showCourse(m_cog);
    if (m_links.setCog)
        m_links.setCog(m_cog);
    if (m_links.compassHeading)
        m_links.compassHeading(static_cast<int>(m_cog));

    const std::optional<QPointF> gotoPosition
        = m_links.gotoWaypointPosition ? m_links.gotoWaypointPosition() : std::nullopt;
    if (!gotoPosition || !hasPosition() || *gotoPosition == m_positionOnGPSPoint) {
        if (m_links.compassCourse)
            m_links.compassCourse(static_cast<int>(kMissing));
        if (m_links.compassXte)
            m_links.compassXte(kMissing);
    } else {
        if (m_links.compassCourse && m_links.bearingToWaypoint)
            m_links.compassCourse(static_cast<int>(m_links.bearingToWaypoint()));
        if (m_links.compassXte && m_links.crossTrackToWaypoint)
            m_links.compassXte(m_links.crossTrackToWaypoint());
    }

    if (!simulate() && m_links.setSimulatorHeading)
        m_links.setSimulatorHeading(m_cog);
}

void GPSController::setDateFromUtc(std::string_view utc)
{
    const auto now = std::chrono::system_clock::now();
    const std::chrono::sys_seconds d
        = NMEA::dateFromUtc(utc, now).value_or(std::chrono::floor<std::chrono::seconds>(now));
    // A time half a day away from the last one is a receiver's glitch, not the date moving on.
    if (m_utcDate && std::chrono::abs(d - *m_utcDate) > std::chrono::seconds(43200))
        return;
    m_utcDate = d;
    m_utcTime = std::string(utc.substr(0, utc.find('\0')));
}

void GPSController::setWaypoint(const std::string& name, const std::string& latitude, const std::string& northSouth,
    const std::string& longitude, const std::string& eastWest, const std::optional<std::string>& bearing,
    const std::optional<std::string>& distance, const std::optional<QString>& vmg, bool active)
{
    const bool follows = m_links.gotoActive && m_links.gotoActive();
    if (!name.empty() && follows) {
        const float x = NMEA::position(longitude, eastWest);
        const float y = NMEA::position(latitude, northSouth);
        if (!(x > -180.0f && x < 180.0f && y > -90.0f && y < 90.0f))
            return;
        if (m_links.createWaypointFromGPS)
            m_links.createWaypointFromGPS(QString::fromStdString(name), QPointF(x, y), QString(), active);
        if (!active)
            return;
    } else {
        if (!active)
            return;
        if (m_links.cancelWaypointFromGPS)
            m_links.cancelWaypointFromGPS();
    }
    if (m_links.showWaypoint)
        m_links.showWaypoint(QString::fromStdString(name), qs(distance), qs(bearing), vmg.value_or(QString()));
    resetWaypointDate();
}

void GPSController::updatePositionGGA(std::string_view sentence)
{
    handled(sentence);
    setPosition(fieldOf(sentence, 1), fieldOf(sentence, 2), fieldOf(sentence, 3), fieldOf(sentence, 4),
        fieldOf(sentence, 5), fieldOf(sentence, 6), fieldOf(sentence, 9));
}

void GPSController::updatePositionRMC(std::string_view sentence)
{
    handled(sentence);
    double variation = numberOf(fieldOf(sentence, 10)).value_or(0.0);
    const std::optional<std::string> side = fieldOf(sentence, 11);
    if (side && !side->empty() && (*side)[0] == 'W')
        variation = -variation;
    // Without a variation in the sentence, the magnetic model gives one at the previous fix.
    if (variation == 0.0 && hasPosition())
        variation = NavMath::variationForPoint(NavPoint { m_positionOnGPSPoint.x(), m_positionOnGPSPoint.y() });
    if (m_preferences)
        m_preferences->setCompassVariation(true, static_cast<float>(variation));
    setPosition(fieldOf(sentence, 1), fieldOf(sentence, 3), fieldOf(sentence, 4), fieldOf(sentence, 5),
        fieldOf(sentence, 6), fieldOf(sentence, 2), std::nullopt);
    setCogSog(fieldOf(sentence, 8), fieldOf(sentence, 7));
}

void GPSController::updatePositionGLL(std::string_view sentence)
{
    handled(sentence);
    setPosition(fieldOf(sentence, 5), fieldOf(sentence, 1), fieldOf(sentence, 2), fieldOf(sentence, 3),
        fieldOf(sentence, 4), fieldOf(sentence, 6), std::nullopt);
}

void GPSController::updateCourseVTG(std::string_view sentence)
{
    handled(sentence);
    std::optional<std::string> course = fieldOf(sentence, 1);
    if (isEmpty(course)) {
        course = fieldOf(sentence, 3);
        if (const std::optional<double> magnetic = numberOf(course)) {
            const float variation = m_preferences ? m_preferences->compassVariation(true) : 0.0f;
            course = format("%.1f", static_cast<double>(NavMath::trueBearing(*magnetic, variation)));
        }
    }
    setCogSog(course, fieldOf(sentence, 5));
}

void GPSController::updateWaypointRMB(std::string_view sentence)
{
    handled(sentence);
    if (m_links.setWaypointXte)
        m_links.setWaypointXte(qs(fieldOf(sentence, 2)), qs(fieldOf(sentence, 3)));
    setWaypoint(NMEA::field(sentence, 5), NMEA::field(sentence, 6), NMEA::field(sentence, 7),
        NMEA::field(sentence, 8), NMEA::field(sentence, 9), fieldOf(sentence, 11), fieldOf(sentence, 10),
        qs(fieldOf(sentence, 12)), true);
}

void GPSController::updateWaypointBWC(std::string_view sentence)
{
    handled(sentence);
    const QString vmg = m_links.waypointVmg ? m_links.waypointVmg() : QString();
    setWaypoint(NMEA::field(sentence, 12), NMEA::field(sentence, 2), NMEA::field(sentence, 3),
        NMEA::field(sentence, 4), NMEA::field(sentence, 5), fieldOf(sentence, 6), fieldOf(sentence, 10), vmg, true);
}

void GPSController::updateWaypointWPL(std::string_view sentence)
{
    handled(sentence);
    setWaypoint(NMEA::field(sentence, 5), NMEA::field(sentence, 1), NMEA::field(sentence, 2),
        NMEA::field(sentence, 3), NMEA::field(sentence, 4), std::nullopt, std::nullopt, std::nullopt, false);
}

void GPSController::updateRouteRTE(std::string_view sentence)
{
    handled(sentence);
    if (!m_links.gotoActive || !m_links.gotoActive())
        return;
    const std::string mode = NMEA::field(sentence, 3);
    if (mode.size() != 1 || (mode[0] != 'c' && mode[0] != 'C'))
        return;
    const int count = intOf(NMEA::field(sentence, 1));
    const int number = intOf(NMEA::field(sentence, 2));
    if (number == 1)
        m_routeWaypointNames.emplace();
    if (!m_routeWaypointNames)
        return;
    const std::size_t fields = NMEA::count(sentence);
    for (std::uint32_t i = 5; i < fields; ++i)
        m_routeWaypointNames->push_back(qs(fieldOf(sentence, i)));
    if (number == count) {
        if (m_routeWaypointNames->size() >= 2 && m_links.createRouteFromGPS) {
            const QString route = qs(fieldOf(sentence, 4));
            for (std::size_t i = 0; i < m_routeWaypointNames->size(); ++i)
                m_links.createRouteFromGPS(route, static_cast<int>(i), (*m_routeWaypointNames)[i]);
        }
        m_routeWaypointNames.reset();
    }
}

void GPSController::updateRouteBOD(std::string_view sentence)
{
    handled(sentence);
    if (m_links.gotoActive && m_links.gotoActive() && m_links.setActiveRouteWaypointsFromGPS)
        m_links.setActiveRouteWaypointsFromGPS(qs(fieldOf(sentence, 6)), qs(fieldOf(sentence, 5)));
}

void GPSController::updateCrossTrackXTE(std::string_view sentence)
{
    handled(sentence);
    if (m_links.setWaypointXte)
        m_links.setWaypointXte(qs(fieldOf(sentence, 3)), qs(fieldOf(sentence, 4)));
}

void GPSController::updateSatelliteGSV(std::string_view sentence)
{
    handled(sentence);
    const std::string total = NMEA::field(sentence, 1);
    const std::string number = NMEA::field(sentence, 2);
    if (total.empty() || number.empty())
        return;
    const int n = intOf(number);
    if (n == 1 && m_links.clearSatellites)
        m_links.clearSatellites();
    for (std::uint32_t k = 0; k < 4; ++k) {
        std::string values[4];
        bool complete = true;
        for (std::uint32_t j = 0; j < 4; ++j) {
            values[j] = NMEA::field(sentence, 4 + 4 * k + j);
            complete = complete && !values[j].empty();
        }
        const long long slot = (static_cast<long long>(n) - 1) * 4 + k;
        if (complete && slot >= 0 && slot < kSatelliteSlots && m_links.setSatellite)
            m_links.setSatellite(static_cast<int>(slot), intOf(values[0]), intOf(values[1]), intOf(values[2]),
                intOf(values[3]));
    }
    if (n == intOf(total) && m_links.updateSatellites)
        m_links.updateSatellites();
}

void GPSController::updateSatelliteGSA(std::string_view sentence)
{
    handled(sentence);
    const std::optional<std::string> mode = fieldOf(sentence, 1);
    const std::optional<std::string> type = fieldOf(sentence, 2);
    if (!mode || !type)
        return;
    const QString modeText = localized(!mode->empty() && (*mode)[0] == 'A' ? "NSAuto" : "NSManual");
    QString typeText;
    if (!type->empty()) {
        const int value = intOf(*type);
        if (value == 2) {
            typeText = localized("NS2D");
        } else if (value == 3) {
            typeText = localized("NS3D");
        } else {
            typeText = localized("NSNoFix");
            m_fix = 0;
        }
    }
    const QString quality = localized(m_fix == 1 ? "NSGPS" : m_fix == 2 ? "NSDGPS" : "NSInvalid");
    if (m_fix == 0) {
        m_fixField->setText(quality + QLatin1Char('-') + typeText);
        m_fixField->setStyleSheet(QStringLiteral("color: red"));
    } else {
        m_fixField->setText(quality + QLatin1Char('-') + modeText + QLatin1Char('-') + typeText);
        m_fixField->setStyleSheet(QString());
    }
    if (m_links.setDop)
        m_links.setDop(static_cast<float>(numberOf(fieldOf(sentence, 15)).value_or(0.0)),
            static_cast<float>(numberOf(fieldOf(sentence, 16)).value_or(0.0)),
            static_cast<float>(numberOf(fieldOf(sentence, 17)).value_or(0.0)));
}

void GPSController::updateSatelliteGSS(std::string_view sentence)
{
    handled(sentence);
    const std::optional<std::string> mode = fieldOf(sentence, 1);
    const std::optional<std::string> type = fieldOf(sentence, 2);
    if (mode && type) {
        const QString modeText = localized(!mode->empty() && (*mode)[0] == 'A' ? "NSAuto" : "NSManual");
        QString typeText;
        if (!type->empty()) {
            const int value = intOf(*type);
            if (value == 2 || value == 3) {
                typeText = localized(value == 2 ? "NS2D" : "NS3D");
                m_fix = 1;
            } else {
                typeText = localized("NSNoFix");
            }
        }
        m_fixField->setText(typeText.isEmpty() ? modeText : modeText + QStringLiteral(" - ") + typeText);
        m_fixField->setStyleSheet(QString());
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::string number = NMEA::field(sentence, 3 + i);
        if (!number.empty() && m_links.setSatellite)
            m_links.setSatellite(static_cast<int>(i), intOf(number), -1, 0, 60);
    }
    if (m_links.updateSatellites)
        m_links.updateSatellites();
}

void GPSController::updateAutopilotAPA(std::string_view sentence) { handled(sentence); }
void GPSController::updateAutopilotAPB(std::string_view sentence) { handled(sentence); }

void GPSController::updateTimeZDA(std::string_view sentence)
{
    handled(sentence);
    const std::string utc = NMEA::field(sentence, 1);
    if (utc.empty() || !m_links.showUtc)
        return;
    const std::string time = NMEA::formatUtcToLocal(utc);
    if (!time.empty())
        m_links.showUtc(QString::fromStdString(time));
}

} // namespace marlix
