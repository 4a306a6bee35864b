#include "navdata/RouteController.h"

#include "core/Alert.h"
#include "core/Preferences.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include <QAction>
#include <QPushButton>

namespace marlix {

namespace {

// Fixes are compared exactly: QPointF's == forgives small differences.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

RouteController::RouteController(QObject* parent, RoutesModel* routes, WaypointsModel* waypoints)
    : WindowController(parent)
    , routes_(routes ? routes : RoutesModel::routes())
    , waypoints_(waypoints ? waypoints : routes_->waypoints())
    , routesAutoNextMenuItem_(new QAction(Alert::localizedStringWithKey(QStringLiteral("NSRoutesAutoNextItem")), this))
{
    routesAutoNextMenuItem_->setObjectName(QStringLiteral("routesAutoNextMenuItem"));
    routesAutoNextMenuItem_->setCheckable(true);
    // Qt flips a checkable item before it reports; the action decides from the mark it had.
    connect(routesAutoNextMenuItem_, &QAction::triggered, this, [this](bool checked) {
        routesAutoNextMenuItem_->setChecked(!checked);
        onRoutesAutoNext(!checked);
    });
    buildMenuItems();
    buildWindow();
}

RouteController::~RouteController()
{
    if (awake_) {
        // The list outlives the window: its questions go with it.
        routes_->setShouldEdit({});
        routes_->setSelectionShouldChange({});
    }
    delete routeWindow_;
}

void RouteController::setWaypointController(WaypointController* controller)
{
    waypointController_ = controller;
}


void RouteController::applicationWillSleep(const Notification&)
{
    if (preferences_ && preferences_->connectGPSAtStartup())
        sleeping_ = true;
}

void RouteController::applicationWillWake(const Notification&)
{
    sleeping_ = false;
}

void RouteController::setTitle(const char* key)
{
    gotoButtonTitle_ = QString::fromLatin1(key);
    if (gotoButton_)
        gotoButton_->setText(Alert::localizedStringWithKey(gotoButtonTitle_));
}

void RouteController::clearRoute()
{
    gotoRoute_.reset();
    gotoWaypointReference_.reset();
}

QPointF RouteController::startPosition() const
{
    if (!gotoRoute_ || !gotoWaypointReference_ || !waypointController_ || !waypointController_->gotoWaypoint())
        return noPosition<QPointF>();
    const std::shared_ptr<Waypoint>& w = gotoWaypointReference_->waypoint();
    return w ? w->positionOnGPS() : noPosition<QPointF>();
}

bool RouteController::startGoto(const std::shared_ptr<Waypoint>& waypoint, const QPointF& start)
{
    if (!waypointController_ || !waypoint)
        return false;
    // The waypoint controller answers yes also when a goto was active and stayed: only a goto
    // to this waypoint counts as started.
    return waypointController_->gotoRouteWaypoint(waypoint, start) && waypointController_->gotoWaypoint() == waypoint;
}

// ---- positions ----

void RouteController::plotPosition(const QPointF& position)
{
    if (sleeping_ || samePoint(position, positionOnGPSPoint_))
        return;
    positionOnGPSPoint_ = position;
    update();
    checkAutoNext();
}

void RouteController::update()
{
    const std::shared_ptr<Waypoint> target = waypointController_ ? waypointController_->gotoWaypoint() : nullptr;
    if (target) {
        if (waypointController_->gotoWaypointFromGPS()) {
            setTitle("NSGoto");
            setAutoNext(false);
        } else if (gotoRoute_ && gotoRoute_->nextWaypointReference(gotoWaypointReference_.get())) {
            setTitle("NSNext");
        } else {
            setAutoNext(false);
        }
        if (!gotoRoute_ || !gotoRoute_->hasWaypoint(target.get())) {
            clearRoute();
            setTitle("NSGoto");
            setAutoNext(false);
        }
    } else if (gotoRoute_) {
        // Its active drawing goes away.
        routes_->setNeedsDisplayForRoute(gotoRoute_.get(), nullptr);
        setTitle("NSGoto");
        clearRoute();
        setAutoNext(false);
    }
    updateControls();
}

void RouteController::checkAutoNext()
{
    if (!autoNext() || !gotoRoute_)
        return;
    if (!isKnown(positionOnGPSPoint_)) {
        setAutoNext(false);
        return;
    }
    if (!waypointController_ || !waypointController_->waypointArrival())
        return;
    const std::shared_ptr<WaypointReference> next = gotoRoute_->nextWaypointReference(gotoWaypointReference_.get());
    // The last waypoint: its goto goes on as a plain goto with its own arrival alarm.
    if (!next)
        return;
    if (!next->waypoint()) {
        setAutoNext(false);
        return;
    }
    // The new leg starts at the waypoint reached, taken while its goto is still active.
    const QPointF start = startPosition();
    waypointController_->cancelWaypoint();
    if (startGoto(next->waypoint(), start)) {
        gotoWaypointReference_ = next;
        if (!gotoRoute_->nextWaypointReference(next.get()))
            setAutoNext(false);
    }
}

// ---- automatic advance ----

void RouteController::setAutoNext(bool on)
{
    if (on && !isKnown(positionOnGPSPoint_))
        return;
    routesAutoNextMenuItem_->setChecked(on);
}

bool RouteController::autoNext() const
{
    return routesAutoNextMenuItem_->isChecked();
}


// ---- the Goto / Next action ----

void RouteController::onRouteGoto(const std::shared_ptr<Route>& route,
                                  const std::shared_ptr<WaypointReference>& reference)
{
    if (!waypointController_ || waypointController_->gotoWaypointFromGPS())
        return;
    if (!gotoRoute_ && waypointController_->gotoWaypoint())
        waypointController_->cancelWaypoint();

    if (!gotoRoute_) {
        if (!route)
            return;
        // A reference row names its route; one that is not of that route is no usable choice.
        const std::shared_ptr<WaypointReference> chosen = reference ? reference : route->waypointReference(0);
        if (!chosen || route->indexOf(chosen.get()) == Route::kNotFound)
            return;
        if (!startGoto(chosen->waypoint(), noPosition<QPointF>()))
            return;
        gotoRoute_ = route;
        gotoWaypointReference_ = chosen;
        routes_->setNeedsDisplayForRoute(route.get(), chosen->waypoint().get());
        if (!autoNext())
            setAutoNext(true);
        update();
        return;
    }

    // Next, whatever is selected.
    const std::shared_ptr<Waypoint> current = waypointController_->gotoWaypoint();
    if (!current)
        return;
    const std::shared_ptr<WaypointReference> next = gotoRoute_->nextWaypointReference(gotoWaypointReference_.get());
    if (!next || !next->waypoint())
        return;
    routes_->setNeedsDisplayForRoute(gotoRoute_.get(), current.get());
    const QPointF start = startPosition();
    waypointController_->cancelWaypoint();
    if (startGoto(next->waypoint(), start))
        gotoWaypointReference_ = next;
}

// ---- routes from the receiver ----

std::shared_ptr<Route> RouteController::createRouteFromGPS(const QString& routeName, std::uint32_t index,
                                                           const QString& waypointName)
{
    // A route message without a name is one route of the empty name (never written to the
    // file), not a new route for each of its waypoints.
    const QString name = routeName.isNull() ? QString(QLatin1String("")) : routeName;
    // A route or waypoint of the saved lists is found, not made a second time.
    waypoints_->finishReading();
    std::shared_ptr<Route> route = routes_->routeFromName(name);
    if (!route)
        route = createRoute(name);
    if (!route)
        return nullptr;
    const std::shared_ptr<Waypoint> waypoint = waypoints_->waypointFromName(waypointName);
    if (!waypoint)
        return route;
    routes_->setNeedsDisplayForRoute(route.get(), waypoint.get());
    auto reference = WaypointReference::withWaypoint(waypoint);
    if (index < route->count()) {
        const std::shared_ptr<WaypointReference> replaced = route->waypointReference(index);
        route->replaceWaypointReference(index, reference);
        if (replaced == gotoWaypointReference_)
            gotoWaypointReference_ = reference;
    } else {
        route->addWaypointReference(reference);
        routes_->setChanged(route.get(), waypoint.get());
    }
    if (gotoRoute_ && gotoRoute_ != route)
        routes_->setNeedsDisplayForRoute(gotoRoute_.get(), nullptr);
    gotoRoute_ = route;
    routes_->reloadData();
    return route;
}

void RouteController::setActiveRouteWaypointsFromGPS(const QString& origin, const QString& destination)
{
    if (!gotoRoute_ || !waypointController_ || !waypointController_->gotoWaypointFromGPS() || destination.isEmpty())
        return;
    const auto named = [](const std::shared_ptr<WaypointReference>& r, const QString& name) {
        return r && r->waypoint() && r->waypoint()->name() == name;
    };
    if (!origin.isEmpty()) {
        for (std::size_t i = 1; i < gotoRoute_->count(); ++i) {
            const auto to = gotoRoute_->waypointReference(i);
            if (named(gotoRoute_->waypointReference(i - 1), origin) && named(to, destination)) {
                gotoWaypointReference_ = to;
                return;
            }
        }
        return;
    }
    if (const auto r = gotoRoute_->waypointReferenceFromName(destination))
        gotoWaypointReference_ = r;
}

std::shared_ptr<Route> RouteController::createRoute(const std::optional<QString>& name)
{
    // A unique name among the saved routes too.
    waypoints_->finishReading();
    std::shared_ptr<Route> route = Route::route();
    if (name)
        route->setName(*name);
    else
        routes_->setUniqueName(*route);
    routes_->add(route);
    if (!editing()) {
        clearSearch();
        openRoutes(false);
        selectRoute(route);
    }
    return route;
}

} // namespace marlix
