// The active goto of the waypoint window: fixes, the arrival and cross-track alarms, the goto
// from the receiver over the user's, cancelling, sleep, the figures as text, and the creation
// of waypoints (by the user, and merged by name from receivers and files). Distances come from
// GeographicLib on the program's sphere (GeodSolve -e 6366707.02 0: one arc-minute of a great
// circle is one nautical mile).

#include "core/NavMath.h"
#include "support/FakePreferences.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "platform/Process.h"
#include "navdata/RouteTestSupport.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Its own namespace: a unity batch puts this file beside others with helpers of the same names.
namespace waypoint_goto_test {

using namespace marlix;

namespace {

// The alarms sound and show.
struct GotoPreferences : test::FakePreferences {
    GotoPreferences()
    {
        audible = true;
        visible = true;
    }
};

// Records every alarm it raises, and how often the buttons were brought up to date (once per
// fix taken).
class Goto : public WaypointController {
public:
    explicit Goto(WaypointsModel* list) : WaypointController(nullptr, list) {}
    std::vector<std::string> alarms;
    std::vector<QString> informative;
    std::vector<bool> withIcon;
    int updates = 0;
    void update() override { ++updates; }

protected:
    void soundAlarm(const QString& key) override { alarms.push_back("sound " + key.toStdString()); }
    void showAlarmSheet(const QString& key, const QString& info, const QImage& icon) override
    {
        alarms.push_back("sheet " + key.toStdString());
        informative.push_back(info);
        withIcon.push_back(!icon.isNull());
    }
};

struct WaypointGoto : ::testing::Test {
    WaypointsModel list;
    GotoPreferences prefs;
    bool chartVisible = true;
    QPointF chartCentre{kNoPosition, kNoPosition};
    Goto controller{&list};

    void SetUp() override
    {
        controller.setPreferences(&prefs);
        controller.setChartWindow(WaypointController::ChartWindow{
            nullptr, [this] { return chartVisible; }, [this] { return chartCentre; }});
        controller.awakeFromNib();
    }

    std::shared_ptr<Waypoint> add(const QString& name, double lon, double lat, unsigned icon = 0)
    {
        auto w = Waypoint::waypoint();
        w->setName(name);
        w->setPositionOnGPS(QPointF(lon, lat));
        w->setIconIndex(icon);
        list.add(w, false);
        return w;
    }

