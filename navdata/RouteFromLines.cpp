// Routes made from the recorded track and from annotation drawings: the line's points are
// thinned to those a boat has to steer by, and each of those becomes a new waypoint.

#include "navdata/RouteController.h"

#include "core/Alert.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navdata/Annotate.h"
#include "navdata/AnnotateModel.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"

#include <cmath>

namespace marlix {

namespace {

NavPoint navPoint(const QPointF& p)
{
    return NavPoint{p.x(), p.y()};
}

// A point without a position would become a waypoint at the chart's centre (createWaypoint's
// fallback) and bend every leg next to it: it is no part of the line.
void appendKnown(QList<QPointF>& line, const QPointF& position)
{
    if (isKnown(position) && std::isfinite(position.x()) && std::isfinite(position.y()))
        line.append(position);
}

} // namespace

void RouteController::setTrackController(TrackController* controller)
{
    trackController_ = controller;
}

std::size_t RouteController::appendLine(Route& route, const QList<QPointF>& line, bool keepFirst)
{
    // One point is no leg (and first and last would be the same point twice).
    if (line.size() < 2 || !waypointController_)
        return 0;
    std::size_t added = 0;
    const auto keep = [&](const QPointF& position) {
        const std::shared_ptr<Waypoint> waypoint = waypointController_->createWaypoint(
            std::nullopt, position, QString(), false, WaypointsModel::AssignRule::importGroup);
        if (!waypoint)
            return false;
        route.addWaypointReference(WaypointReference::withWaypoint(waypoint));
        ++added;
        return true;
    };

    // K, the last kept point, starts as the first point even when that is not kept.
    NavPoint k = navPoint(line.front());
    if (keepFirst)
        keep(line.front());
    float sum = 0.0f;
    for (qsizetype i = 1; i + 1 < line.size(); ++i) {
        sum += NavMath::crossTrackFromPoint(navPoint(line[i]), navPoint(line[i + 1]), k);
        if (std::fabs(sum) > kLineTolerance) {
            if (keep(line[i]))
                k = navPoint(line[i]);
            sum = 0.0f;
        }
    }
    keep(line.back());
    return added;
}

std::shared_ptr<Route> RouteController::createRouteFromTrack()
{
    const std::shared_ptr<Route> route = createRoute(std::nullopt);
    if (!route)
        return nullptr;

    std::vector<std::shared_ptr<Track>> points;
    TracksModel* tracks = TracksModel::tracks();
    if (trackController_) {
        points = trackController_->selected(nullptr, nullptr);
        tracks = trackController_->list();
    }
    QList<QPointF> line;
    if (points.size() >= 2) {
        for (const std::shared_ptr<Track>& t : points)
            appendKnown(line, t->positionOnGPS());
    } else {
        for (qsizetype i = 0; i < tracks->count(); ++i)
            if (const std::shared_ptr<Track> t = tracks->track(i))
                appendKnown(line, t->positionOnGPS());
    }
    appendLine(*route, line, true);

    // The route was added empty: its chart path is built again with the legs.
    routes_->setChanged(route.get(), nullptr);
    routes_->reloadData();
    expandRoute(route);
    if (waypointController_)
        waypointController_->selectImportedGroup();
    return route;
}

void RouteController::onRouteNewFromTrack()
{
    const std::shared_ptr<Route> route = createRouteFromTrack();
    if (route && route->count() > 0)
        return;
    // Removed by identity, not by the selected row: nothing else may go with it.
    if (route) {
        if (routes_->selectedRoute() == route)
            routes_->setSelectedRoute(nullptr);
        routes_->remove(routes_->indexOf(route.get()));
    }
    Alert::showMessageWithKey(QStringLiteral("NSFailCreateRoute"));
}

std::shared_ptr<Route> RouteController::createRouteFromAnnotation(const Annotate* point)
{
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!point || !route)
        return route;

    // The drawing from the point on: up to the point before the next start, or the list's end.
    AnnotateModel* annotations = annotations_ ? annotations_ : AnnotateModel::annotate();
    QList<QPointF> line;
    appendKnown(line, point->positionOnGPS());
    const qsizetype at = annotations->indexOf(point);
    if (at != AnnotateModel::kNotFound) {
        for (qsizetype i = at + 1;; ++i) {
            const std::shared_ptr<Annotate> next = annotations->annotate(i);
            if (!next || next->startSegment())
                break;
            appendKnown(line, next->positionOnGPS());
        }
    }
    appendLine(*route, line, point->startSegment());

    routes_->setChanged(route.get(), nullptr);
    routes_->reloadData();
    expandRoute(route);
    return route;
}

} // namespace marlix
