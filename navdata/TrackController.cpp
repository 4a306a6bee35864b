/*
 * Runs the track window and its menu, takes GPS fixes into the point list, and decides when and
 * where that list is written. The constructor builds menu and window; awakeFromNib then loads the
 * settings and starts reading the track file in the background, so the list can still be without
 * the file's points while the controller is already in use. The menu's check marks themselves hold
 * the show, capture and instruments switches. Saves go to listPath(), which follows placingTo_
 * while a newly chosen file is being written. Background callbacks that use the controller hold a
 * QPointer, since they may run after it is gone.
 */
#include "navdata/TrackController.h"

#include "core/Alert.h"
#include "core/NSDtwFormatter.h"
#include "core/NSEtaFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/ImportReport.h"
#include "navdata/formats/KMLImport.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/TracksTableModel.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "platform/FilePanels.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/StartupTrace.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

NavPoint navPoint(QPointF p)
{
    return NavPoint{p.x(), p.y()};
}

// The dialogs are held as replaceable functions, and their callers treat an empty function like a
// cancelled dialog. QColorDialog::getColor returns an invalid colour on cancel, which onTrackColor
// tests for.
TrackController::Panels defaultPanels()
{
    TrackController::Panels p;
    p.save = runSavePanel;
    p.open = runOpenPanel;
    p.color = [](const QColor& start) { return QColorDialog::getColor(start); };
    return p;
}

// Names under which loadSettings and saveSettings store the state. Changing one makes the value
// already stored under the old name unreachable.
const QString kCapture = QStringLiteral("trackCapture");
const QString kInterval = QStringLiteral("trackCaptureInterval");
const QString kInstruments = QStringLiteral("trackInstruments");
const QString kRed = QStringLiteral("trackColorRed");
const QString kGreen = QStringLiteral("trackColorGreen");
const QString kBlue = QStringLiteral("trackColorBlue");
const QString kVisible = QStringLiteral("trackVisible");
const QString kMiniaturized = QStringLiteral("trackMiniaturized");
const QString kPath = QStringLiteral("trackPath");

} // namespace

TrackController::TrackController(QObject* parent) : TrackController(nullptr, parent) {}

// A null list stands for the shared one of TracksModel::tracks(). The menu has to exist before the
// interval is set at the end, because setTrackCaptureInterval ticks the interval entries that
// buildMenu creates.
TrackController::TrackController(TracksModel* list, QObject* parent)
    : WindowController(parent), list_(list ? list : TracksModel::tracks()),
      positionOnGPSPoint_(kNoPosition, kNoPosition), dtwFormatter_(std::make_unique<NSDtwFormatter>()),
      etaFormatter_(std::make_unique<NSEtaFormatter>()), sogFormatter_(std::make_unique<NSSogFormatter>()),
      panels_(defaultPanels())
{
    trackPathString_ = defaultTrackPath();
    buildMenu();
    buildWindow();
    setTrackCaptureInterval(trackCaptureIntervalSeconds_);
}

// Window and menu are created without a parent, so nothing else deletes them. The table, fields
// and buttons are children of the window and go with it.
TrackController::~TrackController()
{
    delete trackWindow_;
    delete tracksMenu_;
}

// The path is cleaned to one spelling because listPath compares it with trackPathString_ as plain
// text.
QString TrackController::defaultTrackPath()
{
    return QDir::cleanPath(OSXUtil::systemPath(OSXUtil::libraryFolder, TracksModel::defaultPath()));
}

QString TrackController::listPath() const
{
    // While the list is written to a chosen file, saves asked for meanwhile (an import's) go
    // there too, after it on the save queue.
    if (!placingTo_.isEmpty())
        return placingTo_;
    // Our own file goes by its library-relative name, so its Preferences folder is made on the
    // first save.
    return trackPathString_ == defaultTrackPath() ? TracksModel::defaultPath() : trackPathString_;
}

// Time for the autosave, the export name and the thinning of the sums comes from here, so a clock_
// that is set governs all three.
QDateTime TrackController::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

// ---- building ----

