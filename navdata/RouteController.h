#pragma once
// The routes window's controller; it owns the active route: the route being navigated and,
// within it, the reference whose waypoint is the current target. It steers nothing itself: the
// waypoint controller's goto does (leg start, arrival, alarms), and this drives that goto leg by
// leg. A route is active only together with a goto: the first update after the goto ended, or
// moved to a waypoint outside the route, drops it.
//
// Automatic advance is the check mark of routesAutoNextMenuItem (not saved); it can go on only
// while the own position is known, and goes off once the route's last leg is under way.
//
// The window (RouteControllerWindow.cpp): the routes outline (RoutesModel's, with its drags and
// drops), a search field, the buttons New, Copy, Add, Up, Down, Delete, Save, Goto/Next and
// Scroll To, and the Routes menu: open, save, invert, show the selected route on the chart,
// automatic advance, transfer, import and the three exports. Only a route's name cell is
// edited in place, never the active route's; the active route and its current reference are
// neither deleted nor replaced. Leaving a route whose name was edited to blanks names it
// ("RT0001"...), so it is not left out of the routes file.
// Settings: "selectedRoute", "routeVisible", "routeMiniaturized" and "<column>ColumnWidth" for
// "routeName", "routeBearing", "routeDistance".
//
// Created and woken by the main interface (MainInterface); lives for the whole run. Main thread
// only: the NMEA output reads the active route through its own hop to the main thread.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "platform/ObserverToken.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QEvent;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace marlix {

class Preferences;
class Route;
class RoutesModel;
class Waypoint;
class WaypointController;
class WaypointReference;
class WaypointsModel;

class RouteController : public WindowController {
    Q_OBJECT
public:
    // `routes` and `waypoints` are the shared lists unless a test hands its own (not owned).
    explicit RouteController(QObject* parent = nullptr, RoutesModel* routes = nullptr,
                             WaypointsModel* waypoints = nullptr);
    ~RouteController() override;

    // No route active, no own position; then the settings.
    void awakeFromNib() override;
    // Asleep, positions are ignored; only when the GPS reconnects on waking (connect at
    // start-up).
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;
    bool sleeping() const { return sleeping_; }

    // ---- outlets (not owned) ----
    void setWaypointController(WaypointController* controller);
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    // Whether the chart window is visible (the advance item is enabled only then). Empty: it is.
    void setChartVisible(std::function<bool()> visible) { chartVisible_ = std::move(visible); }
    RoutesModel* routes() const { return routes_; }

