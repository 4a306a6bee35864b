// The active route with scripted fixes, as the chart window hands them on (the waypoint
// window first, then the route window): starting a route, automatic advance and its end,
// Next, a goto that ends or comes from the receiver, sleep; and the receiver's route and active
// leg (createRouteFromGPS, setActiveRouteWaypointsFromGPS).

#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RouteTestSupport.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Notification.h"

#include <QAction>
#include <QWidget>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

struct RouteControllerTest : ::testing::Test {
    WaypointsModel list;
    RoutesModel routes{&list};
    RoutePreferences prefs;
    WaypointController goTo{nullptr, &list};
    RouteController controller{nullptr, &routes, &list};
    RecordingRouteView view;
    // A, B, C a little apart on a meridian; the approach distance 0.1 NM.
    std::shared_ptr<Waypoint> a = addWaypoint(list, QStringLiteral("A"), 0, 0);
    std::shared_ptr<Waypoint> b = addWaypoint(list, QStringLiteral("B"), 0, 0.1);
    std::shared_ptr<Waypoint> c = addWaypoint(list, QStringLiteral("C"), 0, 0.2);
    std::shared_ptr<Route> route;

    void SetUp() override
    {
        prefs.approach = 0.1f;
        goTo.setPreferences(&prefs);
        goTo.setChartWindow(WaypointController::ChartWindow{nullptr, [] { return true; }, {}});
        goTo.awakeFromNib();
        controller.setWaypointController(&goTo);
        controller.setPreferences(&prefs);
        controller.awakeFromNib();
        routes.setView(&view);
        route = Route::route();
        route->setName(QStringLiteral("R"));
        for (const auto& w : {a, b, c})
            route->addWaypointReference(WaypointReference::withWaypoint(w));
        routes.add(route);
    }
    void TearDown() override { routes.setView(nullptr); }

    void fix(double lon, double lat)
    {
        goTo.plotPosition(QPointF(lon, lat));
        controller.plotPosition(QPointF(lon, lat));
    }
    std::shared_ptr<WaypointReference> at(std::size_t i) const { return route->waypointReference(i); }
    void clearChanged()
    {
        routes.setFileAccess({[](const QString&) { return true; },
                              [](const QString&, const QVariant&, SaveFailure*) { return true; }});
        ASSERT_TRUE(routes.save(QStringLiteral("Preferences/unused-routes.plist")));
    }
};

} // namespace

TEST_F(RouteControllerTest, AutomaticAdvanceLegByLegEndsOnTheLastLeg)
{
    fix(0, -0.1);
    controller.onRouteGoto(route, nullptr); // the route row: its first reference
    EXPECT_EQ(goTo.gotoWaypoint(), a);
    EXPECT_EQ(controller.gotoRoute(), route);
    EXPECT_EQ(controller.gotoWaypointReference(), at(0));
    EXPECT_TRUE(controller.autoNext());
    EXPECT_EQ(controller.gotoButtonTitle(), QStringLiteral("NSNext"));
    EXPECT_EQ(goTo.startPositionOnGPS(), QPointF(0, -0.1));
    EXPECT_EQ(controller.startPosition(), a->positionOnGPS());
    EXPECT_TRUE(controller.validateMenuItem(controller.routesAutoNextMenuItem()));

    fix(0, -0.05); // on the way: nothing moves
    EXPECT_EQ(goTo.gotoWaypoint(), a);

    fix(0, -0.001); // at A: on to B, the leg starting at A
    EXPECT_EQ(goTo.gotoWaypoint(), b);
    EXPECT_EQ(controller.gotoWaypointReference(), at(1));
    EXPECT_EQ(goTo.startPositionOnGPS(), a->positionOnGPS());
    EXPECT_TRUE(controller.autoNext());
    EXPECT_TRUE(goTo.waypointArrivalAlarm()); // armed again for B

    fix(0, 0.0995); // at B: on to C, the last leg, and advance goes off
    EXPECT_EQ(goTo.gotoWaypoint(), c);
    EXPECT_EQ(controller.gotoWaypointReference(), at(2));
    EXPECT_EQ(goTo.startPositionOnGPS(), b->positionOnGPS());
    EXPECT_FALSE(controller.autoNext());
    EXPECT_FALSE(controller.validateMenuItem(controller.routesAutoNextMenuItem()));

    fix(0, 0.2); // at C: a plain goto's arrival
    EXPECT_EQ(goTo.gotoWaypoint(), c);
    EXPECT_EQ(controller.gotoRoute(), route);
    EXPECT_EQ(controller.gotoWaypointReference(), at(2));
}

