#include "app/MainInterface.h"

#include "account/AccountChartManagerPeers.h"
#include "account/ChartDelivery.h"
#include "account/Derovoz.h"
#include "account/KelvaraWindow.h"
#include "account/NOAAChartsView.h"
#include "account/SyncPond.h"
#include "app/AppAISChartView.h"
#include "app/AppChartWindowPeers.h"
#include "app/ChartWindowLibraryView.h"
#include "app/GPSTransferController.h"
#include "app/PreferencesController.h"
#include "app/PreferencesPeers.h"
#include "app/UnitsController.h"
#include "app/WindowKeys.h"
#include "chartwindow/AnnotateController.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartViewDelegate.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/PositionController.h"
#include "chartwindow/GribController.h"
#include "chartwindow/OverViewController.h"
#include "chartwindow/PositionInputController.h"
#include "chartwindow/ScrollToController.h"
#include "core/Alert.h"
#include "engine/render/Librarian.h"
#include "engine/render/SettingsEnginePeers.h"
#include "library/ChartIndexUpdater.h"
#include "library/ChartManagerModel.h"
#include "library/ChartManagerController.h"
#include "library/DownloadManagerController.h"
#include "library/OldCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/DownloadManagerModel.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/GPSController.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/GPSWaypointController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/NMEASimulator.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/TCPConnectionModel.h"
#include "navinput/TCPIPController.h"
#include "navinput/TransponderController.h"
#include "navinput/devices/ReceiverLinks.h"
#include "navinput/ais/AISModel.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/ScreenPlacement.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/WindowFamily.h"
#include "store/persist/Basket.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace marlix {

namespace {

// The height of the strip that the scale bar and its north disc take along the chart's foot.
constexpr int kScaleBarStrip = 36;

// The shared simulated vessel is the GPS input's simulator; its drawer opens and closes with a
// simulation.
void linkSimulator(GPSLinks& links, GPSSimulateController* drawer)
{
    NMEASimulator* simulator = NMEASimulator::nmeaSimulator();
    links.nextSimulatedSentence = [simulator] { return simulator->nextSentence(); };
    links.simulatorPosition = [simulator] { return simulator->position(); };
    links.setSimulatorPosition = [simulator](QPointF position) { simulator->setPosition(position); };
    links.setSimulatorSpeed = [simulator](float knots) { simulator->setSpeed(knots); };
    links.setSimulatorHeading = [simulator](float degrees) { simulator->setHeading(degrees); };
    QPointer<GPSSimulateController> panel(drawer);
    links.openSimulatorPanel = [panel] {
        if (panel)
            panel->open();
    };
    links.closeSimulatorPanel = [panel] {
        if (panel)
            panel->close();
    };
}

// What the second engine's chart index is read from: each shown catalogue's path, in the list's
// order (their files are looked at off the main thread).
QStringList shownCataloguePaths()
{
    QStringList paths;
    for (const std::shared_ptr<OldCatalog>& catalog : ChartManagerModel::chartManager()->catalogs()) {
        if (!catalog || !catalog->isVisible())
            continue;
        if (QString path = catalog->path(); !path.isEmpty())
            paths << std::move(path);
    }
    return paths;
}

} // namespace

// The second engine's start, off the main thread: its chart index built on the index's own
// thread; the presentation library read, the store opened, its basket shared (in a hop to the
// main thread) and the settings and account found on "Engine start"; then the start-up graph
// is told on the main thread. Shared with the graph's hook and the chart list's reloads, which may come after the
// interface is gone: then they do nothing (the graph is told at once).
struct MainInterface::EngineStart {
    std::mutex lock;
    bool closed = false;
    std::unique_ptr<ChartIndexUpdater> index =
        std::make_unique<ChartIndexUpdater>([](const QStringList& paths, std::stop_token stop) {
            return Librarian::reloadCatalogPaths(paths, stop);
        });
    std::shared_ptr<RegisteredThread> thread;

    void reindex()
    {
        std::lock_guard guard(lock);
        if (!closed)
            index->request(shownCataloguePaths());
    }

    // Main thread.
    void begin(std::function<void()> started)
    {
        {
            std::lock_guard guard(lock);
            if (!closed && !thread) {
                index->request(shownCataloguePaths());
                thread = ThreadRegistry::shared().start("Engine start", [started](std::stop_token) {
                    Librarian::loadPresentationLibraryWhenUsed();
                    const std::shared_ptr<Basket> basket = Librarian::openStore({});
                    // Shared where it is read without a lock. A quit meanwhile drops the hop:
                    // the store was only opened, nothing is lost.
                    if (!basket || !MainQueue::sync([&basket] { Librarian::shareBasket(basket); }))
                        return;
                    // The settings and the account: transactions that wait for the store.
                    Librarian::findDocuments();
                    MainQueue::async(started);
                });
                return;
            }
        }
        started();
    }

    void waitIndexed()
    {
        ChartIndexUpdater* updater = nullptr;
        {
            std::lock_guard guard(lock);
            updater = index.get();
        }
        if (updater)
            updater->waitServed();
    }

    // Main thread, at the interface's end: a start under way finishes (or gives up) first.
    void close()
    {
        std::shared_ptr<RegisteredThread> running;
        std::unique_ptr<ChartIndexUpdater> updater;
        {
            std::lock_guard guard(lock);
            closed = true;
            running = std::move(thread);
            updater = std::move(index);
        }
        if (running) {
            running->requestStop();
            running->join();
        }
        updater.reset();
    }
};

MainInterface::MainInterface() : engineStart_(std::make_shared<EngineStart>()) {}

void MainInterface::waitChartIndex() const { engineStart_->waitIndexed(); }

MainInterface::~MainInterface()
{
    // The delegate points at the controllers: it goes first, once nothing reports to the
    // chart-view delegate it owns; the peers the chart window points at go last.
    disconnectDelegateOutlets();
    windowKeys_.reset();
    appController_.reset();
    controllerOwner_.reset();
    chartWindowPeers_.reset();
    chartManagerPeers_.reset();
    engineStart_->close();
}