    // The user's goto, as the window's Goto button gives it.
    void userGoto(const std::shared_ptr<Waypoint>& w)
    {
        controller.selectWaypoint(w);
        controller.onWaypointGoto();
    }
};

// GeodSolve on the program's sphere: each line of `input` answered by one line of numbers.
std::vector<std::vector<double>> geodSolve(const QStringList& args, const QByteArray& input)
{
    QStringList all{QStringLiteral("-e"), QStringLiteral("6366707.02"), QStringLiteral("0"), QStringLiteral("-p"),
        QStringLiteral("12")};
    all += args;
    const ProcessResult r = Process::run(QStringLiteral("GeodSolve"), all, ProcessOptions{input, 30000});
    std::vector<std::vector<double>> out;
    if (!r.started || r.timedOut || r.exitCode != 0)
        return out;
    for (const QByteArray& line : r.output.trimmed().split('\n')) {
        std::vector<double> v;
        for (const QByteArray& f : line.simplified().split(' '))
            v.push_back(f.toDouble());
        out.push_back(v);
    }
    return out;
}

// The points `nm` nautical miles from (lon, lat) on each azimuth, as (lon, lat).
struct Leg {
    double azimuth;
    double nm;
};
std::vector<QPointF> direct(double lon, double lat, const std::vector<Leg>& legs)
{
    QByteArray input;
    for (const Leg& l : legs)
        input += QByteArray::number(lat, 'f', 12) + ' ' + QByteArray::number(lon, 'f', 12) + ' '
            + QByteArray::number(l.azimuth, 'f', 9) + ' ' + QByteArray::number(l.nm * 1852.0, 'f', 9) + '\n';
    std::vector<QPointF> out;
    for (const std::vector<double>& r : geodSolve({}, input))
        out.push_back(r.size() >= 2 ? QPointF(r[1], r[0]) : QPointF(kNoPosition, kNoPosition));
    out.resize(legs.size(), QPointF(kNoPosition, kNoPosition));
    return out;
}

QPointF direct(double lon, double lat, double azimuth, double nm)
{
    return direct(lon, lat, {{azimuth, nm}}).front();
}

} // namespace

// ---- arrival ----

TEST_F(WaypointGoto, ArrivalWithinTheApproachDistanceNotBeyondIt)
{
    REQUIRE_GEODSOLVE();
    // Start 1 NM south of the waypoint and come straight up to it: the bearing never turns.
    const double lon = -4.0, lat = 50.0;
    struct Case {
        double nm;
        bool arrives;
    } cases[] = {{0.11, false}, {0.1005, false}, {0.0995, true}, {0.05, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nm);
        Goto g(&list);
        g.setPreferences(&prefs);
        g.setChartWindow(WaypointController::ChartWindow{nullptr, [] { return true; }, {}});
        auto w = add(QStringLiteral("Buoy"), lon, lat);
        g.plotPosition(direct(lon, lat, 180, 1.0));
        g.selectWaypoint(w);
        g.onWaypointGoto();
        ASSERT_TRUE(g.waypointArrivalAlarm());
        g.plotPosition(direct(lon, lat, 180, c.nm));
        EXPECT_EQ(g.waypointArrival(), c.arrives);
        EXPECT_EQ(!g.alarms.empty(), c.arrives);
        EXPECT_EQ(g.waypointArrivalAlarm(), !c.arrives);
        list.removeAll();
    }
}

TEST_F(WaypointGoto, ArrivalAtExactlyTheApproachDistanceCounts)
{
    auto w = add(QStringLiteral("Buoy"), -4.0, 50.0);
    controller.plotPosition(QPointF(-4.0, 49.99));
    userGoto(w);
    const QPointF fix(-4.0, 49.998);
    prefs.approach = NavMath::distanceFromPoint(NavPoint{fix.x(), fix.y()}, NavPoint{-4.0, 50.0});
    controller.plotPosition(fix);
    EXPECT_EQ(controller.alarms, (std::vector<std::string>{"sound NSWaypointArrivalAlarm", "sheet NSWaypointArrivalAlarm"}));
}

// A vessel steering north 1 NM east of the waypoint never comes within the approach distance;
// the alarm goes when the bearing to the waypoint has turned 90 degrees from the bearing at the
// start, as GeographicLib measures both.
TEST_F(WaypointGoto, PassingAbeamRaisesTheArrivalAlarmOnceTheBearingTurnedARightAngle)
{
    REQUIRE_GEODSOLVE();
    const double lon = 10.0, lat = 56.0;
    auto w = add(QStringLiteral("Rock"), lon, lat);
    const QPointF abeam = direct(lon, lat, 90, 1.0);
    std::vector<Leg> legs;
    for (int k = -60; k <= 20; ++k) // 3 NM south of abeam to 1 NM north, every 0.05 NM
        legs.push_back({k < 0 ? 180.0 : 0.0, std::abs(k) * 0.05});
    const std::vector<QPointF> fixes = direct(abeam.x(), abeam.y(), legs);
    const QPointF start = fixes.front();

    QByteArray inverse;
    for (const QPointF& f : fixes)
        inverse += QByteArray::number(f.y(), 'f', 12) + ' ' + QByteArray::number(f.x(), 'f', 12) + ' '
            + QByteArray::number(lat, 'f', 12) + ' ' + QByteArray::number(lon, 'f', 12) + '\n';
    const auto answers = geodSolve({QStringLiteral("-i")}, inverse);
    ASSERT_EQ(answers.size(), fixes.size());
    const double startBearing = answers.front()[0];
    std::size_t expected = fixes.size();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        double delta = std::fmod(std::fabs(answers[i][0] - startBearing), 360.0);
        if (delta > 180)
            delta = 360 - delta;
        if (delta >= 90) {
            expected = i;
            break;
        }
    }
    ASSERT_GT(expected, 60u); // north of abeam
    ASSERT_LT(expected, fixes.size());

