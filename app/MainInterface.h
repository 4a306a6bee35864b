#pragma once
// The main interface, built in code, and the program's composition root: the application
// delegate and the twenty-one window controllers, the outlets between them (every controller is
// handed what it uses; nothing below app/ looks the delegate up), the menu bar of the chart
// window, and the waking of each object once everything is connected (the delegate first, as
// it makes the chart-view delegate the others are handed). Lives from start-up to the end of
// the process.
//
// A controller's menu entries are made here and wired to its actions, as the controller's
// outlets would be; the menus are on the chart window.

#include "app/AppController.h"
#include "chartwindow/NSChartView.h"

#include <QHash>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace marlix {

class AccountChartManagerPeers;
class AppChartWindowPeers;
class ChartSettingsController;
class GPSController;
class GPSWaypointController;
class RouteController;
class WaypointController;
class WindowKeys;

class MainInterface {
public:
    MainInterface();
    ~MainInterface();
    MainInterface(const MainInterface&) = delete;
    MainInterface& operator=(const MainInterface&) = delete;

    // Makes, connects and wakes everything. Called once.
    void load();

    AppController* appController() const { return appController_.get(); }
    const AppController::Outlets& outlets() const { return appController_->outlets(); }
    // Waits until the second engine's chart index follows every reload of the chart list made
    // so far (it is rebuilt off the main thread).
    void waitChartIndex() const;

    QMenuBar* menuBar() const;
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* gpsMenu() const { return gpsMenu_; }
    QMenu* waypointsMenu() const { return waypointsMenu_; }
    QMenu* routesMenu() const { return routesMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    // The GPS panel's active-waypoint drawer (not a window controller of the list: the GPS
    // input is its only user).
    GPSWaypointController* gpsWaypointController() const { return gpsWaypointController_; }
    // The GPS input's links to the active-waypoint drawer (the receiver's waypoint, the goto
    // switch) and to the waypoint window's goto (created from the receiver, cancelled, read for
    // the compass and the repeat). Set before the reader starts; the drawer and the waypoint
    // window must outlive the GPS input's reader. `chartSettings` may be null.
    static void connectWaypointLinks(GPSController& gps, GPSWaypointController* drawer, WaypointController* waypoints,
        ChartSettingsController* chartSettings);
    // The GPS input's links to the route window: the receiver's route and active leg. Set
    // before the reader starts; the route window must outlive the GPS input's reader.
    static void connectRouteLinks(GPSController& gps, RouteController* routes);
    // The GPS output's copy of the goto, the active route and the palette's figures for its
    // autopilot and server sentences, taken on the main thread. `chartSettings` may be null.
    static void connectAutopilotLinks(GPSController& gps, WaypointController* waypoints, RouteController* routes,
        ChartSettingsController* chartSettings);
    QAction* quitAction() const { return quitAction_; }
    // Window ▸ Chart Window: brings the chart window (and its menus) to the front.
    QAction* chartWindowAction() const { return chartWindowAction_; }
    QMenu* windowMenu() const { return windowMenu_; }
    // The keys and the family of every window (tests).
    const WindowKeys* windowKeys() const { return windowKeys_.get(); }

private:
    struct EngineStart;

    void makeControllers();
    // Hands the controllers what the delegate made when it woke (the chart-view delegate), and
    // takes it back before the delegate goes (the chart manager's thread is stopped first, as
    // it reports from there).
    void connectDelegateOutlets();
    void disconnectDelegateOutlets();
    void buildMenus();
    void installWindowKeys(const AppController::Outlets& o);
    static void keepChartChromeInSight(QWidget* chartWindow);
    static void placeStartCompanions(const AppController::Outlets& o);
    // The chart window's own entries: File (open, Save As, print, close), View (follow,
    // course-up, light, raster and base chart, borders, bounds, scale, symbols, the Objects
    // submenu) and the GPS menu's two depth alarms, each enabled by the chart window.
    void buildChartMenus();
    // The waypoint window's goto and the GPS panel's active-waypoint drawer, joined to the GPS
    // input and the chart window.
    void connectWaypoints(const AppController::Outlets& o);
    void connectInstruments(const AppController::Outlets& o);
    void connectAIS(const AppController::Outlets& o);
    void connectAISChart(const AppController::Outlets& o);
    void connectChartInput(const AppController::Outlets& o);
    // The chart's context menu and its scroll-to panel, into the chart container's outlets.
    void buildChartContextMenu(NSChartView* chartView, NSChartView::Outlets& outlets);
    void connectTCPIP(const AppController::Outlets& o);
    void connectTransferPanels(const AppController::Outlets& o);
    // The entry is enabled, when its menu opens, by the controller whose action it runs (the
    // entry's target), never by another. Entries nobody validates keep their state.
    void validateWith(QAction* entry, std::function<bool(const QAction*)> validate);
    void validateOnOpen(QMenu* menu);

    std::unique_ptr<AppController> appController_;
    // The controllers, owned here; the delegate's outlets point at them.
    std::unique_ptr<QObject> controllerOwner_;
    // The chart window's and palette's peers; outlive the controllers.
    std::unique_ptr<AppChartWindowPeers> chartWindowPeers_;
    // The chart manager window's peers; outlive the controllers.
    std::unique_ptr<AccountChartManagerPeers> chartManagerPeers_;
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* gpsMenu_ = nullptr;
    QMenu* waypointsMenu_ = nullptr;
    QMenu* routesMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    GPSWaypointController* gpsWaypointController_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* chartWindowAction_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    // The keys every window takes (quit, the chart window, close); watches from load() on.
    std::unique_ptr<WindowKeys> windowKeys_;
    // The second engine's start and its chart index (shared with the start-up graph's hook).
    std::shared_ptr<EngineStart> engineStart_;
    QHash<const QAction*, std::function<bool(const QAction*)>> validators_;
};

} // namespace marlix