void MainInterface::load()
{
    // The data folder holds the account's document and the user's lists: there (private when
    // new) before the settings store (the delegate's first act) or anything else writes into it.
    Paths::makeLibraryDir();
    appController_ = std::make_unique<AppController>();
    // Chart packages unpack through the chart account's facade, as its own deliveries do.
    DownloadManagerCatalogItem::setUnzipper(&Derovoz::unzipFileAtPath);
    // The account's documents join the persisted classes before any store is read.
    Derovoz::registerClasses();
    // Installed chart packages of the account join the chart library, unopened.
    Derovoz::setChartCatalogAdder([](const QString& catalogue, const QString& name) {
        AppController* app = AppController::sharedInstance();
        ChartManagerController* manager = app ? app->chartManager() : nullptr;
        return manager && manager->addCatalogWithPath(catalogue, name, false);
    });
    // Chart package installations that a kill interrupted are put right before any new one:
    // the download manager's in its sources' folders at once, before the chart library reads
    // its list; the chart account's on its install queue.
    DownloadManagerModel::recoverInstalls(DownloadManagerModel::defaultUserCatalogsPath(), QDateTime::currentDateTimeUtc());
    ChartDelivery::recoverInstalls();
    // The start-up graph starts the second engine; the account's floor cannot name it.
    SyncPond::setEngineStart(
        [engine = engineStart_](std::function<void()> started) { engine->begin(std::move(started)); });
    // The NOAA areas view finds, loads and removes a district's catalog in the chart library.
    NOAAChartsView::setLibrary({
        [](const QString& path) { return Librarian::catalog(path); },
        [](const std::shared_ptr<OldCatalog>&) {
            AppController* app = AppController::sharedInstance();
            if (ChartManagerController* manager = app ? app->chartManager() : nullptr)
                manager->loadCatalog();
        },
        [](const std::shared_ptr<OldCatalog>& catalog) {
            AppController* app = AppController::sharedInstance();
            if (ChartManagerController* manager = app ? app->chartManager() : nullptr) {
                manager->removeCatalogQ(catalog);
                manager->unloadCatalogQ(catalog);
            }
        },
    });
    makeControllers();
    // A message that names no window, and comes while the user works in none, goes on the chart
    // window; every message stays in front until answered.
    QPointer<QWidget> chartWindow(appController_->outlets().chartController->window());
    Alert::setDefaultWindow([chartWindow] { return chartWindow.data(); });
    buildMenus();
    // The chart window's panels belong to it from their first show on: some show as their
    // controllers wake, before the chart window does.
    windowKeys_ = std::make_unique<WindowKeys>(chartWindow, quitAction_, chartWindowAction_);
    // The account window is the account's own: a small screen's first start offers it behind
    // the chart window.
    windowKeys_->setStandsAlone([](const QWidget* w) { return qobject_cast<const KelvaraWindow*>(w) != nullptr; });
    windowKeys_->keepFamily();

    appController_->awakeFromNib();
    connectDelegateOutlets();
    const AppController::Outlets& o = appController_->outlets();
    for (Outlet outlet : kAwakeOrder)
        o.controller(outlet)->awakeFromNib();
    // The preferences window's redraw requests go to the chart view, which exists now.
    if (ChartDocumentView* view = o.chartController->chartView(); view && view->widget())
        o.preferencesController->setView(view->widget());
    connectChartInput(o);
    connectAISChart(o);
    // The weather layer draws in the chart overlay; the Weather menu's requests go through it.
    o.gribController->setChartView(o.chartController->nsChartView());
    // A zoom shows the previous scale's picture scaled until the new frame is drawn; the
    // picture is drawn on its worker while the last one stays.
    if (NSChartView* chartView = o.chartController->nsChartView()) {
        chartView->setZoomStandIns(true);
        chartView->setPicturesOnWorker(true);
    }
    installWindowKeys(o);
}

// Every window takes the quit and chart window keys and closes with Escape and Ctrl+W; the
// chart window's palette and overview go with it. The account window opens beside it.
void MainInterface::installWindowKeys(const AppController::Outlets& o)
{
    QWidget* chartWindow = o.chartController->window();
    windowKeys_->setMenus(menuBar(), [this](QAction* entry) {
        const auto validator = validators_.constFind(entry);
        if (validator != validators_.cend())
            entry->setEnabled((*validator)(entry));
    });
    windowKeys_->addCompanion(o.chartSettingsController->settingsPanel());
    windowKeys_->addCompanion(o.overViewController->overViewPanel());
    WindowKeys* keys = windowKeys_.get();
    o.chartController->setOtherWindowShown([keys] { return keys->otherWindowShown(); });
    o.chartController->setMinimiseAlone([keys] { keys->minimiseChartWindowAlone(); });
    // The Window menu lists the open windows but those with an entry of their own.
    QPointer<QWidget> palette(o.chartSettingsController->settingsPanel());
    QPointer<QWidget> overview(o.overViewController->overViewPanel());
    windowKeys_->listWindowsIn(windowMenu_, [palette, overview](const QWidget* w) {
        return w == palette || w == overview || qobject_cast<const KelvaraWindow*>(w);
    });
    windowKeys_->install();
    Derovoz::setWindow(chartWindow);
    keepChartChromeInSight(chartWindow);
    placeStartCompanions(o);
}

// The windows a start shows with the chart window take their places as one set, once the chart
// window has its real frame, by the companions' rule and in one order: the palette, the Chart
// Manager, the Overview (the account window joins when it is offered). Each is placed among those
// placed before it, not among where the later ones happen to lie yet: the Chart Manager shows
// before the chart window does, at the window manager's place or the screen's corner, and a palette
// placed clear of that was pushed over the chart. The palette first, as it serves the chart; the
// Overview last, as it is the smallest and finds a corner left where the Chart Manager did not.
void MainInterface::placeStartCompanions(const AppController::Outlets& o)
{
    QPointer<QWidget> chart(o.chartController->window());
    QPointer<QWidget> manager(o.chartManagerController->chartManagerWindow());
    QPointer<OverViewController> overview(o.overViewController);
    for (QWidget* window : {o.chartSettingsController->settingsPanel(), manager.data(), overview->overViewPanel()})
        awaitCompanionPlace(window);
    o.chartSettingsController->whenPalettePlaced([chart, manager, overview] {
        if (!chart || !chart->isVisible())
            return;
        if (manager && manager->isVisible()) {
            if (hasPlace(manager)) {
                markPlaced(manager);
            } else if (placeCompanion(manager, chart)) {
                putBehind(manager);
            } else {
                manager->raise();
            }
        }
        if (overview)
            overview->placeAsCompanion(chart);
    });
}

// What the palette and the account window leave in sight of the chart window: its title bar,
// menus and toolbar strip always; the scale bar along the chart's foot where they can.
void MainInterface::keepChartChromeInSight(QWidget* chartWindow)
{
    QPointer<QWidget> window(chartWindow);
    setInSightParts(chartWindow, [window] {
        InSightParts parts;
        if (!window)
            return parts;
        const QRect frame = window->frameGeometry();
        int bottom = window->geometry().top();
        auto lowerEdge = [&bottom](const QWidget* w) {
            if (w && w->isVisible())
                bottom = std::max(bottom, w->mapToGlobal(QPoint(0, w->height())).y());
        };
        if (auto* main = qobject_cast<QMainWindow*>(window.data()))
            lowerEdge(main->menuWidget());
        lowerEdge(window->findChild<QWidget*>(QStringLiteral("chartToolbarWindow")));
        parts.band = QRect(QPoint(frame.left(), frame.top()), QPoint(frame.right(), bottom - 1));
        // The scale bar and its north disc: the foot of the chart's visible area.
        if (auto* scroll = window->findChild<QAbstractScrollArea*>(QStringLiteral("scrollView"))) {
            const QWidget* view = scroll->viewport();
            const QPoint foot = view->mapToGlobal(QPoint(0, view->height()));
            parts.spare.append(QRect(QPoint(frame.left(), foot.y() - kScaleBarStrip), QPoint(frame.right(), frame.bottom())));
        }
        return parts;
    });
}

// The chart's mouse and keyboard reach the waypoint, route, track, annotation and AIS windows
// and the measuring window, which the chart window (woken first) did not have yet.
void MainInterface::connectChartInput(const AppController::Outlets& o)
{
    NSChartView* chartView = o.chartController->nsChartView();
    if (!chartView)
        return;
    auto* measuring = new PositionController(controllerOwner_.get());
    measuring->setPreferencesController(o.preferencesController);
    NSChartView::Outlets outlets = chartView->outlets();
    outlets.positionController = measuring;
    outlets.waypointController = o.waypointController;
    outlets.routeController = o.routeController;
    outlets.trackController = o.trackController;
    outlets.annotateController = o.annotateController;
    outlets.aisController = o.aisController;
    buildChartContextMenu(chartView, outlets);
    chartView->setControllers(outlets);
}