void TrackController::buildMenu()
{
    // The helper below names each entry and connects its action. Handlers that pass a menu item
    // on, such as the exports, capture this and read the member when triggered, by which time it
    // has been assigned; capturing the pointer itself would take it before the assignment.
    tracksMenu_ = new QMenu(QStringLiteral("&Tracks"));
    tracksMenu_->setObjectName(QStringLiteral("tracksMenu"));
    const auto item = [this](const QString& text, const char* name, auto action) {
        QAction* a = tracksMenu_->addAction(text);
        a->setObjectName(QLatin1String(name));
        QObject::connect(a, &QAction::triggered, this, action);
        return a;
    };
    trackOpenMenuItem_ = item(QStringLiteral("&Tracks Window"), "trackOpenMenuItem", [this] { onTrackOpen(); });
    // A checkable entry has toggled itself when it triggers; the actions decide from the state
    // before the click, as a switch does.
    trackShowMenuItem_ = item(QStringLiteral("&Show Track"), "trackShowMenuItem", [this](bool checked) {
        trackShowMenuItem_->setChecked(!checked);
        onTrackShow();
    });
    trackShowMenuItem_->setCheckable(true);
    trackShowMenuItem_->setChecked(true);
    trackCaptureMenuItem_ = item(QStringLiteral("&Capture Track"), "trackCaptureMenuItem", [this](bool checked) {
        trackCaptureMenuItem_->setChecked(!checked);
        onTrackCapture();
    });
    trackCaptureMenuItem_->setCheckable(true);
    QMenu* intervals = tracksMenu_->addMenu(QStringLiteral("Capture &Interval"));
    intervals->setObjectName(QStringLiteral("trackIntervalMenu"));
    static const char* const kNames[9] = {
        "trackTimeInterval1SecondMenuItem",   "trackTimeInterval15SecondsMenuItem", "trackTimeInterval30SecondsMenuItem",
        "trackTimeInterval60SecondsMenuItem", "trackTimeInterval90SecondsMenuItem", "trackTimeInterval5MinutesMenuItem",
        "trackTimeInterval15MinutesMenuItem", "trackTimeInterval30MinutesMenuItem", "trackTimeInterval60MinutesMenuItem"};
    static const char* const kTexts[9] = {"1 Second",   "15 Seconds", "30 Seconds", "60 Seconds", "90 Seconds",
                                          "5 Minutes", "15 Minutes", "30 Minutes", "60 Minutes"};
    // Position i ties together the name, the text, the entry in intervalItems_ and the seconds in
    // kIntervals, so all of them must keep the same order. A click toggles only the clicked entry;
    // onTrackInterval then sets the ticks of all nine again, which also restores the tick when the
    // current interval is clicked.
    for (int i = 0; i < 9; ++i) {
        QAction* a = intervals->addAction(QLatin1String(kTexts[i]));
        a->setObjectName(QLatin1String(kNames[i]));
        a->setCheckable(true);
        QObject::connect(a, &QAction::triggered, this, [this, a] { onTrackInterval(a); });
        intervalItems_[i] = a;
    }
    trackColorMenuItem_ = item(QStringLiteral("Track C&olour…"), "trackColorMenuItem", [this] { onTrackColor(); });
    trackInstrumentsMenuItem_ =
        item(QStringLiteral("Show I&nstruments"), "trackInstrumentsMenuItem", [this](bool checked) {
            trackInstrumentsMenuItem_->setChecked(!checked);
            onTrackInstruments();
        });
    trackInstrumentsMenuItem_->setCheckable(true);
    tracksMenu_->addSeparator();
    trackImportMenuItem_ = item(QStringLiteral("I&mport Tracks…"), "trackImportMenuItem", [this] { onTrackImport(); });
    // V: C is Capture Track's.
    trackExportMenuItem_ = item(QStringLiteral("Export as CS&V…"), "trackExportMenuItem",
                                [this] { onTrackExport(trackExportMenuItem_); });
    trackExportGoogleEarthMenuItem_ = item(QStringLiteral("Export as &KML…"), "trackExportGoogleEarthMenuItem",
                                           [this] { onTrackExport(trackExportGoogleEarthMenuItem_); });
    trackExportGPXMenuItem_ = item(QStringLiteral("Export as &GPX…"), "trackExportGPXMenuItem",
                                   [this] { onTrackExport(trackExportGPXMenuItem_); });
    trackTransferMenuItem_ =
        item(QStringLiteral("&Receive from GPS Unit…"), "trackTransferMenuItem", [this] { onTrackTransfer(); });
    tracksMenu_->addSeparator();
    trackPropertyListMenuItem_ =
        item(QStringLiteral("Track &File…"), "trackPropertyListMenuItem", [this] { onTrackPropertyList(); });
    trackDeleteMenuItem_ = item(QStringLiteral("&Delete All Points…"), "trackDeleteMenuItem", [this] { onTrackDeleteAll(); });
    // Entries are enabled or disabled just before the menu opens, so their state reflects the list
    // and the position at that moment. The interval entries sit in the submenu and are not among
    // tracksMenu_->actions(), hence the second loop.
    QObject::connect(tracksMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : tracksMenu_->actions())
            a->setEnabled(validateMenuItem(a));
        for (QAction* a : intervalItems_)
            a->setEnabled(validateMenuItem(a));
    });
}

// Builds the window with a table that gets no model here; awakeFromNib has the list set it up.
// Until then the table has no selection model, which is why selected() and updateCumulative test
// for null.
void TrackController::buildWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("trackWindow"));
    // "[*]" is Qt's placeholder for the modified mark; it stays invisible until the window is
    // flagged as modified.
    window->setWindowTitle(localized("NSTracks") + QStringLiteral("[*]"));
    window->resize(760, 420);
    trackWindow_ = window;

    trackTableView_ = new QTableView(window);
    trackTableView_->setObjectName(QStringLiteral("trackTableView"));
    trackTableView_->verticalHeader()->hide();
    trackTableView_->verticalHeader()->setDefaultSectionSize(20);
    trackTableView_->setAlternatingRowColors(true);

    const auto field = [window](const char* name) {
        auto* f = new QLineEdit(window);
        f->setObjectName(QLatin1String(name));
        f->setReadOnly(true);
        f->setFixedWidth(90);
        f->setAlignment(Qt::AlignRight);
        return f;
    };
    cumulativeDistanceField_ = field("cumulativeDistanceField");
    cumulativeTimeField_ = field("cumulativeTimeField");
    cumulativeAverageField_ = field("cumulativeAverageField");

    trackNewButton_ = new QPushButton(localized("NSTrackNew"), window);
    trackNewButton_->setObjectName(QStringLiteral("trackNewButton"));
    // Stays disabled until plotPosition receives a known position, as a new point needs one.
    trackNewButton_->setEnabled(false);
    trackScrollToButton_ = new QPushButton(localized("NSTrackScrollTo"), window);
    trackScrollToButton_->setObjectName(QStringLiteral("trackScrollToButton"));
    trackScrollToButton_->setEnabled(false);
    trackDeleteButton_ = new QPushButton(localized("NSDelete"), window);
    trackDeleteButton_->setObjectName(QStringLiteral("trackDeleteButton"));
    trackDeleteButton_->setEnabled(false);
    QObject::connect(trackNewButton_, &QPushButton::clicked, this, [this] { onTrackNew(); });
    QObject::connect(trackScrollToButton_, &QPushButton::clicked, this, [this] { onTrackScrollTo(); });
    QObject::connect(trackDeleteButton_, &QPushButton::clicked, this, [this] { onTrackDeleteSelected(); });

    auto* sums = new QHBoxLayout;
    for (auto [key, f] : {std::pair{"NSTrackDistance", cumulativeDistanceField_},
                          std::pair{"NSTrackTime", cumulativeTimeField_},
                          std::pair{"NSTrackAverage", cumulativeAverageField_}}) {
        sums->addWidget(new QLabel(localized(key), window));
        sums->addWidget(f);
    }
    sums->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(trackNewButton_);
    buttons->addStretch(1);
    buttons->addWidget(trackScrollToButton_);
    buttons->addWidget(trackDeleteButton_);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(trackTableView_, 1);
    layout->addLayout(sums);
    layout->addLayout(buttons);

    // Lets eventFilter see the window's close and minimize events, which do not reach the
    // controller otherwise.
    window->installEventFilter(this);
    QObject::connect(trackTableView_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on the note edits it.
        if (index.column() != TracksTableModel::Description)
            onDoubleClick();
    });
}

