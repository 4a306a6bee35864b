/*
 * Runs the chart window and keeps the own ship's position, course, speed, heading and depth
 * alarms. A fix enters at plotPosition, goes through the notification queue and reaches goneIdle,
 * which stores it, checks the depth and recentres the view. Changes of scale, rotation or raster
 * chart end in showImage, which sets up the projection, resizes the view and scrolls back to the
 * same place. The checkable actions hold most switch states, and the settings are read into and
 * saved from them. Palette and peers are set before awakeFromNib, which makes the view, loads the
 * settings and opens the window.
 */
#include "chartwindow/ChartController.h"

#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/LowLightColors.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartWindowPeers.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "core/Alert.h"
#include "navdata/AnnotateModel.h"
#include "navdata/ChartMarkerView.h"
#include "core/NSDptFormatter.h"
#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "core/PointModel.h"
#include "core/Preferences.h"
#include "core/S57Controller.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace marlix {

const QString ChartController::kChartNotification = QStringLiteral("chartNotification");
const QString ChartController::kIdleNotification = QStringLiteral("idleChartControllerNotification");

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// The chart window as the marker lists see it.
class ChartWindowMarkerView : public ChartMarkerView {
public:
    // Keeps a plain reference, so it must not be used after the controller is gone; the
    // controller's destructor takes it out of the shared annotation model for that reason.
    explicit ChartWindowMarkerView(ChartController& chart) : chart_(chart) {}

    void scrollToChartMarker(const ChartMarker& marker) override
    {
        // Opened before centring, because centring works from the visible size of the chart view.
        chart_.open();
        chart_.centerToGPS(marker.positionOnGPS());
    }
    void setNeedsDisplayForAnnotate(const Annotate* startPoint) override
    {
        if (NSChartView* view = chart_.nsChartView())
            view->setNeedsDisplayForAnnotate(static_cast<OverlayNavigation::Ref>(startPoint));
    }

private:
    ChartController& chart_;
};

// The View ▸ Objects entries: settings key, the settings store's getter (its default).
struct ObjectsEntry {
    // The key serves as settings key, action name, menu title and render switch name at once, so
    // changing one also changes where saveSettings stores the state.
    const char* key;
    // The getter brings its own default, so loadSettings needs no check whether a value is stored.
    bool (*stored)();
};
constexpr ObjectsEntry kObjectsEntries[] = {
    {"viewObjectsElevations", &OldSettings::showElevations},
    {"viewObjectsCautionAreas", &OldSettings::showCautionAreas},
    {"viewObjectsRestrictedAreas", &OldSettings::showRestrictedAreas},
    {"viewObjectsDepthContours", &OldSettings::showDepthContours},
    {"viewObjectsLightSectors", &OldSettings::showLightSectors},
    {"viewObjectsMarkNames", &OldSettings::showMarkNames},
    {"viewObjectsPlaceNames", &OldSettings::showPlaceNames},
    {"viewObjectsSoundings", &OldSettings::showSoundings},
    {"viewObjectsRecommendedRoutes", &OldSettings::showRecommendedRoutes},
    {"viewObjectsSurface", &OldSettings::showSurface},
    {"viewObjectsAllScales", &OldSettings::showAtAllScales},
};

// The chart window's events as its delegate hears them; `handle` answers true to stop one.
class WindowWatcher : public QObject {
public:
    // The parent owns the watcher. With the controller as parent it outlives the window, because
    // the controller's destructor deletes the window before QObject deletes the children.
    WindowWatcher(QObject* parent, std::function<bool(QEvent*)> handle) : QObject(parent), handle_(std::move(handle))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (handle_(event))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QEvent*)> handle_;
};

} // namespace

// Builds the window, the actions and the command table, but no chart view: that waits for
// awakeFromNib, so that a view, a palette and peers can be set in between.
ChartController::ChartController(QObject* parent)
    : WindowController(parent),
      s57Controller_(std::make_unique<S57Controller>()),
      markerView_(std::make_unique<ChartWindowMarkerView>(*this))
{
    window_ = new QMainWindow;
    window_->setObjectName(QStringLiteral("chartWindow"));
    window_->setWindowTitle(QStringLiteral("Marlix"));
    window_->resize(1024, 700);
    // At the top left of the screen's free area, not where a window manager finds room for it:
    // the rest of the screen is the room beside it that the palette and the account window take.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().topLeft());
    window_->installEventFilter(new WindowWatcher(this, [this](QEvent* event) {
        switch (event->type()) {
        case QEvent::Resize:
            windowDidResize();
            break;
        case QEvent::Move:
            windowDidMove();
            break;
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::WindowStateChange:
            // A state change also comes when the window is restored or maximised; just the step to
            // minimised is passed on.
            if (window_->isMinimized())
                windowDidMiniaturize();
            break;
        case QEvent::Close:
            // The quit path has asked about the goto and saved already; its close is final.
            if (MainQueue::isQuitting() || !window_->isVisible())
                break;
            if (!windowShouldClose()) {
                // Both steps are needed to refuse a close: ignoring the event keeps the window
                // open, and answering true stops the window from handling the event itself and
                // accepting it.
                event->ignore();
                return true;
            }
            windowWillClose();
            break;
        default:
            break;
        }
        return false;
    }));
    makeItems();
    makeMenuItems();

    // The commands that other parts send as the text of a chart notification; runCommand looks
    // them up here. Two of them work as a pair: "setLastPosition" remembers the present centre as
    // a geographic position, and "lastPosition" scrolls back to it. Since the position is
    // geographic, the return also works after the scale has changed in between.
    chartNotificationDictionary_ = {
        {QStringLiteral("showImage"),
         [this] {
             open();
             showImage();
             setTitle();
         }},
        {QStringLiteral("setLastPosition"), [this] { lastPositionOnGPSPoint_ = centerPointOnGPS(); }},
        {QStringLiteral("lastPosition"),
         [this] {
             if (!isKnown(lastPositionOnGPSPoint_))
                 return;
             // Converted at the time of the return, under the scale and projection then in force.
             const NavPoint p = chartPointFor(lastPositionOnGPSPoint_);
             if (isKnown(p))
                 centerToPoint(QPointF(p.x, p.y));
         }},
        {QStringLiteral("updateOverView"),
         [this] {
             peers().overviewUpdate();
             setTitle();
         }},
        {QStringLiteral("open"), [this] { open(); }},
        {QStringLiteral("title"), [this] { setTitle(); }},
        {QStringLiteral("raster start"),
         [this] {
             if (rasterChart())
                 return;
             items_.raster->setChecked(true);
             // Setting the check mark from code does not emit triggered, so the peers are told
             // here. The test above keeps them from hearing the same state twice.
             peers().viewMenuOptionDidChangeToValue(14, true);
         }},
        {QStringLiteral("raster off"),
         [this] {
             if (!rasterChart())
                 return;
             items_.raster->setChecked(false);
             peers().viewMenuOptionDidChangeToValue(14, false);
         }},
        {QStringLiteral("variation"),
         [this] {
             const QPointF c = centerPointOnGPS();
             if (!isKnown(c))
                 return;
             const float v = NavMath::variationForPoint(NavPoint{c.x(), c.y()});
             // The preferences are told only when the value differs from the last one passed on,
             // so repeated commands at one place cost them nothing.
             if (v == variation_)
                 return;
             variation_ = v;
             if (Preferences* prefs = preferences())
                 prefs->setCompassVariation(true, v);
         }},
    };
}

