/*
 * Runs the AIS window, from raw NMEA lines to the target table and its sheets. A line from the
 * reader, the GPS input or the instruments is checked in processRawSentence and handed to the main
 * thread, where the sentence table picks its handler. Handlers change targets in the shared
 * AISModel, have the old and new places redrawn, and ask for a refresh, which idle notifications
 * gather into one. Timers remove old targets and keep the info sheet current. awakeFromNib must
 * run after construction: it restores settings, registers the observers and starts the reader.
 */
#include "navinput/AISController.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSEtaFormatter.h"
#include "core/NSPositionFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NavMath.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/PanelFields.h"
#include "core/Preferences.h"
#include "navinput/AISMonitorController.h"
#include "navinput/AISReader.h"
#include "navinput/AISSettingsController.h"
#include "navinput/GPSNotification.h"
#include "navinput/RadarFields.h"
#include "navinput/ais/AISModel.h"
#include "navinput/ais/AISPosition.h"
#include "platform/MainQueue.h"
#include "platform/NSDataReadyView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"
#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

namespace marlix {

namespace {

const QString kTransparentKey = QStringLiteral("aisWindowTransparent");
const QString kIdleNotification = QStringLiteral("idleAISNotification");

// The sentence table. The handlers read each field they need and stop at a missing one, so no
// sentence is too short for its handler.
constexpr NMEA::Row<AISController> kSentences[] = {
    { "VDM", &AISController::updateBinaryVDM, 0 },
    { "VDO", &AISController::updateBinaryVDO, 0 },
    { "MLS", &AISController::updateNasaMLS, 0 },
    { "TTM", &AISController::updateTargetTTM, 0 },
    { "TLL", &AISController::updateTargetTLL, 0 },
    { "RSD", &AISController::updateRadarRSD, 0 },
    { "RMC", &AISController::updatePositionRMC, 0 },
};

// Cuts at the NUL that processRawSentence puts at the end of its buffer, so that it does not get
// into the monitor's text.
QString sentenceText(std::string_view sentence)
{
    const std::size_t end = sentence.find('\0');
    const std::string_view text = end == std::string_view::npos ? sentence : sentence.substr(0, end);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The identifier of a raw line ("VDM"), none when it has none.
std::optional<std::string> identifier(std::string_view raw)
{
    return NMEA::command(NMEA::start(raw));
}

// These three are taken from the GPS input even when the settings do not name its port for AIS.
bool isRadar(const std::string& id)
{
    return id == "TTM" || id == "TLL" || id == "RSD";
}

NavPoint navPoint(QPointF p)
{
    return NavPoint { p.x(), p.y() };
}

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// A value the formatter has no text for becomes an empty string, so its line in the info sheet
// keeps the label alone.
QString format(const NSFormatter& formatter, const QVariant& value)
{
    return formatter.stringForObjectValue(value).value_or(QString());
}

} // namespace

AISController::AISController(QObject* parent)
    : WindowController(parent)
    , nmeaDictionary_(NMEA::makeTable(this, kSentences))
    , reader_(std::make_unique<AISReader>(*this))
    , monitor_(new AISMonitorController(this))
{
    // Comes first, as the placement of the monitor and the table set-up below use the panel and
    // the table made here.
    buildPanel();
    // The settings hang below the panel, the monitor on its right, each beside it elsewhere
    // where the screen has no room there.
    keepBeside(monitor_->monitorView(), panel_.get(), Side::right);
    auto makeItem = [this](const char* name, const char* key, bool checkable) {
        auto* item = new QAction(localized(key), this);
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(checkable);
        return item;
    };
    // The checkable items start unchecked, which hides ships from showPosition until onAISConnect
    // checks the four display items. The proximity alarm stays off until it is armed.
    aisConnectMenuItem_ = makeItem("aisConnectMenuItem", "NSAISConnectMenu", false);
    aisShowStationaryMenuItem_ = makeItem("aisShowStationaryMenuItem", "NSAISShowStationary", true);
    aisShowUnderwayMenuItem_ = makeItem("aisShowUnderwayMenuItem", "NSAISShowUnderway", true);
    aisShowVesselNamesMenuItem_ = makeItem("aisShowVesselNamesMenuItem", "NSAISShowVesselNames", true);
    aisShowClassBMenuItem_ = makeItem("aisShowClassBMenuItem", "NSAISShowClassB", true);
    aisProximityAlarmMenuItem_ = makeItem("aisProximityAlarmMenuItem", "NSAISProximityAlarmMenu", true);
    connect(aisConnectMenuItem_, &QAction::triggered, this, &AISController::onAISConnect);
    // A checkable item flips itself before it triggers; the actions flip it themselves, so the
    // item's own flip is undone first.
    for (QAction* item : { aisShowStationaryMenuItem_, aisShowUnderwayMenuItem_, aisShowVesselNamesMenuItem_,
             aisShowClassBMenuItem_ })
        connect(item, &QAction::triggered, this, [this, item](bool checked) {
            item->setChecked(!checked);
            onAISShow(item);
        });
    connect(aisProximityAlarmMenuItem_, &QAction::triggered, this, [this](bool checked) {
        aisProximityAlarmMenuItem_->setChecked(!checked);
        onAISProximityAlarm();
    });

    AISModel* model = AISModel::ais();
    // The decoder does not know the window: it asks here whether a target is shown, reports
    // changed targets and passes on the own ship's reports.
    decoder_.setShowPosition([this](const AISPosition& p) { return showPosition(p); });
    decoder_.setTargetUpdated([this](AISPosition&) { refreshRows(); });
    // The own ship's report goes out as a GPS notification instead of straight into this
    // controller's own position.
    decoder_.setOwnReport([](const AISPosition& p) {
        GPSNotification::postGPSPosition(QPointF(p.longitude(), p.latitude()), p.sog(), p.cog(), p.hdg());
    });
    // The selection's own changes and the model's come to one place.
    tableView_->setModel(model);
    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &AISController::tableViewSelectionDidChange);

