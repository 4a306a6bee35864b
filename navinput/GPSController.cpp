/*
 * Takes the lines of a GPS receiver, from a port, a recorded file or the network, and turns them
 * into own-ship state, panel text and calls to the rest of the program. processRawSentence is the
 * way in: it repeats the line, checks it, looks its identifier up in one table and posts the
 * handler to the main thread. Handlers read their fields and report through links_, where
 * withPanel has put the panel's part ahead of the outside one for the links it wraps. Two timers
 * watch for silence by dates that accepted data resets. The reader thread works on posted commands
 * and is joined before the controller goes.
 */
#include "navinput/GPSController.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSCompassView.h"
#include "core/NSPositionFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NavMath.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/PanelFields.h"
#include "core/Preferences.h"
#include "core/UnitsModel.h"
#include "navinput/GPSMonitorController.h"
#include "navinput/GPSNotification.h"
#include "navinput/GPSReader.h"
#include "navinput/GPSSatelliteController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/GPSWaypointController.h"
#include "navinput/NMEASimulator.h"
#include "navinput/RecordedNMEAFile.h"
#include "navinput/GPSSettingsController.h"
#include "platform/Bundle.h"
#include "platform/FilePanels.h"
#include "platform/Format.h"
#include "platform/MainQueue.h"
#include "platform/NSDataReadyView.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenPlacement.h"
#include "platform/SystemSound.h"
#include "platform/ThreadRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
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
    // VTG is in the list although it names no waypoint: the sentences of the own goto include a
    // VTG, so letting the receiver's through as well would give the autopilot two courses that can
    // differ.
    static constexpr std::array<std::string_view, 9> kIds { "RMB", "BWC", "APA", "APB", "XTE", "WPL", "BOD",
        "RTE", "VTG" };
    const std::optional<std::string> id = NMEA::command(raw);
    // A line whose identifier cannot be read counts as no navigation sentence, so shouldRepeat
    // lets it pass.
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
    // A handed-on buffer can hold bytes after the zero that ends its text, and they must not reach
    // the monitor. Latin-1 turns each byte into one character, so a garbled line still shows
    // instead of failing to decode.
    const std::size_t end = sentence.find('\0');
    const std::string_view text = end == std::string_view::npos ? sentence : sentence.substr(0, end);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The order of the body matters: the sentence table and the panel come first, the menu items and