    controller.plotPosition(start);
    userGoto(w);
    std::size_t firedAt = fixes.size();
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        controller.plotPosition(fixes[i]);
        if (!controller.alarms.empty() && firedAt == fixes.size())
            firedAt = i;
    }
    EXPECT_EQ(firedAt, expected);
    // Once, with the waypoint's name: later fixes beyond it raise nothing.
    EXPECT_EQ(controller.alarms.size(), 2u);
    EXPECT_EQ(controller.informative, std::vector<QString>{QStringLiteral("Rock")});
    EXPECT_FALSE(controller.waypointArrivalAlarm());
}

// ---- cross-track ----

TEST_F(WaypointGoto, CrossTrackAlarmAtTheLimitOnceAndOnlyWhenTheUserSwitchedItOn)
{
    REQUIRE_GEODSOLVE();
    const QPointF start(-70.0, 42.0);
    const QPointF target = direct(start.x(), start.y(), 30, 10.0);
    auto w = add(QStringLiteral("Mark"), target.x(), target.y());
    controller.plotPosition(start);
    userGoto(w);
    EXPECT_FALSE(controller.crossTrackAlarm()); // never on by a goto
    controller.setCrossTrackAlarm(true);
    // Off the track at right angles from a point 2 NM along it: the distance is the cross-track.
    const QPointF onTrack = direct(start.x(), start.y(), 30, 2.0);
    controller.plotPosition(direct(onTrack.x(), onTrack.y(), 120, 0.45));
    EXPECT_TRUE(controller.alarms.empty());
    controller.plotPosition(direct(onTrack.x(), onTrack.y(), 300, 0.55)); // the other side
    EXPECT_EQ(controller.alarms, (std::vector<std::string>{"sound NSCrossTrackAlarm", "sheet NSCrossTrackAlarm"}));
    EXPECT_FALSE(controller.crossTrackAlarm());
    controller.plotPosition(direct(onTrack.x(), onTrack.y(), 300, 0.8));
    EXPECT_EQ(controller.alarms.size(), 2u);
}

TEST_F(WaypointGoto, AlarmsRunWhateverTheChartWindowAndFollowThePreferences)
{
    auto w = add(QStringLiteral("Quay"), 1.0, 1.0, 3);
    controller.plotPosition(QPointF(1.0, 0.9));
    userGoto(w);
    controller.setCrossTrackAlarm(true);

    // The chart window put away: both alarms fire all the same, each once, in their order.
    chartVisible = false;
    controller.plotPosition(QPointF(1.01, 0.95)); // 0.6 NM off the track, 3 NM to go
    controller.plotPosition(QPointF(1.0, 1.0));
    EXPECT_EQ(controller.alarms, (std::vector<std::string>{"sound NSCrossTrackAlarm", "sheet NSCrossTrackAlarm",
                                                          "sound NSWaypointArrivalAlarm", "sheet NSWaypointArrivalAlarm"}));
    EXPECT_FALSE(controller.crossTrackAlarm());
    EXPECT_FALSE(controller.waypointArrivalAlarm());
    controller.alarms.clear();
    controller.withIcon.clear();

    // Both kinds off: the alarm only switches itself off.
    chartVisible = true;
    prefs.audible = prefs.visible = false;
    controller.setWaypointArrivalAlarm(true);
    controller.plotPosition(QPointF(1.0, 1.00001));
    EXPECT_TRUE(controller.alarms.empty());
    EXPECT_FALSE(controller.waypointArrivalAlarm());

    // Visual only: a sheet with the name and the waypoint's icon (its index is not 0).
    prefs.visible = true;
    controller.setWaypointArrivalAlarm(true);
    controller.plotPosition(QPointF(1.0, 1.00002));
    EXPECT_EQ(controller.alarms, std::vector<std::string>{"sheet NSWaypointArrivalAlarm"});
    EXPECT_EQ(controller.withIcon, std::vector<bool>{true});
}

