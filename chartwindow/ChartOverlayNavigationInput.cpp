// The chart overlay's view of the waypoint, route, track and annotation windows as its mouse,
// keyboard and hit tests need them: the queries they read and the changes they ask for.

#include "chartwindow/ChartOverlayNavigation.h"

#include "chartwindow/AnnotateController.h"
#include "navdata/Annotate.h"
#include "navdata/AnnotateModel.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackController.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

namespace marlix {

namespace {

// The reverse of the NavPoint{p.x(), p.y()} conversions in the queries; both keep the order of the
// axes.
QPointF toQ(const NavPoint& p)
{
    return QPointF(p.x, p.y);
}

} // namespace

// ---- the waypoint window ----

bool ChartOverlayNavigation::gotoWaypointFromGPS() const
{
    // The controller's flag counts only while there is a goto waypoint.
    return controller_ && controller_->gotoWaypoint() && controller_->gotoWaypointFromGPS();
}

OverlayNavigation::Ref ChartOverlayNavigation::selectedWaypoint() const
{
    return controller_ ? controller_->selected().get() : nullptr;
}

bool ChartOverlayNavigation::waypointsEditing() const
{
    return list_->editing();
}

bool ChartOverlayNavigation::showWaypoints() const
{
    return !controller_ || controller_->showWaypoints();
}

// Answers the waypoint's own flag alone. showWaypoint also weighs the switch, the selected group,
// the goto waypoint and the route.
bool ChartOverlayNavigation::waypointShowFlag(Ref waypoint) const
{
    const Waypoint* w = resolve(waypoint);
    return w && w->show();
}

// Same as the longer overload with no name and an empty description. The Ref is a bare address
// taken from a temporary share, so it is good only while the waypoint has another owner.
OverlayNavigation::Ref ChartOverlayNavigation::createWaypoint(const NavPoint& position)
{
    if (!controller_)
        return nullptr;
    return controller_->createWaypoint(std::nullopt, toQ(position), QString(), true,
                                       WaypointsModel::AssignRule::selectedGroup).get();
}

// Selects the waypoint in its window and then, when the selected route holds it, also its
// reference in the route window, so that both windows point at the same place.
void ChartOverlayNavigation::selectWaypoint(Ref waypoint)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w || !controller_)
        return;
    controller_->openWaypoints(false);
    controller_->selectWaypoint(w);
    if (!routeController_)
        return;
    if (const std::shared_ptr<Route> route = routeController_->showSelectedRoute()) {
        if (auto reference = route->waypointReferenceFromWaypoint(w.get()))
            routeController_->selectWaypointReference(route, reference);
    }
}

// The new position is written before setChanged, so whoever reacts to the change reads the new
// place. Without a controller the list is still updated and only the window's refresh is left out.
void ChartOverlayNavigation::moveWaypoint(Ref waypoint, const NavPoint& position)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w)
        return;
    w->setPositionOnGPS(toQ(position));
    list_->setChanged(w.get());
    if (controller_)
        controller_->updateWaypoint(w);
}

void ChartOverlayNavigation::deleteWaypoint(Ref waypoint)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w || !controller_)
        return;
    controller_->clearSearch();
    controller_->selectWaypoint(w);
    // onWaypointDelete takes no argument, so the waypoint has to be made the selection first. The
    // local share keeps the object alive until this method returns.
    controller_->onWaypointDelete();
}

// Answers gone for a Ref that left the list, refused when another waypoint has the name, and
// renamed otherwise. An unchanged name also counts as renamed, though setName is not called.
OverlayNavigation::Rename ChartOverlayNavigation::renameWaypoint(Ref waypoint, const QString& text)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w)
        return Rename::gone;
    Rename result = Rename::renamed;
    // A text of blanks would be stored as an empty name, and a waypoint without a name is not
    // written to the waypoints file: it counts as empty.
    if (WaypointsModel::comparableName(text).isEmpty()) {
        list_->setUniqueName(*w);
    } else if (text != w->name()) {
        // The lookup may return this very waypoint if it treats the old and new spelling as equal,
        // so only a different waypoint blocks the name.
        const std::shared_ptr<Waypoint> other = list_->waypointFromName(text);
        if (other && other != w) {
            list_->refuse(QStringLiteral("NSWaypointAlreadyExists"));
            result = Rename::refused;
        } else {
            w->setName(text);
        }
    }
    // Reached after a refusal too, so the window is updated with the name that was kept.
    list_->setChanged(w.get());
    if (controller_)
        controller_->updateWaypoint(w);
    // Routes refer to the waypoint itself, so its new name needs no copying; the route list is
    // only told of the change, and only if one of its routes holds the waypoint.
    RoutesModel* routes = routes_ ? routes_ : RoutesModel::routes();
    if (routes->hasWaypoint(w.get()))
        routes->setChanged(nullptr, w.get());
    return result;
}

// ---- routes ----

bool ChartOverlayNavigation::shownRouteHasWaypoint(Ref waypoint) const
{
    if (!routeController_ || !waypoint)
        return false;
    const std::shared_ptr<Route> route = routeController_->showSelectedRoute();
    return route && route->count() > 0 && route->hasWaypoint(static_cast<const Waypoint*>(waypoint));
}

