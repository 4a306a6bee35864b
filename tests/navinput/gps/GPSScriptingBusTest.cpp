// The "/gps" scripting object as a script sees it: the GPS and instruments controllers exported
// on a private bus the way the scripting bridge exports them, and driven with gdbus, the bus's
// own command-line client: the properties, and the connect and disconnect commands.

#include "GPSTestSupport.h"

#include "../aisinput/AISInputTestSupport.h"
#include "../instruments/InstrumentsTestSupport.h"
#include "core/Alert.h"
#include "core/OldSettings.h"
#include "support/ScriptingBus.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <optional>

using namespace marlix;
using namespace marlix::test;

namespace {

const QString kGet = QStringLiteral("org.freedesktop.DBus.Properties.Get");
const QString kGPS = QStringLiteral("com.marlix.Marlix.GPS");
const QString kInstruments = QStringLiteral("com.marlix.Marlix.Instruments");

} // namespace

// A private bus and a connection to it, the controllers exported there by each test.
class GPSScriptingBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (scriptingBusPeersMissing())
            GTEST_SKIP() << "dbus-daemon or gdbus is missing";
        bus.emplace(QStringLiteral("gps-test"));
        ASSERT_FALSE(bus->address().isEmpty());
        connection = bus->connect();
        ASSERT_TRUE(connection.isConnected());
    }

    std::optional<ScriptingBus> bus;
    QDBusConnection connection { QString() };
};

TEST_F(GPSScriptingBus, PropertiesAndCommandsOfGPSAndInstruments)
{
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
    const auto get = [&](const char* name) { return bus->call(me, gps, { kGet, kGPS, QString::fromLatin1(name) }); };

    EXPECT_EQ(get("isConnected"), "(<false>,)");
    EXPECT_EQ(get("canConnect"), "(<true>,)");
    EXPECT_EQ(get("latitude"), "(<''>,)");
    const std::string all = bus->call(me, gps, { QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), kGPS });
    for (const char* name : { "latitude", "longitude", "sog", "cog", "fix", "utc", "altitude", "canConnect",
             "isConnected" })
        EXPECT_NE(all.find("'" + std::string(name) + "'"), std::string::npos) << name << all;

    // Connect: the reader's open command; the port opens on its turn.
    EXPECT_EQ(bus->call(me, gps, { kGPS + QStringLiteral(".onConnectCommand") }), "()");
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
    EXPECT_EQ(bus->call(me, gps, { kGPS + QStringLiteral(".onConnectCommand") }), "()");
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    EXPECT_TRUE(rig.gps.hasConnection());

    // A command to no object is the bus's error and reaches no controller.
    const std::string nowhere = bus->call(me, QStringLiteral("/nothing"), { kGPS + QStringLiteral(".onDisconnectCommand") });
    EXPECT_NE(nowhere.find("Error"), std::string::npos) << nowhere;
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    EXPECT_TRUE(rig.gps.hasConnection());

    EXPECT_EQ(bus->call(me, gps, { kGPS + QStringLiteral(".onDisconnectCommand") }), "()");
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_EQ(get("isConnected"), "(<false>,)");

    // The instruments: disconnect while not connected changes nothing.
    ASSERT_FALSE(instruments.controller.hasConnection());
    EXPECT_EQ(bus->call(me, QStringLiteral("/instruments"), { kInstruments + QStringLiteral(".onDisconnectCommand") }),
        "()");
    EXPECT_FALSE(instruments.controller.hasConnection());
    EXPECT_EQ(bus->call(me, QStringLiteral("/instruments"), { kGet, kInstruments, QStringLiteral("isConnected") }),
        "(<false>,)");
    connection.unregisterObject(QStringLiteral("/gps"));
    connection.unregisterObject(QStringLiteral("/instruments"));
}