// An open note editor is made to commit before the window closes or changes state, so the typed
// text is not left behind. The event is not consumed: the base class decides the result.
bool TrackController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == trackWindow_ && (event->type() == QEvent::Close || event->type() == QEvent::WindowStateChange))
        endEditing();
    return WindowController::eventFilter(watched, event);
}

// ---- waking and settings ----

void TrackController::awakeFromNib()
{
    // The order matters. The settings supply the path that readTrackFile reads, and the selection
    // can only be connected after setupTableView, because a view has no selection model before it
    // has a model and gets a new one with each model set.
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
    loadSettings();
    // A long track's file takes seconds to read: the window and the chart come up first and
    // the points come in one step once read.
    readTrackFile(true);
    trackNewButton_->setEnabled(false);
    list_->setParentWindow(trackWindow_);
    list_->setupTableView(trackTableView_);
    QObject::connect(trackTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { selectionChanged(); });
    // Shows whatever the list holds now, and the selectionChanged after it sets buttons and sums
    // for that state. When the background read ends, readTrackFile repeats both for the file's
    // points.
    list_->reloadData();
    selectionChanged();
    list_->setTableViewTrackInstruments(trackTableView_, trackInstruments());
    loadColumnWidths();
}

// Restores the stored state and replaces unusable values by defaults. It must run before the track
// file is read, since it sets the path.
void TrackController::loadSettings()
{
    if (OldSettings::hasItem(kCapture)) {
        // A stored capture switch that is on also turns the track display on, as onTrackCapture
        // does. With nothing stored, both entries keep the state buildMenu gave them.
        const bool on = OldSettings::boolItem(kCapture, false);
        setTrackCaptureSwitch(on);
        if (on)
            setShowTrack(true);
    }
    const qint64 interval = OldSettings::integerItem(kInterval, 60);
    // Accepts 1 s to one day; 0, a negative number or 90000 gives 60. An interval in range that
    // matches no menu entry, is kept as it is and leaves all entries unticked.
    setTrackCaptureInterval(interval > 0 && interval <= 86400 ? unsigned(interval) : 60u);
    // All three components must be stored, otherwise the colour is black. Each is clamped to 0..1
    // first, because QColor::fromRgbF does not take just any number as a component.
    if (OldSettings::hasItem(kRed) && OldSettings::hasItem(kGreen) && OldSettings::hasItem(kBlue)) {
        const auto c = [](const QString& key) { return std::clamp(OldSettings::doubleItem(key, 0.0), 0.0, 1.0); };
        setTrackColor(QColor::fromRgbF(float(c(kRed)), float(c(kGreen)), float(c(kBlue))));
    } else {
        setTrackColor(QColor(0, 0, 0));
    }
    if (OldSettings::hasItem(kInstruments))
        trackInstrumentsMenuItem_->setChecked(OldSettings::boolItem(kInstruments, false));
    // Minimized wins over visible. saveSettings never stores both as true, so the order only
    // matters for settings written elsewhere.
    if (OldSettings::boolItem(kMiniaturized, false)) {
        trackWindow_->showMinimized();
    } else if (OldSettings::boolItem(kVisible, false)) {
        openTrack(false);
    }
    // A stored file that no longer exists falls back to the default path inside setTrackPath.
    setTrackPath(OldSettings::hasItem(kPath) ? OldSettings::stringItem(kPath) : QString());
}

void TrackController::saveSettings()
{
    // The list being written to a newly chosen track file: that path and the capture switch
    // are settled once it is written, before they are stored.
    if (!placingTo_.isEmpty())
        list_->finishSaves();
    OldSettings::setItem(kCapture, trackCapture());
    OldSettings::setItem(kInterval, qint64(trackCaptureIntervalSeconds_));
    OldSettings::setItem(kInstruments, trackInstruments());
    OldSettings::setItem(kRed, trackColor_.redF());
    OldSettings::setItem(kGreen, trackColor_.greenF());
    OldSettings::setItem(kBlue, trackColor_.blueF());
    // Qt reports a minimized window as visible too, so isMinimized separates the two settings: at
    // most one of them is stored as true, and a closed window stores both as false.
    OldSettings::setItem(kVisible, trackWindow_ && trackWindow_->isVisible() && !trackWindow_->isMinimized());
    OldSettings::setItem(kMiniaturized, trackWindow_ && trackWindow_->isVisible() && trackWindow_->isMinimized());
    for (int c = 0; c < TracksTableModel::ColumnCount; ++c)
        list_->saveColumnWidth(TracksTableModel::identifier(c));
    // The track file still being read at quit: with nothing of the list's own to write it is
    // stopped with the other threads and the file stays as it is. Points captured meanwhile,
    // or a move of the file waiting for the read, need the file's points in the list first: the
    // read runs to its end (a stopped one takes nothing in, and the save would have to read the
    // file again).
    if (list_->reading() && (list_->changed() || list_->waitingForRead()))
        list_->finishReading();
    // Stored after the waits above, since a move of the track file that completes during them
    // changes trackPathString_.
    OldSettings::setItem(kPath, trackPathString_);
    // Points, notes and colours since the last save would be lost with the run.
    if (list_->changed() && !list_->save(listPath()))
        qCWarning(lcNavData).noquote() << "the track file" << trackPathString_ << "could not be saved at quit";
}

