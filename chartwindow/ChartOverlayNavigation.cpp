#include "chartwindow/ChartOverlayNavigation.h"

#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

namespace marlix {

ChartOverlayNavigation::ChartOverlayNavigation(WaypointController* controller, WaypointsModel* list,
                                               TracksModel* tracks)
    : controller_(controller), list_(list ? list : WaypointsModel::waypoints()),
      tracks_(tracks ? tracks : TracksModel::tracks())
{
}

ChartOverlayNavigation::~ChartOverlayNavigation() = default;

Waypoint* ChartOverlayNavigation::resolve(Ref ref) const
{
    if (!ref)
        return nullptr;
    if (controller_) {
        if (const std::shared_ptr<Waypoint> target = controller_->gotoWaypoint(); target.get() == ref)
            return target.get();
    }
    // A walk of the list: the overlay asks this for the goto and the selected route's
    // waypoints, a few per drawing.
    for (const std::shared_ptr<ChartMarker>& marker : list_->chartMarkerArray()) {
        if (marker.get() == ref)
            return static_cast<Waypoint*>(marker.get());
    }
    return nullptr;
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

void ChartOverlayNavigation::setWaypointPositionOnChart(Ref waypoint, const QPointF& point)
{
    if (Waypoint* w = resolve(waypoint))
        w->setPositionOnChart(point);
}

bool ChartOverlayNavigation::showWaypoint(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    if (!w)
        return false;
    if (waypoint == gotoWaypoint())
        return true;
    const bool switchOn = !controller_ || controller_->showWaypoints();
    return switchOn && w->show() && list_->selectedGroupHasWaypoint(*w);
}

std::vector<OverlayNavigation::Ref> ChartOverlayNavigation::waypointList() const
{
    std::vector<Ref> refs;
    refs.reserve(size_t(list_->chartMarkerArray().size()));
    for (const std::shared_ptr<ChartMarker>& marker : list_->chartMarkerArray())
        refs.push_back(marker.get());
    return refs;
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
    const qsizetype i = tracks_->indexOfTrack(static_cast<const Track*>(ref));
    return i >= 0 ? tracks_->track(i).get() : nullptr;
}

NavPoint ChartOverlayNavigation::trackPosition(Ref point) const
{
    const Track* t = resolveTrack(point);
    if (!t)
        return NavPoint{kNoPosition, kNoPosition};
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
    if (routeController_ && routeController_->gotoRoute().get() == ref)
        return routeController_->gotoRoute().get();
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

} // namespace marlix