TEST_F(WaypointGoto, TheSameFixTwiceIsTakenOnce)
{
    controller.plotPosition(QPointF(5.0, 5.0));
    controller.plotPosition(QPointF(5.0, 5.0));
    EXPECT_EQ(controller.updates, 2); // awakeFromNib's, and one fix
    controller.plotPosition(QPointF(5.0, 5.0 + 1e-12)); // any difference is a new fix
    EXPECT_EQ(controller.updates, 3);
}

TEST_F(WaypointGoto, SwitchesCannotGoOnWithoutAPosition)
{
    controller.setWaypointArrivalAlarm(true);
    controller.setCrossTrackAlarm(true);
    EXPECT_FALSE(controller.waypointArrivalAlarm());
    EXPECT_FALSE(controller.crossTrackAlarm());
    // Through the menu item too: the mark it shows is the switch.
    controller.waypointsArrivalAlarmMenuItem()->trigger();
    EXPECT_FALSE(controller.waypointsArrivalAlarmMenuItem()->isChecked());
    controller.plotPosition(QPointF(2, 2));
    controller.waypointsCrossTrackMenuItem()->trigger();
    EXPECT_TRUE(controller.crossTrackAlarm());
    controller.waypointsCrossTrackMenuItem()->trigger();
    EXPECT_FALSE(controller.crossTrackAlarm());
}

// ---- the goto's states ----

TEST_F(WaypointGoto, AGotoFromTheReceiverReplacesTheUsersAndTheUserCannotTakeItBack)
{
    auto a = add(QStringLiteral("A"), 3.0, 3.0);
    controller.plotPosition(QPointF(2.0, 2.0));
    userGoto(a);
    controller.setCrossTrackAlarm(true);
    EXPECT_TRUE(controller.runsOwnGoto());

    controller.plotPosition(QPointF(2.1, 2.1));
    auto b = controller.createWaypointFromGPS(QStringLiteral("B"), QPointF(4.0, 4.0), QString(), true);
    ASSERT_TRUE(b);
    EXPECT_EQ(controller.gotoWaypoint(), b);
    EXPECT_TRUE(controller.gotoWaypointFromGPS());
    EXPECT_FALSE(controller.runsOwnGoto());
    EXPECT_TRUE(controller.waypointArrivalAlarm()); // on again for the new goto
    EXPECT_FALSE(controller.crossTrackAlarm());
    EXPECT_EQ(controller.startPositionOnGPS(), QPointF(2.1, 2.1));

    // The user's Goto does nothing; the user's cancel path (the receiver's) does not end it.
    userGoto(a);
    EXPECT_EQ(controller.gotoWaypoint(), b);
    controller.cancelWaypointFromGPS();
    EXPECT_EQ(controller.gotoWaypoint(), nullptr);
    EXPECT_FALSE(controller.waypointArrivalAlarm());
    EXPECT_FALSE(isKnown(controller.startPositionOnGPS()));

    // Now the user's Goto works, and the receiver's cancel leaves it alone.
    userGoto(a);
    EXPECT_EQ(controller.gotoWaypoint(), a);
    controller.cancelWaypointFromGPS();
    EXPECT_EQ(controller.gotoWaypoint(), a);
}

TEST_F(WaypointGoto, TheReceiverTakesOverTheUsersGotoOfTheSameWaypoint)
{
    auto a = add(QStringLiteral("A"), 3.0, 3.0);
    controller.plotPosition(QPointF(2.0, 2.0));
    userGoto(a);
    controller.setCrossTrackAlarm(true);
    controller.plotPosition(QPointF(2.5, 2.5));
    controller.createWaypointFromGPS(QStringLiteral("A"), QPointF(3.0, 3.0), QString(), true);
    EXPECT_EQ(controller.gotoWaypoint(), a);
    EXPECT_TRUE(controller.gotoWaypointFromGPS());
    EXPECT_TRUE(controller.crossTrackAlarm()); // the same goto goes on: nothing reset
    EXPECT_EQ(controller.startPositionOnGPS(), QPointF(2.0, 2.0));
}