// The chart's context menu: its entries act through the chart container, which hands them to
// the overlay; the overlay enables them as the menu opens and appends the raster-chart entries
// after the maps entry, which therefore stays the last fixed one. The new-waypoint-in-route
// entry is not handed over by key.
void MainInterface::buildChartContextMenu(NSChartView* chartView, NSChartView::Outlets& outlets)
{
    auto* menu = new QMenu(chartView);
    menu->setObjectName(QStringLiteral("chartContextMenu"));
    QVariantMap items;
    const auto entry = [&](const char* key, const QString& title, void (NSChartView::*action)()) {
        QAction* a = menu->addAction(title);
        a->setObjectName(QString::fromLatin1(key));
        QObject::connect(a, &QAction::triggered, chartView, action);
        items.insert(QString::fromLatin1(key), QVariant::fromValue(a));
    };
    entry("waypointNewMenuItem", QStringLiteral("&New Waypoint"), &NSChartView::onWaypointNew);
    entry("waypointNewInRouteMenuItem", QStringLiteral("New Waypoint in &Route"), &NSChartView::onWaypointNewInRoute);
    entry("waypointGotoMenuItem", QStringLiteral("&Goto Here"), &NSChartView::onWaypointGoto);
    entry("waypointEditMenuItem", QStringLiteral("&Edit Waypoint"), &NSChartView::onWaypointEdit);
    entry("waypointHideMenuItem", QStringLiteral("&Hide"), &NSChartView::onWaypointHide);
    entry("waypointAddRouteMenuItem", QStringLiteral("&Add to Route"), &NSChartView::onWaypointAddToRoute);
    entry("waypointDeleteMenuItem", QStringLiteral("&Delete"), &NSChartView::onWaypointDelete);
    menu->addSeparator();
    entry("routeNewMenuItem", QStringLiteral("New Ro&ute"), &NSChartView::onRouteNew);
    menu->addSeparator();
    entry("viewZoomInMenuItem", QStringLiteral("Zoom &In"), &NSChartView::onViewZoomIn);
    entry("viewZoomOutMenuItem", QStringLiteral("Zoom &Out"), &NSChartView::onViewZoomOut);
    entry("viewScrollToMenuItem", QStringLiteral("&Scroll To Position…"), &NSChartView::onViewScrollTo);
    menu->addSeparator();
    entry("viewOndrelMenuItem", QStringLiteral("&Tides Here…"), &NSChartView::onViewOndrel);
    entry("viewGoogleEarthMenuItem", QStringLiteral("Show in G&lobe Viewer"), &NSChartView::onViewGoogleEarth);
    entry("viewMapsMenuItem", QStringLiteral("Show in &Maps"), &NSChartView::onViewMaps);
    // The context menu's own scroll-to panel (the View menu has one of its own).
    auto* positionInput = new PositionInputController(controllerOwner_.get());
    positionInput->awakeFromNib();
    auto* scrollTo = new ScrollToController(controllerOwner_.get());
    scrollTo->setPositionInputController(positionInput);
    scrollTo->awakeFromNib();
    outlets.scrollToController = scrollTo;
    outlets.contextMenu = menu;
    outlets.contextMenuItems = items;
}

// The chart draws the AIS table through the AIS input's filter and redraws and centres on its
// targets; a click on a target and the chart's "hide" reach the AIS panel.
void MainInterface::connectAISChart(const AppController::Outlets& o)
{
    NSChartView* chartView = o.chartController->nsChartView();
    NSChartAnnotateView* overlay = chartView ? chartView->chartAnnotateView() : nullptr;
    AISModel::ais()->setView(new AppAISChartView(o.chartController, overlay, controllerOwner_.get()));
    if (!overlay)
        return;
    overlay->setAISController(o.aisController);
    QPointer<AISController> ais(o.aisController);
    NSChartAnnotateView::TargetSource source;
    source.showPosition = [ais](const AISPosition& p) { return ais ? ais->showPosition(p) : p.show(); };
    source.showVesselNames = [ais] { return ais && ais->showVesselNames(); };
    overlay->setTargetSource(std::move(source));
}

void MainInterface::connectDelegateOutlets()
{
    const AppController::Outlets& o = appController_->outlets();
    ChartViewDelegate* delegate = appController_->chartViewDelegate();
    chartWindowPeers_->setChartViewDelegate(delegate);
    o.chartManagerController->setChartViewDelegate(delegate);
    o.overViewController->setChartViewDelegate(delegate);
}

void MainInterface::disconnectDelegateOutlets()
{
    if (!appController_ || !chartWindowPeers_)
        return;
    const AppController::Outlets& o = appController_->outlets();
    o.chartManagerController->stopLoadingThread();
    o.chartManagerController->setChartViewDelegate(nullptr);
    chartWindowPeers_->setChartViewDelegate(nullptr);
    o.overViewController->setChartViewDelegate(nullptr);
    if (NSChartView* view = o.chartController->nsChartView(); view && view->scrollView())
        view->scrollView()->setChartViewDelegate(nullptr);
}