    // Both timers are only made here. This one starts in awakeFromNib, the other runs while an
    // info sheet is open.
    ageingTimer_ = new QTimer(this);
    ageingTimer_->setInterval(kAgeingInterval);
    connect(ageingTimer_, &QTimer::timeout, this, &AISController::aisPositionTimer);
    infoTimer_ = new QTimer(this);
    infoTimer_->setInterval(kInfoInterval);
    connect(infoTimer_, &QTimer::timeout, this, &AISController::updateAISInfo);
}

AISController::~AISController()
{
    // The reader holds a reference to this controller, so it is stopped before anything it could
    // reach is taken down.
    stopReader();
    // An idle pass still queued goes with this controller: the shared table is refreshed now, so
    // that the next window's requests are not taken for one already under way.
    idleToken_.reset();
    if (!AISModel::ais()->dataReloaded())
        AISModel::ais()->reloadData();
    // The sheet deletes itself when closed, and the guarded pointer is then null.
    if (infoSheet_)
        delete infoSheet_.data();
    // The panel is destroyed with the members, after this body has run, when its events must no
    // longer reach eventFilter.
    if (panel_)
        panel_->removeEventFilter(this);
}

void AISController::buildPanel()
{
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool);
    panel_->setObjectName(QStringLiteral("aisPanel"));
    panel_->setWindowTitle(localized("NSAIS"));
    auto* layout = new QVBoxLayout(panel_.get());
    tableView_ = new QTableView(panel_.get());
    tableView_->setObjectName(QStringLiteral("aisTableView"));
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->verticalHeader()->hide();
    tableView_->setMinimumSize(560, 180);
    layout->addWidget(tableView_);
    connect(tableView_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The Show column's box is a click of its own, not a request for the sheet.
        if (index.column() != AISModel::ShowColumn)
            onAISInfo();
    });

    auto* bottom = new QHBoxLayout;
    dataReadyView_ = addPanelDataReadyView(bottom, panel_.get());
    bottom->addStretch();
    auto makeButton = [&](const char* name, const char* key, bool checkable) {
        auto* button = new QPushButton(localized(key), panel_.get());
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(checkable);
        bottom->addWidget(button);
        return button;
    };
    infoButton_ = makeButton("infoButton", "NSInfo", false);
    scrollToButton_ = makeButton("scrollToButton", "NSScrollTo", false);
    settingsButton_ = makeButton("settingsButton", "NSSettings", true);
    monitorButton_ = makeButton("monitorButton", "NSMonitor", true);
    transparentButton_ = makeButton("transparentButton", "NSTransparent", true);
    layout->addLayout(bottom);
    // Both stay off until tableViewSelectionDidChange finds a target they can act on.
    infoButton_->setEnabled(false);
    scrollToButton_->setEnabled(false);

    connect(infoButton_, &QPushButton::clicked, this, &AISController::onAISInfo);
    connect(scrollToButton_, &QPushButton::clicked, this, &AISController::onAISScrollTo);
    // The settings controller is set from outside and may be missing; the button then flips
    // without opening anything.
    connect(settingsButton_, &QPushButton::toggled, this, [this](bool on) {
        if (settings_)
            on ? settings_->open() : settings_->close();
    });
    connect(monitorButton_, &QPushButton::toggled, this, [this](bool on) { on ? monitor_->open() : monitor_->close(); });
    connect(transparentButton_, &QPushButton::toggled, this, &AISController::onTransparent);
    // The filter is how a close of the panel by the user comes to windowWillClose and closes the
    // connection.
    panel_->installEventFilter(this);
}

void AISController::setAISSettingsController(AISSettingsController* controller)
{
    // Setting the same controller again must not connect its signal twice, or one change would
    // send two open commands.
    if (settings_ == controller)
        return;
    // The former controller may live on, and its changes must no longer reach the reader. Null is
    // allowed and leaves the window without settings.
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = controller;
    if (controller) {
        keepBeside(controller->settingsView(), panel_.get(), Side::below);
        connect(controller, &AISSettingsController::selectionChanged, this, &AISController::onAISSettingsChange);
    }
}

// ---- waking, settings, sleep ----

void AISController::awakeFromNib()
{
    // Until plotPosition brings a fix there is no own position, and the radar handlers, which work
    // from it, place nothing.
    positionOnGPSPoint_ = noPosition<QPointF>();
    infoButton_->setEnabled(false);
    loadSettings();
    // From here on the token is active, and requestRefresh changes from refreshing at once to
    // waiting for an idle pass.
    idleToken_ = NotificationCenter::defaultCenter().addObserver(kIdleNotification, nullptr,
        [this](const Notification&) { goneIdle(); });
    lightToken_ = NotificationCenter::defaultCenter().addObserver(QStringLiteral("lightNotification"), nullptr,
        [this](const Notification& n) {
            const QString object = n.object.toString();
            // A notification without a name leaves the light as it is, while an unfamiliar name
            // means mode 1.
            if (object.isNull())
                return;
            setLightMode(object == QLatin1String("nightLight") ? 3 : object == QLatin1String("duskLight") ? 2 : 1);
        });
    ageingTimer_->start();
    // Started last, when the settings are loaded and the observers are in place for the lines it
    // brings.
    startReader();
}