TEST_F(WaypointGoto, RouteGotoWaitsForTheActiveOneAndStartsFromTheGivenPoint)
{
    auto a = add(QStringLiteral("A"), 3.0, 3.0);
    auto b = add(QStringLiteral("B"), 4.0, 4.0);
    controller.plotPosition(QPointF(2.0, 2.0));
    EXPECT_TRUE(controller.gotoRouteWaypoint(a, QPointF(kNoPosition, kNoPosition)));
    EXPECT_EQ(controller.startPositionOnGPS(), QPointF(2.0, 2.0));
    EXPECT_EQ(controller.selected(), a);
    EXPECT_TRUE(controller.gotoRouteWaypoint(b, QPointF(3.0, 3.0)));
    EXPECT_EQ(controller.gotoWaypoint(), a);
    controller.cancelWaypoint();
    EXPECT_TRUE(controller.gotoRouteWaypoint(b, QPointF(3.0, 3.0)));
    EXPECT_EQ(controller.gotoWaypoint(), b);
    EXPECT_EQ(controller.startPositionOnGPS(), QPointF(3.0, 3.0));
    EXPECT_TRUE(controller.waypointArrivalAlarm());
}

TEST_F(WaypointGoto, AMissingFixCancelsTheGotoUnlessAsleepWithConnectAtStartup)
{
    auto a = add(QStringLiteral("A"), 3.0, 3.0);
    const QPointF none(kNoPosition, kNoPosition);
    struct Case {
        bool sleep;
        bool connectAtStartup;
        bool survives;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sleep << c.connectAtStartup);
        prefs.connectGPS = c.connectAtStartup;
        controller.plotPosition(QPointF(2.0, 2.0));
        userGoto(a);
        if (c.sleep)
            controller.applicationWillSleep(Notification{});
        controller.plotPosition(none);
        EXPECT_EQ(controller.gotoWaypoint() != nullptr, c.survives);
        controller.applicationWillWake(Notification{});
        controller.cancelWaypoint();
    }
}

// ---- figures ----

TEST_F(WaypointGoto, FiguresAsTextAreEmptyWhenAValueIsMissing)
{
    EXPECT_EQ(controller.closestWaypointName(), QString(""));
    EXPECT_FALSE(controller.closestWaypointName().isNull());
    EXPECT_EQ(controller.activeWaypointName(), QString(""));
    EXPECT_FALSE(controller.hasActiveWaypoint());

    auto far = add(QStringLiteral("Far"), 0.0, 1.0);
    auto near = add(QStringLiteral("Near"), 0.0, 0.1);
    // No fix yet: the stored distances (0 for both) are used.
    EXPECT_EQ(controller.closestWaypointName(), QStringLiteral("Far"));
    controller.plotPosition(QPointF(0.0, 0.0));
    EXPECT_EQ(controller.closestWaypointName(), QStringLiteral("Near"));
    EXPECT_EQ(controller.closestWaypointDistance(), QStringLiteral("6.00 NM"));
    EXPECT_EQ(controller.closestWaypointBearing(), QStringLiteral("000° T"));

    controller.setCog(-1000);
    controller.setSog(6);
    userGoto(far);
    EXPECT_TRUE(controller.hasActiveWaypoint());
    EXPECT_EQ(controller.activeWaypointName(), QStringLiteral("Far"));
    EXPECT_EQ(controller.activeWaypointDistance(), QStringLiteral("60.00 NM"));
    EXPECT_EQ(controller.activeWaypointBearing(), QStringLiteral("000° T"));
    EXPECT_EQ(controller.activeWaypointVelocity(), QString(""));
    EXPECT_EQ(controller.activeWaypointTimeToGo(), QString(""));
    EXPECT_EQ(controller.activeWaypointCrossTrack(), QStringLiteral("0.00 NM "));
    controller.setCog(0);
    EXPECT_EQ(controller.activeWaypointVelocity(), QStringLiteral("6.0 KTS"));
    EXPECT_FALSE(controller.activeWaypointTimeToGo().isEmpty());

    // Time to go only with course and speed; kept otherwise.
    controller.fromWaypoints(0, 6);
    EXPECT_NEAR(far->timeToGoFromPosition(), 10.0f, 0.01f);
    controller.fromWaypoints(-1000, 6);
    EXPECT_NEAR(far->timeToGoFromPosition(), 10.0f, 0.01f);
}