void TrackController::loadColumnWidths()
{
    for (int c = 0; c < TracksTableModel::ColumnCount; ++c)
        list_->loadColumnWidth(TracksTableModel::identifier(c));
}

// ---- from the GPS input ----

void TrackController::plotPosition(QPointF position)
{
    // Remembers the latest fix even when it is unknown: validateMenuItem uses it to disable the
    // capture and interval entries, just as the New button is disabled here.
    positionOnGPSPoint_ = position;
    trackNewButton_->setEnabled(isKnown(position));
}

// Answers whether the next point is to be recorded, and uses up a manual request in doing so.
// After onTrackNew with the switch off, the first call returns true and the second false. Code
// that only needs the state of the switch should call trackCaptureSwitch, which changes nothing.
bool TrackController::trackCapture()
{
    const bool capture = trackCaptureSwitch() || trackCaptureManual_;
    trackCaptureManual_ = false;
    return capture;
}

// Makes a point from one fix, adds it to the list, starts an autosave when one is due and
// refreshes the table. An interval of 0 adds the point without autosave and without scrolling to
// it. The point is returned even if the list did not take it.
std::shared_ptr<Track> TrackController::createTrackFromGPS(const QDateTime& date, QPointF position, float cog,
                                                           float sog, float heading, float speed, float depth,
                                                           float temperature, float windAngle, float windSpeed,
                                                           unsigned interval)
{
    // The name is the point's key in the track file. An import names its points by counting up
    // from its own second, so a fix in the seconds that follow can meet a name already taken;
    // the file would keep only one of the two points.
    qint64 key = date.toSecsSinceEpoch();
    // With 1700000000 and 1700000001 taken, the point is named "1700000002". Only the name moves
    // on; the date keeps the second of the fix.
    QString name = QString::number(key);
    while (list_->hasPointNamed(name))
        name = QString::number(++key);
    std::shared_ptr<Track> point = Track::track();
    point->set(date, name, position, cog, sog, heading, speed, depth, temperature,
               windAngle, windSpeed, trackColor_);
    const bool added = list_->add(point, interval);
    // Saving waits while another save runs, and also while the track file is being read, because
    // the list does not yet hold the file's points. The condition is tested again with each later
    // fix, so a save put off here is made up for.
    if (interval != 0 && !list_->saving() && !list_->reading() && list_->lastSaveDate().msecsTo(now()) >= qint64(kAutoSaveSeconds * 1000.0)) {
        // Written off the main thread: a long track's file takes most of a second, every ten
        // minutes, while fixes keep coming.
        QPointer<TrackController> self(this);
        // Serves both a save that could not start and one that failed later. Capture is switched
        // off before the message is shown, and the user has to switch it on again.
        const auto failed = [self] {
            if (!self)
                return;
            self->setTrackCaptureSwitch(false);
            Alert::showMessage(SaveReports::toldByCaller(Alert::localizedStringWithKey(QStringLiteral("NSFailSaveTrack")),
                                                         self->list_->lastSaveFailure()));
        };
        if (!list_->saveInBackground(listPath(), [failed](bool ok) {
                if (!ok)
                    failed();
            }))
            failed();
    }
    // While a note is being edited, the table and the sums are left alone, although the point is
    // already in the list; a later reload brings it in.
    if (added && !editing()) {
        list_->reloadData();
        if (interval != 0)
            showTrack(point.get());
        // With nothing selected the sums walk the whole list, which is too much for every fix at a
        // one-second interval. They are then refreshed only when the clock's second divides by 5:
        // at 1700000005, not at 1700000003.
        if (interval != 1 || now().toSecsSinceEpoch() % 5 == 0)
            updateCumulative();
    }
    return point;
}

// ---- from the chart ----

bool TrackController::showTrack() const
{
    return trackShowMenuItem_->isChecked();
}

// Finds the point nearest to a chart position and selects its row, or extends the selection to it.
// The index in chartMarkerArray is also the row in the table, so the two must keep the same order.
std::shared_ptr<Track> TrackController::selectPosition(QPointF position, bool extend)
{
    const NavPoint x = navPoint(position);
    qsizetype found = -1;
    // Starting from kSelectDistance makes it the limit: only a strictly nearer point is found. Of
    // two points equally near, the one earlier in the list is taken. If none is near enough, the
    // selection stays as it was.
    float best = kSelectDistance;
    const auto& markers = list_->chartMarkerArray();
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const QPointF p = markers[i]->positionOnGPS();
        if (!isKnown(p))
            continue;
        const float d = NavMath::distanceFromPoint(x, navPoint(p));
        if (d < best) {
            best = d;
            found = qsizetype(i);
        }
    }
    if (found < 0)
        return nullptr;
    QItemSelectionModel* selection = trackTableView_->selectionModel();
    // Fetched before the selection changes, as it is the other end of an extended range.
    const std::shared_ptr<Track> before = selected();
    if (before)
        list_->setNeedsDisplayForTrack(before.get());
    QAbstractItemModel* model = trackTableView_->model();
    const int row = int(found);
    if (!extend) {
        trackTableView_->selectRow(row);
        trackTableView_->scrollTo(model->index(row, 0));
    } else if (before) {
        // Selects every row between the two points, whichever comes first: from row 8 to a hit in
        // row 3, rows 3 to 8. The range is added to what is already selected. Without an earlier
        // selection, extending selects nothing, though the found point is still returned.
        const int other = int(list_->indexOfTrack(before.get()));
        const QItemSelection range(model->index(std::min(row, other), 0),
                                   model->index(std::max(row, other), model->columnCount() - 1));
        selection->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    list_->setNeedsDisplayForTrack(nullptr);
    return list_->track(found);
}