ChartController::~ChartController()
{
    // The callbacks use the window, the view and the palette, so they are dropped before any of
    // these go.
    observers_.clear();
    // Another controller may have put its own marker view into the shared model by now; that one
    // is left in place.
    if (AnnotateModel::annotate()->chartView() == markerView_.get())
        AnnotateModel::annotate()->setView(nullptr);
    // The palette's toolbar strip is its own, only lent to this window.
    if (palette_ && palette_->chartToolbarWindow()) {
        // The strip has to leave the window first: deleting a widget deletes its children, and the
        // palette would be left with a dangling pointer.
        palette_->chartToolbarWindow()->hide();
        palette_->chartToolbarWindow()->setParent(nullptr);
    }
    // The chart view's widget belongs to whoever made the view (this controller for its own).
    if (window_->centralWidget())
        window_->takeCentralWidget();
    // The pointers are cleared before the scroll view that the own chart view came from is
    // destroyed. The central widget was taken out above, so deleting the window cannot delete it a
    // second time.
    chartView_ = nullptr;
    ownChartView_ = nullptr;
    ownScrollView_.reset();
    delete window_;
}

void ChartController::makeItems()
{
    // The actions belong to the controller. Their object names let other code find them, so a name
    // is not free to change.
    auto make = [this](const char* name, const char* title) {
        auto* a = new QAction(QString::fromUtf8(title), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        return a;
    };
    items_.centered = make("viewPositionCenteredMenuItem", "Position Centered");
    items_.offset = make("viewPositionOffsetMenuItem", "Position Offset");
    items_.courseUp = make("viewCourseUpMenuItem", "Course Up");
    items_.raster = make("viewRasterChartMenuItem", "Raster Chart");
    items_.baseChart = make("viewBaseChartMenuItem", "Base Chart");
    items_.lowLight = make("viewLowLightMenuItem", "Low Light");
    items_.largeText = make("viewObjectsLargeTextMenuItem", "Large Text");
    items_.bounds = make("viewBoundsMenuItem", "Chart Bounds");
    items_.scaleBar = make("viewScaleMenuItem", "Scale");
    items_.simplified = make("viewSimplifiedSymbolsMenuItem", "Simplified Symbols");
    items_.depthAlarmChart = make("gpsDepthAlarmChartMenuItem", "Depth Alarm (Chart)");
    items_.depthAlarmInstruments = make("gpsDepthAlarmInstrumentsMenuItem", "Depth Alarm (Instruments)");
    for (const ObjectsEntry& e : kObjectsEntries)
        items_.objects.insert(QString::fromLatin1(e.key), make(e.key, e.key));

    // The entries toggle themselves; the actions act on the new state.
    connect(items_.centered, &QAction::triggered, this, [this](bool on) {
        // These handlers hang on triggered, which fires when the user picks the entry but not on
        // setChecked, so loading the settings does not run them. Forgetting the last target keeps
        // the next fix from being measured against a view that may have moved since.
        if (on)
            lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
    });
    connect(items_.offset, &QAction::triggered, this, [this](bool on) {
        if (on)
            lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
    });
    connect(items_.courseUp, &QAction::triggered, this, [this] {
        // The projection holds the state; the entry follows it.
        items_.courseUp->setChecked(courseUp());
        // Qt has already flipped the entry when this runs. With course up off, a click checks the
        // entry, the line above unchecks it, and startCourseUp checks it again once the projection
        // has turned course up on.
        onViewCourseUp();
    });
    connect(items_.depthAlarmChart, &QAction::triggered, this, [this](bool on) {
        // Undoes Qt's own toggle first, because the setter may refuse. Without a known fix a click
        // gives on = true; the entry goes back to off, the setter returns early, and the alarm
        // stays off rather than looking armed.
        items_.depthAlarmChart->setChecked(!on);
        setDepthAlarmChart(on);
    });
    connect(items_.depthAlarmInstruments, &QAction::triggered, this, [this](bool on) {
        items_.depthAlarmInstruments->setChecked(!on);
        setDepthAlarmInstruments(on);
    });
}

// The old central widget is taken out rather than replaced, because setCentralWidget deletes the
// widget it replaces and this one may belong to somebody else. A null view leaves the window
// without a central widget, and the other methods check for that.
void ChartController::setChartView(ChartDocumentView* view)
{
    if (window_->centralWidget())
        window_->takeCentralWidget();
    chartView_ = view;
    if (view && view->widget())
        window_->setCentralWidget(view->widget());
}

void ChartController::makeChartViews()
{
    // The controller keeps ownership although the window becomes the widget's parent below. The
    // destructor therefore takes the widget back before the window is deleted.
    ownScrollView_ = std::make_unique<NSChartScrollView>();
    ownScrollView_->setObjectName(QStringLiteral("scrollView"));
    ownScrollView_->setChartViewDelegate(peers().chartViewDelegate());
    NSChartView* view = ownScrollView_->documentView();
    view->createLayers();
    NSChartView::Outlets o;
    o.delegate = this;
    // Palette and preferences are passed on as they stand now. Setting them on the controller
    // later does not reach this view from here, so they must be set before awakeFromNib.
    o.chartSettingsController = palette_;
    o.preferences = preferences_;
    o.s57Controller = s57Controller_.get();
    view->setOutlets(o);
    view->awakeFromNib();
    ownChartView_ = view;
    setChartView(view);
    if (palette_)
        palette_->setChartView(view);
}

void ChartController::setChartSettingsController(ChartSettingsController* palette)
{
    palette_ = palette;
    if (palette_) {
        palette_->setDelegate(this);
        palette_->setChartWindow(window_);
    }
}

void ChartController::setPeers(ChartWindowPeers* peers)
{
    peers_ = peers;
}

// Gives callers a reference they need not check. If no peers were set, a plain ChartWindowPeers is
// made on first use and kept; the const_cast is there because const methods such as viewportSize's
// neighbours ask for peers too.
ChartWindowPeers& ChartController::peers() const
{
    if (peers_)
        return *peers_;
    auto* self = const_cast<ChartController*>(this);
    if (!self->ownPeers_)
        self->ownPeers_ = std::make_unique<ChartWindowPeers>();
    return *self->ownPeers_;
}

QDateTime ChartController::now() const
{
    // One clock serves both the stamp in plotPosition and the age test in goneIdle; a clock set
    // from outside replaces the system time for both.
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

// ---- life cycle ----

void ChartController::awakeFromNib()
{
    // A view handed over earlier through setChartView is kept. The view must exist before
    // loadSettings runs, since the loaded switches are pushed into it.
    if (!chartView_)
        makeChartViews();
    AnnotateModel::annotate()->setView(markerView_.get());
    loadSettings();
    if (palette_)
        palette_->setScrollView(chartView_ ? chartView_->widget() : nullptr);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(kChartNotification, nullptr, [this](const Notification& n) { chart(n); }));
    observers_.push_back(
        center.addObserver(kIdleNotification, nullptr, [this](const Notification& n) { goneIdle(n); }));
    // The window's own parts (menu bar, toolbar strip, scroll bars) in the night colours, its
    // menus and the panels it opens too.
    window_->setAttribute(Qt::WA_WindowPropagation);
    observers_.push_back(center.addObserver(QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) {
        const QString name = n.object.toString();
        if (name == QLatin1String("dayLight"))
            LowLightColors::night().applyPalette(*window_, false);
        else if (name == QLatin1String("duskLight") || name == QLatin1String("nightLight"))
            LowLightColors::night().applyPalette(*window_, true);
    }));

    // loadSettings only remembers the stored low-light switch; it is applied a second later, when
    // the window is up and the light observers above are in place. With the controller as context
    // object, the timer does nothing if the controller is gone by then.
    QTimer::singleShot(1000, this, [this] { setLight(); });

    // Beyond the edges of the chart the scroll view shows the grid.
    const QString grid = Bundle::pathForResource(QStringLiteral("grid"), QStringLiteral("png"));
    // A view handed over from outside keeps its own background.
    if (!grid.isEmpty() && ownChartView_)
        ownChartView_->setBackgroundBrush(QBrush(QPixmap(grid)));
    setTitle();
    open();
}

