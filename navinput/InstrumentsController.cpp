/*
 * Takes instrument sentences from raw input or the GPS input, shows their readings on a panel and
 * passes heading, depth and wind on through links_. A raw line is tested, posted to the main
 * thread and dispatched by the sentence table to a handler, which marks it handled, reads its
 * fields, then stores, shows and forwards the value. The preferences choose magnetic or true
 * heading and apparent or true wind, and handlers for the other reference drop their values.
 * Opening and closing the serial port is asked of reader_ by command. awakeFromNib must follow
 * construction, because it loads the settings and starts the reader.
 */
#include "navinput/InstrumentsController.h"

#include "core/Alert.h"
#include "core/NSAwaFormatter.h"
#include "core/NSAwsFormatter.h"
#include "core/NSCogFormatter.h"
#include "core/NSCompassView.h"
#include "core/NSDptFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSTmpFormatter.h"
#include "core/NavMath.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/PanelFields.h"
#include "core/Preferences.h"
#include "navinput/InstrumentFields.h"
#include "navinput/InstrumentsMonitorController.h"
#include "navinput/InstrumentsReader.h"
#include "navinput/InstrumentsSettingsController.h"
#include "platform/MainQueue.h"
#include "platform/NSDataReadyView.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace marlix {

namespace {

const QString kTransparentKey = QStringLiteral("instrumentsWindowTransparent");

// The sentence table. The handlers read each field they need and stop at a missing one, so no
// sentence is too short for its handler.
constexpr NMEA::Row<InstrumentsController> kSentences[] = {
    { "HDM", &InstrumentsController::updateHDM, 0 },
    { "HDT", &InstrumentsController::updateHDT, 0 },
    { "HDG", &InstrumentsController::updateHDG, 0 },
    { "DBT", &InstrumentsController::updateDBT, 0 },
    { "DPT", &InstrumentsController::updateDPT, 0 },
    { "MTW", &InstrumentsController::updateMTW, 0 },
    { "MWV", &InstrumentsController::updateMWV, 0 },
    { "VHW", &InstrumentsController::updateVHW, 0 },
    { "VWR", &InstrumentsController::updateVWR, 0 },
    { "VWT", &InstrumentsController::updateVWT, 0 },
};

// The text of a sentence buffer up to its cut (the first zero byte).
QString sentenceText(std::string_view sentence)
{
    const std::size_t end = sentence.find('\0');
    const std::string_view text = end == std::string_view::npos ? sentence : sentence.substr(0, end);
    // Latin-1 maps each byte to one character, so stray bytes on the line cannot make the
    // conversion fail. A sentence without a zero byte is taken whole.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The reader receives a reference to this object while it is still being built. That works because
// its thread is not started here but at the end of awakeFromNib.
InstrumentsController::InstrumentsController(QObject* parent)
    : WindowController(parent)
    , nmeaDictionary_(NMEA::makeTable(this, kSentences))
    , reader_(std::make_unique<InstrumentsReader>(*this))
    , monitor_(new InstrumentsMonitorController(this))
    , cogFormatter_(std::make_unique<NSCogFormatter>())
    , dptFormatter_(std::make_unique<NSDptFormatter>())
    , sogFormatter_(std::make_unique<NSSogFormatter>())
    , awaFormatter_(std::make_unique<NSAwaFormatter>())
    , awsFormatter_(std::make_unique<NSAwsFormatter>())
    , tmpFormatter_(std::make_unique<NSTmpFormatter>())
{
    // Has to come first: the placement below needs panel_ to exist.
    buildPanel();
    // The settings hang below the panel, the monitor on its right, each beside it elsewhere
    // where the screen has no room there.
    keepBeside(monitor_->monitorView(), panel_.get(), Side::right);
    instrumentsConnectMenuItem_ = new QAction(Alert::localizedStringWithKey(QStringLiteral("NSInstrumentsConnectMenu")), this);
    instrumentsConnectMenuItem_->setObjectName(QStringLiteral("instrumentsConnectMenuItem"));
    connect(instrumentsConnectMenuItem_, &QAction::triggered, this, &InstrumentsController::onInstrumentsConnect);
}

InstrumentsController::~InstrumentsController()
{
    // The reader refers back to this controller, so its thread has to stop while the members still
    // exist. The filter goes next, because destroying the panel can still send events that would
    // reach eventFilter during teardown.
    stopReader();
    if (panel_)
        panel_->removeEventFilter(this);
}

void InstrumentsController::buildPanel()
{
    panel_ = std::make_unique<QWidget>();
    panel_->setObjectName(QStringLiteral("instrumentsPanel"));
    panel_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSInstruments")));
    auto* layout = new QVBoxLayout(panel_.get());
    PanelFieldGrid grid(panel_.get(), 180); // room for a wind angle with its side ("45° Starboard")
    grid.add("heading", "NSHDT", headingLabelField_, headingField_);
    grid.add("speed", "NSSpeed", speedLabelField_, speedField_);
    grid.add("depth", "NSDepth", depthLabelField_, depthField_);
    grid.add("temp", "NSTemperature", tempLabelField_, tempField_);
    grid.add("windAngle", "NSAWA", windAngleLabelField_, windAngleField_);
    grid.add("windSpeed", "NSAWS", windSpeedLabelField_, windSpeedField_);
    layout->addLayout(grid.layout());

    compassView_ = addPanelCompassView(layout, panel_.get());

    auto* bottom = new QHBoxLayout;
    dataReadyView_ = addPanelDataReadyView(bottom, panel_.get());
    bottom->addStretch();
    auto makeButton = [&](const char* name, const char* key) {
        auto* button = new QPushButton(Alert::localizedStringWithKey(QString::fromLatin1(key)), panel_.get());
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        bottom->addWidget(button);
        return button;
    };
    settingsButton_ = makeButton("settingsButton", "NSSettings");
    monitorButton_ = makeButton("monitorButton", "NSMonitor");
    transparentButton_ = makeButton("transparentButton", "NSTransparent");
    layout->addLayout(bottom);

    // The buttons act on toggled, not clicked, so setChecked from code (loadSettings,
    // onInstrumentsConnect) has the same effect as the user's click. settings_ is looked up at
    // each toggle because it is set after the panel is built and may be null.
    connect(settingsButton_, &QPushButton::toggled, this, [this](bool on) {
        if (settings_)
            on ? settings_->open() : settings_->close();
    });
    connect(monitorButton_, &QPushButton::toggled, this, [this](bool on) { on ? monitor_->open() : monitor_->close(); });
    connect(transparentButton_, &QPushButton::toggled, this, &InstrumentsController::onTransparent);
    panel_->setMinimumSize(panel_->minimumSizeHint());
    panel_->installEventFilter(this);
}

// Setting the same controller again does nothing, which avoids a second connection and so a double
// kOpen for each change. The previous controller is disconnected before the new one takes over,
// and null simply detaches it.
void InstrumentsController::setInstrumentsSettingsController(InstrumentsSettingsController* controller)
{
    if (settings_ == controller)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = controller;
    if (controller) {
        keepBeside(controller->settingsView(), panel_.get(), Side::below);
        connect(controller, &InstrumentsSettingsController::selectionChanged, this,
            &InstrumentsController::onInstrumentsSettingsChange);
    }
}

// ---- waking, settings, sleep ----

void InstrumentsController::awakeFromNib()
{
    loadSettings();
    clearFields();
    for (QLabel* field : { speedField_, depthField_, tempField_, headingField_, windAngleField_, windSpeedField_,
             speedLabelField_, depthLabelField_, tempLabelField_, headingLabelField_, windAngleLabelField_,
             windSpeedLabelField_ })
        OSXUtil::sizeTextforControl(field);
    // The smallest panel is the one that shows the sized texts whole; resizing keeps its shape.
    panel_->setMinimumSize(panel_->minimumSizeHint());
    headingDamper_ = Damper(kHeadingDamperLength);
    compassView_->setRange(90);
    lightToken_ = NotificationCenter::defaultCenter().addObserver(QStringLiteral("lightNotification"), nullptr,
        [this](const Notification& n) {
            const QString object = n.object.toString();
            // A notification without text leaves the light as it is. Any text other than the two
            // names below counts as day.
            if (object.isNull())
                return;
            setLightMode(object == QLatin1String("nightLight") ? 3 : object == QLatin1String("duskLight") ? 2 : 1);
        });
    // Comes last, so that the fields, the damper and the light observer are ready before the
    // reader can deliver anything.
    startReader();
}

void InstrumentsController::loadSettings()
{
    if (OldSettings::boolItem(kTransparentKey, false))
        transparentButton_->setChecked(true); // applies onTransparent
}

void InstrumentsController::saveSettings()
{
    OldSettings::setItem(kTransparentKey, transparentButton_->isChecked());
}

// The connection is closed explicitly because closePanel does nothing while the panel is hidden.
void InstrumentsController::applicationWillSleep(const Notification&)
{
    closeConnection();
    closePanel();
}

// Reconnecting follows the startup preference, not whether a connection was open before the sleep.
void InstrumentsController::applicationWillWake(const Notification&)
{
    if (shouldConnectAtStartup())
        onInstrumentsConnect();
}

bool InstrumentsController::shouldConnectAtStartup() const
{
    return preferences_ && preferences_->connectInstrumentsAtStartup() && settingsCanConnect() && !hasConnection();
}

// ---- the reader ----

void InstrumentsController::startReader()
{
    reader_->startThread("Instruments reader");
}

void InstrumentsController::stopReader()
{
    reader_->stopThread();
}

std::uint32_t InstrumentsController::threadCommand() const
{
    return reader_->threadCommand();
}

void InstrumentsController::setThreadCommand(std::uint32_t command)
{
    reader_->setThreadCommand(command);
}

bool InstrumentsController::hasConnection() const
{
    return reader_->hasConnection();
}

std::shared_ptr<Serial> InstrumentsController::serialPort() const
{
    return reader_->serialPort();
}

bool InstrumentsController::useGPSPort() const
{
    return settings_ && settings_->useGPSPort();
}

bool InstrumentsController::settingsCanConnect() const
{
    return settings_ && settings_->canConnect();
}

bool InstrumentsController::tcpClientConnected() const
{
    return links_.tcpClientConnected && links_.tcpClientConnected();
}

// ---- input ----

void InstrumentsController::setRawSentenceFromGPS(std::string_view bytes)
{
    // Takes the full path: the AIS link gets the bytes, then the checksum is tested and the
    // sentence handed to the main thread. Without the GPS port setting the bytes are ignored.
    if (useGPSPort())
        setRawSentence(bytes, true);
}

// Feeds only the AIS link and leaves the panel alone. setRawSentenceFromGPS already feeds that
// link, so giving the same bytes to both would deliver them twice.
void InstrumentsController::takeRawCopyFromGPS(std::string_view raw)
{
    if (!raw.empty() && useGPSPort() && links_.aisRawSentence)
        links_.aisRawSentence(raw, true);
}

// Dispatches at once on the calling thread, without a checksum test. The caller must therefore be
// on the main thread, since the handlers change widgets, and must pass a sentence that has already
// been tested.
void InstrumentsController::handleSentenceFromGPS(std::string_view sentence)
{
    if (useGPSPort())
        dispatch(sentence);
}

void InstrumentsController::setRawSentence(std::string_view bytes, bool fromGPS)
{
    const std::string copy(bytes);
    processRawSentence(copy, fromGPS);
}

bool InstrumentsController::isKnownSentence(std::string_view sentence) const
{
    return NMEA::nmeaWithData(sentence, &nmeaDictionary_) != nullptr;
}

void InstrumentsController::processRawSentence(std::string_view raw, bool fromGPS)
{
    if (raw.empty())
        return;
    // The AIS link gets the line before any test, so it also sees lines that fail the checksum or
    // that no handler here knows.
    if (links_.aisRawSentence)
        links_.aisRawSentence(raw, fromGPS);

    // Leading noise on the line neither hides the sentence nor reaches the handlers.
    std::string buffer(NMEA::start(raw));
    buffer.push_back('\0');
    // The test works on this buffer itself and cuts the sentence at its checksum, so the handlers
    // never read the checksum as part of the last field.
    if (!NMEA::checkSumValid(buffer, true))
        return;
    const std::optional<std::string> prefix = NMEA::prefix(buffer);
    // A sentence dropped here does not reach dispatch, so the monitor does not list it even as
    // unknown.
    if (!prefix || *prefix == "P")
        return;
    // The handler runs on the main thread in the order of the lines; at quit it does not run.
    QPointer<InstrumentsController> self(this);
    // The buffer moves into the closure because raw belongs to the caller and may be gone by the
    // time the closure runs.
    handOff_.post([self, buffer = std::move(buffer)] {
        if (self)
            self->dispatch(buffer);
    });
}

// A sentence missing from the table, or an entry without a handler, goes to updateUnknown, which
// lists it in the monitor as not processed.
void InstrumentsController::dispatch(std::string_view sentence)
{
    const NMEA* entry = NMEA::nmeaWithData(sentence, &nmeaDictionary_);
    if (entry && entry->selector())
        entry->selector()(sentence);
    else
        updateUnknown(sentence);
}

// ---- repeat output ----

std::string InstrumentsController::repeatBytes(std::string_view bytes)
{
    // A star after the first character is taken as a checksum already present, and the bytes go
    // out unchanged, line end included. Otherwise the line end is stripped and a checksum added,
    // so "$IIMTW,20,C" followed by CR LF is passed to withChecksum as "$IIMTW,20,C".
    if (bytes.size() > 1 && bytes.find('*', 1) != std::string_view::npos)
        return std::string(bytes);
    // A line end of its own would land between the sentence and its checksum.
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.remove_suffix(1);
    return NMEA::withChecksum(bytes);
}

bool InstrumentsController::sendRepeat(std::string_view bytes)
{
    if (bytes.empty())
        return false;
    // The shared pointer keeps the port object alive through the write, even if the reader lets go
    // of it meanwhile.
    const std::shared_ptr<Serial> port = reader_->serialPort();
    if (!port || !port->isOpen())
        return false;
    const std::string out = repeatBytes(bytes);
    // Compared with the size of out, not of bytes, because an added checksum makes the text
    // longer. A partial write counts as failure.
    return port->writePort(out) == out.size();
}

// ---- commands ----

void InstrumentsController::bringPanelForward()
{
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

// Closing a visible panel also drops the connection: the close event reaches eventFilter, which
// calls windowWillClose.
void InstrumentsController::closePanel()
{
    if (panel_->isVisible())
        panel_->close();
}

void InstrumentsController::onInstrumentsConnect()
{
    // With the GPS port in use there is nothing to open here and the panel just comes forward.
    // Otherwise a missing port or rate leads to the settings, unless a TCP client already supplies
    // the data, and a complete choice sends kOpen if no connection exists.
    if (!useGPSPort()) {
        if (!settings_ || settings_->port().isEmpty() || settings_->rate().isEmpty()) {
            if (!tcpClientConnected()) {
                settingsButton_->setChecked(true);
                bringPanelForward();
                // Checking the button opens the settings only if it was unchecked, since toggled
                // is not sent when the state stays the same. This call covers the button that was
                // already down.
                if (settings_)
                    settings_->open();
            }
        } else if (!hasConnection()) {
            setThreadCommand(InstrumentsReader::kOpen);
        }
    }
    bringPanelForward();
}

void InstrumentsController::onInstrumentsSettingsChange()
{
    // Unlike onInstrumentsConnect, this asks for kOpen even while a connection exists, since the
    // changed selection may name another port.
    if (settings_ && settings_->getInstrumentsSettingsSelection())
        setThreadCommand(InstrumentsReader::kOpen);
}

void InstrumentsController::closeConnection()
{
    setThreadCommand(InstrumentsReader::kClose);
}

void InstrumentsController::releaseSerial()
{
    closeConnection();
    closePanel();
}

void InstrumentsController::windowWillClose()
{
    closeConnection();
}

// Everything that outlives the connection is put back to no data. The links receive kMissing so
// that their users do not go on with the last heading, wind or depth. The damper is reset so that
// old headings do not blend into the next connection's first ones, and the position is forgotten
// so that the compass shows no goto course until a new one arrives.
void InstrumentsController::connectionClosed()
{
    clearFields();
    dataReadyView_->drawDataReady(0);
    compassView_->disable();
    if (links_.setHeading)
        links_.setHeading(kMissing);
    if (links_.setWindSpeed)
        links_.setWindSpeed(kMissing, false);
    if (links_.setWindAngle)
        links_.setWindAngle(kMissing, false);
    if (links_.setDepth)
        links_.setDepth(kMissing);
    headingDamper_.reset();
    positionOnGPSPoint_ = noPosition<QPointF>();
}

void InstrumentsController::openPortFail(const QString& port)
{
    Alert::openPortFail(panel_.get(), port);
}

bool InstrumentsController::validateMenuItem(const QAction* item) const
{
    if (item == instrumentsConnectMenuItem_)
        return settingsCanConnect() || useGPSPort() || tcpClientConnected();
    return true;
}

// Does nothing when the settings are incomplete or a connection exists, whereas the menu entry
// brings the panel forward or leads to the settings.
void InstrumentsController::onConnectCommand()
{
    if (settingsCanConnect() && !hasConnection())
        onInstrumentsConnect();
}

void InstrumentsController::onDisconnectCommand()
{
    if (hasConnection())
        releaseSerial();
}

// ---- scripting ----

QString InstrumentsController::scriptValue(const QLabel* field) const
{
    // Scripts get the text as displayed, in the units the formatter chose, and an empty string
    // when neither the own port nor the GPS port is in use.
    if (!hasConnection() && !useGPSPort())
        return QString();
    return field->text().trimmed();
}

QString InstrumentsController::scriptSpeed() const { return scriptValue(speedField_); }
QString InstrumentsController::scriptHeading() const { return scriptValue(headingField_); }
QString InstrumentsController::scriptDepth() const { return scriptValue(depthField_); }
QString InstrumentsController::scriptTemperature() const { return scriptValue(tempField_); }
QString InstrumentsController::scriptWindAngle() const { return scriptValue(windAngleField_); }
QString InstrumentsController::scriptWindSpeed() const { return scriptValue(windSpeedField_); }

bool InstrumentsController::scriptCanConnect() const
{
    // settings_ may be used without a null test of its own, because settingsCanConnect is false
    // when it is null and the rest is then skipped.
    return (settingsCanConnect() && !settings_->port().isEmpty() && !settings_->rate().isEmpty()) || useGPSPort();
}

bool InstrumentsController::scriptIsConnected() const
{
    return hasConnection() || useGPSPort();
}

// ---- the panel ----

void InstrumentsController::clearFields()
{
    // Only the values are emptied. The captions stay, so headingCaption_ and windCaption_ still
    // match what the labels say.
    for (QLabel* field : { speedField_, depthField_, tempField_, headingField_, windAngleField_, windSpeedField_ })
        field->clear();
    speed_ = depth_ = temperature_ = heading_ = windSpeed_ = windAngle_ = kMissing;
}

void InstrumentsController::show(QLabel* field, const NSFormatter& formatter, float value)
{
    // A value the formatter has no text for empties the field. The text is set only when it
    // differs, which spares the label an update for each repeated reading.
    const QString text = formatter.stringForObjectValue(QVariant(value)).value_or(QString());
    if (field->text() != text)
        field->setText(text);
}

void InstrumentsController::setCompass()
{
    compassView_->setHeading(static_cast<std::int32_t>(heading_));
    const std::optional<InstrumentsLinks::Goto> target = links_.gotoWaypoint ? links_.gotoWaypoint() : std::nullopt;
    // Course and cross-track error need an active goto and a known position. At the waypoint
    // itself there is no direction to it, so both are blanked there as well.
    if (target && isKnown(positionOnGPSPoint_) && positionOnGPSPoint_ != target->waypoint) {
        // The course is brought to the same reference as heading_, magnetic or true, so that the
        // two can be compared on one dial.
        const float var = headingMagnetic() ? variation(false) : 0.0f;
        const NavPoint fix { positionOnGPSPoint_.x(), positionOnGPSPoint_.y() };
        const NavPoint waypoint { target->waypoint.x(), target->waypoint.y() };
        const NavPoint start { target->start.x(), target->start.y() };
        const float course = NavMath::magneticBearing(NavMath::bearingFromPoint(fix, waypoint), var);
        // A value that is not finite must not be cast to an integer, as the result would be
        // undefined. The cast drops the fraction: 359.7 becomes 359.
        compassView_->setCourse(std::isfinite(course) ? static_cast<std::int32_t>(course) : NSCompassView::kNone);
        const float xte = NavMath::crossTrackFromPoint(fix, waypoint, start);
        compassView_->setXte(std::isfinite(xte) ? xte : NSCompassView::kNoXte);
    } else {
        compassView_->setCourse(NSCompassView::kNone);
        compassView_->setXte(NSCompassView::kNoXte);
    }
}

void InstrumentsController::updateMonitor(const QString& text)
{
    monitor_->append(text + QLatin1Char('\n'), false);
}

void InstrumentsController::updateMonitor(std::string_view sentence, bool processed)
{
    // Asked first, so that no text is built for a monitor that takes none; every dispatched
    // sentence of a known kind comes through here.
    if (!monitor_->start())
        return;
    monitor_->append(sentenceText(sentence) + QLatin1Char('\n'), processed);
}

void InstrumentsController::setLightMode(int mode)
{
    for (QWidget* view : std::initializer_list<QWidget*> { speedField_, depthField_, tempField_, headingField_,
             windAngleField_, windSpeedField_, compassView_ })
        OSXUtil::setBackgroundColor(view, mode);
}

void InstrumentsController::onTransparent(bool on)
{
    setPanelTransparent(panel_.get(), transparentButton_, on);
}

bool InstrumentsController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event goes on to the panel whatever is done here. A close drops
    // the connection, and a resize that keepPanelShape reports as handled gets the value texts
    // sized anew.
    if (watched == panel_.get()) {
        if (event->type() == QEvent::Close) {
            windowWillClose();
        } else if (keepPanelShape(panel_.get(), event, resizing_)) {
            for (QLabel* field : { speedField_, depthField_, tempField_, headingField_, windAngleField_,
                     windSpeedField_ })
                OSXUtil::sizeTextforControl(field);
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- handlers ----

bool InstrumentsController::headingMagnetic() const
{
    return preferences_ && preferences_->headingMagnetic();
}

bool InstrumentsController::windApparent() const
{
    // Without preferences the wind counts as apparent, while the heading counts as true and the
    // variation as 0.
    return !preferences_ || preferences_->windApparent();
}

float InstrumentsController::variation(bool ignoreTrueBearings) const
{
    return preferences_ ? preferences_->compassVariation(ignoreTrueBearings) : 0.0f;
}

// Called first in each table handler, so the light and the monitor show the sentence as processed
// even when its reference is not the chosen one or its fields are empty. The light gets 2 here, 1
// for an unknown sentence and 0 once the connection is closed.
void InstrumentsController::handled(std::string_view sentence)
{
    dataReadyView_->drawDataReady(2);
    updateMonitor(sentence, true);
}

void InstrumentsController::showMagneticCaption()
{
    // Every heading sentence asks for its caption: it is looked up only when it changes.
    if (headingCaption_ == Caption::magnetic)
        return;
    headingCaption_ = Caption::magnetic;
    headingLabelField_->setText(Alert::localizedStringWithKey(QStringLiteral("NSHDM")));
    // The formatter changes together with the caption, and only then, so nothing else should alter
    // its reference. Its variation is 0 because heading_ already is in the reference shown, and a
    // further correction would count twice.
    cogFormatter_->setMagnetic(true);
    cogFormatter_->setVariation(0);
}

void InstrumentsController::showTrueCaption()
{
    if (headingCaption_ == Caption::trueNorth)
        return;
    headingCaption_ = Caption::trueNorth;
    headingLabelField_->setText(Alert::localizedStringWithKey(QStringLiteral("NSHDT")));
    cogFormatter_->setMagnetic(false);
    cogFormatter_->setVariation(0);
}

void InstrumentsController::showWindCaptions(bool apparent)
{
    const Caption wanted = apparent ? Caption::apparent : Caption::trueWind;
    if (windCaption_ == wanted)
        return;
    windCaption_ = wanted;
    windAngleLabelField_->setText(Alert::localizedStringWithKey(apparent ? QStringLiteral("NSAWA") : QStringLiteral("NSTWA")));
    windSpeedLabelField_->setText(Alert::localizedStringWithKey(apparent ? QStringLiteral("NSAWS") : QStringLiteral("NSTWS")));
}

// A damped heading in the reference the preferences ask for; the chart always gets it true.
void InstrumentsController::takeHeading(float value, bool magnetic)
{
    // heading_ stays in the reference shown, which the field and setCompass rely on; only the
    // value for the link is converted to true.
    heading_ = headingDamper_.averageCourse(value);
    if (links_.setHeading)
        links_.setHeading(magnetic ? NavMath::trueBearing(heading_, variation(true)) : heading_);
    show(headingField_, *cogFormatter_, heading_);
    setCompass();
}

// HDM counts only when magnetic headings are chosen, and HDT only when true ones are, so a boat
// that sends both does not make the display jump between them. The caption changes even if the
// heading field turns out empty.
void InstrumentsController::updateHDM(std::string_view sentence)
{
    handled(sentence);
    if (!headingMagnetic())
        return;
    showMagneticCaption();
    if (const std::optional<float> h = InstrumentFields::number(sentence, 1))
        takeHeading(*h, true);
}

void InstrumentsController::updateHDT(std::string_view sentence)
{
    handled(sentence);
    if (headingMagnetic())
        return;
    showTrueCaption();
    if (const std::optional<float> h = InstrumentFields::number(sentence, 1))
        takeHeading(*h, false);
}

void InstrumentsController::updateHDG(std::string_view sentence)
{
    handled(sentence);
    const std::optional<float> sensor = InstrumentFields::number(sentence, 1);
    if (!sensor)
        return;
    if (headingMagnetic()) {
        showMagneticCaption();
        takeHeading(*sensor, true);
        return;
    }
    showTrueCaption();
    // The variation sent with the sentence wins over the one from the preferences, which serves
    // only when field 4 or 5 gives none.
    const float var = InstrumentFields::hdgVariation(sentence).value_or(variation(true));
    // The sensor's own variation makes a true heading at once: not damped.
    heading_ = NavMath::trueBearing(*sensor, var);
    setCompass();
    show(headingField_, *cogFormatter_, heading_);
    if (links_.setHeading)
        links_.setHeading(heading_);
}

// Both depth sentences end here in feet, so if a boat sends DBT and DPT the later one stands.
void InstrumentsController::takeDepth(float feet)
{
    depth_ = feet;
    show(depthField_, *dptFormatter_, depth_);
    if (links_.setDepth)
        links_.setDepth(depth_);
}

void InstrumentsController::updateDBT(std::string_view sentence)
{
    handled(sentence);
    // DBT carries feet in its field 1, so nothing is converted. The lower limit that dptFeet
    // applies is not used here.
    if (const std::optional<float> feet = InstrumentFields::number(sentence, 1))
        takeDepth(*feet);
}

void InstrumentsController::updateDPT(std::string_view sentence)
{
    handled(sentence);
    if (const std::optional<float> feet = InstrumentFields::dptFeet(sentence))
        takeDepth(*feet);
}

void InstrumentsController::updateMTW(std::string_view sentence)
{
    handled(sentence);
    if (const std::optional<float> t = InstrumentFields::mtwTemperature(sentence)) {
        temperature_ = *t;
        show(tempField_, *tmpFormatter_, temperature_);
    }
}

// Angle and speed are taken separately: a sentence with only an angle leaves the last speed on the
// panel and sends nothing to the speed link. The captions are set first, so that they name the
// reference of the values that follow.
void InstrumentsController::takeWind(const InstrumentFields::Wind& wind, bool apparent)
{
    showWindCaptions(apparent);
    if (wind.angle) {
        windAngle_ = *wind.angle;
        show(windAngleField_, *awaFormatter_, windAngle_);
        if (links_.setWindAngle)
            links_.setWindAngle(windAngle_, apparent);
    }
    if (wind.speed) {
        windSpeed_ = *wind.speed;
        show(windSpeedField_, *awsFormatter_, windSpeed_);
        if (links_.setWindSpeed)
            links_.setWindSpeed(windSpeed_, apparent);
    }
}

void InstrumentsController::updateMWV(std::string_view sentence)
{
    handled(sentence);
    // Read once, so that the reference tested in the sentence is the one the captions and links
    // are told. A sentence of the other reference yields none and leaves captions and values
    // alone.
    const bool apparent = windApparent();
    if (const std::optional<InstrumentFields::Wind> wind = InstrumentFields::mwv(sentence, apparent))
        takeWind(*wind, apparent);
}

// One sentence carries both headings, true in field 1 and magnetic in field 3, and the preference
// picks the field. The speed in field 5 is read on its own, so an empty heading does not hold it
// back.
void InstrumentsController::updateVHW(std::string_view sentence)
{
    handled(sentence);
    if (headingMagnetic()) {
        showMagneticCaption();
        if (const std::optional<float> h = InstrumentFields::number(sentence, 3))
            takeHeading(*h, true);
    } else {
        showTrueCaption();
        if (const std::optional<float> h = InstrumentFields::number(sentence, 1))
            takeHeading(*h, false);
    }
    if (const std::optional<float> knots = InstrumentFields::number(sentence, 5)) {
        speed_ = *knots;
        show(speedField_, *sogFormatter_, speed_);
    }
}

// VWR serves only the apparent wind and VWT only the true wind, so the two never overwrite each
// other under one preference.
void InstrumentsController::updateVWR(std::string_view sentence)
{
    handled(sentence);
    if (windApparent())
        takeWind(InstrumentFields::relativeWind(sentence), true);
}

void InstrumentsController::updateVWT(std::string_view sentence)
{
    handled(sentence);
    if (!windApparent())
        takeWind(InstrumentFields::relativeWind(sentence), false);
}

void InstrumentsController::updateUnknown(std::string_view sentence)
{
    // Text that does not begin like a sentence is ignored, so line noise neither moves the light
    // nor fills the monitor.
    if (sentence.empty() || (sentence.front() != '$' && sentence.front() != '!'))
        return;
    dataReadyView_->drawDataReady(1);
    updateMonitor(sentence, false);
}

} // namespace marlix