// ---- state ----

void TrackController::setTrackColor(const QColor& color)
{
    // Any colour model is converted to RGB and the alpha dropped, so saveSettings and new points
    // get the same opaque components. An invalid colour becomes black.
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    trackColor_ = QColor::fromRgbF(rgb.redF(), rgb.greenF(), rgb.blueF());
}

// Takes the path only if a file exists there, otherwise the default, so a new file must be written
// before its path is set. The tilde is expanded for the test alone; the path is kept as given, and
// users of it expand it themselves.
void TrackController::setTrackPath(const QString& path)
{
    if (!path.isEmpty() && QFileInfo(OSXUtil::expandTilde(path)).isFile())
        trackPathString_ = path;
    else
        trackPathString_ = defaultTrackPath();
}

bool TrackController::trackInstruments() const
{
    return trackInstrumentsMenuItem_->isChecked();
}

bool TrackController::trackCaptureSwitch() const
{
    return trackCaptureMenuItem_->isChecked();
}

void TrackController::setTrackCaptureSwitch(bool on)
{
    trackCaptureMenuItem_->setChecked(on);
}

void TrackController::setShowTrack(bool on)
{
    trackShowMenuItem_->setChecked(on);
}

// The seconds are the state and the ticks only mirror them. Calling it with the current value puts
// the ticks right after a click has toggled one.
void TrackController::setTrackCaptureInterval(unsigned seconds)
{
    trackCaptureIntervalSeconds_ = seconds;
    for (int i = 0; i < 9; ++i)
        intervalItems_[i]->setChecked(kIntervals[i] == seconds);
}

void TrackController::openTrack(bool activate)
{
    // A minimized window is left minimized; onTrackOpen restores it before calling. Without
    // activate the window comes to the front but does not ask for the keyboard focus.
    if (trackWindow_->isMinimized())
        return;
    trackWindow_->show();
    trackWindow_->raise();
    if (activate)
        trackWindow_->activateWindow();
    list_->reloadData();
}

// Scrolls the table, not the chart, to the point; one that is not in the list is ignored.
void TrackController::showTrack(const Track* point)
{
    const qsizetype row = list_->indexOfTrack(point);
    if (row >= 0 && trackTableView_->model())
        trackTableView_->scrollTo(trackTableView_->model()->index(int(row), 0));
}

// The one point that stands for the selection. The current row is preferred, but it can be
// unselected, for example after a Ctrl-click that removed it; then the first of the selected rows
// is used. Null when nothing is selected or the table has no model yet.
std::shared_ptr<Track> TrackController::selected() const
{
    QItemSelectionModel* selection = trackTableView_->selectionModel();
    if (!selection)
        return nullptr;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return list_->track(current.row());
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? nullptr : list_->track(rows.constFirst().row());
}

// All selected points in row order. first and last receive the outermost selected rows, or -1 with
// no selection, and either may be null.
std::vector<std::shared_ptr<Track>> TrackController::selected(qsizetype* first, qsizetype* last) const
{
    std::vector<std::shared_ptr<Track>> points;
    std::vector<int> rows;
    if (QItemSelectionModel* selection = trackTableView_->selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows())
            rows.push_back(index.row());
    }
    // The selection model lists rows in no promised order, while the callers rely on row order.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (std::shared_ptr<Track> t = list_->track(row))
            points.push_back(std::move(t));
    if (first)
        *first = rows.empty() ? -1 : rows.front();
    if (last)
        *last = rows.empty() ? -1 : rows.back();
    return points;
}

// Reads a file into the list, choosing the reader by asking the KML and GPX importers in turn;
// anything neither recognizes is read as CSV. The result tells whether the points came in, not
// whether they were saved: a failed save is only logged, and the list has been marked changed
// before.
bool TrackController::importTracks(const QString& path)
{
    openTrack(false);
    bool imported;
    if (KMLImport::isKML(path))
        imported = list_->kmlImport(path, nullptr);
    else if (GPXImport::isGPX(path))
        imported = list_->gpxImport(path, trackColor_, nullptr);
    else
        imported = list_->csvImportTracks(path, trackColor_);
    if (!imported)
        return false;
    list_->setChanged(nullptr);
    list_->reloadData();
    // Written off the main thread: a 50,000-point list held the window for the whole save.
    const auto failed = [path = trackPathString_] {
        qCWarning(lcNavData).noquote() << "the track file" << path << "could not be saved after the import";
    };
    if (!list_->saveInBackground(listPath(), [failed](bool ok) {
            if (!ok)
                failed();
        }))
        failed();
    return true;
}