void MainInterface::makeControllers()
{
    controllerOwner_ = std::make_unique<QObject>();
    QObject* owner = controllerOwner_.get();
    AppController::Outlets o;
#define MARLIX_MAKE_CONTROLLER(Type, outlet) o.outlet = new Type(owner);
    MARLIX_WINDOW_CONTROLLERS(MARLIX_MAKE_CONTROLLER)
#undef MARLIX_MAKE_CONTROLLER
    o.chartController->setChartSettingsController(o.chartSettingsController);
    o.chartController->setPreferences(o.preferencesController);
    chartWindowPeers_ = std::make_unique<AppChartWindowPeers>(o.chartManagerController, o.waypointController);
    o.chartController->setPeers(chartWindowPeers_.get());
    o.chartSettingsController->setPeers(chartWindowPeers_.get());
    chartWindowPeers_->setAnnotateController(o.annotateController);
    chartWindowPeers_->setRouteController(o.routeController);
    chartWindowPeers_->setOverViewController(o.overViewController);
    o.overViewController->setDelegate(o.chartController);
    o.overViewController->setS57Controller(&o.chartController->s57Controller());
    // Its picture is drawn on a worker, as the chart window's is.
    if (NSOverView* overview = o.overViewController->chartView())
        overview->setDrawsOnWorker(true);
    {
        QPointer<PreferencesController> prefs(o.preferencesController);
        QPointer<OverViewController> overview(o.overViewController);
        QPointer<ChartController> chart(o.chartController);
        o.overViewController->setUndock([prefs] {
            if (prefs && prefs->dockOverviewToChartView()) {
                prefs->dockOverviewToChartViewButton()->setChecked(false);
                prefs->onDockOverviewToChartView();
            }
        });
        const auto dock = [prefs, overview, chart] {
            if (prefs && overview && chart && prefs->dockOverviewToChartView())
                overview->dockChartWindowToParentWindow(chart->window());
        };
        o.preferencesController->peers()->setDockOverview(dock);
        o.overViewController->setDock(dock);
    }
    o.chartSettingsController->setWaypointController(o.waypointController);
    o.chartSettingsController->setRouteController(o.routeController);
    o.annotateController->setChartView(o.chartController->markerView());
    o.gpsController->setGPSSettingsController(o.gpsSettingsController);
    o.gpsController->setPreferences(o.preferencesController);
    o.gpsSimulateController->setPanel(o.gpsController->window());
    o.gpsSimulateController->setPreferences(o.preferencesController);
    o.gpsSimulateController->setWaypoints(GPSSimulateController::WaypointSource {
        [] { return static_cast<int>(WaypointsModel::waypoints()->countMatch()); },
        [](int index) -> std::optional<GPSSimulateController::WaypointChoice> {
            const std::shared_ptr<Waypoint> waypoint = WaypointsModel::waypoints()->waypointMatch(index);
            if (!waypoint)
                return std::nullopt;
            return GPSSimulateController::WaypointChoice { waypoint->name(), waypoint->positionOnGPS() };
        } });
    // The chart library sees the chart window through its own interface, made here.
    o.chartManagerController->setS57Controller(&o.chartController->s57Controller());
    o.chartManagerController->adoptScrollView(std::make_unique<ChartWindowLibraryView>(o.chartController));
    chartManagerPeers_ = std::make_unique<AccountChartManagerPeers>();
    o.chartManagerController->setPeers(chartManagerPeers_.get());
    // A reload of the chart list rebuilds the second engine's chart index, off the main thread,
    // when what the index is read from changed: the shown catalogues, their files' sizes and
    // dates. The list is reloaded after every cell the chart-loading thread reads: with 2,000
    // exchange sets the files' look-up alone held the main thread 10 ms per cell.
    QObject::connect(o.chartManagerController, &ChartManagerController::chartsReloaded, o.chartManagerController,
                     [engine = engineStart_] { engine->reindex(); });
    // A save of the settings document drops the second engine's tiles.
    SettingsPeers::install(std::make_shared<SettingsEnginePeers>());
    // The download manager installs into the chart library and reads its switches.
    o.downloadManagerController->setPreferences(o.preferencesController);
    o.downloadManagerController->setChartManager(o.chartManagerController);
    // The own ship reaches the chart window from the GPS handlers; the other receivers of a fix
    // are linked as their controllers come to take it.
    {
        GPSLinks links = o.gpsController->links();
        QPointer<ChartController> chart(o.chartController);
        links.chartPlotPosition = [chart](QPointF position) {
            if (chart)
                chart->plotPosition(position);
        };
        links.setSog = [chart](float knots) {
            if (chart)
                chart->setSog(knots);
        };
        links.setCog = [chart](float degrees) {
            if (chart)
                chart->setCog(degrees);
        };
        // A simulation that has nowhere to start from starts at the chart's centre.
        links.chartCenter = [chart] { return chart ? chart->centerPointOnGPS() : QPointF(0, 0); };
        linkSimulator(links, o.gpsSimulateController);
        // Track capture: the track window decides whether a fix becomes a point.
        QPointer<TrackController> track(o.trackController);
        links.trackPlotPosition = [track](QPointF position) {
            if (track)
                track->plotPosition(position);
        };
        links.chartAnchorAlarm = [chart](QPointF anchor) {
            if (chart)
                chart->setAnchorAlarm(anchor);
        };
        // The receiver protocols by type: set-up on the reader's port, identity on a closed one.
        links.receiverOpened = &receiverOpened;
        links.receiverClosing = &receiverClosing;
        links.receiverIdent = &receiverIdent;
        links.trackCapture = [track] { return track && track->trackCapture(); };
        links.trackCaptureInterval = [track] { return track ? double(track->trackCaptureInterval()) : 0.0; };
        links.createTrackFromGPS = [track](const GPSLinks::TrackPoint& p) {
            if (track)
                track->createTrackFromGPS(QDateTime::currentDateTimeUtc(), p.position, p.cog, p.sog, p.heading, p.speed,
                                          p.depth, p.temperature, p.windAngle, p.windSpeed, unsigned(p.interval));
        };
        o.gpsController->setLinks(std::move(links));
    }
    {
        QPointer<ChartController> chart(o.chartController);
        o.trackController->setChartVisible([chart] { return chart && chart->isVisible(); });
        QPointer<GPSSettingsController> gpsSettings(o.gpsSettingsController);
        o.trackController->setTransferAllowed(
            [gpsSettings] { return gpsSettings && gpsSettings->canConnect() && gpsSettings->type() <= 1; });
    }
    connectWaypoints(o);
    connectInstruments(o);
    connectAIS(o);
    connectTCPIP(o);
    connectTransferPanels(o);
    appController_->connectOutlets(o);
}

// The GPS-unit transfer panels, opened by the waypoint, route and track windows' transfer
// actions with the GPS settings of the moment.
void MainInterface::connectTransferPanels(const AppController::Outlets& o)
{
    QPointer<GPSSettingsController> gpsSettings(o.gpsSettingsController);
    const GPSTransferController::GPSSettings settings {
        [gpsSettings] { return gpsSettings ? gpsSettings->type() : 5u; },
        [gpsSettings] { return gpsSettings ? gpsSettings->port() : QString(); },
        [gpsSettings] { return gpsSettings ? gpsSettings->rate() : QString(); },
    };
    TrackController* track = o.trackController;
    const GPSTransfer::ListReaders readers = listReadersFor(track->list());

    auto* waypointPanel = new WaypointTransferController(controllerOwner_.get());
    waypointPanel->setGPSSettings(settings);
    waypointPanel->setListReaders(readers);
    waypointPanel->setDelegate(o.waypointController);
    QObject::connect(o.waypointController, &WaypointController::transferRequested, waypointPanel,
                     &GPSTransferController::openTransferPanel);

    auto* routePanel = new RouteTransferController(controllerOwner_.get());
    routePanel->setGPSSettings(settings);
    routePanel->setListReaders(readers);
    routePanel->setDelegate(o.waypointController);
    QObject::connect(o.routeController, &RouteController::transferRequested, routePanel,
                     [routePanel](std::shared_ptr<Route> route) {
                         routePanel->setRoute(std::move(route));
                         routePanel->openTransferPanel();
                     });

    auto* trackPanel = new TrackTransferController(controllerOwner_.get());
    trackPanel->setGPSSettings(settings);
    trackPanel->setListReaders(readers);
    trackPanel->setDelegate(track);
    QPointer<TracksModel> list(track->list());
    trackPanel->setTracksChanged([list] {
        if (list) {
            list->setChanged(nullptr);
            list->reloadData();
        }
    });
    QObject::connect(track, &TrackController::transferRequested, trackPanel, &GPSTransferController::openTransferPanel);
}

