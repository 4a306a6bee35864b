#pragma once
// What the chart overlay needs from the waypoint, route, track and annotation lists and their
// windows. Those lists are reached through this interface so the overlay can draw and redraw
// the own ship, the line to the goto waypoint and the targets whatever state they are in; the
// side that owns the lists implements it (the defaults answer "nothing there").
//
// A Ref is the identity of one item of those lists (a waypoint, a route, a track point or an
// annotation point); the overlay only compares, stores and hands back Refs and never
// dereferences them. A stored Ref (the active waypoint and route) is a cache compared at the
// next fix, never used to reach the item.
//
// Positions are degrees (x longitude, y latitude), (-10000, -10000) = none; chart points are
// y-up chart-view points, (-10000, -10000) = not worked out (or cannot be shown).
// Main thread only.

#include "core/NavMath.h"
#include "chartwindow/OverlayPath.h"
#include "core/NoPosition.h"

#include <QPointF>
#include <QRectF>
#include <QColor>
#include <QString>

#include <vector>

class QPainter;

namespace marlix {

class NSChartAnnotateView;

class OverlayNavigation {
public:
    using Ref = const void*;

    virtual ~OverlayNavigation() = default;

    // ---- the waypoint window ----
    // The goto waypoint and goto route, or null.
    virtual Ref gotoWaypoint() const { return nullptr; }
    virtual Ref gotoRoute() const { return nullptr; }
    // Where the active leg started.
    virtual NavPoint startPositionOnGPS() const { return NavPoint{kNoPosition, kNoPosition}; }
    virtual bool hasWaypoints() const { return false; }
    // Rebuilds the proximity figures (distance, bearing, time to go of every waypoint) from the
    // own ship with this course (degrees) and speed (knots); -1000 = unknown.
    virtual void fromWaypoints(float cog, float sog) { (void)cog; (void)sog; }

    // ---- one waypoint ----
    virtual NavPoint waypointPosition(Ref waypoint) const { (void)waypoint; return NavPoint{kNoPosition, kNoPosition}; }
    virtual QString waypointName(Ref waypoint) const { (void)waypoint; return {}; }
    virtual QString waypointDescription(Ref waypoint) const { (void)waypoint; return {}; }
    // The cached chart point and its store (reset by the list when the chart picture is rebuilt).
    virtual QPointF waypointPositionOnChart(Ref waypoint) const { (void)waypoint; return QPointF(kNoPosition, kNoPosition); }
    virtual void setWaypointPositionOnChart(Ref waypoint, const QPointF& point) { (void)waypoint; (void)point; }
    // Whether the overlay shows it (the show-waypoints switch and its own show flag).
    virtual bool showWaypoint(Ref waypoint) const { (void)waypoint; return false; }
    // Every waypoint of the list, in list order (the order the layer draws and the hit tests try).
    virtual std::vector<Ref> waypointList() const { return {}; }
    // The label box the waypoint layer drew last (chart points), which the hit tests read.
    virtual QRectF waypointHitRect(Ref waypoint) const { (void)waypoint; return {}; }
    virtual void setWaypointHitRect(Ref waypoint, const QRectF& rect) { (void)waypoint; (void)rect; }

    // ---- routes ----
    virtual QString routeName(Ref route) const { (void)route; return {}; }
    // Its waypoints in order (a missing waypoint of a reference is null).
    virtual std::vector<Ref> routeWaypoints(Ref route) const { (void)route; return {}; }
    // The route's drawn path (cached by that side).
    virtual OverlayPath routePath(Ref route) { (void)route; return {}; }

