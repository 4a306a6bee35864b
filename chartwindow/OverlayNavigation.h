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

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace marlix {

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
    // Whether the overlay shows it (the show-waypoints switch and its own show flag, the goto
    // waypoint, a waypoint of the shown route).
    virtual bool showWaypoint(Ref waypoint) const { (void)waypoint; return false; }
    // The label box the waypoint layer drew last (chart points), which the hit tests read.
    virtual QRectF waypointHitRect(Ref waypoint) const { (void)waypoint; return {}; }
    virtual void setWaypointHitRect(Ref waypoint, const QRectF& rect) { (void)waypoint; (void)rect; }

    // ---- routes ----
    virtual QString routeName(Ref route) const { (void)route; return {}; }
    // Its waypoints in order (a missing waypoint of a reference is null).
    virtual std::vector<Ref> routeWaypoints(Ref route) const { (void)route; return {}; }

    // ---- what the input and hit tests read ----
    // The waypoint window: whether the GPS receiver drives the goto, the selected waypoint,
    // whether its table is being edited.
    virtual bool gotoWaypointFromGPS() const { return false; }
    virtual Ref selectedWaypoint() const { return nullptr; }
    virtual bool waypointsEditing() const { return false; }
    // Whether the route shown on the chart (showSelectedRoute) holds the waypoint (an empty
    // route holds none).
    virtual bool shownRouteHasWaypoint(Ref waypoint) const { (void)waypoint; return false; }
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
    virtual bool selectTrackPosition(const NavPoint& position, bool extend) { (void)position; (void)extend; return false; }
    // Annotations (their switch and segments are the list layers' queries below): the changes
    // the pen makes.
    // Appends a point named by the list's sequence; null when none was made.
    virtual Ref addAnnotate(const NavPoint& position, const QColor& color, bool start) { (void)position; (void)color; (void)start; return nullptr; }
    // The last point of the list, and whether it starts a segment.
    virtual Ref lastAnnotate() const { return nullptr; }
    virtual bool annotateStartsSegment(Ref point) const { (void)point; return false; }
    // The point takes the position and colour, keeping its name, as a segment end.
    virtual void moveAnnotate(Ref point, const NavPoint& position, const QColor& color) { (void)point; (void)position; (void)color; }
    // Removes the whole segment that holds the point.
    virtual void removeAnnotateSegment(Ref point) { (void)point; }

    // ---- what the chart's context menu asks ----
    // The route window: whether its outline is being edited, whether the list has a selected
    // route; a new route (a unique name); a route from the annotation segment of `point`
    // appended to the selected route.
    virtual bool routesEditing() const { return false; }
    virtual bool hasSelectedRoute() const { return false; }
    virtual void createRoute() {}
    virtual void createRouteFromAnnotation(Ref point) { (void)point; }
    // A new waypoint as createWaypoint, with that name (none: a unique one) and description.
    virtual Ref createWaypoint(const NavPoint& position, const std::optional<QString>& name, const QString& description)
    {
        (void)name;
        (void)description;
        return createWaypoint(position);
    }
    // The waypoint of that name in the list, or null.
    virtual Ref waypointFromName(const QString& name) const { (void)name; return nullptr; }
    // The goto to the waypoint: the current goto cancelled, the waypoint window in front (not
    // key) with its search cleared, the waypoint selected and the goto started.
    virtual void startGoto(Ref waypoint) { (void)waypoint; }
    // The waypoint window key and in front, its search cleared, the waypoint selected.
    virtual void editWaypointInList(Ref waypoint) { (void)waypoint; }
    // Search cleared, the waypoint selected and hidden (its show flag off; never the goto's).
    virtual void hideWaypointInList(Ref waypoint) { (void)waypoint; }

    // ---- tracks ----
    virtual NavPoint trackPosition(Ref point) const { (void)point; return NavPoint{kNoPosition, kNoPosition}; }
    virtual QPointF trackPositionOnChart(Ref point) const { (void)point; return QPointF(kNoPosition, kNoPosition); }
    virtual void setTrackPositionOnChart(Ref point, const QPointF& chartPoint) { (void)point; (void)chartPoint; }
    // The point before it in the list; null for the first point or one not in the list.
    virtual Ref previousTrack(Ref point) const { (void)point; return nullptr; }
    // The point selected in the track window, or null.
    virtual Ref selectedTrack() const { return nullptr; }

    // ---- what the list layers read ----
    // One waypoint as the waypoint layer draws it. The layer reads what it draws once per pass
    // (2000 waypoints must not cost 2000 lookups of each other), through shownWaypointItems.
    struct WaypointItem {
        Ref waypoint = nullptr;
        QString name;
        qint64 iconIndex = 0;                                   // 0 = no icon
        NavPoint position{kNoPosition, kNoPosition};
        QPointF positionOnChart{kNoPosition, kNoPosition};      // the cached chart point
        bool shown = false;                                     // showWaypoint() for it
    };
    // Every waypoint of the list, in list order (the order the layer draws and the hit tests
    // and the cursor try).
    virtual std::vector<WaypointItem> waypointItems() const { return {}; }
    // What the layer, the hit tests and the cursor read: the shown waypoints whose position lies
    // in `degrees` (x longitude, y latitude; left west, top south; edges included), and the goto
    // waypoint of the list wherever it lies, as waypointItems gives them and in list order;
    // none: everywhere. Written over `out`, whose room is kept: a list that finds them by
    // position visits what lies in the area, and a frame copies nothing of the rest.
    virtual void shownWaypointItems(const std::optional<QRectF>& degrees, std::vector<WaypointItem>& out) const
    {
        const Ref target = gotoWaypoint();
        out.clear();
        for (WaypointItem& item : waypointItems())
            if (item.shown &&
                (!degrees || item.waypoint == target ||
                 (item.position.x >= degrees->left() && item.position.x <= degrees->right() &&
                  item.position.y >= degrees->top() && item.position.y <= degrees->bottom())))
                out.push_back(std::move(item));
    }
    // How many waypoints the list holds.
    virtual qsizetype waypointCount() const { return qsizetype(waypointItems().size()); }
    // The most characters a waypoint name has (a bound the area of a redraw is grown by, for
    // the labels right of their waypoints); -1 when not known, which makes every query one of
    // everywhere.
    virtual qsizetype waypointNameBound() const { return -1; }
    // A waypoint's icon (0: none, or not in the list).
    virtual qint64 waypointIconIndex(Ref waypoint) const
    {
        for (const WaypointItem& item : waypointItems())
            if (item.waypoint == waypoint)
                return item.iconIndex;
        return 0;
    }
    // The icon table's image for the index; null for 0 and beyond the table.
    virtual QImage waypointIconImage(qint64 index) const { (void)index; return {}; }
    // The waypoint window's arrival-alarm switch.
    virtual bool waypointArrivalAlarm() const { return false; }
    // The route selected in the routes window while routes are shown, else null.
    virtual Ref showSelectedRoute() const { return nullptr; }
    // One leg end of a route: its waypoint (null when the reference has none), the waypoint's
    // position and cached chart point.
    struct RoutePoint {
        Ref waypoint = nullptr;
        NavPoint position{kNoPosition, kNoPosition};
        QPointF positionOnChart{kNoPosition, kNoPosition};
    };
    virtual std::vector<RoutePoint> routePoints(Ref route) const { (void)route; return {}; }

    // The track window's switch.
    virtual bool showTrack() const { return false; }
    // One track point with what its segment needs; isStart: it begins a new segment (its
    // colour, which the segment is drawn in, is trackColorAt's).
    struct TrackPoint {
        Ref point = nullptr;
        NavPoint position{kNoPosition, kNoPosition};
        QPointF positionOnChart{kNoPosition, kNoPosition};
        bool isStart = false;
    };
    // The track list read in place, in order: its length and one point by index (an index
    // past the end gives an empty point). A rebuild of 50,000 points walks it without a copy.
    virtual qsizetype trackPointCount() const { return 0; }
    virtual TrackPoint trackPointAt(qsizetype index) const { (void)index; return {}; }
    virtual QColor trackColorAt(qsizetype index) const { (void)index; return {}; }
    // The index of a point in the track list; -1 when it is not in it.
    virtual qsizetype trackIndexOf(Ref point) const { (void)point; return -1; }
    // A point's course over ground (degrees true); -1000 = none or not in the list.
    virtual float trackCourse(Ref point) const { (void)point; return -1000.0f; }

    // The annotation switch.
    virtual bool showAnnotation() const { return false; }
    // The points that start a segment, in list order.
    virtual std::vector<Ref> annotateStarts() const { return {}; }
    // One point of an annotation segment.
    struct AnnotatePoint {
        Ref point = nullptr;
        NavPoint position{kNoPosition, kNoPosition};
        QPointF positionOnChart{kNoPosition, kNoPosition};
    };
    // The start point and the points after it up to the next start point or the list's end;
    // empty for a point not in the list.
    virtual std::vector<AnnotatePoint> annotateSegment(Ref startPoint) const { (void)startPoint; return {}; }
    // The pen colour of a start point.
    virtual QColor annotateColor(Ref startPoint) const { (void)startPoint; return {}; }
    // The segment path cached in a start point (none: not built since the last reset), and its
    // store (nullopt drops it).
    virtual std::optional<OverlayPath> annotatePath(Ref startPoint) const { (void)startPoint; return std::nullopt; }
    virtual void setAnnotatePath(Ref startPoint, std::optional<OverlayPath> path) { (void)startPoint; (void)path; }
};

} // namespace marlix