// The suffix of the path picks the format, in any case of letters, so "track.Gpx" is written as
// GPX. Any other suffix writes nothing and returns false.
bool TrackController::exportTracks(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    const auto is = [&ext](const char* e) { return ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0; };
    if (is("KML") || is("KMZ"))
        return list_->kmlExportTracks(path);
    if (is("GPX"))
        return list_->gpxExportTracks(path);
    if (is("CSV"))
        return list_->csvExportTracks(path);
    return false;
}

// Sums distance and time over the selected rows, or over the whole list when fewer than two rows
// are selected. Each selected row is joined to the selected row before it: with rows 2 and 5
// selected, the straight line between them counts, not the way through 3 and 4.
void TrackController::updateCumulative()
{
    std::vector<qsizetype> indexes;
    if (QItemSelectionModel* selection = trackTableView_->selectionModel()) {
        const QModelIndexList rows = selection->selectedRows();
        if (rows.size() >= 2) {
            for (const QModelIndex& r : rows)
                indexes.push_back(r.row());
            std::sort(indexes.begin(), indexes.end());
        }
    }
    const bool all = indexes.empty();
    const qsizetype n = all ? list_->count() : qsizetype(indexes.size());
    const auto& markers = list_->chartMarkerArray();
    double distance = 0.0;
    double seconds = 0.0;
    QPointF previous(kNoPosition, kNoPosition);
    QDateTime previousDate;
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype i = all ? k : indexes[std::size_t(k)];
        if (i < 0 || i >= qsizetype(markers.size()))
            continue;
        const auto* p = static_cast<const Track*>(markers[std::size_t(i)].get());
        const QPointF here = p->positionOnGPS();
        // No leg is counted into a point that starts a segment, so the gap between two recordings
        // adds neither distance nor time. previous still moves on to that point, and the next leg
        // begins there.
        if (isKnown(previous) && previousDate.isValid() && !list_->isStartAt(i)) {
            if (here != previous)
                distance += NavMath::distanceFromPoint(navPoint(previous), navPoint(here));
            if (p->hasDate())
                seconds += previousDate.msecsTo(p->date()) / 1000.0;
        }
        previous = here;
        previousDate = p->date();
    }
    // A distance of 3 in 1800 s gives 0.5 hours and an average of 6. Fields whose sum is 0 stay
    // blank, and the average needs both sums, which also prevents a division by zero.
    const double hours = seconds / 3600.0;
    cumulativeDistanceField_->setText(distance > 0.0 ? dtwFormatter_->stringForObjectValue(distance).value_or(QString())
                                                     : QString());
    cumulativeTimeField_->setText(hours > 0.0 ? etaFormatter_->stringForObjectValue(hours).value_or(QString()) : QString());
    cumulativeAverageField_->setText(distance > 0.0 && hours > 0.0
                                         ? sogFormatter_->stringForObjectValue(distance / hours).value_or(QString())
                                         : QString());
}

// The notification's object carries the name of the light mode; any name other than the two tested
// here counts as mode 1.
void TrackController::light(const Notification& notification)
{
    const QString name = notification.object.toString();
    const int mode = name == QLatin1String("nightLight") ? 3 : name == QLatin1String("duskLight") ? 2 : 1;
    for (QWidget* w : {static_cast<QWidget*>(cumulativeDistanceField_), static_cast<QWidget*>(cumulativeTimeField_),
                       static_cast<QWidget*>(cumulativeAverageField_), static_cast<QWidget*>(trackTableView_)})
        OSXUtil::setBackgroundColor(w, mode);
}

// ---- actions ----

void TrackController::onTrackOpen()
{
    // A minimized window must be restored first, because openTrack returns early for one.
    if (trackWindow_->isMinimized())
        trackWindow_->showNormal();
    openTrack(true);
}

void TrackController::onTrackShow()
{
    setShowTrack(!showTrack());
    list_->setNeedsDisplayForTrack(nullptr);
}

void TrackController::onTrackCapture()
{
    // The switch still shows its state before the click, because the menu handler has undone Qt's
    // own toggle. Switching capture on also shows the track; switching it off leaves the display
    // as it is.
    if (trackCaptureSwitch()) {
        setTrackCaptureSwitch(false);
        return;
    }
    setTrackCaptureSwitch(true);
    setShowTrack(true);
    list_->setNeedsDisplayForTrack(nullptr);
}

// Hands the chosen file to GPXImport::readFirst and does the actual import in its callback, where
// the controller may already be gone. The result message is shown for a failed import too.
void TrackController::onTrackImport()
{
    const QString path = panels_.open ? panels_.open(localized("NSImportTracks"), localized("NSImport")) : QString();
    if (path.isEmpty())
        return;
    GPXImport::readFirst(path, [self = QPointer<TrackController>(this), path] {
        if (!self)
            return;
        const bool ok = self->importTracks(path);
        if (ok) {
            // The waypoint, group and route lists are refreshed as well, so anything the file
            // brought for them appears.
            WaypointsModel::waypoints()->reloadData();
            WaypointsModel::waypoints()->groups()->reloadData();
            RoutesModel::routes()->reloadData();
            self->list_->reloadData();
        }
        formats::ImportMessage::of(path, ok, self->list_->importError(), self->list_->importReport())
            .show(self->trackWindow_);
    }, GPXImport::Into{{}, trackColor_, CSVImport::Kind::tracks});
}

// An empty result means cancelled, and a missing save panel gives the same.
QString TrackController::chooseSave(const QString& titleKey, const QString& promptKey, const QString& folder,
                                    const QString& name, const QString& extension)
{
    if (!panels_.save)
        return QString();
    return panels_.save(Bundle::localizedString(titleKey), Bundle::localizedString(promptKey), folder, name, extension);
}