// The instruments input: its settings, the chart window that shows heading, depth and wind, the
// goto for its compass, and its place on the GPS input's road (copies of the GPS lines, the
// fix, the readings for track capture, the repeat through its port).
void MainInterface::connectInstruments(const AppController::Outlets& o)
{
    InstrumentsController* instruments = o.instrumentsController;
    InstrumentsSettingsController* settings = o.instrumentsSettingsController;
    instruments->setInstrumentsSettingsController(settings);
    instruments->setPreferences(o.preferencesController);
    {
        InstrumentsLinks links = instruments->links();
        QPointer<ChartController> chart(o.chartController);
        links.setHeading = [chart](float degrees) {
            if (chart)
                chart->setHeading(degrees);
        };
        links.setDepth = [chart](float feet) {
            if (chart)
                chart->setDepth(feet);
        };
        links.setWindAngle = [chart](float degrees, bool apparent) {
            if (chart)
                chart->setWindAngle(degrees, apparent);
        };
        links.setWindSpeed = [chart](float knots, bool apparent) {
            if (chart)
                chart->setWindSpeed(knots, apparent);
        };
        QPointer<WaypointController> waypoints(o.waypointController);
        links.gotoWaypoint = [waypoints]() -> std::optional<InstrumentsLinks::Goto> {
            if (!waypoints || !waypoints->gotoWaypoint())
                return std::nullopt;
            return InstrumentsLinks::Goto { waypoints->gotoWaypoint()->positionOnGPS(), waypoints->startPositionOnGPS() };
        };
        instruments->setLinks(std::move(links));
    }
    // The GPS input is destroyed (its reader joined) before the instruments, so the links it
    // calls on its reader thread never outlive them.
    GPSLinks links = o.gpsController->links();
    links.instrumentsRawSentence = [instruments](std::string_view raw) { instruments->takeRawCopyFromGPS(raw); };
    links.instrumentsSentence = [instruments](std::string_view sentence) { instruments->handleSentenceFromGPS(sentence); };
    links.instrumentsConnected = [instruments] { return instruments->hasConnection(); };
    links.instrumentsRepeat = [instruments](std::string_view raw) { (void)instruments->sendRepeat(raw); };
    links.instrumentsPlotPosition = [instruments](QPointF position) { instruments->plotPosition(position); };
    links.instrumentsPosition = [instruments] { return instruments->positionOnGPS(); };
    links.instrumentReadings = [instruments] {
        GPSLinks::InstrumentReadings r;
        r.heading = instruments->lastHeading();
        r.speed = instruments->lastSpeed();
        r.depth = instruments->lastDepth();
        r.temperature = instruments->lastTemperature();
        r.windAngle = instruments->lastWindAngle();
        r.windSpeed = instruments->lastWindSpeed();
        return r;
    };
    o.gpsController->setLinks(std::move(links));
    o.gpsSettingsController->setInstrumentsPort([settings] {
        return GPSSettingsController::InstrumentsPort { settings->useGPSPort(), settings->port() };
    });
}

// The AIS input: its settings, the "RADAR" waypoint, and its place on the GPS and instruments
// inputs' roads (copies of their lines, the fix, the own speed and course). The GPS and
// instruments inputs are destroyed (their readers joined) before the AIS input, so the copies
// they hand over on their reader threads never outlive it.
void MainInterface::connectAIS(const AppController::Outlets& o)
{
    AISController* ais = o.aisController;
    ais->setAISSettingsController(o.aisSettingsController);
    ais->setPreferences(o.preferencesController);
    {
        AISLinks links = ais->links();
        QPointer<WaypointController> waypoints(o.waypointController);
        links.createWaypointFromGPS = [waypoints](const QString& name, QPointF position, const QString& description,
                                                  bool makeGoto) {
            if (waypoints)
                waypoints->createWaypointFromGPS(name, position, description, makeGoto);
        };
        ais->setLinks(std::move(links));
    }
    {
        InstrumentsLinks links = o.instrumentsController->links();
        links.aisRawSentence = [ais](std::string_view raw, bool fromGPS) { ais->setRawSentenceFromInstruments(raw, fromGPS); };
        o.instrumentsController->setLinks(std::move(links));
    }
    GPSLinks links = o.gpsController->links();
    links.aisRawSentence = [ais](std::string_view raw) { ais->setRawSentenceFromGPS(raw); };
    QPointer<AISController> aisRef(ais);
    links.aisPlotPosition = [aisRef](QPointF position) {
        if (aisRef)
            aisRef->plotPosition(position);
    };
    links.aisConnected = [aisRef] { return aisRef && aisRef->hasConnection(); };
    links.setSog = [aisRef, before = links.setSog](float knots) {
        if (before)
            before(knots);
        if (aisRef)
            aisRef->setSog(knots);
    };
    links.setCog = [aisRef, before = links.setCog](float degrees) {
        if (before)
            before(degrees);
        if (aisRef)
            aisRef->setCog(degrees);
    };
    o.gpsController->setLinks(std::move(links));
}

// NMEA over the network: lines the TCP/IP client receives go into the GPS input; the GPS,
// instruments and AIS readers send theirs to the server's clients (asked and written on their
// reader threads: the model answers from atomics and hands writes to the main thread). The
// model outlives every input, so the links never point at something gone.
void MainInterface::connectTCPIP(const AppController::Outlets& o)
{
    o.tcpipController->setGPSController(o.gpsController);
    TCPConnectionModel* model = o.tcpipController->model();
    const auto limit = [model] { return model->serverLimitToProcessed(); };
    const auto write = [model](std::string_view line) { (void)model->writeNMEASentence(line); };
    const auto clientConnected = [model] { return model->clientConnected(); };
    {
        GPSLinks links = o.gpsController->links();
        links.serverSendsGPS = [model] { return model->serverConnected() && model->serverTransmitGPS(); };
        links.serverLimitToProcessed = limit;
        links.serverWrite = write;
        links.tcpClientConnected = clientConnected;
        o.gpsController->setLinks(std::move(links));
    }
    {
        InstrumentsLinks links = o.instrumentsController->links();
        links.serverTransmitsInstruments = [model] {
            return model->serverConnected() && model->serverTransmitInstruments();
        };
        links.serverLimitToProcessed = limit;
        links.serverWrite = write;
        links.tcpClientConnected = clientConnected;
        o.instrumentsController->setLinks(std::move(links));
    }
    AISLinks links = o.aisController->links();
    links.serverTransmitAIS = [model] { return model->serverConnected() && model->serverTransmitAIS(); };
    links.serverLimitToProcessed = limit;
    links.serverWrite = write;
    links.tcpClientConnected = clientConnected;
    o.aisController->setLinks(std::move(links));
}

void MainInterface::connectWaypoints(const AppController::Outlets& o)
{
    WaypointController* waypoints = o.waypointController;
    ChartController* chart = o.chartController;
    waypoints->setPreferences(o.preferencesController);
    QPointer<ChartController> chartRef(chart);
    waypoints->setChartWindow(WaypointController::ChartWindow{
        chart->window(),
        [chartRef] { return chartRef && chartRef->isVisible(); },
        [chartRef] { return chartRef ? chartRef->centerPointOnGPS() : noPosition<QPointF>(); },
    });

    // The active-waypoint drawer hangs from the GPS panel. Made after the GPS input, so the
    // input (which stops its reader) goes first and the reader never asks a drawer that is gone.
    gpsWaypointController_ = new GPSWaypointController(controllerOwner_.get());
    gpsWaypointController_->setPanel(o.gpsController->window());
    o.gpsController->setGPSWaypointController(gpsWaypointController_);
    o.gpsController->setGPSSimulateController(o.gpsSimulateController);
    connectWaypointLinks(*o.gpsController, gpsWaypointController_, waypoints, o.chartSettingsController);

    // The route window drives the waypoint window's goto leg by leg.
    RouteController* routes = o.routeController;
    routes->setWaypointController(waypoints);
    routes->setPreferences(o.preferencesController);
    routes->setChartVisible([chartRef] { return chartRef && chartRef->isVisible(); });
    routes->setTrackController(o.trackController);
    connectRouteLinks(*o.gpsController, routes);
    connectAutopilotLinks(*o.gpsController, waypoints, routes, o.chartSettingsController);

    // The waypoint and routes windows' transfer items follow the GPS settings.
    QPointer<GPSSettingsController> gpsSettings(o.gpsSettingsController);
    const auto canConnect = [gpsSettings] { return gpsSettings && gpsSettings->canConnect(); };
    const auto receiverType = [gpsSettings] { return gpsSettings ? gpsSettings->type() : 5u; };
    waypoints->setGPSSettings(WaypointController::GPSSettings{canConnect, receiverType});
    routes->setGPSSettings(RouteController::GPSSettings{canConnect, receiverType});
}

