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
