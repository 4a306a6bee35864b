// The instruments' scripting properties and commands as a script sees them: the controller
// exported on a private bus the way the scripting bridge exports "/instruments", and read back
// with gdbus, the bus's own command-line client.

#include "InstrumentsTestSupport.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

bool peersMissing()
{
    for (const char* name : { "dbus-daemon", "gdbus" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                ADD_FAILURE() << name << " is missing";
            return true;
        }
    return false;
}

// A bus of this test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                         QStringLiteral("--print-address") });
        if (!daemon_.waitForStarted())
            return;
        spinUntil([&] { return daemon_.canReadLine(); }, 10000);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("instruments-test"));
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

    // gdbus's answer, run while this thread serves the exported object.
    std::string call(const QString& destination, const QStringList& method)
    {
        QProcess gdbus;
        QStringList args { QStringLiteral("call"), QStringLiteral("--address"), address_, QStringLiteral("--dest"),
            destination, QStringLiteral("--object-path"), QStringLiteral("/instruments"), QStringLiteral("--method") };
        gdbus.start(QStringLiteral("gdbus"), args + method);
        EXPECT_TRUE(spinUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 20000));
        return (gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed().toStdString();
    }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace

TEST(InstrumentsScriptingBus, PropertiesAndCommandsOverAPrivateBus)
{
    if (peersMissing())
        GTEST_SKIP() << "dbus-daemon or gdbus is missing";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("instruments-test"));
    ASSERT_TRUE(connection.isConnected());

    InstrumentsRig rig;
    rig.settings.fillLists({ QStringLiteral("ttyUSB0") });
    rig.settings.getInstrumentsSettingsSelection();
    rig.controller.processRawSentence(NMEA::withChecksum("$SDDBT,20.2,f,6.1,M,3.3,F"));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/instruments"), &rig.controller,
        QDBusConnection::ExportScriptableContents));
    const QString me = connection.baseService();
    const QString get = QStringLiteral("org.freedesktop.DBus.Properties.Get");

    // Not connected and not sharing the GPS port: empty, though a depth came in earlier.
    const QString iface = QStringLiteral("com.marlix.Marlix.Instruments");
    EXPECT_EQ(bus.call(me, { get, iface, QStringLiteral("depth") }), "(<''>,)");
    EXPECT_EQ(bus.call(me, { get, iface, QStringLiteral("isConnected") }), "(<false>,)");
    EXPECT_EQ(bus.call(me, { get, iface, QStringLiteral("canConnect") }), "(<false>,)");

    rig.settings.useGPSPortButton()->setChecked(true);
    const std::string depth = bus.call(me, { get, iface, QStringLiteral("depth") });
    EXPECT_NE(depth.find("20.2"), std::string::npos) << depth;
    EXPECT_FALSE(rig.controller.scriptDepth().isEmpty());
    EXPECT_EQ(bus.call(me, { get, iface, QStringLiteral("isConnected") }), "(<true>,)");
    const std::string all = bus.call(me, { QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), iface });
    for (const char* name : { "speed", "heading", "depth", "temperature", "windAngle", "windSpeed", "canConnect",
             "isConnected" })
        EXPECT_NE(all.find("'" + std::string(name) + "'"), std::string::npos) << name << all;

    // The connect command, while sharing with a port listed: brings the panel to the front.
    EXPECT_EQ(bus.call(me, { iface + QStringLiteral(".onConnectCommand") }), "()");
    EXPECT_TRUE(rig.controller.window()->isVisible());
    EXPECT_EQ(bus.call(me, { iface + QStringLiteral(".onDisconnectCommand") }), "()");
    rig.controller.window()->close();
    connection.unregisterObject(QStringLiteral("/instruments"));
}
