// The receiver's active waypoint through a pseudo-terminal fed by socat, as a chart plotter
// on the NMEA bus sends it: the GPS input, the active-waypoint drawer and the waypoint
// window's goto joined as the main interface joins them. A recorded log whose RMB and BWC name
// no destination leaves everything closed; a copy naming one makes it the goto from GPS when
// the drawer's switch is on, and only shows it when the switch is off.

#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "core/foundation/CoreFixtures.h"
#include "navinput/GPSController.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "navinput/GPSWaypointController.h"
#include "navinput/gps/GPSTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

// Lines the GPS input hands to a handler: "$" sentences whose checksum holds, not proprietary.
std::size_t handledLines(const QByteArray& log)
{
    std::size_t n = 0;
    for (QByteArray line : log.split('\n')) {
        line = line.trimmed();
        const qsizetype star = line.lastIndexOf('*');
        if (!line.startsWith('$') || star < 7 || star + 3 != line.size() || line[1] == 'P')
            continue;
        unsigned sum = 0;
        for (qsizetype i = 1; i < star; ++i)
            sum ^= static_cast<unsigned char>(line[i]);
        if (sum == line.mid(star + 1).toUInt(nullptr, 16))
            ++n;
    }
    return n;
}

// The log with a destination named in every RMB and BWC (at the BWC's position) and a
// cross-track error of 0.35 NM, steer right, in every RMB and XTE; checksums recomputed.
QByteArray withDestination(const QByteArray& log)
{
    QByteArray out;
    for (QByteArray line : log.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        std::string body;
        if (trimmed.startsWith("$GPRMB"))
            body = "$GPRMB,A,0.35,R,ORIG,DEST,5307.2833,N,00521.7536,E,4.25,213.9,5.5,V,A";
        else if (trimmed.startsWith("$GPXTE"))
            body = "$GPXTE,A,A,0.35,R,N,A";
        else if (trimmed.startsWith("$GPBWC") && trimmed.contains(",N,,A*"))
            body = trimmed.left(trimmed.lastIndexOf('*')).replace(",N,,A", ",N,DEST,A").toStdString();
        if (body.empty()) {
            out += line + '\n';
            continue;
        }
        out += QByteArray::fromStdString(NMEA::withChecksum(body));
    }
    return out;
}

// Plays `log` into a fresh pseudo-terminal and waits until every line was handled.
void play(const QByteArray& log, GPSWaypointController& drawer, WaypointController& waypoints)
{
    LogDevice device(QStringLiteral("marlix-receiver-goto"));
    ASSERT_FALSE(device.path().isEmpty());
    GPSRig rig({device.path()});
    MainInterface::connectWaypointLinks(rig.gps, &drawer, &waypoints, nullptr);
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    device.send(log);
    const std::size_t expected = handledLines(log);
    ASSERT_TRUE(spinUntilReached([&] { return rig.gps.count(); }, expected)) << rig.gps.count() << " of " << expected;
    device.hangUp();
    EXPECT_TRUE(spinUntil([&] { return rig.closedNotifications == 1; }));
    rig.gps.stopReader();
}

struct ReceiverGoto : ::testing::Test {
    WaypointsModel list;
    WaypointController waypoints{nullptr, &list};
    GPSWaypointController drawer;
    int raised = 0;
    QByteArray log;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "socat is missing";
        // The shared logs beside the checkout, or where MARLIX_SHARED_DATA names them (a
        // worktree kept elsewhere).
        const QString relative = QStringLiteral("nmea/signalk/gofree-merrimac.log");
        QString path = sharedDataPath(relative);
        if ((path.isEmpty() || !QFile::exists(path)) && qEnvironmentVariableIsSet("MARLIX_SHARED_DATA"))
            path = QDir(qEnvironmentVariable("MARLIX_SHARED_DATA")).filePath(relative);
        if (path.isEmpty() || !QFile::exists(path)) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "the shared NMEA logs are missing";
            GTEST_SKIP() << "the shared NMEA logs are not on this machine";
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        log = file.readAll();
        waypoints.awakeFromNib();
        drawer.setActivateApplication([this] { ++raised; });
    }
};

} // namespace

