#pragma once
// The chart overlay's view of the waypoint list and the waypoint window (OverlayNavigation over
// WaypointsModel and WaypointController). A Ref the overlay hands back is looked up in the list
// (or is the goto waypoint) before it is read, so a Ref the overlay kept across a deletion is
// answered with "nothing there" instead of being followed.
//
// The track queries read the shared track list the same way (an index cache makes each lookup
// constant time at 50000 points); the selected point is the tracks window's.
// The route queries read the shared route list the same way (or the active route of the route
// window); the overlay keeps the drawn route path itself.
// The annotation queries read the shared annotation list (a few hundred points; looked up by
// a walk).
// Main thread only.

#include "chartwindow/AnnotateController.h"
#include "chartwindow/OverlayNavigation.h"
#include "navdata/RouteController.h"
#include "navdata/TrackController.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>

namespace marlix {

class Annotate;
class AnnotateController;
class ChartMarker;
class Group;
class AnnotateModel;
class Route;
class RoutesModel;
class Track;
class TracksModel;
class Waypoint;
class WaypointController;
class WaypointsModel;

class ChartOverlayNavigation : public OverlayNavigation {
public:
    // `controller` may be null (no goto); `list` is the shared list unless a test hands its own.
    explicit ChartOverlayNavigation(WaypointController* controller, WaypointsModel* list = nullptr,
                                    TracksModel* tracks = nullptr);
    ~ChartOverlayNavigation() override;

    Ref gotoWaypoint() const override;
    NavPoint startPositionOnGPS() const override;
    bool hasWaypoints() const override;
    void fromWaypoints(float cog, float sog) override;
    NavPoint waypointPosition(Ref waypoint) const override;
    QString waypointName(Ref waypoint) const override;
    QString waypointDescription(Ref waypoint) const override;
    QPointF waypointPositionOnChart(Ref waypoint) const override;
    void setWaypointPositionOnChart(Ref waypoint, const QPointF& point) override;
    // The waypoint window's show switch is on, the waypoint is shown and in the selected group;
    // or it is the goto waypoint; or the selected route (showSelectedRoute) holds it.
    bool showWaypoint(Ref waypoint) const override;
    QRectF waypointHitRect(Ref waypoint) const override;
    void setWaypointHitRect(Ref waypoint, const QRectF& rect) override;

    // `controller` may be null (no selection).
    void setTrackController(TrackController* controller) { trackController_ = controller; }
    NavPoint trackPosition(Ref point) const override;
    QPointF trackPositionOnChart(Ref point) const override;
    void setTrackPositionOnChart(Ref point, const QPointF& chartPoint) override;
    Ref previousTrack(Ref point) const override;
    Ref selectedTrack() const override;

    // `controller` may be null (no active route); `routes` is the shared list unless a test
    // hands its own.
    void setRouteController(RouteController* controller) { routeController_ = controller; }
    void setRoutes(RoutesModel* routes) { routes_ = routes; }
    Ref gotoRoute() const override;
    QString routeName(Ref route) const override;
    std::vector<Ref> routeWaypoints(Ref route) const override;

    // ---- what the input and hit tests read (ChartOverlayNavigationInput.cpp) ----
    bool gotoWaypointFromGPS() const override;
    Ref selectedWaypoint() const override;
    bool waypointsEditing() const override;
    bool shownRouteHasWaypoint(Ref waypoint) const override;
    bool showWaypoints() const override;
    bool waypointShowFlag(Ref waypoint) const override;
    Ref createWaypoint(const NavPoint& position) override;
    void addWaypointToRoute(Ref waypoint) override;
    void selectWaypoint(Ref waypoint) override;
    void moveWaypoint(Ref waypoint, const NavPoint& position) override;
    void deleteWaypoint(Ref waypoint) override;
    Rename renameWaypoint(Ref waypoint, const QString& text) override;
    bool selectTrackPosition(const NavPoint& position, bool extend) override;
    Ref addAnnotate(const NavPoint& position, const QColor& color, bool start) override;
    Ref lastAnnotate() const override;
    bool annotateStartsSegment(Ref point) const override;
    void moveAnnotate(Ref point, const NavPoint& position, const QColor& color) override;
    void removeAnnotateSegment(Ref point) override;
    // The context menu's (ChartOverlayNavigationInput.cpp).
    bool routesEditing() const override;
    bool hasSelectedRoute() const override;
    void createRoute() override;
    void createRouteFromAnnotation(Ref point) override;
    Ref createWaypoint(const NavPoint& position, const std::optional<QString>& name, const QString& description) override;
    Ref waypointFromName(const QString& name) const override;
    void startGoto(Ref waypoint) override;
    void editWaypointInList(Ref waypoint) override;
    void hideWaypointInList(Ref waypoint) override;

private:
    // The waypoint a Ref names when it is still in the list (or is the goto waypoint); null
    // otherwise.
    Waypoint* resolve(Ref ref) const;

