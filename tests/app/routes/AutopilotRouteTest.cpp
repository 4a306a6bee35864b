// The GPS output's copy of the goto and the active route, joined as the main interface joins
// them: a route goto on its second leg gives the leg's origin and the whole route, and the
// receiver's goto is marked as such. Then the reader's groups over a walk past a waypoint with a
// second goto chosen on the way: each group holds one state.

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

#include "core/NavMath.h"
#include "platform/Format.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>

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

namespace {

// The fields of each generated sentence of one group, by identifier ("RMB" -> its fields, the
// identifier itself first).
using SentGroup = std::map<std::string, std::vector<std::string>>;

SentGroup sentGroupOf(const std::string& bytes)
{
    SentGroup group;
    for (const QByteArray& line : QByteArray::fromStdString(bytes).split('\n')) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("$GP"))
            continue;
        std::vector<std::string> fields;
        for (const QByteArray& f : text.left(text.indexOf('*')).split(','))
            fields.push_back(f.toStdString());
        group[fields[0].substr(3)] = fields;
    }
    return group;
}

} // namespace

// Fixes walk north past PASS (abeam, not within the approach circle), then HAKE is chosen and
// the walk goes into HAKE's approach circle. The reader's passes read the copy the main thread
// published: each group's arrival field must be the arrival rule applied to that group's own
// figures (BOD's leg bearing, BWC's bearing and distance), and every group after the change must
// name HAKE alone.
TEST(AutopilotRoute, EachGroupIsOneStatePastAWaypointAndOverANewGoto)
{
    constexpr float kApproach = 0.3f;
    WaypointsModel list;
    RoutePreferences prefs;
    prefs.approach = kApproach;
    WaypointController goTo{nullptr, &list};
    goTo.setPreferences(&prefs);
    goTo.setChartWindow(WaypointController::ChartWindow{nullptr, [] { return true; }, {}});
    goTo.awakeFromNib();
    const auto pass = addWaypoint(list, QStringLiteral("PASS"), 0.0, 0.1);
    const auto hake = addWaypoint(list, QStringLiteral("HAKE"), 0.05, 0.2);

    Pty gpsPty, repeatPty;
    GPSRig rig({gpsPty.path(), repeatPty.path()});
    ASSERT_TRUE(rig.repeatToSecondPort());
    auto now = std::make_shared<std::atomic<std::chrono::system_clock::time_point>>(
        std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 57));
    rig.gps.setClock([now] { return now->load(); });
    GPSLinks links = rig.gps.links();
    // The chart window's road of a fix to the waypoint window.
    links.chartPlotPosition = [&goTo](QPointF p) { goTo.plotPosition(p); };
    rig.gps.setLinks(std::move(links));
    MainInterface::connectAutopilotLinks(rig.gps, &goTo, nullptr, nullptr);
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection() && rig.gps.hasRepeatConnection(); }));
    MainQueue::drain();

    // One fix, 2 s after the last, so it brings a pass; back once its handler has run and every
    // hop it queued is done. The group the pass sent, if any.
    int second = 0;
    const auto fix = [&](double lon, double lat, bool expectGroup) -> SentGroup {
        ++second;
        const std::string rmc = sentence(format("$GPRMC,1200%02d,A,00%06.3f,N,000%06.3f,E,6.0,010.0,141226,,", second,
            lat * 60.0, lon * 60.0));
        const std::size_t before = rig.gps.count();
        now->store(now->load() + std::chrono::seconds(2));
        gpsPty.send(rmc);
        std::string got;
        while (expectGroup && (got.find("$PSILTBS") == std::string::npos || got.back() != '\n')) {
            const std::string more = repeatPty.receive(1, kHangBoundMs);
            if (more.empty())
                break;
            got += more;
        }
        EXPECT_TRUE(spinUntil([&] { return rig.gps.count() > before; }));
        MainQueue::drain();
        if (!expectGroup)
            EXPECT_EQ(repeatPty.receive(rmc.size()), rmc);
        return sentGroupOf(got);
    };
    // The arrival rule on a group's own figures: within the approach distance, or the bearing to
    // the waypoint turned 90 degrees or more from the leg's.
    const auto arrivalByFigures = [&](const SentGroup& g) {
        const double legBearing = std::stod(g.at("BOD").at(1));
        const double bearing = std::stod(g.at("BWC").at(6));
        const double distance = std::stod(g.at("BWC").at(10));
        double turned = std::fabs(legBearing - bearing);
        if (turned > 180.0)
            turned = 360.0 - turned;
        return distance <= kApproach || turned >= 90.0 ? "A" : "V";
    };

    fix(0.01, 0.0, false);
    goTo.selectWaypoint(pass);
    goTo.onWaypointGoto();
    ASSERT_EQ(goTo.gotoWaypoint(), pass);

    struct Step {
        double lon, lat;
        const char* arrival; // the rule's answer, worked out by hand: none of them near the edge
    };
    const auto walk = [&](const std::vector<Step>& steps, const char* name) {
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << name << " at " << step.lon << ", " << step.lat);
            const SentGroup g = fix(step.lon, step.lat, true);
            for (const char* id : {"BOD", "WPL", "BWC", "RMB", "APB"})
                ASSERT_EQ(g.count(id), 1u) << id;
            EXPECT_EQ(g.at("BOD").at(5), name);
            EXPECT_EQ(g.at("WPL").at(5), name);
            EXPECT_EQ(g.at("BWC").at(12), name);
            EXPECT_EQ(g.at("RMB").at(5), name);
            EXPECT_EQ(g.at("APB").at(10), name);
            EXPECT_EQ(g.at("RMB").at(13), arrivalByFigures(g));
            EXPECT_EQ(g.at("APB").at(6), arrivalByFigures(g));
            EXPECT_EQ(g.at("RMB").at(13), step.arrival);
        }
    };
    // North along 0.01 E: PASS, 0.6 NM west of the track, comes abeam between 0.09 and 0.12 N.
    walk({{0.01, 0.03, "V"}, {0.01, 0.06, "V"}, {0.01, 0.09, "V"}, {0.01, 0.12, "A"}, {0.01, 0.13, "A"}}, "PASS");

    // HAKE, chosen between two sentences: the very next group is HAKE's.
    goTo.selectWaypoint(hake);
    goTo.onWaypointGoto();
    ASSERT_EQ(goTo.gotoWaypoint(), hake);
    walk({{0.02, 0.15, "V"}, {0.035, 0.17, "V"}, {0.048, 0.197, "A"}}, "HAKE");
    rig.gps.stopReader();
}
