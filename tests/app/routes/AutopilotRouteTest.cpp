// The GPS output's copy of the goto and the active route, joined as the main interface joins
// them: a route goto on its second leg gives the leg's origin and the whole route, and the
// receiver's goto is marked as such.

#include "app/MainInterface.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RouteTestSupport.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navinput/AutopilotSentences.h"
#include "navinput/gps/GPSTestSupport.h"

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(AutopilotRoute, TheSnapshotCarriesTheLegAndTheRoute)
{
    WaypointsModel list;
    RoutesModel routes{&list};
    RoutePreferences prefs;
    prefs.approach = 0.1f;
    WaypointController goTo{nullptr, &list};
    RouteController controller{nullptr, &routes, &list};
    goTo.setPreferences(&prefs);
    goTo.setChartWindow(WaypointController::ChartWindow{nullptr, [] { return true; }, {}});
    goTo.awakeFromNib();
    controller.setWaypointController(&goTo);
    controller.setPreferences(&prefs);
    controller.awakeFromNib();
    const auto a = addWaypoint(list, QStringLiteral("A"), 0, 0);
    const auto b = addWaypoint(list, QStringLiteral("B/1"), 0, 0.1);
    const auto route = Route::route();
    route->setName(QStringLiteral("R"));
    route->addWaypointReference(WaypointReference::withWaypoint(a));
    route->addWaypointReference(WaypointReference::withWaypoint(b));
    route->addWaypointReference(WaypointReference::withWaypoint(nullptr));
    routes.add(route);

    GPSRig rig({});
    MainInterface::connectAutopilotLinks(rig.gps, &goTo, &controller, nullptr);
    EXPECT_FALSE(rig.gps.autopilotSnapshot().gotoWaypoint);
    EXPECT_FALSE(rig.gps.autopilotSnapshot().route);

    // At A on the first leg: on to B, the leg starting at A.
    const auto fix = [&](double lon, double lat) {
        goTo.plotPosition(QPointF(lon, lat));
        controller.plotPosition(QPointF(lon, lat));
    };
    fix(0, -0.1);
    controller.onRouteGoto(route, nullptr);
    fix(0, -0.001);
    ASSERT_EQ(goTo.gotoWaypoint(), b);

    const AutopilotSnapshot s = rig.gps.autopilotSnapshot();
    ASSERT_TRUE(s.gotoWaypoint);
    EXPECT_EQ(s.gotoWaypoint->name, QStringLiteral("B/1"));
    EXPECT_EQ(s.gotoWaypoint->position, b->positionOnGPS());
    EXPECT_EQ(s.gotoWaypoint->start, a->positionOnGPS());
    EXPECT_EQ(s.gotoWaypoint->origin, QStringLiteral("A"));
    EXPECT_FALSE(s.gotoWaypoint->fromGPS);
    EXPECT_FALSE(s.gotoWaypoint->arrival);
    ASSERT_TRUE(s.route);
    EXPECT_EQ(s.route->name, QStringLiteral("R"));
    ASSERT_EQ(s.route->points.size(), 3u);
    EXPECT_EQ(s.route->points[1].name, QStringLiteral("B/1"));
    EXPECT_EQ(s.route->points[2].name, QString()); // a leg end without waypoint
    EXPECT_FALSE(isKnown(s.route->points[2].position));

    const std::vector<std::string> set = AutopilotSentences::forGoto(s, std::chrono::system_clock::now());
    ASSERT_EQ(set.size(), 7u);
    EXPECT_EQ(set[1], "$GPBOD,000.0,T,000.0,M,B-1,A");
    EXPECT_EQ(AutopilotSentences::forRoute(*s.route).back(), "$GPRTE,1,1,c,R,A,B-1,");

    // Arrival at B is the waypoint controller's answer.
    goTo.plotPosition(QPointF(0, 0.0999));
    EXPECT_TRUE(rig.gps.autopilotSnapshot().gotoWaypoint->arrival);
}