// timers next, and the links last. Timers are only set up here. They start in awakeFromNib
// together with the reader, so no line is read and no watch fires while the object is half built.
GPSController::GPSController(QObject* parent)
    : WindowController(parent)
    , reader_(std::make_unique<GPSReader>(*this))
    , gpsMonitorController_(new GPSMonitorController(this))
    , gpsSatelliteController_(new GPSSatelliteController(this))
    , latitudePositionFormatter_(std::make_unique<NSPositionFormatter>(NSPositionFormatter::latitude))
    , longitudePositionFormatter_(std::make_unique<NSPositionFormatter>(NSPositionFormatter::longitude))
    , cogFormatter_(std::make_unique<NSCogFormatter>())
    , sogFormatter_(std::make_unique<NSSogFormatter>())
    , clock_([] { return std::chrono::system_clock::now(); })
{
    latitudePositionFormatter_->setAlign(true);
    longitudePositionFormatter_->setAlign(true);
    nmeaDictionary_.reserve(std::size(kSentences));
    // The table is filled once, here. processRawSentence passes pointers to its entries along to
    // the main thread, so an entry removed or replaced later would be pulled from under a handler
    // that is still waiting. Each stored handler binds this controller, and must not be called
    // after it is gone.
    for (const NMEA::Row<GPSController>& row : kSentences) {
        NMEA::Handler handler;
        if (row.handler) {
            auto member = row.handler;
            handler = [this, member](std::string_view s) { (this->*member)(s); };
        }
        nmeaDictionary_.insert_or_assign(std::string(row.id), NMEA(std::move(handler), row.minimumFields));
    }
    const auto now = std::chrono::system_clock::now();
    positionDate_ = waypointDate_ = now;
    repeatDate_.store(now);
    buildPanel();
    gpsSatelliteController_->setPanel(panel_.get());
    // The monitor hangs on the panel's left, the satellites on its right, the settings below.
    keepBeside(gpsMonitorController_->monitorView(), panel_.get(), Side::left);
    const auto makeItem = [this](const char* name, const char* key) {
        auto* item = new QAction(Alert::localizedStringWithKey(QString::fromLatin1(key)), this);
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    gpsConnectMenuItem_ = makeItem("gpsConnectMenuItem", "NSGPSConnectMenu");
    connect(gpsConnectMenuItem_, &QAction::triggered, this, &GPSController::onGPSConnect);
    gpsSimulateMenuItem_ = makeItem("gpsSimulateMenuItem", "NSSimulateMenu");
    connect(gpsSimulateMenuItem_, &QAction::triggered, this, &GPSController::onGPSSimulate);
    gpsFileMenuItem_ = makeItem("gpsFileMenuItem", "NSGPSFileMenu");
    gpsFileMenuItem_->setCheckable(true);
    connect(gpsFileMenuItem_, &QAction::triggered, this, &GPSController::onGPSFile);
    gpsInfoMenuItem_ = makeItem("gpsInfoMenuItem", "NSGPSInfoMenu");
    connect(gpsInfoMenuItem_, &QAction::triggered, this, &GPSController::onGPSInfo);
    gpsAnchorAlarmMenuItem_ = makeItem("gpsAnchorAlarmMenuItem", "NSGPSAnchorAlarmMenu");
    gpsAnchorAlarmMenuItem_->setCheckable(true);
    connect(gpsAnchorAlarmMenuItem_, &QAction::triggered, this, &GPSController::onGPSAnchorAlarm);

    positionWatch_ = new QTimer(this);
    positionWatch_->setInterval(kPositionWatchPeriod);
    connect(positionWatch_, &QTimer::timeout, this, &GPSController::positionTimer);
    waypointWatch_ = new QTimer(this);
    waypointWatch_->setInterval(kWaypointWatchPeriod);
    connect(waypointWatch_, &QTimer::timeout, this, &GPSController::waypointTimer);
    anchorRepeatTimer_ = new QTimer(this);
    // A single shot, because anchorAlarmSound starts it again after each sounding while
    // repeatAnchorAlarm_ holds. Clearing the flag is then enough to end the chain after at most
    // one more sound, and stopping the timer ends it at once.
    anchorRepeatTimer_->setSingleShot(true);
    anchorRepeatTimer_->setInterval(kAnchorRepeat);
    connect(anchorRepeatTimer_, &QTimer::timeout, this, &GPSController::anchorAlarmSound);
    playSound_ = [](const QString& name) { SystemSound::play(name); };
    speak_ = [](const QString& key) { Alert::speakMessageWithKey(key); };
    // Even with nothing linked, the panel's own parts must be in place, so the empty set goes
    // through setLinks as well. It has to follow buildPanel, since the wrapped links write to the
    // panel's fields.
    setLinks(GPSLinks());
}

// Keeps the links as given apart from the wrapped ones. Wrapping links_ a second time would run
// the panel's part twice for each call, so a new wrap has to start from outside_. The snapshot is
// published at once because the next autopilot pass may depend on what the new links report.
void GPSController::setLinks(GPSLinks links)
{
    outside_ = std::move(links);
    links_ = withPanel(outside_);
    publishAutopilotSnapshot();
}

// Starts from a copy, so a link that is not wrapped here passes through unchanged. Each wrapper
// holds the outside function by value and tests it before the call, so an unset link still updates
// the panel. After this the wrapped links are never empty, and a test such as "if
// (links_.showPosition)" succeeds even with no outside receiver.
GPSLinks GPSController::withPanel(const GPSLinks& given)
{
    GPSLinks l = given;
    // Each seam: the panel first, then whoever else was linked.
    l.showPosition = [this, next = given.showPosition](QPointF position) {
        // This is the controller's own method, not the link of the same name. Calling
        // links_.showPosition here would come back into this wrapper without end; the same goes
        // for checkAnchorAlarm, setAnchorAlarm and resetOwnShipDisplay below.
        showPosition(position);
        if (next)
            next(position);
    };
    l.showSpeed = [this, next = given.showSpeed](float knots) {
        sogField_->setText(sogFormatter_->stringForObjectValue(QVariant(knots)).value_or(QString()));
        if (next)
            next(knots);
    };
    l.showCourse = [this, next = given.showCourse](float degrees) {
        cogField_->setText(cogFormatter_->stringForObjectValue(QVariant(degrees)).value_or(QString()));
        if (next)
            next(degrees);
    };
    l.showUtc = [this, next = given.showUtc](const QString& time) {
        utcField_->setText(time);
        if (next)
            next(time);
    };
    l.setVariation = [this, next = given.setVariation](float degrees) {
        cogFormatter_->setVariation(degrees);
        compassView_->setVariation(degrees);
        if (next)
            next(degrees);
    };
    l.compassHeading = [this, next = given.compassHeading](int degrees) {
        compassView_->setHeading(degrees);
        if (next)
            next(degrees);
    };
    l.compassCourse = [this, next = given.compassCourse](int degrees) {
        compassView_->setCourse(degrees);
        if (next)
            next(degrees);
    };
    l.compassXte = [this, next = given.compassXte](float nauticalMiles) {
        compassView_->setXte(nauticalMiles);
        if (next)
            next(nauticalMiles);
    };
    l.setAltitude = [this, next = given.setAltitude](float feet) {
        gpsSatelliteController_->setAltitude(feet);
        if (next)
            next(feet);
    };
    l.clearSatellites = [this, next = given.clearSatellites] {
        gpsSatelliteController_->clear();
        if (next)
            next();
    };
    l.setSatellite = [this, next = given.setSatellite](int slot, int number, int elevation, int azimuth, int snr) {
        gpsSatelliteController_->setSatellite(slot, number, elevation, azimuth, snr);
        if (next)
            next(slot, number, elevation, azimuth, snr);
    };
    l.updateSatellites = [this, next = given.updateSatellites] {
        gpsSatelliteController_->update();
        if (next)
            next();
    };
    l.setDop = [this, next = given.setDop](float pdop, float hdop, float vdop) {
        gpsSatelliteController_->setDop(pdop, hdop, vdop);
        if (next)
            next(pdop, hdop, vdop);
    };
    l.checkAnchorAlarm = [this, next = given.checkAnchorAlarm](QPointF position) {
        checkAnchorAlarm(position);
        if (next)
            next(position);
    };
    l.setAnchorAlarm = [this, next = given.setAnchorAlarm](bool armed) {
        setAnchorAlarm(armed);
        if (next)
            next(armed);
    };
    l.resetOwnShipDisplay = [this, next = given.resetOwnShipDisplay] {
        resetOwnShipDisplay();
        if (next)
            next();
    };
    return l;
}

// An empty clock restores the system clock, so clock_ can be called without a test. The repeat
// date is set again because a date taken from the former clock cannot be compared with the new
// one.
void GPSController::setClock(Clock clock)
{
    clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
    resetRepeatDate();
}

// Tells whether a menu item may be chosen now. The three sources exclude one another: a simulation
// can start only without a connection or a playing file, and connecting is off while simulating.
// An item that is not one of this controller's is left enabled.
bool GPSController::validateMenuItem(const QAction* item) const
{
    const bool canConnect = settingsCanConnect();
    if (item == gpsConnectMenuItem_)
        return (canConnect || (links_.tcpClientConnected && links_.tcpClientConnected())) && !simulate();
    if (item == gpsSimulateMenuItem_)
        return !hasConnection() && !nmeaFile();
    if (item == gpsFileMenuItem_) {
        // Checked while a file plays: choosing it then stops the file.
        gpsFileMenuItem_->setChecked(nmeaFile());
        return nmeaFile() || !simulate();
    }
    // The order of the tests matters: canConnect is true only when there is a settings controller,
    // so the type can be read at the end without another null test.
    if (item == gpsInfoMenuItem_)
        return canConnect && !simulate() && !nmeaFile() && gpsSettingsController_->type() <= GPSSettingsController::kSiRF;
    if (item == gpsAnchorAlarmMenuItem_)
        return isKnown(instrumentsPosition());
    return true;
}

QPointF GPSController::instrumentsPosition() const
{
    return links_.instrumentsPosition ? links_.instrumentsPosition() : noPosition<QPointF>();
}

// The reader thread calls back into this object, so it is joined before anything else is torn
// down. Members are destroyed only after this body, which is too late to stop a thread that still
// uses them.
GPSController::~GPSController()
{
    stopReader();
    // The IP-only no-fix alert has no parent to take it along.
    if (positionAlert_ && !positionAlert_->parent())
        delete positionAlert_.data();
    if (panel_)
        panel_->removeEventFilter(this);
}

// Builds the panel without a parent, so the controller's unique_ptr owns it and its child widgets
// go with it. The drawer buttons act on toggled rather than clicked: setChecked from code, as in
// onGPSConnect or setSettingsButtonsEnabled, then opens or closes the drawer just as a click does.
void GPSController::buildPanel()
{
    panel_ = std::make_unique<QWidget>();
    panel_->setObjectName(QStringLiteral("gpsPanel"));
    panel_->setWindowTitle(QStringLiteral("GPS"));
    auto* layout = new QVBoxLayout(panel_.get());
    PanelFieldGrid grid(panel_.get(), 160); // room for a fix text ("DGPS-Auto-3D") and a longitude
    grid.add("utc", "NSUTC", utcLabelField_, utcField_);
    grid.add("latitude", "NSLatitude", latitudeLabelField_, latitudeField_);
    grid.add("longitude", "NSLongitude", longitudeLabelField_, longitudeField_);
    grid.add("cog", "NSCOG", cogLabelField_, cogField_);
    grid.add("sog", "NSSOG", sogLabelField_, sogField_);
    grid.add("fix", "NSFix", fixLabelField_, fixField_);
    layout->addLayout(grid.layout());

    compassView_ = addPanelCompassView(layout, panel_.get());

    auto* top = new QHBoxLayout;
    dataReadyView_ = addPanelDataReadyView(top, panel_.get());
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    auto makeButton = [&](QHBoxLayout* row, const char* name, const char* key, bool checkable) {
        auto* button = new QPushButton(Alert::localizedStringWithKey(QString::fromLatin1(key)), panel_.get());
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(checkable);
        row->addWidget(button);
        return button;
    };
    QPushButton* connectButton = makeButton(top, "connectButton", "NSConnect", false);
    QPushButton* simulateButton = makeButton(top, "simulateButton", "NSSimulate", false);
    QPushButton* fileButton = makeButton(top, "fileButton", "NSNMEAFile", false);
    transparentButton_ = makeButton(buttons, "transparentButton", "NSTransparent", true);
    satellitesButton_ = makeButton(buttons, "satellitesButton", "NSSatellites", true);
    settingsButton_ = makeButton(buttons, "settingsButton", "NSSettings", true);
    monitorButton_ = makeButton(buttons, "monitorButton", "NSMonitor", true);
    layout->addLayout(top);
    layout->addLayout(buttons);
    connect(connectButton, &QPushButton::clicked, this, &GPSController::onGPSConnect);
    connect(simulateButton, &QPushButton::clicked, this, &GPSController::onGPSSimulate);
    connect(fileButton, &QPushButton::clicked, this, &GPSController::onGPSFile);
    connect(transparentButton_, &QPushButton::toggled, this, &GPSController::onTransparent);
    connect(settingsButton_, &QPushButton::toggled, this, [this](bool on) {
        if (!gpsSettingsController_)
            return;
        on ? gpsSettingsController_->open() : gpsSettingsController_->close();
    });
    connect(satellitesButton_, &QPushButton::toggled, this, [this](bool on) {
        on ? gpsSatelliteController_->open() : gpsSatelliteController_->close();
    });
    connect(monitorButton_, &QPushButton::toggled, this, [this](bool on) {
        on ? gpsMonitorController_->open() : gpsMonitorController_->close();
    });
    panel_->setMinimumSize(panel_->minimumSizeHint());
    panel_->installEventFilter(this);
}

QWidget* GPSController::window() const
{
    return panel_.get();
}

bool GPSController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel_.get()) {
        // The close is only noted, not stopped: the base class filter returns false, so the panel
        // still closes. This is where the preference to disconnect at close takes effect, whether
        // the user or closePanel closed it.
        if (event->type() == QEvent::Close) {
            windowWillClose();
        } else if (keepPanelShape(panel_.get(), event, resizing_)) {
            for (QLabel* field : { utcField_, latitudeField_, longitudeField_, cogField_, sogField_, fixField_,
                     utcLabelField_, latitudeLabelField_, longitudeLabelField_, cogLabelField_, sogLabelField_,
                     fixLabelField_ })
                OSXUtil::sizeTextforControl(field);
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- the panel ----

void GPSController::showPosition(QPointF position)
{
    latitudeField_->setText(
        latitudePositionFormatter_->stringForObjectValue(QVariant(position.y())).value_or(QString()));
    longitudeField_->setText(
        longitudePositionFormatter_->stringForObjectValue(QVariant(position.x())).value_or(QString()));
}

void GPSController::clearFields()
{
    for (QLabel* field : { utcField_, latitudeField_, longitudeField_, cogField_, sogField_, fixField_ })
        field->clear();
    compassView_->disable();
    if (gpsWaypointController_)
        gpsWaypointController_->clearFields();
}

void GPSController::resetOwnShipDisplay()
{
    clearFields();
    gpsSatelliteController_->reset();
}

void GPSController::setLightMode(int mode)
{
    for (QWidget* view : std::initializer_list<QWidget*> { utcField_, latitudeField_, longitudeField_, cogField_,
             sogField_, fixField_, compassView_ })
        OSXUtil::setBackgroundColor(view, mode);
    if (gpsWaypointController_)
        gpsWaypointController_->setTime(mode);
}

void GPSController::onTransparent(bool on)
{
    setPanelTransparent(panel_.get(), transparentButton_, on);
    // The drawers take "opaque": they fade with the panel.
    gpsSatelliteController_->setTransparent(!on);
    if (gpsWaypointController_)
        gpsWaypointController_->setTransparent(!on);
    if (gpsSimulateController_)
        gpsSimulateController_->setTransparent(!on);
}

// ---- waking, settings, sleep ----

void GPSController::setGPSSettingsController(GPSSettingsController* controller)
{
    // Setting the same controller again must not connect its signal twice, or one change of the
    // settings would ask for two openings. The former controller is disconnected for the same
    // reason: its changes must no longer open a port here.
    if (gpsSettingsController_ == controller)
        return;
    if (gpsSettingsController_)
        disconnect(gpsSettingsController_, nullptr, this, nullptr);
    gpsSettingsController_ = controller;
    if (controller) {
        controller->setPanel(panel_.get());
        connect(controller, &GPSSettingsController::selectionChanged, this, &GPSController::onGPSSettingsChange);
    }
}

// Finishes what needs the saved settings and the final fonts, then sets the work going. The texts
// are sized before the minimum size is taken, since that is worked out from them. The reader and
// the two watches come last, so the first line finds a finished panel.
void GPSController::awakeFromNib()
{
    loadSettings();
    clearFields();
    gpsSatelliteController_->reset();
    for (QLabel* field : { utcField_, latitudeField_, longitudeField_, cogField_, sogField_, fixField_,
             utcLabelField_, latitudeLabelField_, longitudeLabelField_, cogLabelField_, sogLabelField_,
             fixLabelField_ })
        OSXUtil::sizeTextforControl(field);
    // The longest text the fix field shows, the warning that the figures are old, shows whole.
    fixField_->setMinimumWidth(std::max(fixField_->minimumWidth(),
        fixField_->fontMetrics().horizontalAdvance(Alert::localizedStringWithKey(QStringLiteral("NSFixOld"))) +
            2 * fixField_->margin() + 2 * fixField_->frameWidth() + 4));
    // The smallest panel is the one that shows the sized texts whole; resizing keeps its shape.
    panel_->setMinimumSize(panel_->minimumSizeHint());
    if (gpsSettingsController_)
        gpsSettingsController_->setPanel(panel_.get());
    compassView_->setRange(90);
    lightToken_ = NotificationCenter::defaultCenter().addObserver(QStringLiteral("lightNotification"), nullptr,
        [this](const Notification& n) {
            const QString object = n.object.toString();
            // The notification carries a name and the views take a number: night is 3, dusk 2, and
            // any other name, an empty one included, gives 1.
            setLightMode(object == QLatin1String("nightLight") ? 3 : object == QLatin1String("duskLight") ? 2 : 1);
        });
    // The watches count from now and by clock_, which may have been replaced since the constructor
    // set these dates. Without this, a long start could count as silence of the receiver.
    positionDate_ = waypointDate_ = clock_();
    resetRepeatDate();
    startReader();
    positionWatch_->start();
    waypointWatch_->start();
}

void GPSController::loadSettings()
{
    if (OldSettings::boolItem(QStringLiteral("gpsWindowTransparent"), false))
        transparentButton_->setChecked(true); // applies onTransparent
}

void GPSController::saveSettings()
{
    OldSettings::setItem(QStringLiteral("gpsWindowTransparent"), transparentButton_->isChecked());
}

void GPSController::applicationWillSleep(const Notification&)
{
    closeConnection();
    closePanel();
}

// Reconnects only when the user wants a connection at startup, the settings allow one and none is
// open. The same three conditions are used in shouldConnectAtStartup, so waking and starting
// behave alike.
void GPSController::applicationWillWake(const Notification&)
{
    if (connectAtStartupPreference() && settingsCanConnect() && !hasConnection())
        onGPSConnect();
}

bool GPSController::connectAtStartupPreference() const
{
    return preferences_ && preferences_->connectGPSAtStartup();
}

bool GPSController::disconnectAtClosePreference() const
{
    return preferences_ && preferences_->disconnectGPSAtClose();
}

bool GPSController::settingsCanConnect() const
{
    return gpsSettingsController_ && gpsSettingsController_->canConnect();
}

bool GPSController::shouldConnectAtStartup() const
{
    return connectAtStartupPreference() && settingsCanConnect() && !hasConnection();
}

// ---- the reader ----

void GPSController::startReader()
{
    // A second call while the thread runs does nothing, so at most one thread reads for this
    // controller. stopReader empties thread_ again, after which a new start is possible.
    if (thread_)
        return;
    GPSReader* reader = reader_.get();
    // The reader writes the repeat port and the autopilot's sentences itself: it keeps the main
    // thread's level, so background reads never delay the helm's output.
    thread_ = ThreadRegistry::shared().start("GPS reader", [reader](std::stop_token stop) { reader->run(stop); },
                                             ThreadPriority::asMain);
}

void GPSController::stopReader()
{
    if (!thread_)
        return;
    // The stop is requested before the wake: a reader woken first could find no request, go back
    // to waiting and leave the join below hanging. Only after the join may anything the reader
    // uses be destroyed.
    thread_->requestStop();
    reader_->wake();
    thread_->join();
    thread_.reset();
}

std::uint32_t GPSController::threadCommand() const
{
    return reader_->threadCommand();
}

void GPSController::setThreadCommand(std::uint32_t command)
{
    reader_->setThreadCommand(command);
}

bool GPSController::hasConnection() const
{
    return reader_->hasConnection();
}

bool GPSController::hasRepeatConnection() const
{
    return reader_->hasRepeatConnection();
}

bool GPSController::nmeaFile() const
{
    return reader_->nmeaFile();
}

// ---- user actions ----

void GPSController::bringPanelForward()
{
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void GPSController::closePanel()
{
    if (panel_->isVisible())
        panel_->close();
}

// Used by the simulator, which has no receiver settings or satellites to show. The buttons are
// unchecked before they are disabled, and unchecking closes their drawers through toggled, so no
// drawer stays open behind a button that can no longer close it.
void GPSController::setSettingsButtonsEnabled(bool enabled)
{
    if (!enabled) {
        settingsButton_->setChecked(false);
        satellitesButton_->setChecked(false);
    }
    settingsButton_->setEnabled(enabled);
    satellitesButton_->setEnabled(enabled);
}

// With a port and a rate chosen it asks the reader to open; the opening itself happens on the
// reader's thread, so nothing is known of its success here. Without them it shows the settings,
// unless a TCP client is already connected and no port is needed. An existing connection is left
// alone and the panel just comes forward.
void GPSController::onGPSConnect()
{
    GPSSettingsController* settings = gpsSettingsController_;
    if (settings && !settings->port().isEmpty() && !settings->rate().isEmpty()) {
        if (!hasConnection()) {
            // Both dates start again before the command goes out. Otherwise the time spent
            // disconnected would count as silence, and the watch could warn at its first tick
            // after the connection opens.
            resetPositionDate();
            resetWaypointDate();
            setThreadCommand(GPSReader::kOpen);
        }
    } else if (!(links_.tcpClientConnected && links_.tcpClientConnected())) {
        settingsButton_->setChecked(true);
        bringPanelForward();
        // Called as well as checking the button: setChecked emits nothing when the button is
        // already checked, and the drawer would then stay as it is.
        if (settings)
            settings->open();
    }
    bringPanelForward();
}

// Starts the simulation; chosen again while one runs, it only brings the panel forward. There is
// no connection to wait for, so the displays are switched over here at once. The way back is
// closeConnection, whose command for the end of a simulation leads to connectionClosed.
void GPSController::onGPSSimulate()
{
    if (!simulate()) {
        // A simulator position of exactly (0, 0) is taken as "not placed yet", and the ship starts
        // in the middle of the chart in view. All three links are needed for that; with one unset
        // the position stays as it is.
        if (links_.simulatorPosition && links_.setSimulatorPosition && links_.chartCenter
            && links_.simulatorPosition() == QPointF(0, 0))
            links_.setSimulatorPosition(links_.chartCenter());
        // Set before the command goes out, so a reader that acts on the command already finds the
        // simulation on.
        simulate_.store(true);
        setThreadCommand(GPSReader::kClear);
        setSettingsButtonsEnabled(false);
        if (gpsSettingsController_)
            gpsSettingsController_->close();
        if (links_.closeWaypointPanel)
            links_.closeWaypointPanel();
        if (links_.openSimulatorPanel)
            links_.openSimulatorPanel();
        fixField_->setStyleSheet(QStringLiteral("color: red"));
        fixField_->setText(Alert::localizedStringWithKey(QStringLiteral("NSSimulate")));
    }
    bringPanelForward();
}

// One action both starts and stops the playing of a file. While a file plays, choosing it stops
// the file without a question; otherwise it asks for a file, and cancelling leaves everything as
// it was.
void GPSController::onGPSFile()
{
    if (nmeaFile()) {
        stopNMEAFile();
        return;
    }
    // The check item has flipped itself when it was chosen. It is set back here, and only
    // playNMEAFile checks it again, so a cancelled dialog does not leave a tick for a file that
    // does not play.
    gpsFileMenuItem_->setChecked(false);
    QFileDialog dialog(panel_.get(), Alert::localizedStringWithKey(QStringLiteral("NSNMEAFile")));
    dialog.setObjectName(QStringLiteral("nmeaFilePanel"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList chosen = runFilePanel(dialog);
    // The program may be asked to quit while the dialog is up, and then no file must be started
    // even if one was chosen.
    if (chosen.isEmpty() || MainQueue::isQuitting())
        return;
    playNMEAFile(chosen.constFirst());
}

void GPSController::playNMEAFile(const QString& path)
{
    // Opened and read by the reader thread, a line at a time: a log of any size plays at
    // constant memory, and a slow disk never holds the window.
    reader_->playFile(std::make_shared<RecordedNMEAFile>(QFile::encodeName(path).toStdString()));
    // A log plays as a receiver would: it shows that it is one, and for which file.
    gpsFileMenuItem_->setChecked(true);
    fixField_->setStyleSheet(QStringLiteral("color: red"));
    fixField_->setText(Alert::localizedStringWithKey(QStringLiteral("NSPlayingNMEAFile")));
    fixField_->setToolTip(QDir::toNativeSeparators(path));
    bringPanelForward();
}

void GPSController::stopNMEAFile()
{
    reader_->stopFile();
    showFileStopped();
}

void GPSController::nmeaFileEnded()
{
    beep();
    showFileStopped();
}

void GPSController::showFileStopped()
{
    gpsFileMenuItem_->setChecked(false);
    fixField_->setToolTip(QString());
    // Cleared only while the field still holds the text playNMEAFile put there. A text written
    // since then, such as the warning for old figures, belongs to another state and has to stay.
    if (fixField_->text() == Alert::localizedStringWithKey(QStringLiteral("NSPlayingNMEAFile"))) {
        fixField_->setStyleSheet(QString());
        fixField_->clear();
    }
}

void GPSController::showFix(const QString& text, bool warning)
{
    // While a log plays its fixes stay out of the field: it says that a file plays.
    if (nmeaFile())
        return;
    fixField_->setText(text);
    fixField_->setStyleSheet(warning ? QStringLiteral("color: red") : QString());
}

// Only sends commands; the state is cleared later in connectionClosed. An IP-only setup has no
// port, so hasConnection may be false there, and its type is tested as well. A running simulation
// gets its own command in addition, since it can be on without a connection.
void GPSController::closeConnection()
{
    if (hasConnection() || (gpsSettingsController_ && gpsSettingsController_->type() == GPSSettingsController::kIPOnly))
        setThreadCommand(GPSReader::kClose);
    if (simulate())
        setThreadCommand(GPSReader::kCloseAfterSimulation);
}

void GPSController::releaseSerial()
{
    // The connection is asked to close first, independent of the preference. closePanel then leads
    // to windowWillClose, which may send the same command again when the user wants a disconnect
    // at close.
    closeConnection();
    closePanel();
}

// The settings have the last word: only when getGPSSettingsSelection accepts the choice is the
// port opened with it. The dates are reset first, as in onGPSConnect, so that the new source gets
// its full time before a warning.
void GPSController::onGPSSettingsChange()
{
    if (gpsSettingsController_ && gpsSettingsController_->getGPSSettingsSelection()) {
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

// Puts everything back to "no receiver" after a port or a simulation has closed. The stored
// position, speed and course are cleared together with what is shown, so that no later reader of
// either takes an old value for a present one. The notification goes out at the end, when this has
// all been done.
void GPSController::connectionClosed()
{
    simulate_.store(false);
    if (links_.closeSimulatorPanel)
        links_.closeSimulatorPanel();
    if (links_.resetOwnShipDisplay)
        links_.resetOwnShipDisplay();
    fixField_->setStyleSheet(QString());
    fixField_->clear();
    setDataReady(0);

    positionOnGPSPoint_ = noPosition<QPointF>();
    if (links_.setAnchorAlarm)
        links_.setAnchorAlarm(false);
    // The missing position is plotted on purpose: it is how these views learn that the own ship is
    // no longer known. Just clearing the member would leave the last place drawn.
    for (const auto& plot : { links_.chartPlotPosition, links_.trackPlotPosition, links_.aisPlotPosition,
             links_.instrumentsPlotPosition })
        if (plot)
            plot(positionOnGPSPoint_);
    // Without this the first courses of the next connection would be averaged with those of the
    // last one, perhaps from hours ago.
    cogDamper_.reset();

    sog_ = kMissing;
    cog_ = kMissing;
    fix_ = 0;
    if (links_.setSog)
        links_.setSog(kMissing);
    if (links_.setCog)
        links_.setCog(kMissing);

    setSettingsButtonsEnabled(true);
    // setDateFromUtc refuses a time more than half a day from the last one. Forgetting that one
    // lets a new connection start at any time of day.
    utcDate_.reset();

    // Shown at once, so that a reconnection's "#### Open" that the reader queued meanwhile
    // comes after it.
    updateMonitor(QStringLiteral("#### Close Port"));
    NotificationCenter::defaultCenter().post(kGPSConnectionClosedNotification);
}

void GPSController::openPortFail(const QString& port)
{
    Alert::openPortFail(panel_.get(), port);
}

void GPSController::updateMonitor(const QString& text)
{
    gpsMonitorController_->append(text + QLatin1Char('\n'), false);
}

void GPSController::beep()
{
    if (links_.beep)
        links_.beep();
    else
        QApplication::beep();
}

// ---- sentences ----

void GPSController::setRawSentenceFromTCPIP(std::string_view bytes)
{
    // Its handler runs here, inline: a fix it takes knows where it came from.
    fromNetwork_ = true;
    setRawSentence(bytes);
    fromNetwork_ = false;
}

// Does nothing unless the fix came from the network, so closing a network link does not touch the
// figures of a serial receiver. The last values stay on the panel but are marked as old.
void GPSController::networkInputClosed()
{
    if (!networkFix_)
        return;
    networkFix_ = false;
    if (hasPosition())
        showFiguresOld(true);
}

void GPSController::setRawSentence(std::string_view bytes)
{
    // The same cut to the start character as a line from the port, so leading noise on the
    // link neither hides the sentence nor reaches the other inputs.
    const std::string copy(NMEA::start(bytes));
    processRawSentence(copy);
}

// Asks for the identifier only. A sentence that is known here can still be too short for its
// handler, and processRawSentence then treats it as unknown.
bool GPSController::isKnownSentence(std::string_view sentence) const
{
    return NMEA::nmeaWithData(sentence, &nmeaDictionary_) != nullptr;
}

// The road of each line: repeat and raw copies first, then the checks, then one hop to the main
// thread. The repeat does not wait for the checks or for the handler, so an autopilot behind the
// port gets its data even when the window is busy. An empty line goes nowhere.
void GPSController::processRawSentence(std::string_view raw)
{
    if (raw.empty())
        return;
    sendRepeat(raw);
    if (links_.aisRawSentence)
        links_.aisRawSentence(raw);
    if (links_.instrumentsRawSentence)
        links_.instrumentsRawSentence(raw);

    std::string buffer(raw);
    // Sentence buffers are read up to their first zero byte, as sentenceText does, so the copy
    // needs one at its end. The copy is also needed because the caller's bytes may be gone by the
    // time the handler runs.
    buffer.push_back('\0');
    if (!NMEA::checkSumValid(buffer, true))
        return;
    const std::optional<std::string> prefix = NMEA::prefix(buffer);
    // Sentences with the prefix "P" are proprietary in NMEA 0183 and have no standard fields. They
    // have been repeated and passed on raw by now, but no handler and no instruments sentence
    // follows from them.
    if (!prefix || *prefix == "P")
        return;

    const std::string_view sentence(buffer);
    const NMEA* entry = NMEA::nmeaWithData(sentence, &nmeaDictionary_);
    // A sentence counts as known only when it also has the fields its row asks for. An RMB cut off
    // after its fifth field finds its row, fails accepts and goes to updateUnknown, so the handler
    // never reads half a waypoint.
    const bool known = entry && entry->accepts(sentence);
    const bool instruments = static_cast<bool>(links_.instrumentsSentence);
    if (known && !entry->selector() && !instruments)
        return; // known, ignored
    // The handler runs on the main thread, in the order of the lines; the reader goes on
    // without waiting for it, so its repeat and autopilot output never wait for a busy window.
    // At quit it does not run at all. The instruments' handler of their copy runs first, in the
    // same hop; what the handler changed is published for the next autopilot pass.
    QPointer<GPSController> self(this);
    // The view made above dies when the buffer moves into the closure, so the closure makes its
    // own from the moved text. The entry belongs to the controller's table, so testing self guards
    // it too. Posting even for an unknown sentence is needed because updateUnknown touches the
    // lamp and the monitor.
    handOff_.post([self, buffer = std::move(buffer), entry, known, instruments] {
        if (!self)
            return;
        const std::string_view sentence(buffer);
        if (instruments)
            self->links_.instrumentsSentence(sentence);
        if (known && entry->selector())
            entry->selector()(sentence);
        else if (!known)
            self->updateUnknown(sentence);
        self->publishAutopilotSnapshot();
    });
}

// ---- repeat output ----

bool GPSController::shouldRepeat(std::string_view raw) const
{
    // While no own goto runs, or nobody can tell, each line is repeated. With an own goto the
    // receiver's navigation is held back, so the autopilot does not steer by two goals in turn.
    if (!(links_.runsOwnGoto && links_.runsOwnGoto()))
        return true;
    return !isNavigationSentence(raw);
}

// A line goes to the instruments' port or to the repeat port, never to both. To go out it must
// find the port open, be a position sentence if only the autopilot is served, and not be replaced
// by the own goto. The autopilot pass follows in each case, also without a repeat port.
void GPSController::sendRepeat(std::string_view raw)
{
    GPSSettingsController* settings = gpsSettingsController_;
    // Without a repeat port there is nothing to repeat to, and no need to ask the boxes.
    if (settings && !settings->repeatPort().isEmpty()) {
        // (Asked only when there is an instruments input to repeat through: the answer
        // comes from the main thread.)
        const bool toInstruments = links_.instrumentsRepeat && settings->repeatToInstruments();
        // The shared pointer keeps the port object alive through the write, even if the reader
        // lets go of it in the meantime.
        std::shared_ptr<Serial> port = toInstruments ? nullptr : reader_->repeatSerialPort();
        const bool open = toInstruments ? (links_.instrumentsConnected && links_.instrumentsConnected())
                                        : (port && port->isOpen());
        if (open && (!settings->autopilotOnly() || isPositionSentence(raw)) && shouldRepeat(raw)) {
            if (toInstruments)
                links_.instrumentsRepeat(raw);
            else
                port->writePort(raw);
        }
    }
    autopilotPass(raw);
}

// ---- handlers ----

void GPSController::setDataReady(int state)
{
    dataReadyView_->drawDataReady(static_cast<std::uint32_t>(state));
    if (links_.setDataReady)
        links_.setDataReady(state);
}

void GPSController::handled(std::string_view sentence)
{
    setDataReady(2);
    updateMonitor(sentence, true);
}

// Shows a line in the monitor, in square brackets when it is also repeated. The brackets follow
// the settings at the time of showing, with the same shouldRepeat test as the output. With the
// autopilot-only setting no line gets them, not even the position sentences that pass.
void GPSController::updateMonitor(std::string_view sentence, bool processed)
{
    // The handlers call this for each line, so nothing is converted while the monitor does not
    // take text.
    if (!gpsMonitorController_->start())
        return;
    QString text = sentenceText(sentence);
    GPSSettingsController* settings = gpsSettingsController_;
    const bool repeated = settings && (hasRepeatConnection() || settings->repeatToInstruments())
        && shouldRepeat(sentence) && !settings->autopilotOnly();
    if (repeated)
        text = QLatin1Char('[') + text + QLatin1Char(']');
    gpsMonitorController_->append(text + QLatin1Char('\n'), processed);
}

// Lamp state 1 says that data arrives but is not understood, where handled sets 2. Text that does
// not begin with "$" or "!" is noise on the line, for example from a wrong rate, and does not
// light the lamp at all.
void GPSController::updateUnknown(std::string_view sentence)
{
    if (sentence.empty() || (sentence.front() != '$' && sentence.front() != '!'))
        return;
    setDataReady(1);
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

// Gives 0 for text that is no number or does not fit an int, so callers that must tell a real 0
// from garbage use numberOf. A decimal is cut toward zero: "3.7" gives 3.
int intOf(const std::string& text)
{
    long long value = 0;
    if (parseInt(text, value) && value >= INT_MIN && value <= INT_MAX)
        return static_cast<int>(value);
    double real = 0.0;
    // The range is tested before the cast, because converting a real number outside the range of
    // int is undefined in C++. A NaN fails both comparisons and ends as 0.
    if (parseDouble(text, real) && real >= INT_MIN && real <= INT_MAX)
        return static_cast<int>(real);
    return 0;
}

QString qs(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

// Where the position sentences keep their fields; the handlers read them here, and so does the
// autopilot pass that follows a fix (GPSController::positionFix). -1: the sentence has none.
struct PositionFields {
    std::string_view id;
    int utc, latitude, northSouth, longitude, eastWest, status, altitude;
};
//                                        utc lat N/S lon E/W status altitude
constexpr PositionFields kGGA { "GGA", 1, 2, 3, 4, 5, 6, 9 }; // status: the fix quality
constexpr PositionFields kRMC { "RMC", 1, 3, 4, 5, 6, 2, -1 }; // status: A or V
constexpr PositionFields kGLL { "GLL", 5, 1, 2, 3, 4, 6, -1 }; // status: A or V (NMEA 2.3)
constexpr PositionFields kPositionSentences[] = { kGGA, kRMC, kGLL };

std::optional<std::string> fieldAt(std::string_view sentence, int index)
{
    // An index of -1 must not reach fieldOf: as an unsigned number it would ask for field
    // 4294967295 instead of saying that the sentence has no such field.
    return index < 0 ? std::nullopt : fieldOf(sentence, static_cast<std::uint32_t>(index));
}

// The fix quality a status field gives: none or "A" 1, "V" 0, a number itself.
std::uint32_t fixQuality(const std::optional<std::string>& status)
{
    // A missing status counts as a good fix, since the older form of GLL ends before it. "A" gives
    // 1, "V" gives 0 and "2" gives 2. A negative number or another letter comes out as 0, which
    // fixPositionOf refuses.
    if (isEmpty(status) || (*status)[0] == 'A')
        return 1;
    if ((*status)[0] == 'V')
        return 0;
    return static_cast<std::uint32_t>(std::max(0, intOf(*status)));
}

// The position the handlers take from a fix: both coordinates there and in range, and a fix of
// quality above 0. One bad coordinate makes the whole position unknown: half a position must
// not pass for a known one to the watches that read it later.
std::optional<QPointF> fixPositionOf(const std::optional<std::string>& latitude,
    const std::optional<std::string>& northSouth, const std::optional<std::string>& longitude,
    const std::optional<std::string>& eastWest, std::uint32_t quality)
{
    if (isEmpty(latitude) || isEmpty(longitude) || quality == 0)
        return std::nullopt;
    const float x = NMEA::position(*longitude, eastWest.value_or(std::string()));
    const float y = NMEA::position(*latitude, northSouth.value_or(std::string()));
    // Written as "not inside" so that a NaN, for which each comparison is false, is refused as
    // well. The limits themselves are outside: 180 and 90 exactly are not taken.
    if (!(x > -180.0f && x < 180.0f && y > -90.0f && y < 90.0f))
        return std::nullopt;
    return QPointF(x, y);
}

// The common road of a position sentence through its fields.
void takePosition(GPSController& gps, std::string_view sentence, const PositionFields& f)
{
    // Reads by the same index table as positionFix. A field moved in the table moves for both, so
    // the fix the autopilot pass follows and the one the handler takes cannot drift apart.
    gps.setPosition(fieldAt(sentence, f.utc), fieldAt(sentence, f.latitude), fieldAt(sentence, f.northSouth),
        fieldAt(sentence, f.longitude), fieldAt(sentence, f.eastWest), fieldAt(sentence, f.status),
        fieldAt(sentence, f.altitude));
}

QString localized(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

} // namespace

// Takes the quality, time and altitude from each position sentence, and the rest only from one
// with a usable fix. From a good fix it stores the position first and then tells the other parts,
// so that whatever they ask back already sees the new place.
void GPSController::setPosition(const std::optional<std::string>& utc, const std::optional<std::string>& latitude,
    const std::optional<std::string>& northSouth, const std::optional<std::string>& longitude,
    const std::optional<std::string>& eastWest, const std::optional<std::string>& status,
    const std::optional<std::string>& altitude)
{
    fix_ = fixQuality(status);

    // A time needs at least the six digits of hhmmss. It is shown even when the fix is refused
    // further down, because a receiver can know the time before it knows where it is.
    if (utc && utc->size() > 5) {
        const std::string time = NMEA::formatUtcToLocal(*utc);
        if (!time.empty()) {
            if (links_.showUtc)
                links_.showUtc(QString::fromStdString(time));
            setDateFromUtc(*utc);
        }
    }

    // The sentence gives metres and the link takes feet: 100 m goes out as about 328. An empty or
    // garbled field leaves the last altitude alone instead of showing 0.
    if (const std::optional<double> metres = numberOf(altitude); metres && links_.setAltitude)
        links_.setAltitude(static_cast<float>(*metres * 3.28084));

    const std::optional<QPointF> taken = fixPositionOf(latitude, northSouth, longitude, eastWest, fix_);
    if (!taken) {
        // The stored position goes, but the position date stays. A receiver that keeps sending
        // without a fix therefore still runs into the limit in positionTimer, just like one that
        // has gone silent.
        positionOnGPSPoint_ = noPosition<QPointF>();
        return;
    }
    const QPointF position = *taken;
    positionOnGPSPoint_ = position;
    if (fromNetwork_)
        networkFix_ = true;
    if (figuresOld_)
        showFiguresOld(false);

    // The speed and course sent along are those held so far. An RMC brings new ones too, but
    // updatePositionRMC passes them to setCogSog only after this call.
    GPSNotification::postGPSPosition(position, sog_, cog_, kMissing);
    // The simulator follows the real ship so that it can take over from there. While it runs, the
    // positions come from the simulation itself and must not be fed back.
    if (!simulate() && links_.setSimulatorPosition)
        links_.setSimulatorPosition(position);
    if (links_.aisPlotPosition)
        links_.aisPlotPosition(position);
    if (links_.chartPlotPosition)
        links_.chartPlotPosition(position);
    if (links_.instrumentsPlotPosition)
        links_.instrumentsPlotPosition(position);
    if (links_.showPosition)
        links_.showPosition(position);
    // Only a fix that was taken gets this far, so this date says when the position was last known,
    // not when the last sentence came.
    resetPositionDate();
    if (links_.checkAnchorAlarm)
        links_.checkAnchorAlarm(position);
    if (links_.trackPlotPosition)
        links_.trackPlotPosition(position);
    // A track point is recorded for each accepted fix while capture is on. Without instrument
    // readings, those members of the point keep their default values. The interval goes along for
    // the receiver of the point to apply; nothing is thinned out here.
    if (links_.trackCapture && links_.trackCapture() && links_.createTrackFromGPS) {
        GPSLinks::TrackPoint point;
        point.position = position;
        point.cog = cog_;
        point.sog = sog_;
        if (links_.instrumentReadings) {
            const GPSLinks::InstrumentReadings r = links_.instrumentReadings();
            point.heading = r.heading;
            point.speed = r.speed;
            point.depth = r.depth;
            point.temperature = r.temperature;
            point.windAngle = r.windAngle;
            point.windSpeed = r.windSpeed;
        }
        point.interval = links_.trackCaptureInterval ? links_.trackCaptureInterval() : 0.0;
        links_.createTrackFromGPS(point);
    }
}

// Speed comes before course because the course is judged by the speed. A sentence without a speed
// leaves sog_ as it was, and its course is then tested against that last speed.
void GPSController::setCogSog(const std::optional<std::string>& course, const std::optional<std::string>& speed)
{
    if (const std::optional<double> knots = numberOf(speed)) {
        sog_ = static_cast<float>(*knots);
        if (sog_ >= 0.0f) {
            if (links_.showSpeed)
                links_.showSpeed(sog_);
            if (links_.setSog)
                links_.setSog(sog_);
            if (!simulate() && links_.setSimulatorSpeed)
                links_.setSimulatorSpeed(sog_);
        }
    }
    const std::optional<double> degrees = numberOf(course);
    // A ship that hardly moves has no real course: the receiver derives it from tiny changes of
    // position and it swings about. Below the minimum the last course stays, and no such sample
    // gets into the damper.
    if (!degrees || sog_ < kMinimumCourseSpeed)
        return;

    if (links_.setVariation)
        links_.setVariation(preferences_ ? preferences_->compassVariation(false) : 0.0f);

    rawCog_ = static_cast<float>(*degrees);
    // The average goes to the displays while rawCog_ keeps the course as sent. With 350 held and
    // 10 coming in, the damper moves 350 to -10 and gives (-10 + 10) / 2 = 0, not 180.
    cog_ = cogDamper_.averageCourse(rawCog_);
    if (!(cog_ >= 0.0f && cog_ <= 360.0f))
        return;

    if (links_.showCourse)
        links_.showCourse(cog_);
    if (links_.setCog)
        links_.setCog(cog_);
    if (links_.compassHeading)
        links_.compassHeading(static_cast<int>(cog_));

    const std::optional<QPointF> gotoPosition
        = links_.gotoWaypointPosition ? links_.gotoWaypointPosition() : std::nullopt;
    // With no goto, no own position, or a ship exactly on the waypoint there is no bearing to
    // show. The course and cross-track marks then get the missing value, which must be sent, or
    // the compass would keep pointing to the last waypoint.
    if (!gotoPosition || !hasPosition() || *gotoPosition == positionOnGPSPoint_) {
        if (links_.compassCourse)
            links_.compassCourse(static_cast<int>(kMissing));
        if (links_.compassXte)
            links_.compassXte(kMissing);
    } else {
        if (links_.compassCourse && links_.bearingToWaypoint)
            links_.compassCourse(static_cast<int>(links_.bearingToWaypoint()));
        if (links_.compassXte && links_.crossTrackToWaypoint)
            links_.compassXte(links_.crossTrackToWaypoint());
    }

    if (!simulate() && links_.setSimulatorHeading)
        links_.setSimulatorHeading(cog_);
}

void GPSController::setDateFromUtc(std::string_view utc)
{
    const auto now = std::chrono::system_clock::now();
    const std::chrono::sys_seconds d
        = NMEA::dateFromUtc(utc, now).value_or(std::chrono::floor<std::chrono::seconds>(now));
    // A time half a day away from the last one is a receiver's glitch, not the date moving on.
    if (utcDate_ && std::chrono::abs(d - *utcDate_) > std::chrono::seconds(43200))
        return;
    utcDate_ = d;
    utcTime_ = std::string(utc.substr(0, utc.find('\0')));
}

// Common end of RMB, BWC and WPL. With a name and the goto switch on, the waypoint is created from
// the sentence. Otherwise an active one cancels the receiver's goto, but its figures are still
// shown. An inactive one, from WPL, only ever creates a point and changes nothing on display.
void GPSController::setWaypoint(const std::string& name, const std::string& latitude, const std::string& northSouth,
    const std::string& longitude, const std::string& eastWest, const std::optional<std::string>& bearing,
    const std::optional<std::string>& distance, const std::optional<QString>& vmg, bool active)
{
    const bool follows = links_.gotoActive && links_.gotoActive();
    if (!name.empty() && follows) {
        const float x = NMEA::position(longitude, eastWest);
        const float y = NMEA::position(latitude, northSouth);
        // A waypoint out of range ends the handling here. The waypoint date is not reset, so a
        // receiver that sends nothing better lets waypointTimer cancel the goto.
        if (!(x > -180.0f && x < 180.0f && y > -90.0f && y < 90.0f))
            return;
        if (links_.createWaypointFromGPS)
            links_.createWaypointFromGPS(QString::fromStdString(name), QPointF(x, y), QString(), active);
        if (!active)
            return;
    } else {
        if (!active)
            return;
        if (links_.cancelWaypointFromGPS)
            links_.cancelWaypointFromGPS();
    }
    if (links_.showWaypoint)
        links_.showWaypoint(QString::fromStdString(name), qs(distance), qs(bearing), vmg.value_or(QString()));
    // Reached for active waypoints only. A WPL lists stored points and does not show that the
    // receiver is still steering to one, so it must not keep the goto alive.
    resetWaypointDate();
}

// Reads a fix from a raw line without storing or showing anything, so the autopilot pass need not
// wait for the main thread's handler. It uses the handlers' own rules for quality and range. None
// for a bad checksum, another sentence or a position that is not usable.
std::optional<AutopilotSnapshot::Fix> GPSController::positionFix(std::string_view raw)
{
    // The raw line has not been through the checks of processRawSentence at this point, so the
    // same steps are taken on a copy of its own.
    std::string buffer(NMEA::start(raw));
    buffer.push_back('\0');
    if (!NMEA::checkSumValid(buffer, true) || NMEA::prefix(buffer) == "P")
        return std::nullopt;
    const std::optional<std::string> id = NMEA::command(buffer);
    const std::string_view sentence(buffer);
    for (const PositionFields& f : kPositionSentences) {
        if (!id || *id != f.id)
            continue;
        const std::optional<QPointF> position = fixPositionOf(fieldAt(sentence, f.latitude),
            fieldAt(sentence, f.northSouth), fieldAt(sentence, f.longitude), fieldAt(sentence, f.eastWest),
            fixQuality(fieldAt(sentence, f.status)));
        if (!position)
            return std::nullopt;
        AutopilotSnapshot::Fix fix;
        fix.position = *position;
        if (f.id == kRMC.id) {
            // RMC brings its speed and course (the course only where setCogSog takes one).
            const std::optional<double> knots = numberOf(fieldOf(sentence, 7));
            const std::optional<double> degrees = numberOf(fieldOf(sentence, 8));
            // The course depends on the speed: without a valid speed in this sentence there is no
            // course either. Unlike cog_, the course here is the one sent, not the damper's
            // average.
            if (knots && *knots >= 0.0) {
                fix.sog = static_cast<float>(*knots);
                if (degrees && *fix.sog >= kMinimumCourseSpeed && *degrees >= 0.0 && *degrees <= 360.0)
                    fix.cog = static_cast<float>(*degrees);
            }
        }
        return fix;
    }
    return std::nullopt;
}

void GPSController::updatePositionGGA(std::string_view sentence)
{
    handled(sentence);
    takePosition(*this, sentence, kGGA);
}

// The order counts: the variation is stored first because setCogSog reads the preferences'
// variation, and the position comes before the course so that the goto marks are worked out at the
// new place.
void GPSController::updatePositionRMC(std::string_view sentence)
{
    handled(sentence);
    double variation = numberOf(fieldOf(sentence, 10)).value_or(0.0);
    const std::optional<std::string> side = fieldOf(sentence, 11);
    // West is negative throughout, so "3.1,W" gives -3.1. Without a side letter the number is
    // taken as east.
    if (side && !side->empty() && (*side)[0] == 'W')
        variation = -variation;
    // Without a variation in the sentence, the magnetic model gives one at the previous fix.
    if (variation == 0.0 && hasPosition())
        variation = NavMath::variationForPoint(NavPoint { positionOnGPSPoint_.x(), positionOnGPSPoint_.y() });
    if (preferences_)
        preferences_->setCompassVariation(true, static_cast<float>(variation));
    takePosition(*this, sentence, kRMC);
    setCogSog(fieldOf(sentence, 8), fieldOf(sentence, 7));
}

void GPSController::updatePositionGLL(std::string_view sentence)
{
    handled(sentence);
    takePosition(*this, sentence, kGLL);
}

// The true course is used if the sentence has one. If only the magnetic one is there, it is turned
// into a true course and written back as text, so setCogSog has a single way in. With neither,
// only the speed is taken.
void GPSController::updateCourseVTG(std::string_view sentence)
{
    handled(sentence);
    std::optional<std::string> course = fieldOf(sentence, 1);
    if (isEmpty(course)) {
        course = fieldOf(sentence, 3);
        if (const std::optional<double> magnetic = numberOf(course)) {
            const float variation = preferences_ ? preferences_->compassVariation(true) : 0.0f;
            course = format("%.1f", static_cast<double>(NavMath::trueBearing(*magnetic, variation)));
        }
    }
    setCogSog(course, fieldOf(sentence, 5));
}

// The cross-track and its side are passed on before the waypoint. Note the order of the last
// fields: the sentence has the distance in 10 and the bearing in 11, while setWaypoint takes the
// bearing first.
void GPSController::updateWaypointRMB(std::string_view sentence)
{
    handled(sentence);
    if (links_.setWaypointXte)
        links_.setWaypointXte(qs(fieldOf(sentence, 2)), qs(fieldOf(sentence, 3)));
    setWaypoint(NMEA::field(sentence, 5), NMEA::field(sentence, 6), NMEA::field(sentence, 7),
        NMEA::field(sentence, 8), NMEA::field(sentence, 9), fieldOf(sentence, 11), fieldOf(sentence, 10),
        qs(fieldOf(sentence, 12)), true);
}

void GPSController::updateWaypointBWC(std::string_view sentence)
{
    handled(sentence);
    // BWC carries no closing speed, so the one already shown is read back and passed again. An
    // empty text in its place would blank the value an RMB had put there.
    const QString vmg = links_.waypointVmg ? links_.waypointVmg() : QString();
    setWaypoint(NMEA::field(sentence, 12), NMEA::field(sentence, 2), NMEA::field(sentence, 3),
        NMEA::field(sentence, 4), NMEA::field(sentence, 5), fieldOf(sentence, 6), fieldOf(sentence, 10), vmg, true);
}

void GPSController::updateWaypointWPL(std::string_view sentence)
{
    handled(sentence);
    setWaypoint(NMEA::field(sentence, 5), NMEA::field(sentence, 1), NMEA::field(sentence, 2),
        NMEA::field(sentence, 3), NMEA::field(sentence, 4), std::nullopt, std::nullopt, std::nullopt, false);
}

// Collects the names of a route that may be spread over several sentences and passes them on with
// the last one. Parts "2,1,c,HOME,A,B" and "2,2,c,HOME,C" give A, B and C as points 0, 1 and 2 of
// HOME. Only mode "c" is used, and only while the goto switch is on.
void GPSController::updateRouteRTE(std::string_view sentence)
{
    handled(sentence);
    if (!links_.gotoActive || !links_.gotoActive())
        return;
    const std::string mode = NMEA::field(sentence, 3);
    if (mode.size() != 1 || (mode[0] != 'c' && mode[0] != 'C'))
        return;
    const int count = intOf(NMEA::field(sentence, 1));
    const int number = intOf(NMEA::field(sentence, 2));
    // Part 1 starts a new list and drops an unfinished one, so a route broken off halfway does not
    // run into the next.
    if (number == 1)
        routeWaypointNames_.emplace();
    // Listening may begin in the middle of a route. Parts that come before any part 1 are dropped,
    // and the route is taken when it is sent again.
    if (!routeWaypointNames_)
        return;
    const std::size_t fields = NMEA::count(sentence);
    for (std::uint32_t i = 5; i < fields; ++i)
        routeWaypointNames_->push_back(qs(fieldOf(sentence, i)));
    if (number == count) {
        // A route needs two points for a leg. A shorter list is forgotten without creating
        // anything.
        if (routeWaypointNames_->size() >= 2 && links_.createRouteFromGPS) {
            const QString route = qs(fieldOf(sentence, 4));
            for (std::size_t i = 0; i < routeWaypointNames_->size(); ++i)
                links_.createRouteFromGPS(route, static_cast<int>(i), (*routeWaypointNames_)[i]);
        }
        routeWaypointNames_.reset();
    }
}

void GPSController::updateRouteBOD(std::string_view sentence)
{
    handled(sentence);
    // The sentence has the destination before the origin, and the link takes the origin first. An
    // absent origin goes on as an empty name.
    if (links_.gotoActive && links_.gotoActive() && links_.setActiveRouteWaypointsFromGPS)
        links_.setActiveRouteWaypointsFromGPS(qs(fieldOf(sentence, 6)), qs(fieldOf(sentence, 5)));
}

void GPSController::updateCrossTrackXTE(std::string_view sentence)
{
    handled(sentence);
    if (links_.setWaypointXte)
        links_.setWaypointXte(qs(fieldOf(sentence, 3)), qs(fieldOf(sentence, 4)));
}

// Fills the satellite table from a series of sentences with up to four satellites each. The first
// of the series clears the table and the last asks for a redraw, so the view does not change with
// each part in between.
void GPSController::updateSatelliteGSV(std::string_view sentence)
{
    handled(sentence);
    const std::string total = NMEA::field(sentence, 1);
    const std::string number = NMEA::field(sentence, 2);
    if (total.empty() || number.empty())
        return;
    const int n = intOf(number);
    if (n == 1 && links_.clearSatellites)
        links_.clearSatellites();
    for (std::uint32_t k = 0; k < 4; ++k) {
        std::string values[4];
        bool complete = true;
        for (std::uint32_t j = 0; j < 4; ++j) {
            values[j] = NMEA::field(sentence, 4 + 4 * k + j);
            complete = complete && !values[j].empty();
        }
        // Each sentence covers four slots. The second satellite (k = 1) of sentence 2 goes to slot
        // (2 - 1) * 4 + 1 = 5, read from fields 8 + 4 = 12 to 15 less one group start, that is 4 +
        // 4 * 1 = 8 to 11. A number read as 0 gives negative slots, which are skipped; the wider
        // type keeps the product from overflowing.
        const long long slot = (static_cast<long long>(n) - 1) * 4 + k;
        if (complete && slot >= 0 && slot < kSatelliteSlots && links_.setSatellite)
            links_.setSatellite(static_cast<int>(slot), intOf(values[0]), intOf(values[1]), intOf(values[2]),
                intOf(values[3]));
    }
    if (n == intOf(total) && links_.updateSatellites)
        links_.updateSatellites();
}

// Makes the fix text from three parts, such as "DGPS-Auto-3D". Only the mode and type are in this
// sentence; the quality in fix_ comes from the last position sentence.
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
            // Set before the quality text is chosen below, so that "no fix" is shown as invalid
            // and in red even if the last position sentence still claimed a good fix.
            fix_ = 0;
        }
    }
    const QString quality = localized(fix_ == 1 ? "NSGPS" : fix_ == 2 ? "NSDGPS" : "NSInvalid");
    if (fix_ == 0)
        showFix(quality + QLatin1Char('-') + typeText, true);
    else
        showFix(quality + QLatin1Char('-') + modeText + QLatin1Char('-') + typeText, false);
    if (links_.setDop)
        links_.setDop(static_cast<float>(numberOf(fieldOf(sentence, 15)).value_or(0.0)),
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
                // This sentence states a fix itself, so fix_ is set from it without waiting for a
                // position sentence. A type other than 2 or 3 changes the text only.
                fix_ = 1;
            } else {
                typeText = localized("NSNoFix");
            }
        }
        showFix(typeText.isEmpty() ? modeText : modeText + QStringLiteral(" - ") + typeText, false);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::string number = NMEA::field(sentence, 3 + i);
        if (!number.empty() && links_.setSatellite)
            links_.setSatellite(static_cast<int>(i), intOf(number), -1, 0, 60);
    }
    if (links_.updateSatellites)
        links_.updateSatellites();
}

void GPSController::updateAutopilotAPA(std::string_view sentence) { handled(sentence); }
void GPSController::updateAutopilotAPB(std::string_view sentence) { handled(sentence); }

// Shows the time and nothing more. The stored date and time are set only from position sentences,
// in setPosition.
void GPSController::updateTimeZDA(std::string_view sentence)
{
    handled(sentence);
    const std::string utc = NMEA::field(sentence, 1);
    if (utc.empty() || !links_.showUtc)
        return;
    const std::string time = NMEA::formatUtcToLocal(utc);
    if (!time.empty())
        links_.showUtc(QString::fromStdString(time));
}

// ---- the watches ----

void GPSController::positionTimer()
{
    // Warns when no usable position has come for the limit. A playing file is not watched, as its
    // pauses say nothing about a receiver. With an IP-only setup, an open AIS link is watched in
    // place of a port.
    const bool connected = hasConnection();
    const bool ipOnly = gpsSettingsController_ && gpsSettingsController_->type() == GPSSettingsController::kIPOnly;
    // A network GPS is ours as a serial port is: the same warning when it goes quiet.
    const bool watched = (connected && !nmeaFile()) || networkFix_
        || (!connected && ipOnly && links_.aisConnected && links_.aisConnected());
    if (!watched || clock_() - positionDate_ < kPositionLimit)
        return;
    // The network GPS's panel may not be on screen: the warning goes on it.
    if (!connected && networkFix_)
        bringPanelForward();
    showPositionAlarm(connected || networkFix_);
}

// Marks the figures as out of date without removing them: the last known place is still of use,
// but must not look like the present one. The next accepted fix calls this with false, which
// clears the fix field only if it still holds this warning.
void GPSController::showFiguresOld(bool old)
{
    figuresOld_ = old;
    for (QLabel* field : { utcField_, latitudeField_, longitudeField_, cogField_, sogField_ })
        field->setEnabled(!old);
    if (old) {
        fixField_->setStyleSheet(QStringLiteral("color: red"));
        fixField_->setText(Alert::localizedStringWithKey(QStringLiteral("NSFixOld")));
    } else if (fixField_->text() == Alert::localizedStringWithKey(QStringLiteral("NSFixOld"))) {
        fixField_->setStyleSheet(QString());
        fixField_->clear();
    }
}

void GPSController::showPositionAlarm(bool connected)
{
    // Starts the time again, so that as long as the silence lasts the alarm returns once per limit
    // and not at each tick of the watch.
    resetPositionDate();
    buzzSound();
    // One alert at a time: while the last one is still open the buzz, the plot and the lamp say
    // the same again, and a second window would only pile up on the first.
    if (!positionAlert_) {
        // Neither waits here: the watch runs on, and the alert closes itself.
        if (connected) {
            positionAlert_ = makeAlert(panel_.get(), QStringLiteral("NSNoGPSPositionData"), Qt::WindowModal);
            positionAlert_->open();
        } else {
            positionAlert_ = makeAlert(nullptr, QStringLiteral("NSNoAISPositionData"), Qt::ApplicationModal);
            positionAlert_->show();
        }
    }
    // Takes the own ship off these views, as its place is no longer known. The stored position
    // remains, and the panel goes on showing its figures, marked as old.
    for (const auto& plot : { links_.chartPlotPosition, links_.trackPlotPosition, links_.instrumentsPlotPosition })
        if (plot)
            plot(noPosition<QPointF>());
    setDataReady(0);
    if (hasPosition())
        showFiguresOld(true);
}

QMessageBox* GPSController::makeAlert(QWidget* window, const QString& key, Qt::WindowModality modality)
{
    auto* box = new QMessageBox(window);
    // The box frees itself when it is closed. The members that hold one must notice this, since
    // they are tested to decide whether an alert is still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("CFBundleName")));
    box->setText(Alert::localizedStringWithKey(key));
    box->setIcon(QMessageBox::Warning);
    box->addButton(Alert::localizedStringWithKey(QStringLiteral("NSOK")), QMessageBox::AcceptRole);
    box->setWindowModality(modality);
    return box;
}

QMessageBox* GPSController::positionAlert() const
{
    return positionAlert_.data();
}

QMessageBox* GPSController::anchorAlert() const
{
    return anchorAlert_.data();
}

void GPSController::waypointTimer()
{
    // Here the time must be past the limit, not just at it. When the receiver has stopped sending
    // its waypoint, the goto taken from it is cancelled, so the ship is not steered by a goal that
    // nobody confirms.
    if (!hasConnection() || clock_() - waypointDate_ <= kWaypointLimit)
        return;
    if (links_.cancelWaypointFromGPS)
        links_.cancelWaypointFromGPS();
    if (gpsWaypointController_)
        gpsWaypointController_->clearFields();
    resetWaypointDate();
}

void GPSController::buzzSound()
{
    if (playSound_)
        playSound_(QStringLiteral("buzz"));
}

// ---- the anchor alarm ----

void GPSController::onGPSAnchorAlarm()
{
    // Works as a switch: a known anchor position means armed, so there is no separate flag that
    // could disagree with it.
    setAnchorAlarm(!isKnown(anchorAlarmPositionOnGPSPoint_));
}

// Arming stores the present position as the anchor's. Without a known position it changes nothing:
// an alarm that was off stays off and one already set keeps its place. The chart is told in each
// case, and an unknown position tells it to show no anchor.
void GPSController::setAnchorAlarm(bool on)
{
    if (on) {
        const QPointF position = instrumentsPosition();
        if (isKnown(position)) {
            anchorAlarmPositionOnGPSPoint_ = position;
            repeatAnchorAlarm_ = false;
        }
    } else {
        anchorAlarmPositionOnGPSPoint_ = noPosition<QPointF>();
    }
    // The item shows the armed state (a triggered check item has already flipped itself).
    gpsAnchorAlarmMenuItem_->setChecked(isKnown(anchorAlarmPositionOnGPSPoint_));
    if (links_.chartAnchorAlarm)
        links_.chartAnchorAlarm(anchorAlarmPositionOnGPSPoint_);
}

// Called for each accepted fix; does nothing while the alarm is not armed. With a limit of 0.1 the
// margin below is 0.00001 + 0.000002 = 0.000012, so the alarm goes off from 0.099988 on.
void GPSController::checkAnchorAlarm(QPointF position)
{
    if (!isKnown(anchorAlarmPositionOnGPSPoint_) || !isKnown(position))
        return;
    const float distance = NavMath::distanceFromPoint(NavPoint { position.x(), position.y() },
        NavPoint { anchorAlarmPositionOnGPSPoint_.x(), anchorAlarmPositionOnGPSPoint_.y() });
    const float limit = preferences_ ? preferences_->anchorDragDistance() : kDefaultAnchorDragDistance;
    // "At or beyond": a fix exactly at the drag distance must fire, and the single-precision
    // distance may come out just short of it. Within the distance's stated accuracy (NavMath.h:
    // 1e-5 NM + 2e-5 of the distance; under 4 cm at 0.1 NM) the fix counts as at the limit.
    if (distance >= limit - (1e-5f + 2e-5f * limit))
        showAnchorArrivalAlarm();
}

void GPSController::showAnchorArrivalAlarm()
{
    // Disarmed first, or the next fix, still outside the limit, would set it off again. It has to
    // be armed anew afterwards.
    setAnchorAlarm(false);
    const bool audio = preferences_ && preferences_->audio();
    const bool visual = preferences_ && preferences_->visual();
    if (audio) {
        // The sound repeats only if an alert is shown too, since closing that alert is what stops
        // it. Without one there would be nothing to end the repeating. The flag is set before the
        // first sound because anchorAlarmSound reads it.
        repeatAnchorAlarm_ = visual;
        anchorAlarmSound();
    }
    if (visual) {
        bringPanelForward();
        if (!anchorAlert_) {
            anchorAlert_ = makeAlert(panel_.get(), QStringLiteral("NSAnchorAlarm"), Qt::WindowModal);
            connect(anchorAlert_.data(), &QDialog::finished, this, &GPSController::alertDidEnd);
            anchorAlert_->open();
        }
    }
}

void GPSController::anchorAlarmSound()
{
    if (playSound_)
        playSound_(QStringLiteral("anchor"));
    if (speak_)
        speak_(QStringLiteral("NSAnchorAlarm"));
    if (repeatAnchorAlarm_)
        anchorRepeatTimer_->start();
}

// Both are needed: stopping the timer cancels a sound that is already due, and clearing the flag
// keeps a later call from starting it again.
void GPSController::alertDidEnd()
{
    repeatAnchorAlarm_ = false;
    anchorRepeatTimer_->stop();
}

// ---- receiver information ----

void GPSController::onGPSInfo()
{
    // Asking the receiver needs the port for itself. An open connection is closed first and the
    // question waits for the notice that it is closed; otherwise it is asked at once.
    if (hasConnection()) {
        infoToken_ = NotificationCenter::defaultCenter().addObserver(kGPSConnectionClosedNotification, nullptr,
            [this](const Notification&) {
                // Asked after the closing has run to its end, not inside it.
                QTimer::singleShot(0, this, &GPSController::showGPSInfo);
            });
        releaseSerial();
    } else {
        showGPSInfo();
    }
}

void GPSController::showGPSInfo()
{
    // Ends the wait for the closing notice, so that later disconnects do not bring up the receiver
    // information again.
    infoToken_.reset();
    if (!gpsSettingsController_)
        return;
    const unsigned type = gpsSettingsController_->type();
    if (type > GPSSettingsController::kSiRF)
        return;
    const std::optional<QString> ident = links_.receiverIdent
        ? links_.receiverIdent(type, gpsSettingsController_->port(), gpsSettingsController_->rate())
        : std::nullopt;
    // No answer and an empty answer both give the same message that nothing could be obtained.
    if (ident && !ident->isEmpty())
        Alert::showMessage(*ident);
    else
        Alert::showMessageWithKey(QStringLiteral("NSUnableToObtainInfo"));
}

// ---- scripting ----

namespace {

// Trimmed because a script wants the bare value, without spaces that serve only to line up the
// panel's fields. A value the formatter cannot show becomes an empty text.
QString formatted(const NSFormatter& formatter, double value)
{
    return formatter.stringForObjectValue(QVariant(value)).value_or(QString()).trimmed();
}

} // namespace

QString GPSController::scriptLatitude() const
{
    const QPointF position = instrumentsPosition();
    if (!scriptIsConnected() || !isKnown(position))
        return QString();
    return formatted(*latitudePositionFormatter_, position.y());
}

QString GPSController::scriptLongitude() const
{
    // Empty when the own position is missing (the receiver's last fix was not valid) and, as a
    // longitude of -10000 is no longitude, when the instruments have no position either.
    const QPointF position = instrumentsPosition();
    if (!scriptIsConnected() || !hasPosition() || !isKnown(position))
        return QString();
    return formatted(*longitudePositionFormatter_, position.x());
}

QString GPSController::scriptSog() const
{
    // A script gets an empty text, not a number, for a value that is missing. Speed and course
    // also need a known position, so they vanish together with it.
    if (!scriptIsConnected() || !isKnown(instrumentsPosition()) || sog_ == kMissing)
        return QString();
    return formatted(*sogFormatter_, sog_);
}

QString GPSController::scriptCog() const
{
    if (!scriptIsConnected() || !isKnown(instrumentsPosition()) || cog_ == kMissing)
        return QString();
    return formatted(*cogFormatter_, cog_);
}

QString GPSController::scriptFix() const
{
    if (simulate())
        return Alert::localizedStringWithKey(QStringLiteral("NSSimulate"));
    // Reads the panel's field, so a script sees just what the user sees, the warning for old
    // figures included.
    return hasConnection() ? fixField_->text() : QString();
}

QString GPSController::scriptUtc() const
{
    return scriptIsConnected() ? utcField_->text() : QString();
}

// The altitude is held in feet and given in the unit that goes with the chosen distance unit: a
// stored 328.084 gives "328'" or, times 0.3048, "100m". Empty while simulating or not connected,
// and for a unit outside the cases.
QString GPSController::scriptAltitude() const
{
    if (simulate() || !hasConnection())
        return QString();
    const float feet = gpsSatelliteController_->altitude();
    switch (UnitsModel::units()->surfaceDistanceUnits()) {
    case 0:
    case 2:
    case 4:
        return QString::asprintf("%.0f'", double(feet));
    case 1:
    case 3:
        return QString::asprintf("%.0fm", double(feet) * 0.3048);
    default:
        return QString();
    }
}

bool GPSController::scriptCanConnect() const
{
    if (simulate())
        return true;
    // settingsCanConnect is false without a settings controller, so it has to stay first: the
    // calls after it use the pointer untested.
    return settingsCanConnect() && !gpsSettingsController_->port().isEmpty()
        && !gpsSettingsController_->rate().isEmpty();
}

bool GPSController::scriptIsConnected() const
{
    return hasConnection() || simulate();
}

} // namespace marlix