    // ---- the active route ----
    const std::shared_ptr<Route>& gotoRoute() const { return gotoRoute_; }
    const std::shared_ptr<WaypointReference>& gotoWaypointReference() const { return gotoWaypointReference_; }
    // The current reference's waypoint's position while a route and a goto are active and the
    // reference has a waypoint; otherwise (-10000, -10000).
    QPointF startPosition() const;
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }

    // One own position (the chart window hands on every fix, after the waypoint controller):
    // nothing while asleep or for the position already held; then update and checkAutoNext.
    void plotPosition(const QPointF& position);
    // The Goto button's title and the active route against the goto (see the .cpp); last the
    // window's controls.
    void update();
    // Moves to the next leg on arrival while automatic advance is on.
    void checkAutoNext();

    // ---- automatic advance ----
    // Off always; on only with a known own position.
    void setAutoNext(bool on);
    bool autoNext() const;
    // The menu action: the opposite of the check mark the item had.
    void onRoutesAutoNext(bool wasChecked) { setAutoNext(!wasChecked); }
    QAction* routesAutoNextMenuItem() const { return routesAutoNextMenuItem_; }
    // The advance item: the chart window is visible, the own position is known, a route is
    // active, its goto is not the receiver's and the current reference has a next one. Open:
    // no cell is edited. Save: the list changed. Invert: the selected route has two references
    // or more; the exports: one or more. Show selected: the chart window is visible and a row
    // is selected. Transfer: a port, a row, and a Garmin, Magellan or other NMEA receiver. New
    // from track: the track list holds two points or more. Any other item: enabled.
    bool validateMenuItem(const QAction* item) const;

    // ---- the Goto / Next action ----
    // On the routes window's selection: a route (reference null: its first reference) or a
    // reference of it. Nothing while the goto is the receiver's. No route active: a goto of
    // our own is cancelled, the chosen reference's waypoint becomes the goto and the route
    // active, advance goes on. A route active: the selection is ignored, and the goto moves on
    // to the next reference, its leg starting at the waypoint left.
    void onRouteGoto(const std::shared_ptr<Route>& route, const std::shared_ptr<WaypointReference>& reference);
    // "NSGoto" or "NSNext" (the key; the window shows its text).
    const QString& gotoButtonTitle() const { return gotoButtonTitle_; }

    // ---- routes from the receiver ----
    // One waypoint of a complete route message: the route of that name (made when missing)
    // takes the waypoint of that name at the index: below the route's count it replaces the
    // reference in place (not a change of the list; the current reference follows it), else it
    // is appended (the list is marked changed). The route becomes active. Null when no route
    // could be made; the route unchanged (and not active) when no waypoint has that name.
    std::shared_ptr<Route> createRouteFromGPS(const QString& routeName, std::uint32_t index,
                                              const QString& waypointName);
    // The receiver's active leg: with an origin, the second of the first adjacent pair named
    // origin, destination becomes current; without, the first reference named the destination.
    // Only while a route is active and the goto is the receiver's.
    void setActiveRouteWaypointsFromGPS(const QString& origin, const QString& destination);

    // A new route in the list: the name trimmed, or a unique one when there is none. Unless a
    // cell is being edited, the search is cleared, the window comes to the front (not key) and
    // the route is selected. Null when none could be made.
    std::shared_ptr<Route> createRoute(const std::optional<QString>& name);

    // ---- the window ----
    // The dialogs and menus the window opens, replaceable by tests; each answers an empty text
    // (or -1) when the user cancels.
    struct Panels {
        // A save panel: title, prompt, proposed name, required extension.
        std::function<QString(const QString& title, const QString& prompt, const QString& name,
                              const QString& extension)>
            save;
        // An open panel for one file (no folders): title, prompt.
        std::function<QString(const QString& title, const QString& prompt)> open;
        // A pop-up menu of `items` over `anchor`, `selected` pre-selected (-1: none): the
        // chosen item's index.
        std::function<int(QWidget* anchor, const QStringList& items, int selected)> popUp;
    };
    // The GPS settings a transfer depends on: whether a port is available and the receiver
    // type (0 Garmin, 1 Magellan, 2 SiRF, 3 Furuno, 4 other NMEA, 5 network only).
    struct GPSSettings {
        std::function<bool()> canConnect;
        std::function<unsigned()> type;
    };
    void setPanels(Panels panels) { panels_ = std::move(panels); }
    void setGPSSettings(GPSSettings settings) { gpsSettings_ = std::move(settings); }

    void loadSettings() override;
    void saveSettings() override;
    // The window comes to the front, key only with `activate`; minimized and not activated,
    // nothing happens. Then the outline is reloaded.
    void openRoutes(bool activate);
    // Empties the search field, lists every route and reloads the outline.
    void clearSearch();
    // Lists the routes that match the search field as it stands (routes added to the list
    // since it was typed included) and reloads the outline.
    void matchAgain();
    // Selects the route's row and scrolls to it (when listed and the selection may move).
    void selectRoute(const std::shared_ptr<Route>& route);
    // Expands the route, selects the reference's row and scrolls to it.
    void selectWaypointReference(const std::shared_ptr<Route>& route, const std::shared_ptr<WaypointReference>& reference);
    // True while a cell of the outline is being edited.
    bool editing() const;
    // The selected route while the show option is on (the chart draws it), else null.
    std::shared_ptr<Route> showSelectedRoute() const;
    bool showRoute() const;
    // Brings the buttons up to date with the selection and the active route; `user`: the
    // selection really changed (the newly selected route is drawn when it is shown).
    void updateControls() { selectionDidChange(false); }
    void selectionDidChange(bool user);
    // Whether the user may move the selection: not while a cell is edited. A route left with a
    // blank name gets a unique one; with the show option on, the route left is redrawn away.
    bool selectionShouldChange();
    // The waypoint goes into the selected route: after a route row at its end, after a reference
    // row right after it; an empty list gets a new route first. Null when nothing is selected.
    std::shared_ptr<WaypointReference> addWaypoint(const std::shared_ptr<Waypoint>& waypoint);
    // The waypoint pop-up over `anchor`: "NSPosition" first when `position` is known, then the
    // waypoints the waypoints window lists, `current` pre-selected. Null when dismissed or
    // empty ("NSNoWaypointAvailable"); "NSPosition" gives a new blank waypoint at the position
    // that no list holds.
    std::shared_ptr<Waypoint> showWaypointPopUpButton(QWidget* anchor, const std::shared_ptr<Waypoint>& current,
                                                      const QPointF& position);
    // GPX by content, KML/KMZ by extension, else CSV into a new route named after the file;
    // true when the whole file was read.
    bool importRoute(const QString& path);
    // The selected route by the path's extension (KML, GPX, CSV); false for another one.
    bool exportRoute(const QString& path);
    // "lightNotification": the outline and the search field in day, dusk or night colours.
    void light(const Notification& notification);

    // ---- actions ----
    void onRouteOpen();
    void onRouteNew();
    void onRouteCopy();
    void onRouteAdd();
    void onRouteDelete();
    void onRouteMoveUp();
    void onRouteMoveDown();
    void onRouteInvert();
    void onRouteSave();
    void onRouteShowSelected();
    void onRouteScrollTo();
    void onRouteImport();
    // KML, GPX or CSV by the item (CSV for any other sender).
    void onRouteExport(const QAction* item);
    void onRouteTransfer();
    void onRouteDoubleClick();
    // The Goto button: the selection to onRouteGoto.
    void onRouteGotoButton();
    // A click on a column header: leg or cumulative distances.
    void onColumnClicked();

    // ---- the window and the menu items (owned) ----
    QWidget* routeWindow() const { return routeWindow_; }
    QTreeView* routeOutlineView() const { return routeOutlineView_; }
    QLineEdit* routeSearchField() const { return routeSearchField_; }
    QPushButton* newButton() const { return newButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* moveUpButton() const { return moveUpButton_; }
    QPushButton* moveDownButton() const { return moveDownButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* gotoButton() const { return gotoButton_; }
    QPushButton* scrollToButton() const { return scrollToButton_; }
    QAction* routesOpenMenuItem() const { return routesOpenMenuItem_; }
    QAction* routesSaveMenuItem() const { return routesSaveMenuItem_; }
    QAction* routesInvertMenuItem() const { return routesInvertMenuItem_; }
    QAction* routesShowSelectedMenuItem() const { return routesShowSelectedMenuItem_; }
    QAction* routesTransferMenuItem() const { return routesTransferMenuItem_; }
    QAction* routesExportMenuItem() const { return routesExportMenuItem_; }
    QAction* routesExportGPXMenuItem() const { return routesExportGPXMenuItem_; }
    QAction* routesExportGoogleEarthMenuItem() const { return routesExportGoogleEarthMenuItem_; }
    QAction* routesImportMenuItem() const { return routesImportMenuItem_; }
    // Validated here (the track list holds two points or more); its action is the routes from
    // tracks' own.
    QAction* routesNewFromTrackMenuItem() const { return routesNewFromTrackMenuItem_; }

    // ---- routes from tracks and annotation drawings (RouteFromLines.cpp) ----
    // A line of track or drawing points becomes route legs: its first and last points and each
    // point where the summed cross-track distance from the last kept point runs past
    // kLineTolerance (signed: wiggles to both sides cancel). Each kept point becomes a new
    // waypoint (a unique name, appended, in the import group) and the route a reference to it.
    // Points without a known position are left out of the line.
    static constexpr float kLineTolerance = 0.05f; // nautical miles, compared in single precision

    // Outlets (not owned): the tracks window, whose selected points (else its whole list) make
    // a route, and the annotation list (the shared one unless set).
    void setTrackController(class TrackController* controller);
    void setAnnotateModel(class AnnotateModel* annotations) { annotations_ = annotations; }
    // A new route with a unique name, selected, made from the selected track points when two or
    // more are selected, else from the whole track list. Null when no route could be made; the
    // route also when it got no reference (fewer than 2 points, no waypoint made).
    std::shared_ptr<Route> createRouteFromTrack();
    // The Routes menu's new-route-from-track: a route that got no reference is removed again
    // and "NSFailCreateRoute" shown.
    void onRouteNewFromTrack();
    // Appends the drawing of `point`, from `point` up to the point before the next drawing's
    // start (or the list's end), to the selected route; `point` itself is kept only when it
    // starts its drawing. Answers the selected route (null: nothing was done).
    std::shared_ptr<Route> createRouteFromAnnotation(const class Annotate* point);
    // Shows the route's references in the outline.
    void expandRoute(const std::shared_ptr<Route>& route);

Q_SIGNALS:
    // The route transfer panel (app/GPSTransferController) opens on this request for the route.
    void transferRequested(std::shared_ptr<marlix::Route> route);

protected:
    // Closing or minimizing the window abandons any cell editing first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A refused action's beep.
    virtual void beep();

private:
    // Walks the line and appends a reference to each kept point's new waypoint to the route;
    // the first point is kept only with `keepFirst`. Answers how many references were added.
    std::size_t appendLine(Route& route, const QList<QPointF>& line, bool keepFirst);

    QPointer<class TrackController> trackController_;
    class AnnotateModel* annotations_ = nullptr;

private:
    // The goto to `waypoint` from `start`; true when it is now the goto.
    bool startGoto(const std::shared_ptr<Waypoint>& waypoint, const QPointF& start);
    void setTitle(const char* key);
    void clearRoute();
    // Selects the route the setting "selectedRoute" names, when the list has it.
    void selectSavedRoute();
    void buildWindow();
    void buildMenuItems();
    void abandonEditing();
    void searchChanged();
    bool chartVisible() const;
    // The selected reference's route and index; false for a route row or no selection.
    bool selectedReferenceRow(std::shared_ptr<Route>& route, std::size_t& index) const;
    void moveReference(int step);
    void createRouteFromSelectedRoute();

    RoutesModel* routes_;
    WaypointsModel* waypoints_;
    QPointer<WaypointController> waypointController_;
    Preferences* preferences_ = nullptr;
    std::function<bool()> chartVisible_;
    QAction* routesAutoNextMenuItem_;

    std::shared_ptr<Route> gotoRoute_;
    std::shared_ptr<WaypointReference> gotoWaypointReference_;
    QPointF positionOnGPSPoint_ = noPosition<QPointF>();
    QString gotoButtonTitle_ = QStringLiteral("NSGoto");
    bool sleeping_ = false;
    bool awake_ = false;

    Panels panels_;
    GPSSettings gpsSettings_;
    ObserverToken lightObserver_;
    QWidget* routeWindow_ = nullptr;
    QTreeView* routeOutlineView_ = nullptr;
    QLineEdit* routeSearchField_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* moveUpButton_ = nullptr;
    QPushButton* moveDownButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* gotoButton_ = nullptr;
    QPushButton* scrollToButton_ = nullptr;
    QAction* routesOpenMenuItem_ = nullptr;
    QAction* routesSaveMenuItem_ = nullptr;
    QAction* routesInvertMenuItem_ = nullptr;
    QAction* routesShowSelectedMenuItem_ = nullptr;
    QAction* routesTransferMenuItem_ = nullptr;
    QAction* routesExportMenuItem_ = nullptr;
    QAction* routesExportGPXMenuItem_ = nullptr;
    QAction* routesExportGoogleEarthMenuItem_ = nullptr;
    QAction* routesImportMenuItem_ = nullptr;
    QAction* routesNewFromTrackMenuItem_ = nullptr;
};

} // namespace marlix