TEST_F(ReceiverGoto, NoDestinationNamedLeavesTheDrawerClosedAndNoGoto)
{
    drawer.setGotoActive(true);
    play(log, drawer, waypoints);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(waypoints.gotoWaypoint(), nullptr);
    EXPECT_FALSE(drawer.isOpen());
    EXPECT_TRUE(drawer.nameField()->text().isEmpty());
    EXPECT_EQ(raised, 0);
}

TEST_F(ReceiverGoto, ANamedDestinationBecomesTheGotoFromGPSAndOpensTheDrawerOnce)
{
    drawer.setGotoActive(true);
    play(withDestination(log), drawer, waypoints);
    ASSERT_EQ(list.count(), 1); // every RMB and BWC found the same waypoint
    const std::shared_ptr<Waypoint> dest = list.waypoint(0);
    EXPECT_EQ(dest->name(), QStringLiteral("DEST"));
    EXPECT_NEAR(dest->latitude(), 53.0 + 7.2833 / 60, 1e-5);
    EXPECT_NEAR(dest->longitude(), 5.0 + 21.7536 / 60, 1e-5);
    EXPECT_EQ(waypoints.gotoWaypoint(), dest);
    EXPECT_TRUE(waypoints.gotoWaypointFromGPS());
    EXPECT_FALSE(waypoints.runsOwnGoto()); // the receiver's sentences keep being repeated
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(drawer.isOpen());
    EXPECT_EQ(drawer.nameField()->text(), QStringLiteral("DEST"));
    EXPECT_EQ(drawer.xteValue(), -0.35f);
    EXPECT_EQ(drawer.dtwValue(), 4.25f);

    // The receiver stops naming it: its goto ends, and the drawer closes.
    play(log, drawer, waypoints);
    EXPECT_EQ(waypoints.gotoWaypoint(), nullptr);
    EXPECT_FALSE(drawer.isOpen());
    EXPECT_EQ(list.count(), 1);
}

TEST_F(ReceiverGoto, WithTheSwitchOffTheDestinationIsShownButNotTheGoto)
{
    play(withDestination(log), drawer, waypoints);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(waypoints.gotoWaypoint(), nullptr);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(drawer.isOpen());
    EXPECT_EQ(drawer.nameField()->text(), QStringLiteral("DEST"));
}

// As a user looks for them: the GPS menu opens the drawer under the GPS panel; the Waypoints
// menu holds the three switches, enabled by the waypoint window when it opens.
TEST(WaypointMenus, TheDrawerAndTheSwitchesAreInTheMenus)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    GPSWaypointController* drawer = ui.gpsWaypointController();
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(ui.gpsMenu()->actions().contains(drawer->gpsWaypointMenuItem()));
    drawer->gpsWaypointMenuItem()->trigger();
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_TRUE(ui.outlets().gpsController->window()->isVisible());

    WaypointController* waypoints = ui.outlets().waypointController;
    const QList<QAction*> items{waypoints->waypointsShowMenuItem(), waypoints->waypointsArrivalAlarmMenuItem(),
        waypoints->waypointsCrossTrackMenuItem()};
    const QList<QAction*> menu = ui.waypointsMenu()->actions();
    for (QAction* item : items)
        ASSERT_TRUE(menu.contains(item)) << item->objectName().toStdString();
    Q_EMIT ui.waypointsMenu()->aboutToShow();
    EXPECT_TRUE(items[0]->isEnabled()); // the chart window is open
    EXPECT_FALSE(items[1]->isEnabled()); // no position, no goto
    EXPECT_FALSE(items[2]->isEnabled());
    items[0]->trigger();
    EXPECT_FALSE(waypoints->showWaypoints());

    // The waypoints window opens from the menu's first item.
    ASSERT_EQ(menu.constFirst(), waypoints->waypointsOpenMenuItem());
    EXPECT_TRUE(menu.constFirst()->isEnabled());
    menu.constFirst()->trigger();
    EXPECT_TRUE(waypoints->waypointWindow()->isVisible());
    EXPECT_TRUE(menu.contains(waypoints->waypointsTransferMenuItem()));

    // The chart window's fixes reach the goto.
    ui.outlets().chartController->plotPosition(QPointF(4.5, 52.0));
    EXPECT_EQ(waypoints->positionOnGPS(), QPointF(4.5, 52.0));
}