void AISController::loadSettings()
{
    if (OldSettings::boolItem(kTransparentKey, false))
        transparentButton_->setChecked(true); // applies onTransparent
    for (int column = 0; column < AISModel::ColumnCount; ++column) {
        // The Beam column keeps the width the table gives it.
        if (column == AISModel::BeamColumn)
            continue;
        const QString key = AISModel::columnIdentifier(column) + QStringLiteral("ColumnWidth");
        // 0 stands for "nothing stored" and fails the range test below, as a damaged value does:
        // 12000 is refused and the column gets the model's own width.
        const qint64 width = OldSettings::hasItem(key) ? OldSettings::integerItem(key, 0) : 0;
        if (width > 0 && width < 10000)
            tableView_->setColumnWidth(column, static_cast<int>(width));
        else if (const QVariant d = AISModel::ais()->headerData(column, Qt::Horizontal, AISModel::ColumnWidthRole);
                 d.isValid())
            tableView_->setColumnWidth(column, d.toInt());
    }
}

// Uses the same keys and leaves out the same column as loadSettings; the two must change together.
void AISController::saveSettings()
{
    OldSettings::setItem(kTransparentKey, transparentButton_->isChecked());
    for (int column = 0; column < AISModel::ColumnCount; ++column) {
        if (column == AISModel::BeamColumn)
            continue;
        OldSettings::setItem(AISModel::columnIdentifier(column) + QStringLiteral("ColumnWidth"),
            tableView_->columnWidth(column));
    }
}

void AISController::applicationWillSleep(const Notification&)
{
    closeConnection();
    closePanel();
}

void AISController::applicationWillWake(const Notification&)
{
    // The same test as at startup, so a connection that was open before sleep comes back only if
    // the preference asks for it.
    if (shouldConnectAtStartup())
        onAISConnect();
}

bool AISController::shouldConnectAtStartup() const
{
    // Without preferences or settings the answer is no. An open connection also gives no, which
    // keeps a wake from connecting twice.
    return preferences_ && preferences_->connectAISAtStartup() && settingsCanConnect() && !hasConnection();
}

// ---- the reader ----

void AISController::startReader()
{
    reader_->startThread("AIS reader");
}

void AISController::stopReader()
{
    reader_->stopThread();
}

void AISController::setThreadCommand(std::uint32_t command)
{
    reader_->setThreadCommand(command);
}

std::uint32_t AISController::threadCommand() const
{
    return reader_->threadCommand();
}

bool AISController::hasConnection() const
{
    return reader_->hasConnection();
}

std::shared_ptr<Serial> AISController::serialPort() const
{
    return reader_->serialPort();
}

bool AISController::useGPSPort() const
{
    return settings_ && settings_->useGPSPort();
}

bool AISController::useInstrumentsPort() const
{
    return settings_ && settings_->useInstrumentsPort();
}

bool AISController::aisInputPresent() const
{
    // Any one source is enough: an own connection, or lines shared by the GPS or instruments
    // input. Distances, the alarm, ageing and most menu items stand still without one.
    return hasConnection() || useGPSPort() || useInstrumentsPort();
}

bool AISController::settingsCanConnect() const
{
    return settings_ && settings_->canConnect();
}

bool AISController::tcpClientConnected() const
{
    // The links are optional callbacks; one that is not set counts as not connected.
    return links_.tcpClientConnected && links_.tcpClientConnected();
}

// ---- input ----

bool AISController::takesFromGPS(std::string_view bytes) const
{
    // With the GPS port chosen "VDM" passes and "RMC" does not; without it only "TTM", "TLL" and
    // "RSD" pass. A line without an identifier is refused in both cases.
    const std::optional<std::string> id = identifier(bytes);
    if (!id)
        return false;
    // Radar sentences on the GPS port are always taken; the rest only when asked for, and RMC
    // never (the GPS input handles its own fix).
    return useGPSPort() ? *id != "RMC" : isRadar(*id);
}

void AISController::setRawSentenceFromGPS(std::string_view bytes)
{
    if (takesFromGPS(bytes))
        setRawSentence(bytes);
}

void AISController::setRawSentenceFromInstruments(std::string_view bytes, bool fromGPS)
{
    if (bytes.empty() || !useInstrumentsPort())
        return;
    const std::optional<std::string> id = identifier(bytes);
    // RMC is left out here as it is for the GPS input, so one that arrives by either input does
    // not reach updatePositionRMC.
    if (!id || *id == "RMC")
        return;
    // A GPS line the instruments hand on as their copy reached this input from the GPS input
    // already when it took it there: once is enough.
    if (fromGPS && takesFromGPS(bytes))
        return;
    setRawSentence(bytes);
}

void AISController::setRawSentence(std::string_view bytes)
{
    const std::string copy(bytes);
    processRawSentence(copy);
}

bool AISController::isKnownSentence(std::string_view sentence) const
{
    // Asks the same table that dispatch uses, so the answer agrees with the handler chosen there.
    return NMEA::nmeaWithData(sentence, &nmeaDictionary_) != nullptr;
}

void AISController::processRawSentence(std::string_view raw)
{
    if (raw.empty())
        return;
    // The line gets its own storage, because the handler runs later, when the caller's bytes may
    // be gone.
    std::string buffer(NMEA::start(raw));
    buffer.push_back('\0');
    // AIS and radar data are taken only with a checksum to vouch for them.
    if (!NMEA::checkSumValid(buffer, false))
        return;
    const std::optional<std::string> prefix = NMEA::prefix(buffer);
    // Such lines are dropped before the hand-over, so they do not even show up as unknown in the
    // monitor.
    if (!prefix || *prefix == "P")
        return;
    // The handler runs on the main thread in the order of the lines; at quit it does not run.
    QPointer<AISController> self(this);
    // The buffer moves into the closure, which keeps the bytes alive until dispatch returns.
    // `self` is null by then if the controller has gone.
    handOff_.post([self, buffer = std::move(buffer)] {
        if (self)
            self->dispatch(buffer);
    });
}