void ChartController::loadSettings()
{
    // Tells a missing setting from one stored as off, which `stored` alone cannot do because it
    // answers false for both. A missing setting mostly leaves the entry as it was made, unchecked.
    auto present = [](const char* key) {
        return OldSettings::item(QString::fromLatin1(key), SettingClass::Number).isValid();
    };
    auto stored = [](const char* key) { return OldSettings::boolItem(QString::fromLatin1(key), false); };

    lowLightAtWake_ = stored("lowLight");
    if (present("largeText")) {
        items_.largeText->setChecked(stored("largeText"));
        if (chartView_)
            chartView_->setRenderSwitch(QStringLiteral("largeText"), items_.largeText->isChecked());
    }
    if (present("centerToPosition"))
        items_.centered->setChecked(stored("centerToPosition"));
    if (present("offsetToPosition"))
        items_.offset->setChecked(stored("offsetToPosition"));
    if (present("showCells")) {
        const bool on = stored("showCells");
        items_.bounds->setChecked(on);
        if (chartView_)
            chartView_->setShowExtents(on);
        peers().overviewSetShowExtents(on);
    }
    // The bar shows until the user hides it: the entry says so from the first start, and the
    // state saved at quit is the one shown.
    items_.scaleBar->setChecked(present("showScale") ? stored("showScale") : true);
    if (chartView_)
        chartView_->setShowScale(items_.scaleBar->isChecked());
    if (present("viewRasterChart"))
        items_.raster->setChecked(stored("viewRasterChart"));

    // The base chart entry can only be on while the world base chart is usable.
    const bool baseValid = peers().baseChartValid();
    // A stored "on" with an unusable picture gives off, and nothing stored with a usable picture
    // gives on.
    items_.baseChart->setChecked(present("viewBaseChart") ? stored("viewBaseChart") && baseValid : baseValid);
    peers().setBaseChartShow(items_.baseChart->isChecked() && baseValid);

    if (present("simplifiedSymbols"))
        items_.simplified->setChecked(stored("simplifiedSymbols"));
    peers().setSimplifiedSymbols(items_.simplified->isChecked());

    for (const ObjectsEntry& e : kObjectsEntries) {
        const bool on = e.stored();
        items_.objects.value(QString::fromLatin1(e.key))->setChecked(on);
        if (chartView_)
            chartView_->setRenderSwitch(QString::fromLatin1(e.key), on);
    }

    const QString latKey = QStringLiteral("lastChartPositionLatitude");
    const QString lonKey = QStringLiteral("lastChartPositionLongitude");
    if (present("lastChartPositionLatitude") && present("lastChartPositionLongitude")) {
        const double lat = OldSettings::doubleItem(latKey, kNoPosition);
        const double lon = OldSettings::doubleItem(lonKey, kNoPosition);
        // The limits themselves are excluded: latitude 90 has no finite Mercator point. A stored
        // pair outside them gives an unknown position, not the default place below, which is for a
        // start with nothing stored.
        if (lon > -180.0 && lon < 180.0 && lat > -90.0 && lat < 90.0)
            setLastPositionOnGPS(QPointF(lon, lat));
        else
            setLastPositionOnGPS(noPosition<QPointF>());
    } else {
        // Longitude comes first, as x: 115 west, 39 north.
        setLastPositionOnGPS(QPointF(-115.0, 39.0));
    }

    if (palette_)
        palette_->resetZoomSlider();
}