void MainInterface::connectRouteLinks(GPSController& gps, RouteController* routes)
{
    QPointer<RouteController> routesRef(routes);
    GPSLinks links = gps.links();
    links.createRouteFromGPS = [routesRef](const QString& route, int index, const QString& waypoint) {
        if (routesRef && index >= 0)
            routesRef->createRouteFromGPS(route, std::uint32_t(index), waypoint);
    };
    links.setActiveRouteWaypointsFromGPS = [routesRef](const QString& origin, const QString& destination) {
        if (routesRef)
            routesRef->setActiveRouteWaypointsFromGPS(origin, destination);
    };
    gps.setLinks(std::move(links));
}

void MainInterface::connectWaypointLinks(GPSController& gps, GPSWaypointController* drawer, WaypointController* waypoints,
    ChartSettingsController* chartSettings)
{
    QPointer<GPSWaypointController> drawerRef(drawer);
    QPointer<WaypointController> waypointsRef(waypoints);
    QPointer<ChartSettingsController> palette(chartSettings);

    GPSLinks links = gps.links();
    // Asked on the reader thread: both answer from an atomic.
    links.gotoActive = [drawer] { return drawer->gotoActive(); };
    links.runsOwnGoto = [waypoints] { return waypoints->runsOwnGoto(); };
    links.setWaypointXte = [drawerRef](const QString& xte, const QString& direction) {
        if (drawerRef)
            drawerRef->setXte(xte, direction);
    };
    links.waypointVmg = [drawerRef] { return drawerRef ? drawerRef->vmg() : QString(); };
    links.showWaypoint = [drawerRef](const QString& name, const QString& dtw, const QString& btw, const QString& vmg) {
        if (!drawerRef)
            return;
        drawerRef->setName(name);
        drawerRef->setDtw(dtw);
        drawerRef->setBtw(btw);
        drawerRef->setVmg(vmg);
    };
    links.closeWaypointPanel = [drawerRef] {
        if (drawerRef)
            drawerRef->close();
    };
    links.setVariation = [drawerRef, before = links.setVariation](float degrees) {
        if (before)
            before(degrees);
        if (drawerRef)
            drawerRef->setVariation(degrees);
    };
    links.createWaypointFromGPS = [waypointsRef](const QString& name, QPointF position, const QString& description,
                                                 bool makeGoto) {
        if (waypointsRef)
            waypointsRef->createWaypointFromGPS(name, position, description, makeGoto);
    };
    links.cancelWaypointFromGPS = [waypointsRef] {
        if (waypointsRef)
            waypointsRef->cancelWaypointFromGPS();
    };
    links.gotoWaypointPosition = [waypointsRef]() -> std::optional<QPointF> {
        if (!waypointsRef || !waypointsRef->gotoWaypoint())
            return std::nullopt;
        return waypointsRef->gotoWaypoint()->positionOnGPS();
    };
    links.bearingToWaypoint = [palette] { return palette ? palette->bearingToWaypoint() : 0.0f; };
    links.crossTrackToWaypoint = [palette] { return palette ? palette->crossTrackToWaypoint() : 0.0f; };
    gps.setLinks(std::move(links));
}

void MainInterface::connectAutopilotLinks(GPSController& gps, WaypointController* waypoints, RouteController* routes,
    ChartSettingsController* chartSettings)
{
    QPointer<WaypointController> waypointsRef(waypoints);
    QPointer<RouteController> routesRef(routes);
    QPointer<ChartSettingsController> palette(chartSettings);
    GPSLinks links = gps.links();
    // Called on the main thread, inside the autopilot pass's one hop.
    links.autopilotSnapshot = [waypointsRef, routesRef, palette] {
        AutopilotSnapshot s;
        const std::shared_ptr<Route> route = routesRef ? routesRef->gotoRoute() : nullptr;
        if (waypointsRef && waypointsRef->gotoWaypoint()) {
            const std::shared_ptr<Waypoint> waypoint = waypointsRef->gotoWaypoint();
            AutopilotSnapshot::Goto g;
            g.name = waypoint->name();
            g.position = waypoint->positionOnGPS();
            g.start = waypointsRef->startPositionOnGPS();
            g.fromGPS = waypointsRef->gotoWaypointFromGPS();
            g.arrival = !g.fromGPS && waypointsRef->waypointArrival();
            g.approach = waypointsRef->approachDistance();
            if (route && routesRef->gotoWaypointReference()) {
                const auto previous = route->previousWaypointReference(routesRef->gotoWaypointReference().get());
                if (previous && previous->waypoint())
                    g.origin = previous->waypoint()->name();
            }
            s.gotoWaypoint = std::move(g);
        }
        if (route) {
            AutopilotSnapshot::Route r;
            r.name = route->name();
            for (const std::shared_ptr<WaypointReference>& reference : route->waypointReferenceArray()) {
                AutopilotSnapshot::RoutePoint point;
                if (reference && reference->waypoint()) {
                    point.name = reference->waypoint()->name();
                    point.position = reference->waypoint()->positionOnGPS();
                }
                r.points.push_back(std::move(point));
            }
            s.route = std::move(r);
        }
        // The goto's figures are worked out by the GPS input from the fix they go out with.
        if (palette)
            s.tack1Speed = palette->tack1Speed();
        return s;
    };
    gps.setLinks(std::move(links));
    // A goto chosen between two sentences reaches the reader's next pass: the copy it reads was
    // otherwise published only after the next sentence's handler, a group later. The route
    // window sets its leg just after the goto, so the copy is taken again once that is done.
    if (waypoints) {
        const auto publish = [&gps] { gps.publishAutopilotSnapshot(); };
        QObject::connect(waypoints, &WaypointController::gotoChanged, &gps, publish);
        QObject::connect(waypoints, &WaypointController::gotoChanged, &gps, publish, Qt::QueuedConnection);
    }
}

QMenuBar* MainInterface::menuBar() const
{
    return appController_->outlets().chartController->window()->menuBar();
}