void AISController::dispatch(std::string_view sentence)
{
    // The sentence still has its NUL at the end here; handlers get it as it is, and sentenceText
    // removes it for display.
    const NMEA* entry = NMEA::nmeaWithData(sentence, &nmeaDictionary_);
    if (entry && entry->selector())
        entry->selector()(sentence);
    else
        updateUnknown(sentence);
}

// ---- handlers ----

void AISController::handled(std::string_view sentence)
{
    // The light has three levels in this class: 0 when the connection closes, 1 for an unknown
    // sentence, 2 for a known one. It is set before the fields are read, so a sentence that turns
    // out to lack a field counts as known too.
    dataReadyView_->drawDataReady(2);
    updateMonitor(sentence, true);
}

void AISController::updateBinaryVDM(std::string_view sentence)
{
    handled(sentence);
    // The targets are changed inside the decoder, which comes back through the callbacks set in
    // the constructor.
    decoder_.updateBinaryVDM(sentence);
}

void AISController::updateBinaryVDO(std::string_view sentence)
{
    handled(sentence);
    decoder_.updateBinaryVDO(sentence);
}

void AISController::updateNasaMLS(std::string_view sentence)
{
    // Shown in the light and the monitor only; it changes no target.
    handled(sentence);
}

void AISController::updateUnknown(std::string_view sentence)
{
    // Text that does not begin like an NMEA sentence leaves no trace, neither in the light nor in
    // the monitor.
    if (sentence.empty() || (sentence.front() != '$' && sentence.front() != '!'))
        return;
    dataReadyView_->drawDataReady(1);
    updateMonitor(sentence, false);
}

void AISController::invalidate(const AISPosition& position)
{
    // Called once with the old place and once with the new. A target the filters hide has no
    // symbol to redraw.
    if (showPosition(position))
        AISModel::ais()->setNeedsDisplayForAISPosition(&position);
}

void AISController::updateTargetTTM(std::string_view sentence)
{
    handled(sentence);
    // The sentence gives bearing and distance, which mean nothing without the own ship's place to
    // measure from.
    if (!ownPositionKnown())
        return;
    const std::optional<RadarFields::Tracked> t = RadarFields::ttm(sentence, gpsCog_);
    if (!t)
        return;
    // The radar's target number becomes a key in the same table as the MMSIs, so the next report
    // under that number moves the same row. A number without a key is dropped.
    const std::optional<std::int32_t> key = RadarFields::radarKey(t->number);
    if (!key)
        return;
    const NavPoint at = NavMath::positionAtDistance(navPoint(positionOnGPSPoint_), t->bearing, t->distance);
    AISModel* model = AISModel::ais();
    AISPosition* target = model->aisPositionWithMMSI(*key);
    // Compared at float precision: a double such as 8.1 differs from its float, and a target lying
    // still would count as moved with each report.
    const bool moved = target->longitude() != static_cast<float>(at.x) || target->latitude() != static_cast<float>(at.y);
    // Must come before setPositionOnGPS: the redraw is for the place the symbol is about to leave.
    // The call at the end covers the new place.
    if (moved)
        invalidate(*target);
    target->setName(QString::asprintf("RADAR%02d", static_cast<int>(t->number)));
    target->setPositionOnGPS(at);
    // A tracked or queried target counts as heard now and a lost one as expired. Any other status
    // leaves the date alone, so the target goes on ageing.
    if (t->status == 'T' || t->status == 'Q')
        target->markDate();
    else if (t->status == 'L')
        target->markDateAsExpired();
    target->setCog(t->course);
    target->setSog(t->speed);
    // Distance and row are brought up to date only after the new fields are set, since they follow
    // from them.
    model->updateDistance(target);
    model->positionChanged(target);
    reloadData();
    if (moved)
        invalidate(*target);
}

void AISController::updateTargetTLL(std::string_view sentence)
{
    handled(sentence);
    // The sentence carries a position of its own, so no own position is needed. It makes a
    // waypoint through the link and no AIS target; without the link nothing happens.
    const std::optional<RadarFields::Position> p = RadarFields::tll(sentence);
    if (!p || !links_.createWaypointFromGPS)
        return;
    links_.createWaypointFromGPS(QStringLiteral("RADAR"), QPointF(p->x, p->y), QString(), false);
}

void AISController::updateRadarRSD(std::string_view sentence)
{
    handled(sentence);
    if (!ownPositionKnown())
        return;
    const std::optional<RadarFields::Cursor> c = RadarFields::rsd(sentence);
    if (!c)
        return;
    const NavPoint at = NavMath::positionAtDistance(navPoint(positionOnGPSPoint_), c->bearing, c->range);
    AISModel* model = AISModel::ais();
    // One fixed key for the radar cursor: each report moves the same target instead of adding one.
    AISPosition* cursor = model->aisPositionWithMMSI(AISPosition::kCursorMMSI);
    const bool moved = cursor->longitude() != static_cast<float>(at.x) || cursor->latitude() != static_cast<float>(at.y);
    if (moved)
        invalidate(*cursor);
    cursor->setName(QStringLiteral("CURSOR"));
    cursor->setPositionOnGPS(at);
    // A report from a cursor that has not moved still renews its age; otherwise the ageing pass
    // would take it away.
    cursor->markDate();
    model->updateDistance(cursor);
    model->positionChanged(cursor);
    reloadData();
    if (moved)
        invalidate(*cursor);
}

