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
// stand-in: filled by the routes window; until then the window's parts are kept as state here:
// the Goto button's title (gotoButtonTitle), the selection the Goto action takes (onRouteGoto's
// arguments), the refresh of its controls (updateControls) and what createRoute asks of it
// (clearSearch, openRoutes, selectRoute).
//
// Created and woken by the main interface (MainInterface); lives for the whole run. Main thread
// only: the NMEA output reads the active route through its own hop to the main thread.

#include "core/NoPosition.h"
#include "core/WindowController.h"

#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;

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
    // active, its goto is not the receiver's and the current reference has a next one. Any
    // other item: enabled.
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

    // A new route in the list: the name trimmed, or a unique one when there is none. Null when
    // none could be made.
    std::shared_ptr<Route> createRoute(const std::optional<QString>& name);

    // ---- the window (stand-in: filled by the routes window; these keep only the selection) ----
    virtual void updateControls() {}
    virtual void clearSearch() {}
    virtual void openRoutes(bool activate) { (void)activate; }
    virtual void selectRoute(const std::shared_ptr<Route>& route);
    // True while a cell of the outline is being edited.
    virtual bool editing() const { return false; }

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
    // stand-in: filled by the routes window: shows the route's references in the outline.
    virtual void expandRoute(const std::shared_ptr<Route>& route) { (void)route; }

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
};

} // namespace marlix