TEST_F(RouteControllerTest, ACancelledGotoEndsTheRouteAtTheNextUpdate)
{
    fix(0, -0.1);
    controller.onRouteGoto(route, at(1));
    view.calls.clear();
    goTo.cancelWaypoint();
    EXPECT_EQ(controller.gotoRoute(), route); // until the next update
    controller.update();                      // as the palette does right after its cancel
    EXPECT_EQ(controller.gotoRoute(), nullptr);
    EXPECT_EQ(controller.gotoWaypointReference(), nullptr);
    EXPECT_EQ(controller.gotoButtonTitle(), QStringLiteral("NSGoto"));
    EXPECT_FALSE(controller.autoNext());
    EXPECT_EQ(view.calls, std::vector<std::string>{"route R -"}); // its active drawing goes
    EXPECT_EQ(controller.startPosition(), QPointF(kNoPosition, kNoPosition));

    // A goto to a waypoint outside the route ends it too, at the next fix.
    auto d = addWaypoint(list, QStringLiteral("D"), 1, 1);
    controller.onRouteGoto(route, nullptr);
    ASSERT_EQ(controller.gotoRoute(), route);
    goTo.cancelWaypoint();
    goTo.gotoRouteWaypoint(d, QPointF(kNoPosition, kNoPosition));
    fix(0, -0.09);
    EXPECT_EQ(controller.gotoRoute(), nullptr);
    EXPECT_EQ(goTo.gotoWaypoint(), d);
}

TEST_F(RouteControllerTest, AdvanceNeedsAKnownPosition)
{
    controller.setAutoNext(true);
    EXPECT_FALSE(controller.autoNext());
    controller.routesAutoNextMenuItem()->trigger();
    EXPECT_FALSE(controller.routesAutoNextMenuItem()->isChecked());
    fix(0, -0.1);
    controller.routesAutoNextMenuItem()->trigger();
    EXPECT_TRUE(controller.autoNext());
    controller.routesAutoNextMenuItem()->trigger();
    EXPECT_FALSE(controller.autoNext());

    // Started without a fix: the route is active, the advance stays off.
    WaypointController blind{nullptr, &list};
    RouteController noFix{nullptr, &routes, &list};
    noFix.setWaypointController(&blind);
    noFix.onRouteGoto(route, nullptr);
    EXPECT_EQ(noFix.gotoRoute(), route);
    EXPECT_FALSE(noFix.autoNext());
}

TEST_F(RouteControllerTest, GotoAgainMeansNextWhateverIsSelected)
{
    fix(0, -0.5);
    controller.onRouteGoto(route, at(1)); // a reference row: the route from there
    EXPECT_EQ(goTo.gotoWaypoint(), b);
    EXPECT_EQ(controller.gotoWaypointReference(), at(1));
    controller.setAutoNext(false);
    controller.onRouteGoto(route, at(0)); // the selection is ignored
    EXPECT_EQ(goTo.gotoWaypoint(), c);
    EXPECT_EQ(controller.gotoWaypointReference(), at(2));
    EXPECT_EQ(goTo.startPositionOnGPS(), b->positionOnGPS());
    controller.onRouteGoto(route, at(0)); // no next: nothing
    EXPECT_EQ(goTo.gotoWaypoint(), c);

    // A reference that is not of the chosen route, or a route without references: nothing.
    goTo.cancelWaypoint();
    controller.update();
    auto empty = Route::route();
    controller.onRouteGoto(empty, nullptr);
    controller.onRouteGoto(empty, at(0));
    EXPECT_EQ(controller.gotoRoute(), nullptr);
    EXPECT_EQ(goTo.gotoWaypoint(), nullptr);

    // No route active: a goto of the user's is replaced.
    goTo.selectWaypoint(c);
    goTo.onWaypointGoto();
    controller.onRouteGoto(route, nullptr);
    EXPECT_EQ(goTo.gotoWaypoint(), a);
    EXPECT_EQ(controller.gotoRoute(), route);
}

