// What the chart window reaches of the route list: its changed mark and save at quit (a failed
// save is told and keeps the mark), and the overlay's route queries, which answer the active
// route and routes of the list but never follow a route that left it.

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/ChartWindowPeers.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>

namespace route_peers_test {

using namespace marlix;

namespace {

std::shared_ptr<Route> makeRoute(const QString& name, const std::vector<std::shared_ptr<Waypoint>>& waypoints)
{
    auto r = Route::route();
    r->setName(name);
    for (const auto& w : waypoints)
        r->addWaypointReference(WaypointReference::withWaypoint(w));
    return r;
}

std::shared_ptr<Waypoint> makeWaypoint(const QString& name, double lon, double lat)
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setPositionOnGPS(QPointF(lon, lat));
    return w;
}

} // namespace

// The quit's save step saves the routes without a dialog; a failed save keeps the changed mark
// and names the file and the reason, for the quit's own question.
TEST(RoutePeersTest, QuitSavesChangedRoutesAndKeepsWhyASaveFailed)
{
    ChartWindowPeers peers;
    WaypointsModel* waypoints = WaypointsModel::waypoints();
    RoutesModel* routes = RoutesModel::routes();
    auto w = makeWaypoint(QStringLiteral("Quay"), 1, 1);
    waypoints->add(w, false);
    routes->add(makeRoute(QStringLiteral("Out"), {w}));
    EXPECT_TRUE(peers.routesChanged());

    ChartMarkersModel::FileAccess failing = ChartMarkersModel::defaultFileAccess();
    failing.write = [](const QString&, const QVariant&, SaveFailure* failure) {
        if (failure)
            *failure = SaveFailure{QString(), ENOSPC, QStringLiteral("no space left")};
        return false;
    };
    routes->setFileAccess(failing);
    EXPECT_FALSE(peers.saveRoutes());  // a dialog would fail the test through the watchdog
    EXPECT_TRUE(peers.routesChanged());
    ASSERT_TRUE(routes->lastSaveFailure());
    EXPECT_EQ(routes->lastSaveFailure()->file, ChartMarkersModel::resolvedPath(RoutesModel::defaultPath()));
    EXPECT_EQ(routes->lastSaveFailure()->cause(), SaveFailure::Cause::noSpace);

    routes->setFileAccess(ChartMarkersModel::defaultFileAccess());
    EXPECT_TRUE(peers.saveRoutes());
    EXPECT_FALSE(peers.routesChanged());
    EXPECT_FALSE(routes->lastSaveFailure());
    RoutesModel again;
    ASSERT_TRUE(again.load(RoutesModel::defaultPath()));
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.route(0)->name(), QStringLiteral("Out"));

    // Leave the shared lists as found: empty and unchanged (a later quit would ask otherwise).
    routes->remove(0);
    waypoints->removeAll();
    routes->setFileAccess({[](const QString&) { return true; }, [](const QString&, const QVariant&, SaveFailure*) { return true; }});
    ASSERT_TRUE(routes->save(RoutesModel::defaultPath()));
    routes->setFileAccess(ChartMarkersModel::defaultFileAccess());
    QFile::remove(ChartMarkersModel::resolvedPath(RoutesModel::defaultPath()));
}

TEST(RoutePeersTest, TheOverlayReadsRoutesOfTheListAndTheActiveRoute)
{
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    WaypointController goTo{nullptr, &waypoints};
    RouteController controller{nullptr, &routes, &waypoints};
    controller.setWaypointController(&goTo);
    auto a = makeWaypoint(QStringLiteral("A"), 0, 0);
    auto b = makeWaypoint(QStringLiteral("B"), 0, 1);
    waypoints.add(a, false);
    waypoints.add(b, false);
    auto listed = makeRoute(QStringLiteral("Listed"), {a, b, a});
    listed->addWaypointReference(std::make_shared<WaypointReference>());
    routes.add(listed);
    auto gone = makeRoute(QStringLiteral("Gone"), {b});

    ChartOverlayNavigation navigation(&goTo, &waypoints);
    navigation.setRoutes(&routes);
    navigation.setRouteController(&controller);
    EXPECT_EQ(navigation.gotoRoute(), nullptr);
    EXPECT_EQ(navigation.routeName(listed.get()), QStringLiteral("Listed"));
    EXPECT_EQ(navigation.routeWaypoints(listed.get()),
              (std::vector<OverlayNavigation::Ref>{a.get(), b.get(), a.get(), nullptr}));
    EXPECT_EQ(navigation.routeName(gone.get()), QString());
    EXPECT_TRUE(navigation.routeWaypoints(gone.get()).empty());

    goTo.plotPosition(QPointF(0, -1));
    controller.onRouteGoto(listed, nullptr);
    EXPECT_EQ(navigation.gotoRoute(), listed.get());
    routes.remove(0); // the active route leaves the list: still answered while active
    EXPECT_EQ(navigation.routeName(listed.get()), QStringLiteral("Listed"));
}

} // namespace route_peers_test