    // The track point a Ref names when it is in the track list; null otherwise.
    Track* resolveTrack(Ref ref) const;

    // The route a Ref names when it is in the route list or is the active route; null otherwise.
    const Route* resolveRoute(Ref ref) const;

    QPointer<WaypointController> controller_;
    WaypointsModel* list_;
    QPointer<TrackController> trackController_;
    TracksModel* tracks_;
    QPointer<RouteController> routeController_;
    RoutesModel* routes_ = nullptr;

public:
    // ---- what the list layers read ----
    // `controller` may be null (the switch then counts as on); `list` the shared list unless a
    // test hands its own.
    void setAnnotateController(AnnotateController* controller) { annotateController_ = controller; }
    void setAnnotations(AnnotateModel* list) { annotations_ = list; }
    std::vector<WaypointItem> waypointItems() const override;
    void shownWaypointItems(const std::optional<QRectF>& degrees, std::vector<WaypointItem>& out) const override;
    qsizetype waypointCount() const override;
    qsizetype waypointNameBound() const override;
    qint64 waypointIconIndex(Ref waypoint) const override;
    QImage waypointIconImage(qint64 index) const override;
    bool waypointArrivalAlarm() const override;
    Ref showSelectedRoute() const override;
    std::vector<RoutePoint> routePoints(Ref route) const override;
    // Without a track window the switch counts as on.
    bool showTrack() const override;
    qsizetype trackPointCount() const override;
    TrackPoint trackPointAt(qsizetype index) const override;
    QColor trackColorAt(qsizetype index) const override;
    qsizetype trackIndexOf(Ref point) const override;
    float trackCourse(Ref point) const override;
    bool showAnnotation() const override;
    std::vector<Ref> annotateStarts() const override;
    std::vector<AnnotatePoint> annotateSegment(Ref startPoint) const override;
    QColor annotateColor(Ref startPoint) const override;
    std::optional<OverlayPath> annotatePath(Ref startPoint) const override;
    void setAnnotatePath(Ref startPoint, std::optional<OverlayPath> path) override;

private:
    // The annotation list (the shared one unless a test handed its own) and the point a Ref
    // names in it (null when it left the list).
    AnnotateModel* annotations() const;
    Annotate* resolveAnnotate(Ref ref) const;
    // The index in the waypoint list of the waypoint a Ref names, through waypointIndex_; -1
    // when it is not in the list. The waypoint as the list shares it, or null.
    qsizetype waypointIndexOf(Ref ref) const;
    std::shared_ptr<Waypoint> sharedWaypoint(Ref ref) const;

    QPointer<AnnotateController> annotateController_;
    AnnotateModel* annotations_ = nullptr;
    // Waypoint -> index in the list, good while the list's revision is unchanged; each hit is
    // checked against the list, so a stale entry is never followed.
    mutable QHash<Ref, qsizetype> waypointIndex_;
    mutable quint64 waypointIndexRevision_ = ~quint64(0);
    // The index last found: the layer asks in list order, so the next is tried before the
    // index, which a list of 100,000 waypoints just imported would otherwise build in the frame.
    mutable qsizetype lastWaypointIndex_ = -1;
    // The waypoints the last shownWaypointItems found (by address), good while the list's
    // revision is unchanged: the layer stores each one's chart point and label box as it draws
    // it, and they are known members without a lookup in the list. The scratch the grid fills.
    mutable std::vector<Ref> lastShown_;
    mutable quint64 lastShownRevision_ = ~quint64(0);
    mutable std::vector<ChartMarker*> found_;
    // The one item a frame makes for each waypoint it finds (shownWaypointItems).
    WaypointItem itemFor(const Waypoint& w, Ref target, bool switchOn, const Group* group,
                         const QSet<Ref>& inRoute) const;
    QSet<Ref> shownRouteWaypoints() const;
};

} // namespace marlix