void AISController::updatePositionRMC(std::string_view sentence)
{
    handled(sentence);
    const std::optional<RadarFields::GpsFix> fix = RadarFields::rmc(sentence);
    if (!fix)
        return;
    AISModel* model = AISModel::ais();
    // This is a target of its own in the table. The own position that radar and distances are
    // measured from is set in plotPosition, not here.
    AISPosition* gps = model->aisPositionWithMMSI(AISPosition::kGpsMMSI);
    // Course and speed count as well as the place, so a turn on the spot is redrawn too.
    const bool unchanged = gps->longitude() == fix->position.x && gps->latitude() == fix->position.y
        && gps->sog() == fix->sog && gps->cog() == fix->cog;
    if (!unchanged)
        invalidate(*gps);
    gps->setName(QStringLiteral("GPS"));
    gps->setPositionOnGPS(NavPoint { fix->position.x, fix->position.y });
    gps->setCog(fix->cog);
    gps->setSog(fix->sog);
    // Renewed even when nothing changed, or a ship at anchor would lose its GPS target by ageing.
    gps->markDate();
    model->updateDistance(gps);
    model->positionChanged(gps);
    if (!unchanged)
        invalidate(*gps);
    reloadData();
}

// ---- the own ship ----

void AISController::plotPosition(QPointF position)
{
    // Kept even when no AIS input is present, so that radar sentences can use it as soon as they
    // arrive.
    positionOnGPSPoint_ = position;
    AISModel* model = AISModel::ais();
    model->plotPosition(navPoint(position));
    if (!aisInputPresent())
        return;
    if (ownPositionKnown()) {
        // Has to precede the alarm, which compares the distances stored in the targets.
        model->updateDistances(navPoint(position));
        if (proximityAlarm()) {
            // Without preferences the limit is 0, and only a target at distance 0 would pass.
            const float limit = preferences_ ? preferences_->aisProximityDistance() : 0.0f;
            const AISPosition* nearest = nullptr;
            for (const AISPosition* p : model->positionEnumerator()) {
                // The radar cursor, the GPS target and the own ship are no ships to be warned of.
                if (p->cursor() || p->gps() || p->own() || !p->hasPosition())
                    continue;
                // A negative distance means that none is known.
                const float d = p->distanceFromPosition();
                if (d < 0.0f || d > limit)
                    continue;
                // With a limit of 2 and distances 3, 1.5 and 0.8, the first is skipped, the second
                // taken and the third replaces it. At equal distances the earlier one stays.
                if (!nearest || d < nearest->distanceFromPosition())
                    nearest = p;
            }
            if (nearest)
                showAISProximityAlarm(*nearest);
        }
    }
    reloadData();
}