TEST_F(RouteControllerTest, TheReceiversGotoIsLeftAloneAndSwitchesAdvanceOff)
{
    fix(0, -0.1);
    goTo.createWaypointFromGPS(QStringLiteral("B"), b->positionOnGPS(), QString(), true);
    controller.onRouteGoto(route, nullptr);
    EXPECT_EQ(controller.gotoRoute(), nullptr);
    EXPECT_EQ(goTo.gotoWaypoint(), b);

    // A route from the receiver through its goto stays active; the title is Goto.
    controller.createRouteFromGPS(QStringLiteral("R"), 0, QStringLiteral("A"));
    controller.setAutoNext(true);
    fix(0, -0.09);
    EXPECT_EQ(controller.gotoRoute(), route);
    EXPECT_EQ(controller.gotoButtonTitle(), QStringLiteral("NSGoto"));
    EXPECT_FALSE(controller.autoNext());
}

TEST_F(RouteControllerTest, AsleepPositionsAreIgnored)
{
    prefs.connectGPS = true;
    fix(0, -0.1);
    controller.onRouteGoto(route, nullptr);
    controller.applicationWillSleep(Notification{});
    goTo.applicationWillSleep(Notification{});
    fix(0, 0);
    EXPECT_EQ(controller.gotoWaypointReference(), at(0));
    goTo.cancelWaypoint();
    controller.plotPosition(QPointF(0, 0.01));
    EXPECT_EQ(controller.gotoRoute(), route);
    EXPECT_EQ(controller.gotoButtonTitle(), QStringLiteral("NSNext"));
    controller.applicationWillWake(Notification{});
    controller.plotPosition(QPointF(0, 0.02));
    EXPECT_EQ(controller.gotoRoute(), nullptr);

    // Without connect at start-up the machine's sleep does not stop anything.
    prefs.connectGPS = false;
    controller.applicationWillSleep(Notification{});
    EXPECT_FALSE(controller.sleeping());
}