void TrackController::onTrackExport(const QAction* item)
{
    const QString extension = item == trackExportGoogleEarthMenuItem_ ? QStringLiteral("kml")
                              : item == trackExportGPXMenuItem_       ? QStringLiteral("gpx")
                                                                      : QStringLiteral("csv");
    // Month 3, day 9, year 31 gives "TRACK_030931.csv". The C locale keeps the digits the same
    // under any language setting.
    const QString name = QStringLiteral("TRACK_%1.%2")
                             .arg(QLocale::c().toString(now().toLocalTime(), QStringLiteral("MMddyy")), extension);
    const QString path =
        chooseSave(QStringLiteral("NSExportTracks"), QStringLiteral("NSExport"), OSXUtil::documentsFolder(), name, extension);
    if (path.isEmpty())
        return;
    // exportTracks goes by the suffix of the path that came back, not by the menu entry, so an
    // extension changed in the panel changes the format.
    Alert::showMessageWithKey(exportTracks(path) ? QStringLiteral("NSExportComplete") : QStringLiteral("NSExportIncomplete"));
}

// Does not make the point itself: it leaves a manual request for trackCapture to use up and asks
// the list for the next point. An open editor is closed first, because createTrackFromGPS does not
// refresh the table during editing.
void TrackController::onTrackNew()
{
    endEditing();
    trackCaptureManual_ = true;
    list_->addNext();
}

// The window is brought up before the question, so the points at stake can be seen while
// answering.
void TrackController::onTrackDeleteAll()
{
    openTrack(true);
    if (Alert::showDelete(QStringLiteral("NSDeleteTrack")))
        list_->removeAll();
    trackDeleteButton_->setEnabled(list_->count() > 0);
}

void TrackController::onTrackDeleteSelected()
{
    endEditing();
    qsizetype first = -1;
    // Holds the points themselves, not their rows, since the rows shift as points are removed.
    const std::vector<std::shared_ptr<Track>> points = selected(&first, nullptr);
    // From the last selected point back, so every index still names its point; the list is
    // marked changed with the last point in row order only.
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        const qsizetype index = list_->indexOfTrack(it->get());
        if (index >= 0)
            list_->remove(index, it == points.rbegin());
    }
    list_->reloadData();
    if (!points.empty() && list_->count() > 0) {
        // Selects the row above the removed ones: after rows 4 to 6 it is row 3. When row 0 was
        // among them, it is the new row 0.
        const int row = int(std::max<qsizetype>(first - 1, 0));
        trackTableView_->selectRow(row);
        trackTableView_->scrollTo(trackTableView_->model()->index(row, 0));
    } else {
        trackTableView_->clearSelection();
    }
    trackDeleteButton_->setEnabled(list_->count() > 0);
    updateCumulative();
}

void TrackController::onTrackInterval(const QAction* item)
{
    for (int i = 0; i < 9; ++i) {
        if (intervalItems_[i] != item)
            continue;
        // One-second capture has to be confirmed. On refusal the old interval is set again, which
        // removes the tick that the click has put on this entry.
        if (kIntervals[i] == 1 && !Alert::showOK(QStringLiteral("NSLargeTrack"))) {
            setTrackCaptureInterval(trackCaptureIntervalSeconds_);
            return;
        }
        setTrackCaptureInterval(kIntervals[i]);
        return;
    }
}

void TrackController::onTrackColor()
{
    const QColor color = panels_.color ? panels_.color(trackColor_) : QColor();
    if (color.isValid())
        changeColor(color);
}

// Sets the colour for points still to come and recolours the selected ones. They get trackColor_,
// the converted colour, so old and new points match exactly.
void TrackController::changeColor(const QColor& color)
{
    setTrackColor(color);
    for (const std::shared_ptr<Track>& t : selected(nullptr, nullptr))
        t->setColor(trackColor_);
    list_->setChanged(nullptr);
    list_->reloadData();
}

// Only announces the wish; the transfer itself is up to whoever is connected to the signal.
void TrackController::onTrackTransfer()
{
    openTrack(true);
    Q_EMIT transferRequested();
}

void TrackController::onTrackInstruments()
{
    trackInstrumentsMenuItem_->setChecked(!trackInstrumentsMenuItem_->isChecked());
    list_->setTableViewTrackInstruments(trackTableView_, trackInstruments());
}

void TrackController::onTrackPropertyList()
{
    const QString current = OSXUtil::expandTilde(trackPathString_);
    const QFileInfo info(current);
    const QString chosen = chooseSave(QStringLiteral("NSSelectTrackFile"), QStringLiteral("NSSelect"), info.absolutePath(),
                                      info.fileName(), QStringLiteral("plist"));
    // Cancelling or choosing the present file changes nothing. Absolute paths are compared, so a
    // different way of writing the same path is recognized.
    if (chosen.isEmpty() || QFileInfo(chosen).absoluteFilePath() == info.absoluteFilePath())
        return;
    // The file moves with the list, so the list holds the file's points first: a read under
    // way (the one at start) is waited for without holding the window.
    list_->whenRead([self = QPointer<TrackController>(this), chosen] {
        if (self)
            self->placeTrackFile(chosen);
    });
}

