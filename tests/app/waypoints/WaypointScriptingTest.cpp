// The goto's figures as a script reads them: gdbus asks the "/waypoints" object for its
// properties on a bus of the test's own (dbus-daemon), as it would on the session bus.

#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

// gdbus's answer to a property read, e.g. "(<'Harbour'>,)"; empty when it failed.
QString readProperty(const QString& address, const QString& property)
{
    // The "--dest", object path and interface name given here have to match what the test
    // registers on the bus, and the reply comes back as GVariant text: a one-element tuple holding
    // a variant, hence the "(<...>,)" around each value.
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--address"), address, QStringLiteral("--dest"),
            QStringLiteral("com.marlix.Marlix"), QStringLiteral("--object-path"), QStringLiteral("/waypoints"),
            QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            QStringLiteral("com.marlix.Marlix.Waypoints"), property});
    // The bus connection answers on this thread: serve it while gdbus waits.
    if (!spinUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 10000)) {
        // A gdbus still running after ten seconds is killed and reaped here. The empty string then
        // differs from every expected tuple, so a hang shows as a failed comparison.
        gdbus.kill();
        gdbus.waitForFinished();
        return {};
    }
    // The exit code is not looked at: gdbus writes its errors to standard error, so a failed call
    // leaves this text empty.
    return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
}

} // namespace

// Starts a private bus, exports a controller on it and reads its properties before and after a
// goto is started.
TEST(WaypointScripting, GdbusReadsTheActiveWaypointsNameAndDistance)
{
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty()) {
        // On CI a missing tool is a failure, so the test can't drop out unnoticed; on other
        // machines it is skipped.
        if (ci)
            FAIL() << "dbus-daemon or gdbus missing";
        GTEST_SKIP() << "dbus-daemon or gdbus not installed";
    }
    QProcess daemon;
    // With "--nofork" the daemon stays this process's child, so terminate() below reaches it.
    // "--print-address" puts the bus address on its standard output, where the test picks it up.
    daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return daemon.canReadLine(); }));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    {
        WaypointsModel list;
        WaypointController controller(nullptr, &list);
        auto w = Waypoint::waypoint();
        w->setName(QStringLiteral("Harbour"));
        w->setPositionOnGPS(QPointF(0.0, 1.0));
        list.add(w, false);
        // The position is half a degree of latitude south of the waypoint: 0.5 x 60 = 30 NM, the
        // distance expected below.
        controller.plotPosition(QPointF(0.0, 0.5));

        const QString name = QStringLiteral("marlix-waypoint-scripting");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            ASSERT_TRUE(bus.isConnected());
            ASSERT_TRUE(bus.registerService(QStringLiteral("com.marlix.Marlix")));
            // ExportScriptableContents exposes the members the class marks as scriptable, not its
            // whole Qt interface.
            ASSERT_TRUE(bus.registerObject(QStringLiteral("/waypoints"), &controller,
                QDBusConnection::ExportScriptableContents));

            // Without a goto the name is still a readable property with an empty value, not a
            // D-Bus error.
            EXPECT_EQ(readProperty(address, QStringLiteral("activeWaypointName")), QStringLiteral("(<''>,)"));
            EXPECT_EQ(readProperty(address, QStringLiteral("hasActiveWaypoint")), QStringLiteral("(<false>,)"));
            controller.selectWaypoint(w);
            controller.onWaypointGoto();
            EXPECT_EQ(readProperty(address, QStringLiteral("activeWaypointName")), QStringLiteral("(<'Harbour'>,)"));
            EXPECT_EQ(readProperty(address, QStringLiteral("activeWaypointDistance")), QStringLiteral("(<'30.00 NM'>,)"));
            EXPECT_EQ(readProperty(address, QStringLiteral("closestWaypointName")), QStringLiteral("(<'Harbour'>,)"));
            bus.unregisterObject(QStringLiteral("/waypoints"));
        }
        // The connection is dropped by name after the inner block has ended, because Qt wants no
        // QDBusConnection object still holding it at that point.
        QDBusConnection::disconnectFromBus(name);
    }
    daemon.terminate();
    daemon.waitForFinished();
}
