// The instruments' scripting properties and commands as a script sees them: the controller
// exported on a private bus the way the scripting bridge exports "/instruments", and read back
// with gdbus, the bus's own command-line client.

#include "InstrumentsTestSupport.h"

#include "support/ScriptingBus.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(InstrumentsScriptingBus, PropertiesAndCommandsOverAPrivateBus)
{
    if (scriptingBusPeersMissing())
        GTEST_SKIP() << "dbus-daemon or gdbus is missing";
    ScriptingBus bus(QStringLiteral("instruments-test"));
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection connection = bus.connect();
    ASSERT_TRUE(connection.isConnected());

    InstrumentsRig rig;
    rig.settings.fillLists({ QStringLiteral("ttyUSB0") });
    rig.settings.getInstrumentsSettingsSelection();
    rig.controller.processRawSentence(NMEA::withChecksum("$SDDBT,20.2,f,6.1,M,3.3,F"));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/instruments"), &rig.controller,
        QDBusConnection::ExportScriptableContents));
    const QString me = connection.baseService();
    const QString instruments = QStringLiteral("/instruments");
    const QString get = QStringLiteral("org.freedesktop.DBus.Properties.Get");

    // Not connected and not sharing the GPS port: empty, though a depth came in earlier.
    const QString iface = QStringLiteral("com.marlix.Marlix.Instruments");
    EXPECT_EQ(bus.call(me, instruments, { get, iface, QStringLiteral("depth") }), "(<''>,)");
    EXPECT_EQ(bus.call(me, instruments, { get, iface, QStringLiteral("isConnected") }), "(<false>,)");
    EXPECT_EQ(bus.call(me, instruments, { get, iface, QStringLiteral("canConnect") }), "(<false>,)");

    rig.settings.useGPSPortButton()->setChecked(true);
    const std::string depth = bus.call(me, instruments, { get, iface, QStringLiteral("depth") });
    EXPECT_NE(depth.find("20.2"), std::string::npos) << depth;
    EXPECT_FALSE(rig.controller.scriptDepth().isEmpty());
    EXPECT_EQ(bus.call(me, instruments, { get, iface, QStringLiteral("isConnected") }), "(<true>,)");
    const std::string all
        = bus.call(me, instruments, { QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), iface });
    for (const char* name : { "speed", "heading", "depth", "temperature", "windAngle", "windSpeed", "canConnect",
             "isConnected" })
        EXPECT_NE(all.find("'" + std::string(name) + "'"), std::string::npos) << name << all;

    // The connect command, while sharing with a port listed: brings the panel to the front.
    EXPECT_EQ(bus.call(me, instruments, { iface + QStringLiteral(".onConnectCommand") }), "()");
    EXPECT_TRUE(rig.controller.window()->isVisible());
    EXPECT_EQ(bus.call(me, instruments, { iface + QStringLiteral(".onDisconnectCommand") }), "()");
    rig.controller.window()->close();
    connection.unregisterObject(QStringLiteral("/instruments"));
}