// Moves the track file in one of three ways. An empty list touches no file here and goes on to
// read the chosen one. Otherwise the present file is renamed, and if that cannot be done the list
// is written to the new place in the background. All three end in trackFilePlaced.
void TrackController::placeTrackFile(const QString& chosen)
{
    const QString current = OSXUtil::expandTilde(trackPathString_);
    // Tested again although the caller has compared the paths: this may run much later, when the
    // read ends, and another move may have begun or finished by then.
    if (!placingTo_.isEmpty() || QFileInfo(chosen).absoluteFilePath() == QFileInfo(current).absoluteFilePath())
        return;
    const bool wasOn = trackCapture();
    // Capture pauses during the move; trackFilePlaced turns it on again only after success.
    setTrackCaptureSwitch(false);
    const bool empty = list_->count() == 0;
    if (!empty && !(QFileInfo::exists(current) &&
                    std::rename(QFile::encodeName(current).constData(), QFile::encodeName(chosen).constData()) == 0)) {
        // No file yet, or one the move cannot take (another file system): the list itself is
        // written there, off the main thread as every save of it (a 50,000-point list held the
        // window for half a second). The path changes once the file is written.
        placingTo_ = chosen;
        const bool started = list_->saveInBackground(chosen, [self = QPointer<TrackController>(this), wasOn](bool ok) {
            // std::exchange clears placingTo_ before trackFilePlaced runs, so listPath no longer
            // points to the chosen file and the menu entry becomes available again, whether the
            // write succeeded or not.
            if (self)
                self->trackFilePlaced(std::exchange(self->placingTo_, {}), wasOn, ok, false);
        });
        if (!started)
            trackFilePlaced(std::exchange(placingTo_, {}), wasOn, false, false);
        return;
    }
    trackFilePlaced(chosen, wasOn, true, empty);
}

// Common end of every move. placed tells whether the move succeeded, and empty that the list had
// no points when the move began.
void TrackController::trackFilePlaced(const QString& chosen, bool wasOn, bool placed, bool empty)
{
    if (!placed) {
        // Capture stays off and the path as it was. A save asked for while the list was being
        // written went to the chosen path: the list is not known to be in its own file.
        list_->setChanged(nullptr);
        Alert::showMessageWithKey(QStringLiteral("NSFailToSetTrackFile"));
        return;
    }
    // Comes after the file is in place, because setTrackPath accepts only an existing file.
    setTrackPath(chosen);
    // An empty list takes the chosen file's points, so the next save does not overwrite it;
    // they are read off the main thread and shown in one step, as at start.
    if (empty && trackPathString_ == chosen)
        readTrackFile(false);
    if (wasOn)
        setTrackCaptureSwitch(true);
}

// Loads the file of listPath() in the background and refreshes table, paths and sums when it
// arrives. After a failed load nothing is refreshed. atStart only decides whether the startup
// trace gets its mark.
void TrackController::readTrackFile(bool atStart)
{
    QPointer<TrackController> self(this);
    list_->loadInBackground(listPath(), [self, atStart](bool loaded) {
        if (!self || !loaded)
            return;
        if (atStart)
            StartupTrace::mark("tracks read");
        self->list_->reloadData();
        self->list_->buildTrackPaths();
        self->selectionChanged();
        // Drawing 50,000 points costs the chart as much again as making their paths: drawn on
        // a later turn of the loop, the whole track at once, so one turn never holds both.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->list_->setNeedsDisplayForTrack(nullptr);
        });
    });
}

// Brings the selected point into view on the chart. onTrackShow is a toggle, so it is called only
// when the track is hidden; otherwise it would hide the point just scrolled to.
void TrackController::onTrackScrollTo()
{
    const std::shared_ptr<Track> point = selected();
    if (!point)
        return;
    list_->scrollToChartMarker(*point);
    if (!showTrack())
        onTrackShow();
}

void TrackController::onDoubleClick()
{
    onTrackScrollTo();
}

bool TrackController::validateMenuItem(const QAction* item) const
{
    // Decides for one entry whether it can be used now. Anything not named here, such as import,
    // colour, separators and the interval submenu itself, is enabled. The two callbacks differ
    // when unset: without chartVisible_ the chart counts as visible, without transferAllowed_ a
    // transfer is not allowed.
    if (item == trackOpenMenuItem_)
        return !editing();
    if (item == trackShowMenuItem_)
        return !chartVisible_ || chartVisible_();
    if (item == trackCaptureMenuItem_ || std::find(std::begin(intervalItems_), std::end(intervalItems_), item) !=
                                             std::end(intervalItems_))
        return isKnown(positionOnGPSPoint_);
    if (item == trackDeleteMenuItem_ || item == trackExportMenuItem_ || item == trackExportGoogleEarthMenuItem_ ||
        item == trackExportGPXMenuItem_)
        return list_->count() > 0;
    // Only one move of the track file at a time: placingTo_ can hold a single target.
    if (item == trackPropertyListMenuItem_)
        return placingTo_.isEmpty();
    if (item == trackTransferMenuItem_)
        return transferAllowed_ && transferAllowed_();
    return true;
}

// ---- the table ----

void TrackController::selectionChanged()
{
    // highlighted_ is a plain pointer that does not keep its point alive, so it is looked up in
    // the list before being passed on. The previous point is redrawn to lose its highlight, the
    // new one to gain it.
    if (highlighted_ && list_->indexOfTrack(highlighted_) >= 0)
        list_->setNeedsDisplayForTrack(highlighted_);
    const std::shared_ptr<Track> now = selected();
    highlighted_ = now.get();
    if (now)
        list_->setNeedsDisplayForTrack(now.get());
    trackDeleteButton_->setEnabled(list_->count() > 0);
    trackScrollToButton_->setEnabled(now != nullptr);
    updateCumulative();
}

bool TrackController::editing() const
{
    return list_->editing();
}

void TrackController::endEditing()
{
    // The editor commits its text and closes when it loses the focus.
    if (!editing())
        return;
    // Clears the focus only if the focused widget lies inside the table, so a text field elsewhere
    // in the program is not disturbed.
    if (QWidget* editor = QApplication::focusWidget(); editor && trackTableView_->isAncestorOf(editor))
        editor->clearFocus();
}

} // namespace marlix