void ChartController::saveSettings()
{
    auto put = [](const char* key, const QAction* item) {
        OldSettings::setItem(QString::fromLatin1(key), item->isChecked());
    };
    put("lowLight", items_.lowLight);
    put("largeText", items_.largeText);
    put("centerToPosition", items_.centered);
    put("offsetToPosition", items_.offset);
    put("showCells", items_.bounds);
    put("showScale", items_.scaleBar);
    put("viewRasterChart", items_.raster);
    put("viewBaseChart", items_.baseChart);
    put("simplifiedSymbols", items_.simplified);
    // These are stored as the integers 1 and 0, while the switches above go in as booleans.
    for (const ObjectsEntry& e : kObjectsEntries)
        OldSettings::setItem(QString::fromLatin1(e.key),
                             qint64(items_.objects.value(QString::fromLatin1(e.key))->isChecked() ? 1 : 0));

    // The position is stored in plain Mercator terms, whatever raster chart is attached.
    s57Controller_->setBSBChart(nullptr);
    // This is the ship's position while the view follows it, otherwise the middle of the view. The
    // raster chart detached above stays detached until setRasterChart runs again.
    const QPointF c = centerPointOnGPS();
    if (isKnown(c)) {
        // The value passes through single precision. Near longitude 115 neighbouring floats lie
        // about 0.0000076 degrees apart, less than a metre on the ground.
        OldSettings::setItem(QStringLiteral("lastChartPositionLatitude"), double(float(c.y())));
        OldSettings::setItem(QStringLiteral("lastChartPositionLongitude"), double(float(c.x())));
    }
}

void ChartController::applicationWillSleep(const Notification&) {}

void ChartController::applicationWillWake(const Notification&)
{
    if (chartView_) {
        chartView_->setChartImageNeedsDisplay();
        chartView_->setChartAnnotateNeedsDisplay();
    }
}

// Only asks; nothing is written until saveLists gets the answer. An unchanged list raises no
// question, because the test before && already fails.
ChartController::ListsToSave ChartController::shouldSave()
{
    ListsToSave lists;
    lists.waypoints = peers().waypointsChanged() && Alert::showSave(QStringLiteral("NSWaypointsChanged"));
    lists.routes = peers().routesChanged() && Alert::showSave(QStringLiteral("NSRoutesChanged"));
    return lists;
}

bool ChartController::saveLists(ListsToSave lists)
{
    bool saved = true;
    // Tested again, as a list may have been saved since the question. Each save call stands before
    // `&& saved`, so a failure with the waypoints does not keep the routes from being saved.
    if (lists.waypoints && peers().waypointsChanged())
        saved = peers().saveWaypoints() && saved;
    if (lists.routes && peers().routesChanged())
        saved = peers().saveRoutes() && saved;
    return saved;
}

void ChartController::keepChangedLists()
{
    peers().keepChangedLists();
}

void ChartController::open()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    peers().overviewOpen();
    peers().overviewUpdate();
    if (palette_)
        palette_->open();
}

// Does not hide the chart window itself; it clears the palette's object fields and closes the
// overview.
void ChartController::close()
{
    if (palette_)
        palette_->clearObjectsFields();
    peers().overviewUpdate();
    peers().overviewClose();
}

bool ChartController::isVisible() const
{
    return window_->isVisible();
}

// ---- the fix road ----

void ChartController::plotPosition(const QPointF& fix)
{
    // Course up turns the chart about the ship, so it ends when the position is lost.
    if (courseUp() && !isKnown(fix))
        cancelCourseUp();
    // One notification per fix: coalescing would drop fixes the chart must see (a no-position
    // fix switches the chart depth alarm off).
    Notification n;
    n.name = kIdleNotification;
    // The fix carries the time it was queued, which lets goneIdle recognise one that has waited
    // too long.
    n.object = QVariant::fromValue(PointDateModel(now(), fix));
    n.sender = this;
    NotificationQueue::defaultQueue().enqueue(n, PostingStyle::asap, Coalescing::none);

    // The peers and the palette get the fix directly, while the chart view gets it from goneIdle.
    peers().waypointPlotPosition(fix);
    peers().routePlotPosition(fix);
    if (palette_)
        palette_->plotPosition(fix);
    peers().chartManagerPlotPosition(fix);
    peers().transponderPlotPosition(fix);
}