// ---- creation ----

TEST_F(WaypointGoto, NewWaypointWithoutAPositionGoesToTheChartCentreWithTheFirstFreeNumber)
{
    add(QStringLiteral("WP0001"), 1, 1);
    add(QStringLiteral("WP0003"), 1, 1);
    chartCentre = QPointF(-3.5, 47.25);
    auto w = controller.createWaypoint(std::nullopt, QPointF(kNoPosition, kNoPosition), QStringLiteral("  "), true,
        WaypointsModel::AssignRule::none);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name(), QStringLiteral("WP0002"));
    EXPECT_EQ(w->positionOnGPS(), QPointF(-3.5, 47.25));
    EXPECT_EQ(w->description(), QString(""));
    EXPECT_EQ(list.waypoint(0), w); // at the top
    EXPECT_EQ(controller.selected(), w);

    // No centre either: 0, 0; an empty name stays empty; appended.
    chartCentre = QPointF(kNoPosition, kNoPosition);
    auto e = controller.createWaypoint(QString(""), QPointF(kNoPosition, kNoPosition), QStringLiteral("Pier"), false,
        WaypointsModel::AssignRule::importGroup);
    EXPECT_EQ(e->name(), QString(""));
    EXPECT_EQ(e->positionOnGPS(), QPointF(0, 0));
    EXPECT_EQ(e->description(), QStringLiteral("Pier"));
    EXPECT_EQ(list.waypoint(list.count() - 1), e);
    EXPECT_FALSE(e->groups().isEmpty());
}

TEST_F(WaypointGoto, CreationSwitchesTheWaypointDisplayOn)
{
    controller.waypointsShowMenuItem()->trigger();
    EXPECT_FALSE(controller.showWaypoints());
    controller.createWaypoint(std::nullopt, QPointF(1, 1), QString(), false, WaypointsModel::AssignRule::none);
    EXPECT_TRUE(controller.showWaypoints());
}

TEST_F(WaypointGoto, DeliveriesMergeByNameAndASecondIdenticalOneChangesNothing)
{
    const struct {
        const char* name;
        QPointF at;
        const char* description;
    } file[] = {{"Alpha", {1.5, 50.25}, "first"}, {"Bravo", {1.75, 50.5}, ""}};
    for (const auto& d : file)
        controller.createWaypointFromGPS(QString::fromLatin1(d.name), d.at, QString::fromLatin1(d.description), false);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.waypoint(1)->name(), QStringLiteral("Bravo")); // appended, in the import group
    const QVariantMap importGroups = list.waypoint(0)->groups();
    EXPECT_FALSE(importGroups.isEmpty());

    // The same again, after the user took Alpha out of its group: nothing at all changes.
    list.waypoint(0)->setGroups({});
    ChartMarkersModel::FileAccess nowhere = ChartMarkersModel::defaultFileAccess();
    nowhere.write = [](const QString&, const QVariant&, SaveFailure*) { return true; };
    list.setFileAccess(nowhere);
    ASSERT_TRUE(list.save(QStringLiteral("Preferences/unused.plist"))); // clears the changed mark
    for (const auto& d : file)
        controller.createWaypointFromGPS(QString::fromLatin1(d.name), d.at, QString(), false);
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(list.waypoint(0)->groups().isEmpty());
    EXPECT_EQ(list.waypoint(0)->description(), QStringLiteral("first"));
    EXPECT_FALSE(list.changed());

    // Moved: the new place, a non-empty description, the import group, marked changed.
    auto alpha = controller.createWaypointFromGPS(QStringLiteral("Alpha"), QPointF(1.5, 50.3), QStringLiteral("moved"), false);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(alpha, list.waypoint(0));
    EXPECT_FLOAT_EQ(alpha->latitude(), 50.3f);
    EXPECT_EQ(alpha->description(), QStringLiteral("moved"));
    EXPECT_EQ(alpha->groups(), importGroups);
    EXPECT_TRUE(list.changed());
}

