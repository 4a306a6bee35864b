// The "/gps" scripting object as a script sees it: the GPS and instruments controllers exported
// on a private bus the way the scripting bridge exports them, and driven with gdbus, the bus's
// own command-line client: the properties, and the connect and disconnect commands.

#include "GPSTestSupport.h"

#include "../instruments/InstrumentsTestSupport.h"
#include "core/Alert.h"
#include "support/ScriptingBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>

using namespace marlix;
using namespace marlix::test;

namespace {

const QString kGet = QStringLiteral("org.freedesktop.DBus.Properties.Get");
const QString kGPS = QStringLiteral("com.marlix.Marlix.GPS");
const QString kInstruments = QStringLiteral("com.marlix.Marlix.Instruments");

} // namespace

TEST(GPSScriptingBus, PropertiesAndCommandsOfGPSAndInstruments)
{
    if (scriptingBusPeersMissing())
        GTEST_SKIP() << "dbus-daemon or gdbus is missing";
    ScriptingBus bus(QStringLiteral("gps-test"));
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection connection = bus.connect();
    ASSERT_TRUE(connection.isConnected());

    Pty pty;
    GPSRig rig({ pty.path() });
    InstrumentsRig instruments;
    GPSLinks links;
    links.instrumentsPlotPosition = [&](QPointF p) { instruments.controller.plotPosition(p); };
    links.instrumentsPosition = [&] { return instruments.controller.positionOnGPS(); };
    rig.gps.setLinks(std::move(links));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/gps"), &rig.gps, QDBusConnection::ExportScriptableContents));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/instruments"), &instruments.controller,
        QDBusConnection::ExportScriptableContents));
    const QString me = connection.baseService();
    const QString gps = QStringLiteral("/gps");
    const auto get = [&](const char* name) { return bus.call(me, gps, { kGet, kGPS, QString::fromLatin1(name) }); };

    EXPECT_EQ(get("isConnected"), "(<false>,)");
    EXPECT_EQ(get("canConnect"), "(<true>,)");
    EXPECT_EQ(get("latitude"), "(<''>,)");
    const std::string all = bus.call(me, gps, { QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), kGPS });
    for (const char* name : { "latitude", "longitude", "sog", "cog", "fix", "utc", "altitude", "canConnect",
             "isConnected" })
        EXPECT_NE(all.find("'" + std::string(name) + "'"), std::string::npos) << name << all;

    // Connect: the reader's open command; the port opens on its turn.
    EXPECT_EQ(bus.call(me, gps, { kGPS + QStringLiteral(".onConnectCommand") }), "()");
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kOpen);
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    pty.send(sentence("$GPRMC,125106,A,3854.5087,N,07726.4523,W,5.2,54.7,241011,10.5,W,A"));
    rig.step();
    EXPECT_EQ(get("isConnected"), "(<true>,)");
    EXPECT_EQ(get("utc"), "(<'12:51:06'>,)");
    const std::string latitude = get("latitude");
    EXPECT_NE(latitude.find("38"), std::string::npos) << latitude;

    // Connect while connected changes nothing.
    EXPECT_EQ(bus.call(me, gps, { kGPS + QStringLiteral(".onConnectCommand") }), "()");
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    EXPECT_TRUE(rig.gps.hasConnection());

    // A command to no object is the bus's error and reaches no controller.
    const std::string nowhere = bus.call(me, QStringLiteral("/nothing"), { kGPS + QStringLiteral(".onDisconnectCommand") });
    EXPECT_NE(nowhere.find("Error"), std::string::npos) << nowhere;
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    EXPECT_TRUE(rig.gps.hasConnection());

    EXPECT_EQ(bus.call(me, gps, { kGPS + QStringLiteral(".onDisconnectCommand") }), "()");
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_EQ(get("isConnected"), "(<false>,)");

    // The instruments: disconnect while not connected changes nothing.
    ASSERT_FALSE(instruments.controller.hasConnection());
    EXPECT_EQ(bus.call(me, QStringLiteral("/instruments"), { kInstruments + QStringLiteral(".onDisconnectCommand") }),
        "()");
    EXPECT_FALSE(instruments.controller.hasConnection());
    EXPECT_EQ(bus.call(me, QStringLiteral("/instruments"), { kGet, kInstruments, QStringLiteral("isConnected") }),
        "(<false>,)");
    connection.unregisterObject(QStringLiteral("/gps"));
    connection.unregisterObject(QStringLiteral("/instruments"));
}