void ChartController::goneIdle(const Notification& notification)
{
    // A notification that carries no PointDateModel is treated like a lost position.
    QPointF fix = noPosition<QPointF>();
    QDateTime date;
    if (notification.object.canConvert<PointDateModel>()) {
        const PointDateModel model = notification.object.value<PointDateModel>();
        fix = model.point();
        date = model.logDate();
    }
    // The span from now back to a past time is negative: a fix stamped 3 seconds ago gives -3000,
    // which is too old if the allowed age is below 3 seconds. An old known fix is dropped, since
    // plotting it would show the ship where it no longer is. An old unknown one still goes
    // through, because the alarm below has to be switched off.
    if (date.isValid() && now().msecsTo(date) < -qint64(kFixMaxAgeSeconds * 1000.0)) {
        if (isKnown(fix))
            return;
        fix = noPosition<QPointF>();
    }

    if (chartView_)
        chartView_->plotPosition(fix);

    // The fix is stored before the depth check, so the alarm looks ahead of this fix rather
    // than the one before it.
    positionOnGPSPoint_ = fix;

    if (!isKnown(fix)) {
        lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
        // The chart alarm reads depths at the ship's position and has nothing to check without
        // one. The instrument alarm is left as it is.
        setDepthAlarmChart(false);
        return;
    }

    checkDepthAlarm();
    const NavPoint p = chartPointFor(fix);
    const bool editing = chartView_ && chartView_->editingWaypoint();
    // The view is not moved while the user drags it or edits a waypoint in it. The fix has been
    // stored and checked for depth all the same.
    if (!isKnown(p) || mouseDragging() || !centerToPosition() || editing)
        return;
    QPointF e(p.x, p.y);
    if (centerToOffset()) {
        const QPointF o = offset();
        // The y part is subtracted because offset() counts it downwards while chart points count
        // upwards.
        e = QPointF(e.x() + o.x(), e.y() - o.y());
    }
    // The difference is taken in double precision (chart points reach 4e7 at the largest
    // scale, where a float cannot tell 16 points from 12), the distance in single precision.
    const float dx = float(e.x() - lastCenterToPositionOnChartPoint_.x());
    const float dy = float(e.y() - lastCenterToPositionOnChartPoint_.y());
    // Smaller moves leave the view alone. The target is remembered only when the view is centred,
    // so slow drift adds up until it reaches the limit.
    if (std::sqrt(dx * dx + dy * dy) >= kRecentreDistance) {
        centerToPoint(e);
        lastCenterToPositionOnChartPoint_ = e;
    }
}

void ChartController::chart(const Notification& notification)
{
    // Commands touch widgets, so one posted from another thread is run on the main thread. The
    // poster waits for it to finish and must not hold anything the main thread needs meanwhile.
    if (!MainQueue::isMainThread()) {
        (void)MainQueue::sync([this, notification] { chart(notification); });
        return;
    }
    if (!notification.object.isValid())
        return;
    const QString command = notification.object.toString();
    runCommand(command);
}

void ChartController::runCommand(const QString& command)
{
    // An unknown command is ignored.
    const auto it = chartNotificationDictionary_.constFind(command);
    if (it != chartNotificationDictionary_.constEnd())
        it.value()();
}

// ---- own-ship values ----

void ChartController::setCog(float degrees)
{
    cog_ = degrees;
    if (palette_)
        palette_->setCog(degrees);
    if (chartView_)
        chartView_->setCog(degrees);
    peers().waypointSetCog(degrees);
    peers().transponderSetCog(degrees);

    Preferences* prefs = preferences();
    // Exactly one source turns a course-up chart: the GPS course here, or the instrument heading
    // in setHeading when the position icon follows the instruments.
    const bool instrumentsIcon = prefs && prefs->positionIconInstrumentsSource();
    if (!courseUp() || mouseDragging() || instrumentsIcon)
        return;
    float wanted = degrees;
    // With a goto waypoint set, the chart turns to the bearing of the waypoint instead of the
    // course made good.
    if (peers().hasGotoWaypoint() && palette_)
        wanted = palette_->bearingToWaypoint();
    // A plain difference: 359 to 1 degree turns the chart too.
    if (std::fabs(wanted - s57Controller_->rotate()) >= kCourseUpStep) {
        s57Controller_->setRotate(wanted);
        if (isKnown(positionOnGPSPoint_))
            s57Controller_->setRotatePosition(NavPoint{positionOnGPSPoint_.x(), positionOnGPSPoint_.y()});
        showImage();
    }
}

void ChartController::setSog(float knots)
{
    sog_ = knots;
    if (palette_)
        palette_->setSog(knots);
    if (chartView_)
        chartView_->setSog(knots);
    peers().waypointSetSog(knots);
    peers().transponderSetSog(knots);
}

void ChartController::setHeading(float degrees)
{
    if (chartView_)
        chartView_->setHeading(degrees);
    if (palette_)
        palette_->setHeading(degrees);
    Preferences* prefs = preferences();
    const bool instrumentsIcon = prefs && prefs->positionIconInstrumentsSource();
    if (courseUp() && !mouseDragging() && instrumentsIcon) {
        // While course up is on, heading_ holds the heading the chart was last turned to, not the
        // latest one. A slow turn therefore adds up until it reaches the step; storing each small
        // change would keep the chart from ever following it.
        if (std::fabs(heading_ - degrees) >= kCourseUpStep) {
            heading_ = degrees;
            s57Controller_->setRotate(degrees);
            if (isKnown(positionOnGPSPoint_))
                s57Controller_->setRotatePosition(NavPoint{positionOnGPSPoint_.x(), positionOnGPSPoint_.y()});
            showImage();
        }
        return;
    }
    heading_ = degrees;
}

void ChartController::setDepth(float feet)
{
    depth_ = feet;
    // The instrument alarm works on the measured depth and only while the window is showing.
    if (isVisible() && depthAlarmInstruments())
        checkDepthAlarm(feet);
}

void ChartController::setAnchorAlarm(const QPointF& position)
{
    if (chartView_)
        chartView_->setAnchorAlarm(position);
}

void ChartController::setWindSpeed(float speed, bool apparent)
{
    if (palette_)
        palette_->setWindSpeed(speed, apparent);
}