    // ---- what the input and hit tests read ----
    // The waypoint window: whether the GPS receiver drives the goto, the selected waypoint,
    // whether its table is being edited, whether a waypoint is still in the list.
    virtual bool gotoWaypointFromGPS() const { return false; }
    virtual Ref selectedWaypoint() const { return nullptr; }
    virtual bool waypointsEditing() const { return false; }
    virtual bool hasWaypoint(Ref waypoint) const { (void)waypoint; return false; }
    virtual long long waypointIconIndex(Ref waypoint) const { (void)waypoint; return 0; }
    // The route window's selected route while it is shown on the chart (showSelectedRoute),
    // or null; whether it holds the waypoint (an empty route holds none).
    virtual Ref shownRoute() const { return nullptr; }
    virtual bool shownRouteHasWaypoint(Ref waypoint) const { (void)waypoint; return false; }
    // The route's drawn path is built anew (a waypoint of it moved).
    virtual void dropRoutePath(Ref route) { (void)route; }
    // The show-waypoints switch of the waypoint window, and a waypoint's own show flag.
    virtual bool showWaypoints() const { return false; }
    virtual bool waypointShowFlag(Ref waypoint) const { (void)waypoint; return false; }
    // A new waypoint at the position (a unique name, first in the list, the all-waypoints
    // rule); null when none was made (the waypoint window says why).
    virtual Ref createWaypoint(const NavPoint& position) { (void)position; return nullptr; }
    // The waypoint appended to the route being edited (the route window's selected route).
    virtual void addWaypointToRoute(Ref waypoint) { (void)waypoint; }
    // The waypoint window comes to the front without becoming key and selects it; the route
    // window selects the shown route's reference to it, when there is one.
    virtual void selectWaypoint(Ref waypoint) { (void)waypoint; }
    // The waypoint takes the position, the proximity figures follow, the list marks it changed
    // and the waypoint window updates its row.
    virtual void moveWaypoint(Ref waypoint, const NavPoint& position) { (void)waypoint; (void)position; }
    // The waypoint window clears its search, selects the waypoint and deletes the selection.
    virtual void deleteWaypoint(Ref waypoint) { (void)waypoint; }
    // A new name from the in-place editor. Blank text (once trimmed) gives a unique name; a
    // name another waypoint has is refused ("NSWaypointAlreadyExists", the name stays). Unless
    // the waypoint left the list, the list marks it changed, the waypoint window updates it and
    // the routes holding it are told, refused or not.
    enum class Rename { renamed, refused, gone };
    virtual Rename renameWaypoint(Ref waypoint, const QString& text) { (void)waypoint; (void)text; return Rename::gone; }
    // The track window selects the point nearest the position (extending the selection) and
    // opens; false when none is near.
    virtual bool showTrack() const { return false; }
    virtual bool selectTrackPosition(const NavPoint& position, bool extend) { (void)position; (void)extend; return false; }
    // Annotations: the switch, the segment start points in list order, the positions of one
    // segment (its start point first), the last point of the list, and the changes the pen makes.
    virtual bool showAnnotation() const { return false; }
    virtual std::vector<Ref> annotateSegmentStarts() const { return {}; }
    virtual std::vector<NavPoint> annotateSegmentPositions(Ref startPoint) const { (void)startPoint; return {}; }
    // Appends a point named by the list's sequence; null when none was made.
    virtual Ref addAnnotate(const NavPoint& position, const QColor& color, bool start) { (void)position; (void)color; (void)start; return nullptr; }
    // The last point of the list, and whether it starts a segment.
    virtual Ref lastAnnotate() const { return nullptr; }
    virtual bool annotateStartsSegment(Ref point) const { (void)point; return false; }
    // The point takes the position and colour, keeping its name, as a segment end.
    virtual void moveAnnotate(Ref point, const NavPoint& position, const QColor& color) { (void)point; (void)position; (void)color; }
    // Removes the whole segment that holds the point.
    virtual void removeAnnotateSegment(Ref point) { (void)point; }

    // ---- tracks ----
    virtual NavPoint trackPosition(Ref point) const { (void)point; return NavPoint{kNoPosition, kNoPosition}; }
    virtual QPointF trackPositionOnChart(Ref point) const { (void)point; return QPointF(kNoPosition, kNoPosition); }
    virtual void setTrackPositionOnChart(Ref point, const QPointF& chartPoint) { (void)point; (void)chartPoint; }
    // The point before it in the list; null for the first point or one not in the list.
    virtual Ref previousTrack(Ref point) const { (void)point; return nullptr; }
    // The point selected in the track window, or null.
    virtual Ref selectedTrack() const { return nullptr; }

    // ---- annotations ----
    // Drops the segment path cached in the start point and builds it again.
    virtual OverlayPath rebuildAnnotateSegmentPath(Ref startPoint) { (void)startPoint; return {}; }

    // ---- their layers, each called in its place of the overlay's drawing order with the
    //      painter in chart points ----
    virtual void drawAnnotation(QPainter& painter, NSChartAnnotateView& view) { (void)painter; (void)view; }
    virtual void drawTrack(QPainter& painter, NSChartAnnotateView& view) { (void)painter; (void)view; }
    virtual void drawSelectedRoute(QPainter& painter, NSChartAnnotateView& view) { (void)painter; (void)view; }
    virtual void drawWaypoints(QPainter& painter, NSChartAnnotateView& view) { (void)painter; (void)view; }
};

} // namespace marlix