void AISController::showAISProximityAlarm(const AISPosition& position)
{
    // Once per arming: the user arms it again to hear it again.
    aisProximityAlarmMenuItem_->setChecked(false);
    // Sound and sheet are separate preferences: either, both or neither may follow. Without
    // preferences the alarm only disarms itself.
    if (preferences_ && preferences_->audio()) {
        if (links_.beep)
            links_.beep();
        else
            QApplication::beep();
        Alert::speakMessageWithKey(QStringLiteral("NSAISProximityAlarm"));
    }
    if (preferences_ && preferences_->visual()) {
        auto* sheet = new QMessageBox(panel_.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setObjectName(QStringLiteral("aisProximitySheet"));
        sheet->setWindowTitle(localized("CFBundleName"));
        sheet->setText(localized("NSAISProximityAlarm"));
        sheet->setInformativeText(position.name());
        sheet->addButton(localized("NSOK"), QMessageBox::AcceptRole);
        sheet->setWindowModality(Qt::WindowModal);
        // open() returns at once, so sentences and positions go on being handled while the sheet
        // waits for its button.
        sheet->open();
    }
}

// ---- ageing, filter, reload ----

void AISController::aisPositionTimer()
{
    AISModel* model = AISModel::ais();
    // Without input nothing ages away: the last targets stay on the screen as they were.
    if (!aisInputPresent() || model->count() == 0)
        return;
    // Removing a target re-sorts the table, so the targets to go are chosen first and removed
    // after: walking rows while removing would skip the row after each removal.
    std::vector<const AISPosition*> gone;
    bool changed = false;
    for (const AISPosition* p : model->positionEnumerator()) {
        if (!p->timedOut())
            continue;
        // A timed-out target is redrawn even if it stays in the table.
        model->setNeedsDisplayForAISPosition(p);
        changed = true;
        // Two stages for ships: timed out, they stay in the table, and they go only once expired.
        // GPS, cursor and radar targets go as soon as they time out.
        if (p->expired() || p->gps() || p->cursor() || p->radarTarget())
            gone.push_back(p);
    }
    for (const AISPosition* p : gone)
        model->removePosition(p);
    if (changed)
        reloadData();
}

bool AISController::showPosition(const AISPosition& position) const
{
    // The target's own flag, cleared by hidePosition, outranks the menu.
    if (!position.show())
        return false;
    // Cursor and GPS are not subject to the ship filters below.
    if (position.cursor() || position.gps())
        return true;
    // Equipment class 2 is Class B. With its item off, such a ship is hidden even when it is under
    // way and underway ships are shown.
    if (position.equipmentClass() == 2 && !aisShowClassBMenuItem_->isChecked())
        return false;
    // A ship that is neither under way nor stationary is not shown, whatever is checked.
    return (aisShowUnderwayMenuItem_->isChecked() && position.underway())
        || (aisShowStationaryMenuItem_->isChecked() && position.stationary());
}

bool AISController::showVesselNames() const
{
    return aisShowVesselNamesMenuItem_->isChecked();
}

bool AISController::proximityAlarm() const
{
    return aisProximityAlarmMenuItem_->isChecked();
}

void AISController::reloadData()
{
    // Stays set until a refresh has run, so a later request for the rows alone cannot turn a
    // waiting full reload into the smaller one.
    fullReload_ = true;
    requestRefresh();
}

void AISController::refreshRows()
{
    requestRefresh();
}

void AISController::requestRefresh()
{
    AISModel* model = AISModel::ais();
    // The shared table's flag waits for this controller's idle pass: before the window is awake
    // nobody would take the notification, and a flag left waiting would stop every later refresh.
    if (!idleToken_.isActive()) {
        fullReload_ ? model->reloadData() : model->refreshRows();
        fullReload_ = false;
        return;
    }
    // False while an idle pass is already under way. That pass serves this request too and reads
    // fullReload_ when it runs.
    if (!model->dataReloaded())
        return;
    // Cleared before the notification is queued: this is what holds back further requests until
    // the model has been refreshed.
    model->resetDataReloaded();
    NotificationQueue::defaultQueue().enqueue(Notification { kIdleNotification, {}, nullptr, {} }, PostingStyle::whenIdle,
        Coalescing::onName);
}

void AISController::goneIdle()
{
    fullReload_ ? AISModel::ais()->reloadData() : AISModel::ais()->refreshRows();
    fullReload_ = false;
    // Held weakly, so a target removed meanwhile gives null and the table is left alone.
    const std::shared_ptr<AISPosition> selected = selected_.lock();
    if (!selected)
        return;
    const qint64 row = AISModel::ais()->indexOfPosition(selected.get());
    // A reload can move the chosen ship to another row. The selection follows the ship, and is
    // touched only when the row differs.
    if (row != AISModel::kNotFound && tableView_->currentIndex().row() != row)
        tableView_->selectRow(static_cast<int>(row));
}

// ---- connection ----

void AISController::closeConnection()
{
    // Only gives the reader its command. The targets stay in the table until connectionClosed
    // runs.
    setThreadCommand(AISReader::kClose);
}

void AISController::releaseSerial()
{
    closeConnection();
    closePanel();
}

void AISController::openPortFail(const QString& port)
{
    Alert::openPortFail(panel_.get(), port);
}

void AISController::connectionClosed()
{
    // The own position is dropped with the targets, so radar sentences place nothing until the
    // next plotPosition.
    positionOnGPSPoint_ = noPosition<QPointF>();
    dataReadyView_->drawDataReady(0);
    setSelectedPosition(nullptr);
    tableView_->clearSelection();
    AISModel* model = AISModel::ais();
    // Null stands for all targets; asked for while they are still in the model, so that their
    // symbols go from the chart.
    model->setNeedsDisplayForAISPosition(nullptr);
    model->removeAll();
    reloadData();
}

void AISController::windowWillClose()
{
    closeConnection();
}

void AISController::bringPanelForward()
{
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void AISController::closePanel()
{
    // Closing sends a close event, which eventFilter turns into windowWillClose, so this also
    // closes the connection. A hidden panel is left alone.
    if (panel_->isVisible())
        panel_->close();
}

// ---- panel actions ----

void AISController::onAISConnect()
{
    // With a shared port there is nothing of its own to open, and only the display part below
    // runs.
    if (!useGPSPort() && !useInstrumentsPort()) {
        if (!settings_ || settings_->port().isEmpty() || settings_->rate().isEmpty()) {
            // A connected TCP client needs no serial port, so the settings come up only when
            // neither is there.
            if (!tcpClientConnected()) {
                settingsButton_->setChecked(true);
                bringPanelForward();
                // Checking the button opens the settings only if it was unchecked, as a button
                // already checked sends no toggle; this call covers that case.
                if (settings_)
                    settings_->open();
            }
        } else if (!hasConnection()) {
            setThreadCommand(AISReader::kOpen);
        }
    }
    // Each connect shows everything again, whatever the user had switched off before.
    for (QAction* item : { aisShowStationaryMenuItem_, aisShowUnderwayMenuItem_, aisShowVesselNamesMenuItem_,
             aisShowClassBMenuItem_ })
        item->setChecked(true);
    bringPanelForward();
    tableViewSelectionDidChange();
}

void AISController::onAISSettingsChange()
{
    // The open command is sent even while a connection exists, unlike in onAISConnect.
    if (settings_ && settings_->getAISSettingsSelection())
        setThreadCommand(AISReader::kOpen);
}

void AISController::onAISShow(QAction* item)
{
    if (!item)
        return;
    // Flips the item itself, so the caller must pass it in its old state; the menu handlers undo
    // Qt's own flip for this reason.
    item->setChecked(!item->isChecked());
    AISModel::ais()->setNeedsDisplayForAISPosition(nullptr);
}

void AISController::onAISProximityAlarm()
{
    aisProximityAlarmMenuItem_->setChecked(!aisProximityAlarmMenuItem_->isChecked());
}

void AISController::onTransparent(bool on)
{
    setPanelTransparent(panel_.get(), transparentButton_, on);
}

void AISController::onAISInfo()
{
    showAISInfo(selected());
}

void AISController::onAISScrollTo()
{
    if (AISPosition* p = selected())
        AISModel::ais()->scrollToAISPosition(p);
}

bool AISController::validateMenuItem(const QAction* item) const
{
    if (item == aisConnectMenuItem_)
        return settingsCanConnect() || useGPSPort() || useInstrumentsPort() || tcpClientConnected();
    // The alarm measures from the own ship, so it cannot be armed before a position is known.
    if (item == aisProximityAlarmMenuItem_)
        return aisInputPresent() && ownPositionKnown();
    if (item == aisShowStationaryMenuItem_ || item == aisShowUnderwayMenuItem_ || item == aisShowVesselNamesMenuItem_
        || item == aisShowClassBMenuItem_)
        return aisInputPresent() && AISModel::ais()->count() > 0;
    return true;
}

AISPosition* AISController::selected() const
{
    const std::shared_ptr<AISPosition> p = selected_.lock();
    // The pointer does not keep the target alive. Use it at once and do not store it across a call
    // that may remove targets.
    return p ? p.get() : nullptr;
}

void AISController::setSelectedPosition(AISPosition* position)
{
    // Kept as a weak reference to the model's target, so its removal empties the selection by
    // itself.
    selected_ = position ? AISModel::ais()->sharedPosition(position) : std::shared_ptr<AISPosition>();
}

void AISController::selectPosition(const AISPosition* position)
{
    AISModel* model = AISModel::ais();
    const qint64 row = position ? model->indexOfPosition(position) : AISModel::kNotFound;
    // Set even when the target has no row, in which case the table's own selection stays as it
    // was. Null forgets the target but does not clear the table.
    selected_ = position ? model->sharedPosition(position) : std::shared_ptr<AISPosition>();
    if (row == AISModel::kNotFound)
        return;
    tableView_->selectRow(static_cast<int>(row));
    tableView_->scrollTo(model->index(static_cast<int>(row), 0));
}

void AISController::hidePosition(const AISPosition* position)
{
    AISModel* model = AISModel::ais();
    // The shared pointer keeps the target alive through the calls that follow.
    const std::shared_ptr<AISPosition> target = position ? model->sharedPosition(position) : nullptr;
    if (!target)
        return;
    // Invalidated while still drawn, so its old symbol goes.
    model->setNeedsDisplayForAISPosition(target.get());
    target->setShow(false);
    model->positionChanged(target.get());
    reloadData();
}

void AISController::tableViewSelectionDidChange()
{
    AISModel* model = AISModel::ais();
    const QModelIndexList rows = tableView_->selectionModel() ? tableView_->selectionModel()->selectedRows()
                                                              : QModelIndexList();
    // Null both for no selection and for a row without a target; the test below tells the two
    // apart.
    AISPosition* p = rows.isEmpty() ? nullptr : model->aisPosition(rows.first().row());
    // A selection the table lost by a reload keeps the target the user chose.
    if (p || rows.isEmpty())
        setSelectedPosition(p);
    // Read again, since the earlier target may have been kept instead of `p`.
    p = selected();
    // The same conditions as in showAISInfo, so the button is on only when a sheet would open.
    infoButton_->setEnabled(p && !p->cursor() && !p->timedOut() && p->hasPosition());
    scrollToButton_->setEnabled(p && p->hasPosition());
}

void AISController::setLightMode(int mode)
{
    OSXUtil::setBackgroundColor(tableView_, mode);
}

void AISController::updateMonitor(const QString& text)
{
    monitor_->append(text + QLatin1Char('\n'), false);
}

void AISController::updateMonitor(std::string_view sentence, bool processed)
{
    if (!monitor_->start())
        return;
    monitor_->append(sentenceText(sentence) + QLatin1Char('\n'), processed);
}

bool AISController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel_.get() && event->type() == QEvent::Close)
        windowWillClose();
    // The event is only observed and passed on, so the panel still closes.
    return QObject::eventFilter(watched, event);
}