void ChartController::setWindAngle(float angle, bool apparent)
{
    if (palette_)
        palette_->setWindAngle(angle, apparent);
}

// ---- redraw requests, charts ----

void ChartController::setChartImageNeedsDisplay()
{
    if (chartView_)
        chartView_->setChartImageNeedsDisplay();
}

void ChartController::setChartImageNeedsDisplayInRect(const QRectF& rect)
{
    if (chartView_)
        chartView_->setChartImageNeedsDisplayInRect(rect);
}

void ChartController::setCheckForCharts()
{
    peers().setCheckForCharts();
}

void ChartController::selectS57CatalogRecord(const S57CatalogRecord* record)
{
    peers().selectS57CatalogRecord(record);
}

void ChartController::selectS57CatalogRecordForChartMarker(const QPointF& position)
{
    peers().selectS57CatalogRecordForChartMarker(position);
}

void ChartController::selectBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    peers().selectBSBChart(chart);
}

void ChartController::chartViewScrolled()
{
    peers().overviewChartViewScrolled();
}

// ---- centring, scrolling, zooming ----

NavPoint ChartController::chartPointFor(const QPointF& position) const
{
    if (!isKnown(position))
        return noPosition<NavPoint>();
    const NavPoint p = s57Controller_->positionToPoint(NavPoint{position.x(), position.y()});
    // A position the projection cannot place, such as a pole, comes back as unknown, so callers
    // need a single test.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return noPosition<NavPoint>();
    return p;
}

QSizeF ChartController::viewportSize() const
{
    return chartView_ ? chartView_->visibleRect().size() : QSizeF();
}

int ChartController::paletteScale() const
{
    // The palette's scale is the wanted one and the projection's the one in force; showImage
    // compares the two to notice a zoom.
    return palette_ ? palette_->scale() : s57Controller_->scale();
}

void ChartController::centerToPoint(const QPointF& chartPoint)
{
    const QSizeF half = viewportSize() / 2.0;
    // For a centre of (1000, 800) and a view of 400 by 300 the origin becomes (800, 650).
    scrollToOrigin(QPointF(chartPoint.x() - half.width(), chartPoint.y() - half.height()));
}

void ChartController::scrollToRect(const QRectF& rect)
{
    // topLeft is the corner with the smallest x and y, which is the lower left in chart points.
    scrollToOrigin(rect.topLeft());
}

void ChartController::scrollToOrigin(const QPointF& q)
{
    if (chartView_)
        chartView_->setNeedsDisplayForScale();
    // The peers hear of each scroll before and after it happens, so scrolling that goes past this
    // method would leave them unaware.
    peers().chartViewWillScrollToPoint(q);
    if (chartView_)
        chartView_->scrollPoint(q);
    peers().chartViewDidScrollToPoint(q);
    if (chartView_)
        chartView_->setNeedsDisplayForScale();
}

void ChartController::centerToGPS()
{
    centerToGPS(positionOnGPSPoint_);
}

void ChartController::centerToGPS(const QPointF& position)
{
    NavPoint p = chartPointFor(position);
    if (!isKnown(p))
        return;
    // A position off the loaded raster chart is placed by plain Mercator instead of by that
    // chart's projection, so the view can still go there.
    if (rasterChart() && peers().loadedRasterChart() && !peers().rasterChartHasPositionOnChart(p))
        p = s57Controller_->mercatorPositionToPoint(NavPoint{position.x(), position.y()});
    if (isKnown(p) && std::isfinite(p.x) && std::isfinite(p.y))
        centerToPoint(QPointF(p.x, p.y));
}

void ChartController::centerToGPS(const QPointF& a, const QPointF& b)
{
    const NavPoint pa = chartPointFor(a), pb = chartPointFor(b);
    if (!isKnown(pa) || !isKnown(pb))
        return;
    QPointF lo(pa.x, pa.y), hi(pb.x, pb.y);
    PointModel::conditionalSwapPoint(lo, hi);
    const float halfWidth = float((hi.x() - lo.x()) / 2.0);
    const float halfHeight = float((hi.y() - lo.y()) / 2.0);
    // Centres on the middle of the two points: (100, 100) and (500, 300) give (300, 200).
    centerToPoint(QPointF(lo.x() + halfWidth, lo.y() + halfHeight));
}

void ChartController::zoomToGPS(const QPointF& a, const QPointF& b)
{
    const NavPoint pa = chartPointFor(a), pb = chartPointFor(b);
    if (!isKnown(pa) || !isKnown(pb) || !palette_)
        return;
    QPointF lo(pa.x, pa.y), hi(pb.x, pb.y);
    PointModel::conditionalSwapPoint(lo, hi);
    // The palette chooses the scale, by comparing the visible area with the rectangle around both
    // points; without a palette nothing happens.
    palette_->bestZoom(scrollOnChartRect(), QRectF(lo, hi));
}

QPointF ChartController::centerPointOnGPS() const
{
    // While the view follows the ship the ship's position counts as the centre, even if the view
    // is shifted by an offset. Otherwise the middle of the view is used.
    if (!isKnown(positionOnGPSPoint_) || !centerToPosition())
        return centerPointOnChart();
    return positionOnGPSPoint_;
}

QPointF ChartController::centerPointOnChart() const
{
    if (!chartView_)
        return noPosition<QPointF>();
    const QRectF visible = chartView_->visibleRect();
    if (visible.isEmpty())
        return noPosition<QPointF>();
    const QPointF c = visible.center();
    const NavPoint p = s57Controller_->pointToPosition(NavPoint{c.x(), c.y()});
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return noPosition<QPointF>();
    return QPointF(p.x, p.y);
}