TEST_F(WaypointGoto, ADeliveryAtTheSameStoredFloatPositionIsNotAMove)
{
    auto w = controller.createWaypointFromGPS(QStringLiteral("C"), QPointF(1.1, 2.2), QString(), false);
    // 1.1 and 2.2 are not floats: the stored values differ from the doubles delivered again.
    ASSERT_NE(double(w->longitude()), 1.1);
    w->setGroups({});
    controller.createWaypointFromGPS(QStringLiteral("C"), QPointF(1.1, 2.2), QStringLiteral("new"), false);
    EXPECT_TRUE(w->groups().isEmpty());
    EXPECT_EQ(w->description(), QString(""));
}

TEST_F(WaypointGoto, MenuItemsAreEnabledOnlyWhenTheyCanAct)
{
    QAction* show = controller.waypointsShowMenuItem();
    QAction* arrival = controller.waypointsArrivalAlarmMenuItem();
    EXPECT_TRUE(controller.validateMenuItem(show));
    EXPECT_FALSE(controller.validateMenuItem(arrival));
    auto a = add(QStringLiteral("A"), 3.0, 3.0);
    controller.plotPosition(QPointF(2.0, 2.0));
    EXPECT_FALSE(controller.validateMenuItem(arrival)); // no goto
    userGoto(a);
    EXPECT_TRUE(controller.validateMenuItem(arrival));
    EXPECT_TRUE(controller.validateMenuItem(controller.waypointsCrossTrackMenuItem()));
    chartVisible = false;
    EXPECT_FALSE(controller.validateMenuItem(arrival)); // the menus are on the chart window
    EXPECT_FALSE(controller.validateMenuItem(show));
}

// The real sheet: on the chart window, one "NSOK" button, the waypoint's name beneath; a chart
// window put away comes back to show it.
TEST(WaypointAlarmSheet, ShowsTheMessageAndTheWaypointNameOnTheChartWindowBroughtBack)
{
    WaypointsModel list;
    GotoPreferences prefs;
    prefs.audible = false;
    QWidget chart;
    chart.show();
    WaypointController controller(nullptr, &list);
    controller.setPreferences(&prefs);
    controller.setChartWindow(WaypointController::ChartWindow{&chart, {}, {}});
    auto w = Waypoint::waypoint();
    w->setName(QStringLiteral("Harbour"));
    w->setPositionOnGPS(QPointF(1, 1));
    list.add(w, false);
    controller.plotPosition(QPointF(1, 1.5));
    controller.selectWaypoint(w);
    controller.onWaypointGoto();

    QString text, informative;
    QStringList buttons;
    bool chartShown = false;
    test::ModalAnswerer answer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        buttons.clear();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        chartShown = box->parentWidget() == &chart && !chart.isMinimized();
        box->buttons().front()->click();
    });
    controller.plotPosition(QPointF(1, 1));
    ASSERT_TRUE(test::spinUntil([&] { return answer.count() == 1; }));
    EXPECT_EQ(text, QStringLiteral("Arriving at the waypoint."));
    EXPECT_EQ(informative, QStringLiteral("Harbour"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(chartShown);

    chart.showMinimized();
    ASSERT_TRUE(chart.isMinimized());
    controller.onWaypointGoto();
    controller.plotPosition(QPointF(1, 1.00001));
    ASSERT_TRUE(test::spinUntil([&] { return answer.count() == 2; }));
    EXPECT_EQ(informative, QStringLiteral("Harbour"));
    EXPECT_TRUE(chartShown);
}

} // namespace waypoint_goto_test