TEST_F(RouteControllerTest, TheReceiversRouteIsMadeReplacedInPlaceAndExtended)
{
    auto p = addWaypoint(list, QStringLiteral("P"), 5, 5);
    auto q = addWaypoint(list, QStringLiteral("Q"), 5, 5.1);
    auto r = addWaypoint(list, QStringLiteral("R2"), 5, 5.2);
    clearChanged();
    const QStringList first{"P", "Q", "R2"};
    for (std::uint32_t i = 0; i < 3; ++i)
        controller.createRouteFromGPS(QStringLiteral("GPS"), i, first[int(i)]);
    const auto gps = routes.routeFromName(QStringLiteral("GPS"));
    ASSERT_TRUE(gps);
    EXPECT_EQ(controller.gotoRoute(), gps);
    ASSERT_EQ(gps->count(), 3u);
    EXPECT_EQ(gps->waypointReference(2)->waypoint(), r);
    EXPECT_TRUE(routes.changed());

    // The same again: new references in place, the list not marked; the current reference
    // follows its replacement.
    controller.createRouteFromGPS(QStringLiteral("GPS"), 0, QStringLiteral("P")); // no goto from GPS yet: BOD ignored
    goTo.createWaypointFromGPS(QStringLiteral("Q"), q->positionOnGPS(), QString(), true);
    controller.setActiveRouteWaypointsFromGPS(QStringLiteral("P"), QStringLiteral("Q"));
    const auto current = controller.gotoWaypointReference();
    ASSERT_EQ(current, gps->waypointReference(1));
    clearChanged();
    for (std::uint32_t i = 0; i < 3; ++i)
        controller.createRouteFromGPS(QStringLiteral("GPS"), i, first[int(i)]);
    EXPECT_EQ(gps->count(), 3u);
    EXPECT_FALSE(routes.changed());
    EXPECT_NE(controller.gotoWaypointReference(), current);
    EXPECT_EQ(controller.gotoWaypointReference(), gps->waypointReference(1));

    // Longer: the extra reference is appended and marks the list; a name no waypoint has
    // changes nothing.
    controller.createRouteFromGPS(QStringLiteral("GPS"), 3, QStringLiteral("P"));
    EXPECT_EQ(gps->count(), 4u);
    EXPECT_TRUE(routes.changed());
    controller.createRouteFromGPS(QStringLiteral("GPS"), 9, QStringLiteral("Nobody"));
    EXPECT_EQ(gps->count(), 4u);
    const auto other = controller.createRouteFromGPS(QStringLiteral("Other"), 0, QStringLiteral("Nobody"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->count(), 0u);
    EXPECT_EQ(controller.gotoRoute(), gps); // not made active
    (void)p;
}

TEST_F(RouteControllerTest, TheReceiversActiveLegPicksTheReference)
{
    // Route P, Q, R2, Q, R2 driven by the receiver.
    addWaypoint(list, QStringLiteral("P"), 5, 5);
    auto q = addWaypoint(list, QStringLiteral("Q"), 5, 5.1);
    addWaypoint(list, QStringLiteral("R2"), 5, 5.2);
    const QStringList names{"P", "Q", "R2", "Q", "R2"};
    for (std::uint32_t i = 0; i < 5; ++i)
        controller.createRouteFromGPS(QStringLiteral("GPS"), i, names[int(i)]);
    const auto gps = controller.gotoRoute();
    ASSERT_TRUE(gps);
    controller.setActiveRouteWaypointsFromGPS(QStringLiteral("Q"), QStringLiteral("R2"));
    EXPECT_EQ(controller.gotoWaypointReference(), nullptr); // not while the goto is not the receiver's
    goTo.createWaypointFromGPS(QStringLiteral("Q"), q->positionOnGPS(), QString(), true);

    const struct {
        const char* origin;
        const char* destination;
        std::size_t index; // kNotFound: unchanged from the row before
    } cases[] = {
        {"Q", "R2", 2},
        {"R2", "Q", 3},
        {"", " R2\t", 2},       // no origin: the first reference of that name
        {"P", "R2", 2},         // no such pair: unchanged
        {"R2", "", 2},          // no destination: unchanged
        {"", "Nowhere", 2},
        {"P", "Q", 1},
    };
    for (const auto& c : cases) {
        controller.setActiveRouteWaypointsFromGPS(QString::fromLatin1(c.origin), QString::fromLatin1(c.destination));
        EXPECT_EQ(controller.gotoWaypointReference(), gps->waypointReference(c.index)) << c.origin << "->" << c.destination;
    }
}

TEST_F(RouteControllerTest, NewRoutesTakeATrimmedOrAUniqueName)
{
    clearChanged();
    const auto named = controller.createRoute(QStringLiteral("  Home\t"));
    EXPECT_EQ(named->name(), QStringLiteral("Home"));
    const auto unnamed = controller.createRoute(std::nullopt);
    EXPECT_EQ(unnamed->name(), QStringLiteral("RT0001"));
    EXPECT_EQ(routes.count(), 3);
    EXPECT_TRUE(routes.changed());
    EXPECT_EQ(routes.selectedRoute(), unnamed);
}