void ChartOverlayNavigation::addWaypointToRoute(Ref waypoint)
{
    if (const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint); w && routeController_)
        routeController_->addWaypoint(w);
}

// ---- tracks ----

bool ChartOverlayNavigation::selectTrackPosition(const NavPoint& position, bool extend)
{
    // The window is opened only after a point was selected, so a miss leaves it alone and answers
    // false.
    if (!trackController_ || !trackController_->selectPosition(toQ(position), extend))
        return false;
    trackController_->openTrack(false);
    return true;
}

// ---- annotations ----

OverlayNavigation::Ref ChartOverlayNavigation::addAnnotate(const NavPoint& position, const QColor& color, bool start)
{
    AnnotateModel* list = annotations();
    std::shared_ptr<Annotate> point = Annotate::annotate();
    point->set(QString::number(list->sequence()), toQ(position), color, start);
    // The address is taken before the move, which leaves point null. If the list refuses the
    // point, null is returned instead of an address that may no longer be valid.
    Ref ref = point.get();
    return list->add(std::move(point)) ? ref : nullptr;
}

OverlayNavigation::Ref ChartOverlayNavigation::lastAnnotate() const
{
    return annotations()->lastAnnotate().get();
}

bool ChartOverlayNavigation::annotateStartsSegment(Ref point) const
{
    const Annotate* a = resolveAnnotate(point);
    return a && a->startSegment();
}

void ChartOverlayNavigation::moveAnnotate(Ref point, const NavPoint& position, const QColor& color)
{
    Annotate* a = resolveAnnotate(point);
    if (!a)
        return;
    AnnotateModel* list = annotations();
    // Announced once here with the old position still in place, and once more at the end with the
    // new one.
    list->setChanged(a);
    // Its segment's drawn path no longer holds it.
    a->setPath({});
    // annotatePath is asked with a segment's start point, so the path has to be dropped there as
    // well as on the moved point. The next query then answers nullopt.
    if (const std::shared_ptr<Annotate> start = list->startAnnotate(a))
        start->setPath({});
    a->set(a->name(), toQ(position), color, false);
    list->setChanged(a);
}

void ChartOverlayNavigation::removeAnnotateSegment(Ref point)
{
    if (const Annotate* a = resolveAnnotate(point))
        annotations()->remove(a);
}

} // namespace marlix

// ---- the chart's context menu ----

namespace marlix {

bool ChartOverlayNavigation::routesEditing() const
{
    // The route window's state decides when there is one; otherwise the list's own editing flag
    // does.
    return routeController_ ? routeController_->editing() : (routes_ ? routes_ : RoutesModel::routes())->editing();
}

// Asks the route list, whereas shownRouteHasWaypoint asks the controller for its shown selection.
// The answer therefore does not depend on a route window.
bool ChartOverlayNavigation::hasSelectedRoute() const
{
    return (routes_ ? routes_ : RoutesModel::routes())->selectedRoute() != nullptr;
}

void ChartOverlayNavigation::createRoute()
{
    if (routeController_)
        routeController_->createRoute(std::nullopt);
}

void ChartOverlayNavigation::createRouteFromAnnotation(Ref point)
{
    if (const Annotate* a = resolveAnnotate(point); a && routeController_)
        routeController_->createRouteFromAnnotation(a);
}

// The name may be nullopt, just as the short overload passes it. Without a controller nothing is
// created and the Ref is null.
OverlayNavigation::Ref ChartOverlayNavigation::createWaypoint(const NavPoint& position,
                                                              const std::optional<QString>& name,
                                                              const QString& description)
{
    if (!controller_)
        return nullptr;
    return controller_->createWaypoint(name, toQ(position), description, true,
                                       WaypointsModel::AssignRule::selectedGroup).get();
}

OverlayNavigation::Ref ChartOverlayNavigation::waypointFromName(const QString& name) const
{
    return list_->waypointFromName(name).get();
}

// Cancels the current goto before the new one is set up. onWaypointGoto takes no argument, so it
// has to come after selectWaypoint. A goto waypoint outside the list cannot be started again from
// here, because sharedWaypoint does not find it.
void ChartOverlayNavigation::startGoto(Ref waypoint)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w || !controller_)
        return;
    controller_->cancelWaypoint();
    controller_->openWaypoints(false);
    controller_->clearSearch();
    controller_->selectWaypoint(w);
    controller_->onWaypointGoto();
}

// Passes true to openWaypoints where selectWaypoint and startGoto pass false, and makes the
// selection last, once the search is cleared.
void ChartOverlayNavigation::editWaypointInList(Ref waypoint)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w || !controller_)
        return;
    controller_->openWaypoints(true);
    controller_->clearSearch();
    controller_->selectWaypoint(w);
}

void ChartOverlayNavigation::hideWaypointInList(Ref waypoint)
{
    const std::shared_ptr<Waypoint> w = sharedWaypoint(waypoint);
    if (!w || !controller_)
        return;
    controller_->clearSearch();
    controller_->selectWaypoint(w);
    // Works like deleteWaypoint: the action takes no argument, so the selection made just before
    // names the waypoint to hide.
    controller_->onWaypointHide();
}

} // namespace marlix