void MainInterface::buildMenus()
{
    AppController* app = appController_.get();
    PreferencesController* preferences = appController_->outlets().preferencesController;
    const auto byApp = [app](const QAction* a) { return app->validateMenuItem(a); };
    const auto byPreferences = [preferences](const QAction* a) { return preferences->validateMenuItem(a); };
    QMenuBar* bar = menuBar();

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    QAction* account = fileMenu_->addAction(QStringLiteral("Chart &Account…"));
    account->setObjectName(QStringLiteral("fileKelvaraAccountMenuItem"));
    QObject::connect(account, &QAction::triggered, app, [app] { app->onFileKelvaraAccount(); });
    validateWith(account, byApp);
    ChartManagerController* chartManager = appController_->outlets().chartManagerController;
    QAction* manager = fileMenu_->addAction(QStringLiteral("Chart &Manager…"));
    manager->setObjectName(QStringLiteral("fileChartManagerMenuItem"));
    QObject::connect(manager, &QAction::triggered, chartManager, [chartManager] { chartManager->onFileChartManager(); });
    // Chart downloads: the window, and adding a source straight into it.
    DownloadManagerController* downloads = appController_->outlets().downloadManagerController;
    QAction* downloadManager = fileMenu_->addAction(QStringLiteral("Chart &Downloads…"));
    downloadManager->setObjectName(QStringLiteral("fileDownloadManagerMenuItem"));
    QObject::connect(downloadManager, &QAction::triggered, downloads, [downloads] { downloads->open(); });
    QAction* addSource = fileMenu_->addAction(QStringLiteral("Add Chart &Source…"));
    addSource->setObjectName(QStringLiteral("fileAddChartSourceMenuItem"));
    QObject::connect(addSource, &QAction::triggered, downloads, [downloads] {
        downloads->open();
        downloads->onAddCatalog();
    });
    fileMenu_->addSeparator();
    fileMenu_->addAction(preferences->preferencesMenuItem());
    validateWith(preferences->preferencesMenuItem(), byPreferences);
    fileMenu_->addSeparator();
    quitAction_ = fileMenu_->addAction(QStringLiteral("&Quit Marlix"));
    quitAction_->setObjectName(QStringLiteral("quitMenuItem"));
    // Ctrl+Q whatever the platform theme's key scheme (a Windows-like scheme has no Quit key).
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setMenuRole(QAction::QuitRole);
    QObject::connect(quitAction_, &QAction::triggered, app, [app] { app->terminate(); });
    validateWith(quitAction_, byApp);

    viewMenu_ = bar->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    viewMenu_->addAction(preferences->viewTrueBearingsMenuItem());
    validateWith(preferences->viewTrueBearingsMenuItem(), byPreferences);
    AnnotateController* annotate = appController_->outlets().annotateController;
    viewMenu_->addAction(annotate->viewAnnotationMenuItem());
    validateWith(annotate->viewAnnotationMenuItem(), [annotate](const QAction* a) { return annotate->validateMenuItem(a); });

    // Scroll To Position: the scroll-to panel (its Set buttons open the position entry panel),
    // then the chart centred on the chosen position; enabled while the chart window shows.
    auto* positionInput = new PositionInputController(controllerOwner_.get());
    positionInput->awakeFromNib();
    auto* scrollTo = new ScrollToController(controllerOwner_.get());
    scrollTo->setPositionInputController(positionInput);
    scrollTo->awakeFromNib();
    ChartController* chart = appController_->outlets().chartController;
    QAction* scrollToEntry = viewMenu_->addAction(QStringLiteral("Scroll To Position…"));
    scrollToEntry->setObjectName(QStringLiteral("viewScrollToMenuItem"));
    QObject::connect(scrollToEntry, &QAction::triggered, scrollTo, [scrollTo, chart] {
        scrollTo->open(chart->centerPointOnGPS());
        if (const QPointF p = scrollTo->scrollTo(); isKnown(p))
            chart->centerToGPS(p);
    });
    validateWith(scrollToEntry, [chart](const QAction*) { return chart->isVisible(); });

    // Zoom In and Out: the palette's entries, enabled while a step is left that way.
    ChartSettingsController* zoomPalette = appController_->outlets().chartSettingsController;
    viewMenu_->addSeparator();
    for (QAction* item : {zoomPalette->viewZoomInMenuItem(), zoomPalette->viewZoomOutMenuItem()}) {
        viewMenu_->addAction(item);
        validateWith(item, [zoomPalette](const QAction* a) { return zoomPalette->validateMenuItem(a); });
    }

    // The GPS menu: the simulator, the position transponder's panel.
    TransponderController* transponder = appController_->outlets().transponderController;
    gpsMenu_ = bar->addMenu(QStringLiteral("&GPS"));
    gpsMenu_->setObjectName(QStringLiteral("gpsMenu"));
    GPSController* gps = appController_->outlets().gpsController;
    gpsMenu_->addAction(gps->gpsSimulateMenuItem());
    validateWith(gps->gpsSimulateMenuItem(), [gps](const QAction* a) { return gps->validateMenuItem(a); });
    gpsMenu_->addAction(transponder->gpsTransponderMenuItem());
    validateWith(transponder->gpsTransponderMenuItem(),
                 [transponder](const QAction* a) { return transponder->validateMenuItem(a); });

    // The receiver's active waypoint: the GPS panel's drawer.
    gpsMenu_->addAction(gpsWaypointController_->gpsWaypointMenuItem());

    // The GPS panel's own entries: connect, recorded file, receiver information, anchor alarm.
    for (QAction* item : {gps->gpsConnectMenuItem(), gps->gpsFileMenuItem(), gps->gpsInfoMenuItem(),
             gps->gpsAnchorAlarmMenuItem()}) {
        gpsMenu_->addAction(item);
        validateWith(item, [gps](const QAction* a) { return gps->validateMenuItem(a); });
    }

    // The instruments: their connect command opens their panel.
    InstrumentsController* instruments = appController_->outlets().instrumentsController;
    gpsMenu_->addAction(instruments->instrumentsConnectMenuItem());
    validateWith(instruments->instrumentsConnectMenuItem(),
                 [instruments](const QAction* a) { return instruments->validateMenuItem(a); });

    // The AIS input: connect (it opens the AIS panel), the four display filters and the
    // proximity alarm; their states are switches of the AIS input, not saved.
    AISController* ais = appController_->outlets().aisController;
    gpsMenu_->addSeparator();
    for (QAction* item : {ais->aisConnectMenuItem(), ais->aisShowStationaryMenuItem(), ais->aisShowUnderwayMenuItem(),
             ais->aisShowVesselNamesMenuItem(), ais->aisShowClassBMenuItem(), ais->aisProximityAlarmMenuItem()}) {
        gpsMenu_->addAction(item);
        validateWith(item, [ais](const QAction* a) { return ais->validateMenuItem(a); });
    }

    // NMEA over the network: the TCP/IP window.
    TCPIPController* tcpip = appController_->outlets().tcpipController;
    gpsMenu_->addSeparator();
    gpsMenu_->addAction(tcpip->gpstcpipMenuItem());
    validateWith(tcpip->gpstcpipMenuItem(), [tcpip](const QAction* a) { return tcpip->validateMenuItem(a); });

    // The Waypoints menu: the show switch and the two alarm switches.
    WaypointController* waypoints = appController_->outlets().waypointController;
    const auto byWaypoints = [waypoints](const QAction* a) { return waypoints->validateMenuItem(a); };
    waypointsMenu_ = bar->addMenu(QStringLiteral("&Waypoints"));
    waypointsMenu_->setObjectName(QStringLiteral("waypointsMenu"));
    for (QAction* item : {waypoints->waypointsShowMenuItem(), waypoints->waypointsArrivalAlarmMenuItem(),
             waypoints->waypointsCrossTrackMenuItem()}) {
        waypointsMenu_->addAction(item);
        validateWith(item, byWaypoints);
    }
    // The window, the waypoints file, import, the three exports and the transfer; the "..."
    // cells of its table open the position entry.
    waypointsMenu_->insertAction(waypoints->waypointsShowMenuItem(), waypoints->waypointsOpenMenuItem());
    validateWith(waypoints->waypointsOpenMenuItem(), byWaypoints);
    waypointsMenu_->addSeparator();
    for (QAction* item : {waypoints->waypointsSaveMenuItem(), waypoints->waypointsImportMenuItem(),
             waypoints->waypointsExportMenuItem(), waypoints->waypointsExportGoogleEarthMenuItem(),
             waypoints->waypointsExportGPXMenuItem(), waypoints->waypointsTransferMenuItem()}) {
        waypointsMenu_->addAction(item);
        validateWith(item, byWaypoints);
    }
    waypoints->setPositionEntry([positionInput](const std::shared_ptr<Waypoint>& waypoint, int coordinate) {
        positionInput->setWaypoint(waypoint, coordinate);
        positionInput->open();
    });

    // The Routes menu: automatic advance along the active route.
    RouteController* routes = appController_->outlets().routeController;
    routesMenu_ = bar->addMenu(QStringLiteral("&Routes"));
    routesMenu_->setObjectName(QStringLiteral("routesMenu"));
    routesMenu_->addAction(routes->routesAutoNextMenuItem());
    validateWith(routes->routesAutoNextMenuItem(), [routes](const QAction* a) { return routes->validateMenuItem(a); });
    // The routes window, the routes file, invert, show on the chart, transfer, import and the
    // three exports.
    routesMenu_->insertAction(routes->routesAutoNextMenuItem(), routes->routesOpenMenuItem());
    validateWith(routes->routesOpenMenuItem(), [routes](const QAction* a) { return routes->validateMenuItem(a); });
    routesMenu_->insertAction(routes->routesAutoNextMenuItem(), routes->routesShowSelectedMenuItem());
    validateWith(routes->routesShowSelectedMenuItem(), [routes](const QAction* a) { return routes->validateMenuItem(a); });
    routesMenu_->addSeparator();
    for (QAction* item : {routes->routesNewFromTrackMenuItem(), routes->routesSaveMenuItem(), routes->routesInvertMenuItem(), routes->routesImportMenuItem(),
             routes->routesExportMenuItem(), routes->routesExportGoogleEarthMenuItem(), routes->routesExportGPXMenuItem(),
             routes->routesTransferMenuItem()}) {
        routesMenu_->addAction(item);
        validateWith(item, [routes](const QAction* a) { return routes->validateMenuItem(a); });
    }

    // The Tracks menu: the tracks window, capture and the track file; its entries are
    // validated by the track window as the menu opens.
    bar->addMenu(appController_->outlets().trackController->tracksMenu());

    // The Weather menu: GRIB files, the layer, the KML export and the GRIB requests by e-mail.
    GribController* grib = appController_->outlets().gribController;
    bar->addMenu(grib->weatherMenu());
    for (QAction* item : grib->weatherMenu()->actions())
        if (!item->isSeparator() && !item->menu())
            validateWith(item, [grib](const QAction* a) { return grib->validateMenuItem(a); });
    validateOnOpen(grib->weatherMenu());

    // The Window menu: the chart window (every window takes its key: the menus are on the chart
    // window), the chart palette and the overview (enabled while the chart window shows).
    // "Wi&ndow": W is the Waypoints menu's.
    QMenu* windowMenu = bar->addMenu(QStringLiteral("Wi&ndow"));
    windowMenu_ = windowMenu;
    windowMenu->setObjectName(QStringLiteral("windowMenu"));
    ChartController* chartWindow = appController_->outlets().chartController;
    chartWindowAction_ = windowMenu->addAction(QStringLiteral("&Chart Window"));
    chartWindowAction_->setObjectName(QStringLiteral("windowChartWindowMenuItem"));
    chartWindowAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    QObject::connect(chartWindowAction_, &QAction::triggered, chartWindow, [chartWindow] {
        if (chartWindow->window()->isMinimized())
            chartWindow->window()->showNormal();
        chartWindow->open();
    });
    ChartSettingsController* palette = appController_->outlets().chartSettingsController;
    windowMenu->addAction(palette->windowChartSettingsMenuItem());
    validateWith(palette->windowChartSettingsMenuItem(),
                 [palette](const QAction* a) { return palette->validateMenuItem(a); });
    OverViewController* overview = appController_->outlets().overViewController;
    windowMenu->addAction(overview->windowOverViewMenuItem());
    validateWith(overview->windowOverViewMenuItem(),
                 [overview](const QAction* a) { return overview->validateMenuItem(a); });
    // The account window, which a first start on a small screen offers behind the chart window.
    QAction* accountWindow = windowMenu->addAction(QStringLiteral("Chart &Account"));
    accountWindow->setObjectName(QStringLiteral("windowKelvaraAccountMenuItem"));
    QObject::connect(accountWindow, &QAction::triggered, app, [app] { app->onFileKelvaraAccount(); });
    validateWith(accountWindow, byApp);

    helpMenu_ = bar->addMenu(QStringLiteral("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    QAction* help = helpMenu_->addAction(QStringLiteral("Marlix &Help"));
    help->setObjectName(QStringLiteral("helpMarlixMenuItem"));
    help->setShortcut(QKeySequence::HelpContents);
    QObject::connect(help, &QAction::triggered, app, [app] { app->onHelpMarlix(); });
    validateWith(help, byApp);
    QAction* support = helpMenu_->addAction(QStringLiteral("&Contact Support"));
    support->setObjectName(QStringLiteral("helpContactSupportMenuItem"));
    QObject::connect(support, &QAction::triggered, app, [app] { app->onHelpContactSupport(); });
    validateWith(support, byApp);

    for (QMenu* menu : {fileMenu_, viewMenu_, gpsMenu_, waypointsMenu_, routesMenu_, windowMenu, helpMenu_})
        validateOnOpen(menu);
    buildChartMenus();
}

void MainInterface::buildChartMenus()
{
    ChartController* chart = appController_->outlets().chartController;
    const auto byChart = [chart](const QAction* a) { return chart->validateMenuItem(a); };

    QAction* firstFileEntry = fileMenu_->actions().value(0);
    fileMenu_->insertActions(firstFileEntry, chart->fileMenuItems());
    fileMenu_->insertSeparator(firstFileEntry);
    for (QAction* item : chart->fileMenuItems())
        validateWith(item, byChart);
    // Open Chart opens the files openFile takes, from a panel, whatever the library holds.
    AppController* app = appController_.get();
    QAction* openChart = chart->fileOpenChartMenuItem();
    QObject::disconnect(openChart, &QAction::triggered, chart, nullptr);
    openChart->setText(QStringLiteral("&Open Chart…"));
    openChart->setShortcut(QKeySequence::Open);
    QObject::connect(openChart, &QAction::triggered, app, [app, chart] { app->onFileOpenChart(chart->window()); });
    validateWith(openChart, [app](const QAction* a) { return app->validateMenuItem(a); });

    viewMenu_->addSeparator();
    for (QAction* item : chart->viewMenuItems()) {
        viewMenu_->addAction(item);
        validateWith(item, byChart);
    }
    QMenu* objects = viewMenu_->addMenu(QStringLiteral("&Objects"));
    objects->setObjectName(QStringLiteral("viewObjectsMenu"));
    for (QAction* item : chart->viewObjectsMenuItems()) {
        objects->addAction(item);
        validateWith(item, byChart);
    }
    validateOnOpen(objects);

    gpsMenu_->addSeparator();
    for (QAction* item : chart->gpsMenuItems()) {
        gpsMenu_->addAction(item);
        validateWith(item, byChart);
    }
}

void MainInterface::validateWith(QAction* entry, std::function<bool(const QAction*)> validate)
{
    validators_.insert(entry, std::move(validate));
}

void MainInterface::validateOnOpen(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* a : menu->actions()) {
            const auto validator = validators_.constFind(a);
            if (validator != validators_.cend())
                a->setEnabled((*validator)(a));
        }
    });
}

} // namespace marlix
