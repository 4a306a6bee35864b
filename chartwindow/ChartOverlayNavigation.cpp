/*
 * Answers the chart overlay's questions about waypoints, tracks, routes and annotations by turning
 * each opaque Ref into a live object and reading that object at the moment of the call. The
 * resolve functions match a Ref by its address, and a miss yields a neutral value such as
 * kNoPosition, an empty string or -1. Bulk queries for drawing fill item structs in one pass over
 * a list or over the grid's findings. shownWaypointItems also leaves the addresses it found in
 * mutable members, so the chart points and hit boxes stored right after it resolve cheaply. These
 * caches hold only while the waypoint list's revision() stands.
 */
#include "chartwindow/ChartOverlayNavigation.h"

#include "navdata/Annotate.h"
#include "navdata/AnnotateModel.h"
#include "navdata/Group.h"
#include "navdata/MarkerGrid.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include <QSet>

#include <algorithm>

namespace marlix {

// Null arguments fall back to the shared lists here, which is why list_ and tracks_ are used
// without a null test elsewhere. Both are plain pointers that are not owned, so the lists must
// outlive this object. controller_ is a QPointer that turns null when the controller is destroyed,
// so its uses test it first.
ChartOverlayNavigation::ChartOverlayNavigation(WaypointController* controller, WaypointsModel* list,
                                               TracksModel* tracks)
    : controller_(controller), list_(list ? list : WaypointsModel::waypoints()),
      tracks_(tracks ? tracks : TracksModel::tracks())
{
}

ChartOverlayNavigation::~ChartOverlayNavigation() = default;

// Finds the index in three stages: the neighbourhood of the last hit, then a hash from address to
// index, then a check of the slot the hash names. A drawing pass in list order stays in the first
// stage and never builds the hash.
qsizetype ChartOverlayNavigation::waypointIndexOf(Ref ref) const
{
    if (!ref)
        return -1;
    // Through the index of the list's revision: the waypoint layer, the hit tests and the cursor
    // ask this for every waypoint of the list, 2000 of them in a large list.
    const auto& markers = list_->chartMarkerArray();
    // After a hit at 4, index 5 is tried first and then 4 again, which serves a walk as well as
    // repeated questions about one waypoint. At the start the candidates are 0 and -1, and the
    // near >= 0 test drops the second. The size test covers a remembered index that a shortened
    // list no longer has.
    for (const qsizetype near : {lastWaypointIndex_ + 1, lastWaypointIndex_}) {
        if (near >= 0 && near < qsizetype(markers.size()) && markers[std::size_t(near)].get() == ref) {
            lastWaypointIndex_ = near;
            return near;
        }
    }
    // The size is compared as well as the revision, so a list whose length changed is indexed
    // afresh in either case.
    if (waypointIndexRevision_ != list_->revision() || waypointIndex_.size() != qsizetype(markers.size())) {
        waypointIndex_.clear();
        waypointIndex_.reserve(qsizetype(markers.size()));
        for (std::size_t i = 0; i < markers.size(); ++i)
            waypointIndex_.insert(markers[i].get(), qsizetype(i));
        waypointIndexRevision_ = list_->revision();
    }
    const auto it = waypointIndex_.constFind(ref);
    if (it == waypointIndex_.cend())
        return -1;
    const qsizetype i = *it;
    // The hash only proposes a slot, and the address found there decides. A mismatch answers -1
    // without a rebuild, so a reorder of the list has to come with a new revision or waypoints
    // still present would count as missing.
    if (i < 0 || i >= qsizetype(markers.size()) || markers[std::size_t(i)].get() != ref)
        return -1;
    lastWaypointIndex_ = i;
    return i;
}

// Returns shared ownership, so the waypoint stays alive while a caller edits or deletes it. Unlike
// resolve, it looks in the list only: a goto waypoint that is not in the list gives null here. The
// static cast relies on the waypoint list holding nothing but Waypoint markers.
std::shared_ptr<Waypoint> ChartOverlayNavigation::sharedWaypoint(Ref ref) const
{
    const qsizetype i = waypointIndexOf(ref);
    return i < 0 ? nullptr : std::static_pointer_cast<Waypoint>(list_->chartMarkerArray()[std::size_t(i)]);
}

// Goes from the cheapest test to the dearest: the goto waypoint, the addresses of the last drawing
// pass, then the index lookup. The result is a plain pointer without ownership, meant to be used
// at once and not kept.
Waypoint* ChartOverlayNavigation::resolve(Ref ref) const
{
    if (!ref)
        return nullptr;
    // The goto waypoint is tested on its own because it need not be in the list. The pointer is
    // returned from a local shared_ptr, so it stays valid only while another owner holds the
    // waypoint.
    if (controller_) {
        if (const std::shared_ptr<Waypoint> target = controller_->gotoWaypoint(); target.get() == ref)
            return target.get();
    }
    // What the last query found is in the list while its revision stands: the layer's stores
    // after each waypoint it draws cost no lookup.
    if (lastShownRevision_ == list_->revision() && std::binary_search(lastShown_.begin(), lastShown_.end(), ref))
        return const_cast<Waypoint*>(static_cast<const Waypoint*>(ref));
    const qsizetype i = waypointIndexOf(ref);
    return i < 0 ? nullptr : static_cast<Waypoint*>(list_->chartMarkerArray()[std::size_t(i)].get());
}

OverlayNavigation::Ref ChartOverlayNavigation::gotoWaypoint() const
{
    return controller_ ? controller_->gotoWaypoint().get() : nullptr;
}

NavPoint ChartOverlayNavigation::startPositionOnGPS() const
{
    if (!controller_)
        return NavPoint{kNoPosition, kNoPosition};
    const QPointF p = controller_->startPositionOnGPS();
    return NavPoint{p.x(), p.y()};
}

void ChartOverlayNavigation::fromWaypoints(float cog, float sog)
{
    if (controller_)
        controller_->fromWaypoints(cog, sog);
}

bool ChartOverlayNavigation::hasWaypoints() const
{
    return list_->count() > 0;
}

NavPoint ChartOverlayNavigation::waypointPosition(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    if (!w)
        return NavPoint{kNoPosition, kNoPosition};
    const QPointF p = w->positionOnGPS();
    return NavPoint{p.x(), p.y()};
}

QString ChartOverlayNavigation::waypointName(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    return w ? w->name() : QString();
}

QString ChartOverlayNavigation::waypointDescription(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    return w ? w->description() : QString();
}

QPointF ChartOverlayNavigation::waypointPositionOnChart(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    return w ? w->positionOnChart() : QPointF(kNoPosition, kNoPosition);
}

// Called for waypoints as they are drawn, so resolve normally finds them among the addresses of
// the last pass. A Ref that no longer resolves is dropped silently.
void ChartOverlayNavigation::setWaypointPositionOnChart(Ref waypoint, const QPointF& point)
{
    if (Waypoint* w = resolve(waypoint))
        w->setPositionOnChart(point);
}

// itemFor applies the same rule to the bulk queries, so a change here has to be made there too.
// The search of the route comes last because it may have to walk the route.
bool ChartOverlayNavigation::showWaypoint(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    if (!w)
        return false;
    if (waypoint == gotoWaypoint())
        return true;
    if (showWaypoints() && w->show() && list_->selectedGroupHasWaypoint(*w))
        return true;
    return shownRouteHasWaypoint(waypoint);
}

QRectF ChartOverlayNavigation::waypointHitRect(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    return w ? w->hitRect() : QRectF();
}

void ChartOverlayNavigation::setWaypointHitRect(Ref waypoint, const QRectF& rect)
{
    if (Waypoint* w = resolve(waypoint))
        w->setHitRect(rect);
}

// ---- tracks ----

Track* ChartOverlayNavigation::resolveTrack(Ref ref) const
{
    // The cast only gives the address a type for the lookup. The Track that is handed out comes
    // from the list by its index, not from the Ref.
    const qsizetype i = tracks_->indexOfTrack(static_cast<const Track*>(ref));
    return i >= 0 ? tracks_->track(i).get() : nullptr;
}

NavPoint ChartOverlayNavigation::trackPosition(Ref point) const
{
    const Track* t = resolveTrack(point);
    if (!t)
        return NavPoint{kNoPosition, kNoPosition};
    // Longitude comes first and latitude second, the x and y order that the other positions use.
    return NavPoint{double(t->longitude()), double(t->latitude())};
}

QPointF ChartOverlayNavigation::trackPositionOnChart(Ref point) const
{
    const Track* t = resolveTrack(point);
    return t ? t->positionOnChart() : QPointF(kNoPosition, kNoPosition);
}

void ChartOverlayNavigation::setTrackPositionOnChart(Ref point, const QPointF& chartPoint)
{
    if (Track* t = resolveTrack(point))
        t->setPositionOnChart(chartPoint);
}

OverlayNavigation::Ref ChartOverlayNavigation::previousTrack(Ref point) const
{
    return tracks_->previousTrack(static_cast<const Track*>(point)).get();
}

OverlayNavigation::Ref ChartOverlayNavigation::selectedTrack() const
{
    return trackController_ ? trackController_->selected().get() : nullptr;
}

// ---- routes ----

const Route* ChartOverlayNavigation::resolveRoute(Ref ref) const
{
    if (!ref)
        return nullptr;
    // The active route is tried before the list because it need not be in it. A route that is
    // merely shown and in neither place is not resolved here; routePoints handles that case
    // itself.
    if (routeController_ && routeController_->gotoRoute().get() == ref)
        return routeController_->gotoRoute().get();
    // The list is chosen at each call, so setRoutes takes effect from the next query on.
    RoutesModel* routes = routes_ ? routes_ : RoutesModel::routes();
    const qsizetype i = routes->indexOf(static_cast<const Route*>(ref));
    return i >= 0 ? routes->route(i).get() : nullptr;
}

OverlayNavigation::Ref ChartOverlayNavigation::gotoRoute() const
{
    return routeController_ ? routeController_->gotoRoute().get() : nullptr;
}

QString ChartOverlayNavigation::routeName(Ref route) const
{
    const Route* r = resolveRoute(route);
    return r ? r->name() : QString();
}

// Keeps the route's order and its repeats, so a route that visits a waypoint twice yields that Ref
// twice. An unknown route gives an empty vector.
std::vector<OverlayNavigation::Ref> ChartOverlayNavigation::routeWaypoints(Ref route) const
{
    std::vector<Ref> out;
    if (const Route* r = resolveRoute(route)) {
        out.reserve(r->count());
        for (const auto& reference : r->waypointReferenceArray())
            out.push_back(reference->waypoint().get());
    }
    return out;
}

// ---- what the list layers read ----

QSet<OverlayNavigation::Ref> ChartOverlayNavigation::shownRouteWaypoints() const
{
    // The selected route's waypoints once, not a walk of the route per waypoint.
    QSet<Ref> inRoute;
    // Without a controller or a selected route the set stays empty, and itemFor then finds no
    // waypoint in it.
    if (const Route* r = routeController_ ? routeController_->showSelectedRoute().get() : nullptr)
        for (const auto& reference : r->waypointReferenceArray())
            if (reference && reference->waypoint())
                inRoute.insert(reference->waypoint().get());
    return inRoute;
}

// Takes everything that is the same for a whole frame as arguments, so building an item looks up
// neither the goto waypoint, the selected group nor the route again.
OverlayNavigation::WaypointItem ChartOverlayNavigation::itemFor(const Waypoint& w, Ref target, bool switchOn,
                                                                const Group* group, const QSet<Ref>& inRoute) const
{
    WaypointItem item;
    // The item keeps the address and not a share, so it must not outlive the waypoint's place in
    // the list.
    item.waypoint = &w;
    item.name = w.name();
    item.iconIndex = w.iconIndex();
    const QPointF p = w.positionOnGPS();
    item.position = NavPoint{p.x(), p.y()};
    item.positionOnChart = w.positionOnChart();
    // With the switch off, a waypoint whose own show() is true is still hidden unless it is the
    // target or lies in the route. With the switch on it also has to be in the selected group. The
    // address comparison comes first and settles the goto waypoint.
    item.shown = &w == target || (switchOn && w.show() && list_->groupHasWaypoint(group, w)) || inRoute.contains(&w);
    return item;
}

// Returns an item for every waypoint in list order, hidden ones included with shown set to false.
// shownWaypointItems leaves those out.
std::vector<OverlayNavigation::WaypointItem> ChartOverlayNavigation::waypointItems() const
{
    const Ref target = gotoWaypoint();
    const bool switchOn = showWaypoints();
    // The selected group once, not looked up again for each waypoint.
    const std::shared_ptr<Group> group = list_->groups() ? list_->groups()->selectedGroup() : nullptr;
    const QSet<Ref> inRoute = shownRouteWaypoints();
    std::vector<WaypointItem> items;
    const auto& markers = list_->chartMarkerArray();
    items.reserve(markers.size());
    for (const std::shared_ptr<ChartMarker>& marker : markers)
        items.push_back(itemFor(*static_cast<const Waypoint*>(marker.get()), target, switchOn, group.get(), inRoute));
    return items;
}

// Collects candidates from the grid, adds the goto waypoint, restores list order, filters by
// itemFor's rule and remembers what passed. No rectangle means the whole grid. A list without a
// grid is left to the base class, and lastShown_ then stays as it was.
void ChartOverlayNavigation::shownWaypointItems(const std::optional<QRectF>& degrees,
                                                std::vector<WaypointItem>& out) const
{
    const MarkerGrid* grid = list_->grid();
    if (!grid) {
        OverlayNavigation::shownWaypointItems(degrees, out);
        return;
    }
    out.clear();
    // found_ is a member so that its memory is reused from one frame to the next; clear() keeps
    // the capacity.
    found_.clear();
    if (degrees)
        grid->collect(*degrees, found_);
    else
        grid->collectAll(found_);
    // The goto waypoint's arrival circle reaches far beyond it: it is drawn wherever it lies.
    const std::shared_ptr<Waypoint> target = controller_ ? controller_->gotoWaypoint() : nullptr;
    // The search prevents a second entry: a goto waypoint inside the rectangle has been collected
    // already and would otherwise be drawn twice. One that the grid does not hold is not added.
    if (degrees && target && grid->holds(*target) &&
        std::find(found_.begin(), found_.end(), target.get()) == found_.end())
        found_.push_back(target.get());
    // The goto waypoint may have been appended at the end, so the order has to be restored: list
    // orders 3, 12, 7 become 3, 7, 12.
    std::sort(found_.begin(), found_.end(),
              [](const ChartMarker* a, const ChartMarker* b) { return a->listOrder() < b->listOrder(); });
    const bool switchOn = showWaypoints();
    const std::shared_ptr<Group> group = list_->groups() ? list_->groups()->selectedGroup() : nullptr;
    const QSet<Ref> inRoute = shownRouteWaypoints();
    lastShown_.clear();
    for (const ChartMarker* marker : found_) {
        WaypointItem item = itemFor(*static_cast<const Waypoint*>(marker), target.get(), switchOn, group.get(), inRoute);
        if (!item.shown)
            continue;
        lastShown_.push_back(item.waypoint);
        out.push_back(std::move(item));
    }
    // Sorted by address because resolve uses a binary search on this vector; the drawing order in
    // out is not touched. The revision is stored along with it and ends its validity at the next
    // change of the list's revision.
    std::sort(lastShown_.begin(), lastShown_.end());
    lastShownRevision_ = list_->revision();
}

qsizetype ChartOverlayNavigation::waypointCount() const
{
    return list_->count();
}

// -1 says that there is no grid and so no bound is known, which differs from a longest name of 0.
qsizetype ChartOverlayNavigation::waypointNameBound() const
{
    const MarkerGrid* grid = list_->grid();
    return grid ? grid->longestName() : -1;
}

// 0 for an unknown waypoint fits waypointIconImage, which answers index 0 with a null image.
qint64 ChartOverlayNavigation::waypointIconIndex(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    return w ? w->iconIndex() : 0;
}

QImage ChartOverlayNavigation::waypointIconImage(qint64 index) const
{
    return index == 0 ? QImage() : list_->iconImage(index);
}

bool ChartOverlayNavigation::waypointArrivalAlarm() const
{
    return controller_ && controller_->waypointArrivalAlarm();
}

OverlayNavigation::Ref ChartOverlayNavigation::showSelectedRoute() const
{
    return routeController_ ? routeController_->showSelectedRoute().get() : nullptr;
}

// Yields one point per reference, even for a reference without a waypoint, so point i belongs to
// reference i. Three references with an empty one in the middle give three points, the second left
// at its defaults.
std::vector<OverlayNavigation::RoutePoint> ChartOverlayNavigation::routePoints(Ref route) const
{
    std::vector<RoutePoint> out;
    const Route* r = resolveRoute(route);
    // The selected route may be neither active nor in the list, so it is matched here by address.
    // A null Ref with no selected route leaves r null and gives an empty result.
    if (!r && routeController_ && routeController_->showSelectedRoute().get() == route)
        r = routeController_->showSelectedRoute().get();
    if (!r)
        return out;
    out.reserve(r->count());
    for (const auto& reference : r->waypointReferenceArray()) {
        RoutePoint point;
        if (const Waypoint* w = reference ? reference->waypoint().get() : nullptr) {
            point.waypoint = w;
            const QPointF p = w->positionOnGPS();
            point.position = NavPoint{p.x(), p.y()};
            point.positionOnChart = w->positionOnChart();
        }
        out.push_back(point);
    }
    return out;
}

bool ChartOverlayNavigation::showTrack() const
{
    return !trackController_ || trackController_->showTrack();
}

qsizetype ChartOverlayNavigation::trackPointCount() const
{
    return tracks_->count();
}

// Reads by index without a search, which suits a layer that walks the track. Valid indexes run
// from 0 to the marker count less one; others give a default TrackPoint.
OverlayNavigation::TrackPoint ChartOverlayNavigation::trackPointAt(qsizetype index) const
{
    TrackPoint point;
    const auto& markers = tracks_->chartMarkerArray();
    if (index < 0 || index >= qsizetype(markers.size()))
        return point;
    const auto* t = static_cast<const Track*>(markers[std::size_t(index)].get());
    point.point = t;
    point.position = NavPoint{double(t->longitude()), double(t->latitude())};
    point.positionOnChart = t->positionOnChart();
    point.isStart = tracks_->isStartAt(index);
    return point;
}

QColor ChartOverlayNavigation::trackColorAt(qsizetype index) const
{
    const std::shared_ptr<Track> t = tracks_->track(index);
    return t ? t->color() : QColor();
}

qsizetype ChartOverlayNavigation::trackIndexOf(Ref point) const
{
    return point ? tracks_->indexOfTrack(static_cast<const Track*>(point)) : -1;
}

float ChartOverlayNavigation::trackCourse(Ref point) const
{
    const Track* t = resolveTrack(point);
    return t ? t->cog() : -1000.0f;
}

bool ChartOverlayNavigation::showAnnotation() const
{
    return !annotateController_ || annotateController_->showAnnotation();
}

AnnotateModel* ChartOverlayNavigation::annotations() const
{
    return annotations_ ? annotations_ : AnnotateModel::annotate();
}

Annotate* ChartOverlayNavigation::resolveAnnotate(Ref ref) const
{
    AnnotateModel* list = annotations();
    const qsizetype i = list->indexOf(static_cast<const ChartMarker*>(ref));
    return i >= 0 ? list->annotate(i).get() : nullptr;
}

// The dynamic cast skips null entries and markers of another type. The Refs returned here are the
// start points that annotateSegment, annotateColor and annotatePath take.
std::vector<OverlayNavigation::Ref> ChartOverlayNavigation::annotateStarts() const
{
    AnnotateModel* list = annotations();
    std::vector<Ref> out;
    for (const std::shared_ptr<ChartMarker>& marker : list->chartMarkerArray())
        if (const auto* a = dynamic_cast<const Annotate*>(marker.get()); a && a->startSegment())
            out.push_back(a);
    return out;
}

// A segment runs from its start up to the point before the next start. In a list of seven points
// with starts at 0, 3 and 5, the start at 3 gives points 3 and 4, and the start at 5 gives 5 and
// 6.
std::vector<OverlayNavigation::AnnotatePoint> ChartOverlayNavigation::annotateSegment(Ref startPoint) const
{
    std::vector<AnnotatePoint> out;
    AnnotateModel* list = annotations();
    const qsizetype first = list->indexOf(static_cast<const ChartMarker*>(startPoint));
    if (first < 0)
        return out;
    for (qsizetype i = first; i < list->count(); ++i) {
        const std::shared_ptr<Annotate> a = list->annotate(i);
        if (!a)
            continue;
        // i > first lets the start point itself through; without it the loop would stop at once
        // and return nothing.
        if (i > first && a->startSegment())
            break;
        AnnotatePoint point;
        point.point = a.get();
        const QPointF p = a->positionOnGPS();
        point.position = NavPoint{p.x(), p.y()};
        point.positionOnChart = a->positionOnChart();
        out.push_back(point);
    }
    return out;
}

QColor ChartOverlayNavigation::annotateColor(Ref startPoint) const
{
    const Annotate* a = resolveAnnotate(startPoint);
    return a ? a->color() : QColor();
}

std::optional<OverlayPath> ChartOverlayNavigation::annotatePath(Ref startPoint) const
{
    const Annotate* a = resolveAnnotate(startPoint);
    if (!a)
        return std::nullopt;
    // The pointer form of any_cast gives null for an empty value or another type instead of
    // throwing, so nullopt means that no usable path is stored.
    if (const auto* path = std::any_cast<OverlayPath>(&a->path()))
        return *path;
    return std::nullopt;
}

// nullopt stores an empty std::any, which annotatePath reads back as nullopt. That is how a stored
// path is dropped.
void ChartOverlayNavigation::setAnnotatePath(Ref startPoint, std::optional<OverlayPath> path)
{
    if (Annotate* a = resolveAnnotate(startPoint))
        a->setPath(path ? std::any(std::move(*path)) : std::any());
}

} // namespace marlix