QPointF ChartController::velocityVectorPositionOnGPS() const
{
    Preferences* prefs = preferences();
    const int minutes = prefs ? prefs->velocityVector() : 0;
    // -1000 marks an unknown course or speed, and 0 minutes gives no vector. Writing the speed
    // test as !(sog_ > 0) also catches NaN.
    if (!isKnown(positionOnGPSPoint_) || !(sog_ > 0.0f) || sog_ == -1000.0f || cog_ == -1000.0f || minutes == 0)
        return noPosition<QPointF>();
    // The distance is hours times knots, in nautical miles: 6 minutes at 10 knots give 1 mile.
    const NavPoint p = NavMath::positionAtDistance(NavPoint{positionOnGPSPoint_.x(), positionOnGPSPoint_.y()},
                                                   cog_, double(minutes) / 60.0 * sog_);
    return QPointF(p.x, p.y);
}

QPointF ChartController::offset()
{
    // Without a course, or nearly at rest, there is no direction to look ahead in. Course up is
    // exempt from the speed test, because its direction is fixed.
    if (cog_ == -1000.0f || (sog_ < 0.5f && !courseUp()))
        return QPointF(0.0, 0.0);
    // On a course-up chart ahead is straight up, so the angle is 0. Otherwise the averaged course
    // keeps the view from jumping about with every small change.
    const float d = courseUp() ? 0.0f : courseDamper_.averageCourse(cog_);
    const QSizeF size = viewportSize();
    const double radians = double(degreesToRadians(d));
    // Moves the centre ahead of the ship by the view's size divided by 3.5. For course 0 and a
    // view 700 high the result is (0, -200); callers subtract y, so the centre lies 200 points
    // north of the ship and more water shows ahead.
    return QPointF(std::sin(radians) * size.width() / 3.5, -std::cos(radians) * size.height() / 3.5);
}

QRectF ChartController::scrollOnChartRect() const
{
    return chartView_ ? chartView_->visibleRect() : QRectF();
}

void ChartController::scrollWheel(QWheelEvent* event)
{
    if (chartView_)
        chartView_->scrollWheel(event);
}

bool ChartController::mouseDragging() const
{
    return chartView_ && chartView_->mouseDragging();
}

bool ChartController::centerToPosition() const
{
    return items_.centered->isChecked();
}

bool ChartController::centerToOffset() const
{
    return items_.offset->isChecked();
}

bool ChartController::rasterChart() const
{
    return items_.raster->isChecked();
}

void ChartController::setLastPositionOnGPS(const QPointF& position)
{
    lastPositionOnGPSPoint_ = position;
}

// ---- rebuild, title, raster ----

void ChartController::showImage()
{
    if (courseUp() && paletteScale() > kCourseUpMaxScale) {
        // cancelCourseUp switches course up off before it calls showImage again, so the second
        // call does not come back here.
        cancelCourseUp();  // rebuilds
        return;
    }
    // Taken while the projection still has the old scale. After setScale the same view rectangle
    // would stand for another place on earth.
    const QPointF c = centerPointOnGPS();

    peers().resetPositionsOnChart();

    const int scale = paletteScale();
    // The picture of the previous scale stands in, scaled, until the new one is drawn (not on a
    // turned chart or a raster chart: their pixels do not scale about the plane's corner).
    const bool standIn =
        chartView_ && s57Controller_->scale() != scale && s57Controller_->rotate() == 0 && !rasterChart();
    if (standIn)
        chartView_->holdZoomStandIn(s57Controller_->scale());
    // The size of the chart plane depends on the scale, so the scale is set before the size is
    // read and given to the view and the overview.
    s57Controller_->setScale(scale);
    const ChartSize size = s57Controller_->chartSize();
    if (chartView_) {
        chartView_->setFrameSize(QSizeF(size.width, size.height));
        chartView_->buildRoutePath();
    }
    peers().overviewSetSize(QSizeF(size.width, size.height));
    if (isKnown(positionOnGPSPoint_))
        s57Controller_->setRotatePosition(NavPoint{positionOnGPSPoint_.x(), positionOnGPSPoint_.y()});
    setRasterChart();

    // The slider position is cut to a whole step, so 7.9 counts as 7; without a palette it is 0.
    const int zoom = palette_ ? int(std::trunc(palette_->zoomSlider())) : 0;
    peers().rebuildChartExtents(*s57Controller_, scale, zoom);

    // The old target was a point in the old plane and means nothing in the new one.
    lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
    if (isKnown(c)) {
        // The centre saved above is converted again, now under the new scale, rotation and raster
        // chart.
        const NavPoint p = chartPointFor(c);
        if (isKnown(p)) {
            QPointF target(p.x, p.y);
            if (centerToPosition() && centerToOffset()) {
                const QPointF o = offset();
                target = QPointF(target.x() + o.x(), target.y() - o.y());
            }
            centerToPoint(target);
        }
    }

    peers().overviewUpdate();
    // Shown after the scroll, so that it appears around the new centre. Rotation and raster state
    // are tested again because the steps in between call into other parts.
    if (standIn && s57Controller_->rotate() == 0 && !rasterChart())
        chartView_->showZoomStandIn(scale);
    if (chartView_) {
        chartView_->setChartImageNeedsDisplay();
        chartView_->setChartAnnotateNeedsDisplay();
    }
}

// The parts of the title are set apart by " - " (a bare double space read as a typing slip).
void ChartController::setTitle()
{
    // With a raster chart shown, its title and its own depth units go into the window title. With
    // the switch on but no such chart, the chart word stands alone. Otherwise the units come from
    // the preferences.
    const QString chartWord = localized("NSChart");
    if (rasterChart()) {
        if (const auto shown = peers().shownRasterChartTitleAndDepthUnits()) {
            window_->setWindowTitle(QStringLiteral("%1 - %2 - %3: %4")
                                        .arg(chartWord, shown->first, localized("NSSoundings"), shown->second));
        } else {
            window_->setWindowTitle(chartWord);
        }
        return;
    }
    Preferences* prefs = preferences();
    window_->setWindowTitle(
        QStringLiteral("%1 - %2: %3").arg(chartWord, localized("NSSoundings"), prefs ? prefs->depthUnits() : QString()));
}