// ---- the info sheet ----

QString AISController::stringForType(const AISPosition& position)
{
    const std::uint32_t type = position.type();
    // Only 20 to 99 are built from a group and a detail digit; other types get no text.
    if (type < 20 || type > 99)
        return QString();
    static const std::array<const char*, 4> kCategory = { "A", "B", "C", "D" };
    auto hazard = [](const char* base, std::uint32_t category) {
        return QStringLiteral("%1 Hazard Category %2").arg(QLatin1String(base), QLatin1String(kCategory[category]));
    };
    // 52 splits into 5 and 2 and gives "Tug"; 71 gives "Cargo Ship Hazard Category A".
    const std::uint32_t tens = type / 10;
    const std::uint32_t unit = type % 10;
    // 21 gives "WIG Hazard Category A" and 43 "HSC Category C", while 40 and 49 give plain "HSC".
    if (tens == 2 || tens == 4) {
        const char* base = tens == 2 ? "WIG" : "HSC";
        if (unit == 0 || unit == 9)
            return QLatin1String(base);
        // Units 5 to 8 have no category. The test also keeps `unit - 1` within the four letters.
        if (unit > 4)
            return QString();
        // High-speed craft carry their category without the word "Hazard".
        return tens == 2 ? hazard(base, unit - 1)
                         : QStringLiteral("HSC Category %1").arg(QLatin1String(kCategory[unit - 1]));
    }
    if (tens == 3) {
        static const std::array<const char*, 10> kThirties = { "Vessel Fishing", "Vessel Towing", "Vessel Towing",
            "Vessel Dredging", "Vessel Diving", "Military Vessel", "Sailing Vessel", "Pleasure Vessel", "", "" };
        return QLatin1String(kThirties[unit]);
    }
    if (tens == 5) {
        static const std::array<const char*, 10> kFifties = { "Pilot Vessel", "Search and Rescue", "Tug", "Port Tender",
            "Anti-pollution facilities or equipment", "Law enforcement", "Local Vessel", "Local Vessel",
            "Medical transport", "Ship RR Resolution No. 18" };
        return QLatin1String(kFifties[unit]);
    }
    static const std::array<const char*, 4> kShips = { "Passenger Ship", "Cargo Ship", "Tanker", "Other Type Ship" };
    // The groups 2 to 5 have returned and the range test stopped the rest, so `tens` is 6 to 9 and
    // the index 0 to 3.
    const char* base = kShips[tens - 6];
    if (unit == 0 || unit == 9)
        return QLatin1String(base);
    // 0 was handled above, so the unit is 1 to 4 here.
    if (unit <= 4)
        return hazard(base, unit - 1);
    return QString();
}