// One serial port saved for the GPS and the instruments, unplugged at start: both keep it and
// say they can connect; the instruments' connect command says the port cannot be opened while it
// is away, and connects once it is there (a pseudo-terminal made after the start, reached
// through the saved path). The AIS input keeps its saved port the same way.
TEST_F(GPSScriptingBus, ASavedPortThatIsAwayIsKeptByEveryInputAndConnectsOnceThere)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("nmea-link"));
    const QStringList keys = { QStringLiteral("serialPort"), QStringLiteral("rate"),
        QStringLiteral("instrumentsSerialPort"), QStringLiteral("instrumentsRate"),
        QStringLiteral("instrumentsUseGPSPort"), QStringLiteral("aisSerialPort"), QStringLiteral("aisRate"),
        QStringLiteral("aisUseGPSPort"), QStringLiteral("aisUseInstrumentsPort") };
    const auto forget = qScopeGuard([&] {
        for (const QString& key : keys)
            OldSettings::removeItem(key);
    });
    for (const char* key : { "serialPort", "instrumentsSerialPort", "aisSerialPort" })
        OldSettings::setItem(QString::fromLatin1(key), saved);
    for (const char* key : { "rate", "instrumentsRate", "aisRate" })
        OldSettings::setItem(QString::fromLatin1(key), QStringLiteral("4800"));
    for (const char* key : { "instrumentsUseGPSPort", "aisUseGPSPort", "aisUseInstrumentsPort" })
        OldSettings::setItem(QString::fromLatin1(key), false);

    // The machine lists no serial port at all.
    GPSRig rig({});
    rig.settings.loadSettings();
    InstrumentsRig instruments;
    instruments.settings.fillLists({});
    instruments.settings.loadSettings();
    instruments.controller.reader().setPacing(fastInstrumentsPacing());
    AISRig ais;
    ais.settings.fillLists({});
    ais.settings.loadSettings();
    ais.controller.reader().setPacing(fastAISPacing());
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/gps"), &rig.gps, QDBusConnection::ExportScriptableContents));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/instruments"), &instruments.controller,
        QDBusConnection::ExportScriptableContents));
    const QString me = connection.baseService();
    const auto canConnect = [&](const char* object, const QString& iface) {
        return bus->call(me, QString::fromLatin1(object), { kGet, iface, QStringLiteral("canConnect") });
    };
    EXPECT_EQ(canConnect("/gps", kGPS), "(<true>,)");
    EXPECT_EQ(canConnect("/instruments", kInstruments), "(<true>,)");
    for (QComboBox* box : { instruments.settings.portComboBox(), ais.settings.portComboBox() })
        EXPECT_EQ(box->currentText(), saved + QStringLiteral(" — ") + Alert::localizedStringWithKey(QStringLiteral("NSPortAbsent")));
    EXPECT_FALSE(instruments.settings.useGPSPort()) << "the port of their own stays their source";
    EXPECT_EQ(instruments.settings.port(), saved);
    EXPECT_EQ(ais.settings.port(), saved);

    // Away: the command tries it and names it.
    QStringList refused;
    {
        ModalAnswerer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                refused << box->informativeText();
                box->accept();
            }
        });
        EXPECT_EQ(bus->call(me, QStringLiteral("/instruments"), { kInstruments + QStringLiteral(".onConnectCommand") }), "()");
        instruments.controller.reader().turn(std::stop_token());
        ASSERT_TRUE(spinUntil([&] { return !refused.isEmpty(); }));
    }
    EXPECT_EQ(refused, QStringList{ saved });
    EXPECT_FALSE(instruments.controller.hasConnection());

    // Plugged in: the same command connects, and so does the AIS input's Connect.
    Pty instrumentsPort, aisPort;
    ASSERT_TRUE(QFile::link(instrumentsPort.path(), saved));
    EXPECT_EQ(bus->call(me, QStringLiteral("/instruments"), { kInstruments + QStringLiteral(".onConnectCommand") }), "()");
    instruments.controller.reader().turn(std::stop_token());
    MainQueue::drain();
    EXPECT_TRUE(instruments.controller.hasConnection());
    instruments.controller.closeConnection();
    instruments.controller.reader().turn(std::stop_token());
    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(QFile::link(aisPort.path(), saved));
    ais.controller.onAISConnect();
    ais.controller.reader().turn(std::stop_token());
    MainQueue::drain();
    EXPECT_TRUE(ais.controller.hasConnection());
    ais.controller.closeConnection();
    ais.controller.reader().turn(std::stop_token());

    // Saved again as it was.
    instruments.settings.saveSettings();
    ais.settings.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("instrumentsSerialPort")), saved);
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("aisSerialPort")), saved);
    connection.unregisterObject(QStringLiteral("/gps"));
    connection.unregisterObject(QStringLiteral("/instruments"));
}
