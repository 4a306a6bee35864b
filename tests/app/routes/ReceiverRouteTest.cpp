// The receiver's route and active leg through a pseudo-terminal, joined as the main interface
// joins them: hand-made WPL, RMB, RTE and BOD sentences (the shared logs carry none with names)
// with the active-waypoint drawer's goto switch on. And the Routes menu as a user finds it.

#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "core/foundation/CoreFixtures.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navinput/GPSWaypointController.h"
#include "navinput/gps/GPSTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

QByteArray sentences(std::initializer_list<const char*> bodies)
{
    QByteArray out;
    for (const char* body : bodies)
        out += QByteArray::fromStdString(NMEA::withChecksum(body));
    return out;
}

QStringList waypointNames(const Route& route)
{
    QStringList out;
    for (const auto& r : route.waypointReferenceArray())
        out << (r->waypoint() ? r->waypoint()->name() : QString());
    return out;
}

} // namespace

TEST(ReceiverRoute, TheReceiversRouteBecomesActiveAndFollowsItsLegs)
{
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "socat is missing";
    WaypointsModel list;
    RoutesModel routes{&list};
    WaypointController waypoints{nullptr, &list};
    RouteController controller{nullptr, &routes, &list};
    GPSWaypointController drawer;
    waypoints.awakeFromNib();
    controller.setWaypointController(&waypoints);
    controller.awakeFromNib();
    drawer.setActivateApplication([] {});
    drawer.setGotoActive(true);
    routes.setFileAccess({[](const QString&) { return true; }, [](const QString&, const QVariant&, SaveFailure*) { return true; }});

    LogDevice device(QStringLiteral("marlix-receiver-route"));
    ASSERT_FALSE(device.path().isEmpty());
    GPSRig rig({device.path()});
    MainInterface::connectWaypointLinks(rig.gps, &drawer, &waypoints, nullptr);
    MainInterface::connectRouteLinks(rig.gps, &controller);
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    std::size_t handled = 0;
    const auto play = [&](const QByteArray& bytes, std::size_t count) {
        device.send(bytes);
        handled += count;
        return spinUntilReached([&] { return rig.gps.count(); }, handled);
    };

    // The waypoints, the receiver's goto to P, then its route P, Q, R.
    ASSERT_TRUE(play(sentences({"$GPWPL,5000.000,N,00400.000,W,Q", "$GPWPL,5006.000,N,00400.000,W,R",
                                "$GPWPL,5012.000,N,00400.000,W,S",
                                "$GPRMB,A,0.00,L,ORIG,P,4954.000,N,00400.000,W,6.0,0.0,5.0,V,A",
                                "$GPRTE,1,1,c,ROUTE1,P,Q,R"}),
                     5));
    ASSERT_EQ(waypoints.gotoWaypoint(), list.waypointFromName(QStringLiteral("P")));
    const std::shared_ptr<Route> route = routes.routeFromName(QStringLiteral("ROUTE1"));
    ASSERT_TRUE(route);
    EXPECT_EQ(waypointNames(*route), (QStringList{"P", "Q", "R"}));
    EXPECT_EQ(controller.gotoRoute(), route);
    EXPECT_EQ(controller.gotoWaypointReference(), nullptr); // until the active-leg sentence

    // BOD Q to R: R becomes the current reference.
    ASSERT_TRUE(play(sentences({"$GPBOD,180.0,T,181.0,M,R,Q"}), 1));
    EXPECT_EQ(controller.gotoWaypointReference(), route->waypointReference(2));

    // The same route again: replaced in place, the list not marked, the current one follows.
    ASSERT_TRUE(routes.save(QStringLiteral("Preferences/unused-routes.plist")));
    const auto before = controller.gotoWaypointReference();
    ASSERT_TRUE(play(sentences({"$GPRTE,1,1,c,ROUTE1,P,Q,R"}), 1));
    EXPECT_EQ(routes.count(), 1);
    EXPECT_EQ(waypointNames(*route), (QStringList{"P", "Q", "R"}));
    EXPECT_FALSE(routes.changed());
    EXPECT_NE(controller.gotoWaypointReference(), before);
    EXPECT_EQ(controller.gotoWaypointReference(), route->waypointReference(2));

    // A longer one over two sentences: the extra waypoint is appended and marks the list.
    ASSERT_TRUE(play(sentences({"$GPRTE,2,1,c,ROUTE1,P,Q", "$GPRTE,2,2,c,ROUTE1,R,S"}), 2));
    EXPECT_EQ(waypointNames(*route), (QStringList{"P", "Q", "R", "S"}));
    EXPECT_TRUE(routes.changed());
    EXPECT_EQ(controller.gotoRoute(), route);

    device.hangUp();
    EXPECT_TRUE(spinUntil([&] { return rig.closedNotifications == 1; }));
    rig.gps.stopReader();
}

// As a user looks for it: the Routes menu holds the routes window and the advance switch, which
// the route window enables; the chart window's fixes reach the route window.
TEST(RouteMenus, TheAdvanceSwitchIsInTheRoutesMenu)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    RouteController* routes = ui.outlets().routeController;
    ASSERT_NE(ui.routesMenu(), nullptr);
    QList<QAction*> entries;
    for (QAction* a : ui.routesMenu()->actions()) {
        if (!a->isSeparator())
            entries.append(a);
    }
    ASSERT_EQ(entries, (QList<QAction*>{routes->routesOpenMenuItem(), routes->routesShowSelectedMenuItem(),
                           routes->routesAutoNextMenuItem(), routes->routesNewFromTrackMenuItem(), routes->routesSaveMenuItem(), routes->routesInvertMenuItem(),
                           routes->routesImportMenuItem(), routes->routesExportMenuItem(),
                           routes->routesExportGoogleEarthMenuItem(), routes->routesExportGPXMenuItem(),
                           routes->routesTransferMenuItem()}));
    // The window is where a user looks for it.
    routes->routesOpenMenuItem()->trigger();
    EXPECT_TRUE(routes->routeWindow()->isVisible());
    EXPECT_TRUE(routes->routesAutoNextMenuItem()->isCheckable());
    Q_EMIT ui.routesMenu()->aboutToShow();
    EXPECT_FALSE(routes->routesAutoNextMenuItem()->isEnabled()); // no position, no route
    EXPECT_FALSE(routes->routesNewFromTrackMenuItem()->isEnabled()); // no track points

    ChartController* chart = ui.outlets().chartController;
    chart->plotPosition(QPointF(4.5, 52.0));
    EXPECT_EQ(routes->positionOnGPS(), QPointF(4.5, 52.0));
    // The chart takes the fix from a queued notification: let it arrive before this chart goes.
    ASSERT_TRUE(spinUntil([&] { return chart->positionOnGPSPoint() == QPointF(4.5, 52.0); }));
    Q_EMIT ui.routesMenu()->aboutToShow();
    EXPECT_FALSE(routes->routesAutoNextMenuItem()->isEnabled()); // still no route
    routes->setAutoNext(true);
    EXPECT_TRUE(routes->routesAutoNextMenuItem()->isChecked());
}