QString AISController::stringForClass(const AISPosition& position)
{
    switch (position.equipmentClass()) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("A");
    case 2:
        return QStringLiteral("B");
    default:
        return QString();
    }
}

QString AISController::infoText(const AISPosition& p) const
{
    NSCogFormatter cog;
    cog.setVariation(AISModel::ais()->variation());
    NSSogFormatter sog;
    NSDtwFormatter dtw;
    NSEtaFormatter eta;
    NSPositionFormatter latitude(0);
    NSPositionFormatter longitude(1);

    const QDateTime now = AISPosition::now();
    const double ageHours = p.date().isValid() ? double(p.date().msecsTo(now)) / 3600000.0 : 0.0;
    const QString time = p.date().isValid() ? p.date().toUTC().toString(QStringLiteral("HH:mm:ss")) : QString();

    // All five pieces stay empty unless both ships have position, speed and course and the
    // approach distance is above 0; the line then shows its label and blanks.
    QString cpa[5];
    const NavPoint own = navPoint(positionOnGPSPoint_);
    if (gpsSog_ != kMissing && gpsCog_ != kMissing && ownPositionKnown() && p.hasPosition() && p.sog() != kMissing
        && p.cog() != kMissing) {
        const CPARecord r = NavMath::closestPointOfApproach(own, p.positionOnGPS(), gpsSog_, p.sog(), gpsCog_, p.cog());
        if (r.distance > 0.0f) {
            cpa[0] = format(dtw, double(r.distance));
            cpa[1] = localized("NSIn");
            cpa[2] = format(eta, double(r.time));
            cpa[3] = localized("NSAt");
            cpa[4] = format(cog, double(r.bearing));
        }
    }
    // Two kinds of "unknown": course, speed and heading use kMissing, while bearing and distance
    // are negative. In both, 0 is a real value and is shown.
    const auto value = [](float v) { return v == kMissing ? QVariant() : QVariant(double(v)); };
    const auto figure = [](float v) { return v < 0.0f ? QVariant() : QVariant(double(v)); };

    QString text;
    // The break goes before each line but the first, so the text does not end in an empty line.
    const auto line = [&text](const char* key, const QString& v) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += localized(key) + QStringLiteral(": ") + v;
    };
    line("NSTime", QStringLiteral("%1 (%2 %3)").arg(time, format(eta, ageHours), localized("NSAgo")));
    line("NSName", p.name());
    line("NSCallSign", p.callSign());
    // Targets with a negative key have no MMSI to show and appear as 0.
    line("NSMMSI", QString::number(p.mmsi() < 0 ? 0 : p.mmsi()));
    // "NSType" names the GPS receiver's type elsewhere; the ship's type has a key of its own.
    line("NSAISType", stringForType(p));
    line("NSClass", stringForClass(p));
    line("NSDestination", p.destination());
    line("NSHeading", format(cog, value(p.hdg())));
    line("NSCOG", format(cog, value(p.cog())));
    line("NSSOG", format(sog, value(p.sog())));
    line("NSLatitude", p.hasPosition() ? format(latitude, double(p.latitude())) : QString());
    line("NSLongitude", p.hasPosition() ? format(longitude, double(p.longitude())) : QString());
    line("NSBearing", format(cog, figure(p.bearingFromPosition())));
    line("NSDistance", format(dtw, figure(p.distanceFromPosition())));
    line("NSClosestPointOfApproach", QStringLiteral("%1 %2 %3 %4 %5").arg(cpa[0], cpa[1], cpa[2], cpa[3], cpa[4]));
    return text;
}

void AISController::showAISInfo(AISPosition* position)
{
    // Tested again although the button is off in these cases, because a double click on a row
    // comes here without the button.
    if (!position || position->cursor() || position->timedOut() || !position->hasPosition())
        return;
    // Must come before the new target is set: closing the old sheet runs alertDidEnd, which stops
    // the timer and forgets infoTarget_.
    if (infoSheet_)
        infoSheet_->close();
    infoTarget_ = AISModel::ais()->sharedPosition(position);
    auto* sheet = new QMessageBox(panel_.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("aisInfoSheet"));
    sheet->setWindowTitle(localized("NSAIS"));
    sheet->addButton(localized("NSClose"), QMessageBox::AcceptRole);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QMessageBox::finished, this, [this] { alertDidEnd(); });
    infoSheet_ = sheet;
    sheet->setText(infoText(*position));
    infoTimer_->start();
    bringPanelForward();
    sheet->open();
}

void AISController::alertDidEnd()
{
    infoTimer_->stop();
    infoTarget_.reset();
}

void AISController::updateAISInfo()
{
    // The sheet may have gone without its finished signal; the timer then stops itself.
    if (!infoSheet_) {
        alertDidEnd();
        return;
    }
    const std::shared_ptr<AISPosition> target = infoTarget_.lock();
    // The link, when set, replaces Qt's own application state.
    const bool active = links_.applicationActive ? links_.applicationActive()
                                                 : QApplication::applicationState() == Qt::ApplicationActive;
    // The sheet does not outlive its target: it closes when the ship is removed, loses its
    // position or times out, and also when the application is no longer active.
    if (!target || !target->hasPosition() || target->timedOut() || !active) {
        // As the user would: the sheet's only button.
        if (QAbstractButton* button = infoSheet_->buttons().value(0))
            button->click();
        else
            infoSheet_->close();
        return;
    }
    // The whole text is built anew, so age, distance and closest approach follow the clock and the
    // latest reports.
    infoSheet_->setText(infoText(*target));
}

} // namespace marlix