void ChartController::setRasterChart()
{
    // With the switch off the projection gets a null chart and returns to plain Mercator.
    s57Controller_->setBSBChart(rasterChart() ? peers().loadedRasterChart() : nullptr);
}

void ChartController::setLight()
{
    // onViewLowLight flips the switch, so the test is needed: if the user has turned low light on
    // within the first second, a second flip would turn it off again.
    if (lowLightAtWake_ && !items_.lowLight->isChecked())
        onViewLowLight();
}

bool ChartController::saveChart(const QString& path)
{
    if (!peers().loadedRasterChart())
        return false;
    return peers().writeRasterChartTiff(path);
}

bool ChartController::courseUp() const
{
    return s57Controller_->courseUp();
}

void ChartController::startCourseUp()
{
    if (courseUp())
        return;
    // Course up needs the ship in view, so following the position is switched on with it.
    items_.centered->setChecked(true);
    if (chartView_)
        chartView_->clearIntersectingBSBCharts();
    s57Controller_->setCourseUp(true);
    items_.courseUp->setChecked(true);
    Preferences* prefs = preferences();
    // Resets the value that will steer the chart. For the heading this matters: setHeading turns
    // the chart only on a difference from heading_. If it stayed at 90, a next heading of 90 would
    // show no difference and the chart would not turn.
    if (!prefs || prefs->positionIconGPSSource())
        cog_ = 0.0f;
    else
        heading_ = 0.0f;
    showImage();
    setTitle();
}

void ChartController::cancelCourseUp()
{
    if (!courseUp())
        return;
    // Rotation and state are cleared before showImage runs, so the rebuild is made for an
    // unrotated chart.
    s57Controller_->setRotate(0.0f);
    s57Controller_->setCourseUp(false);
    items_.courseUp->setChecked(false);
    showImage();
    setTitle();
}

// ---- depth alarm ----

bool ChartController::depthAlarmChart() const
{
    return items_.depthAlarmChart->isChecked();
}

bool ChartController::depthAlarmInstruments() const
{
    return items_.depthAlarmInstruments->isChecked();
}

void ChartController::setDepthAlarmChart(bool on)
{
    // Arming needs a known position, while switching off works without one; goneIdle relies on
    // that when the position is lost.
    if (on && !isKnown(positionOnGPSPoint_))
        return;
    items_.depthAlarmChart->setChecked(on);
}

void ChartController::setDepthAlarmInstruments(bool on)
{
    if (on && !isKnown(positionOnGPSPoint_))
        return;
    items_.depthAlarmInstruments->setChecked(on);
}

void ChartController::checkDepthAlarm()
{
    if (!isVisible() || !depthAlarmChart())
        return;
    // Looks ahead to where the velocity vector ends, so the warning comes before the ship is
    // there. Without a vector the ship's own position is tested.
    QPointF test = velocityVectorPositionOnGPS();
    if (!isKnown(test))
        test = positionOnGPSPoint_;
    const NavPoint p = chartPointFor(test);
    if (!isKnown(p))
        return;
    // Where the chart gives no depth there is no alarm. The charted metres are turned into feet,
    // the unit the limit is compared in.
    if (const std::optional<float> metres = peers().chartMinimumDepth(*s57Controller_, p))
        checkDepthAlarm(*metres * kFeetPerMetre);
}

void ChartController::checkDepthAlarm(float feet)
{
    Preferences* prefs = preferences();
    if (!prefs)
        return;
    // A depth equal to the limit raises the alarm too. Without preferences there is no limit to
    // compare with.
    if (feet <= prefs->waterDepth())
        showDepthAlarm(feet);
}

// Both alarms are switched off before the sound and the message, so a fix or depth handled
// meanwhile cannot raise another one.
void ChartController::showDepthAlarm(float feet)
{
    // One shot: the user arms the alarm again.
    items_.depthAlarmChart->setChecked(false);
    items_.depthAlarmInstruments->setChecked(false);
    Preferences* prefs = preferences();
    if (!prefs || prefs->audio()) {
        peers().beep();
        Alert::speakMessageWithKey(QStringLiteral("NSDepthAlarm"));
    }
    if (!prefs || prefs->visual()) {
        window_->activateWindow();
        const QString depth = NSDptFormatter().stringForObjectValue(QVariant(double(feet))).value_or(QString());
        Alert::showMessage(window_, QStringLiteral("%1\n%2 %3").arg(localized("NSDepthAlarm"),
                                                                    localized("NSMinimumDepth"), depth));
    }
}

// ---- View menu switches ----

void ChartController::onViewPositionCentered()
{
    // Flips the entry itself, for callers that do not go through the action, and then does what
    // the triggered handler does.
    items_.centered->setChecked(!items_.centered->isChecked());
    if (items_.centered->isChecked())
        lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
}

void ChartController::onViewPositionOffset()
{
    items_.offset->setChecked(!items_.offset->isChecked());
    if (items_.offset->isChecked())
        lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
}

void ChartController::onViewCourseUp()
{
    if (courseUp())
        cancelCourseUp();
    else
        startCourseUp();
}

void ChartController::onViewLowLight()
{
    const bool wasOn = items_.lowLight->isChecked();
    items_.lowLight->setChecked(!wasOn);
    // The whole program's palette first: the panels that recolour their fields on the
    // notification darken the application's text background.
    LowLightColors::night().applyToApplication(!wasOn);
    // The observer set in awakeFromNib recolours this window on the same notification, so the
    // window is not treated separately here.
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"),
                                             wasOn ? QStringLiteral("dayLight") : QStringLiteral("nightLight"), this);
    peers().viewMenuOptionDidChangeToValue(0, !wasOn);
    if (chartView_) {
        // The colours of the chart picture and of the drawings over it both change, so both are
        // drawn again.
        chartView_->setChartImageNeedsDisplay();
        chartView_->setChartAnnotateNeedsDisplay();
    }
}

} // namespace marlix
