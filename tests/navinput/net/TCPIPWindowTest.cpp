// The TCP/IP window offscreen over a connection of its own: the settings, the lamps, the
// fields and boxes as a user works them, and "NSFailConnect".

#include "NetTestSupport.h"
#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/GPSController.h"
#include "navinput/TCPIPController.h"
#include "navinput/nmea/NMEA.h"
#include "platform/NSDataReadyView.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace marlix;
using namespace std::chrono_literals;

namespace {

// Keys that WindowRig removes from the settings before and after a test. A setting left out of
// this list would carry over from one rig to the next and change the defaults the following test
// sees.
const char* const kKeys[] = { "tcpipClientPort", "tcpipClientHost", "tcpipClientModeTCP", "tcpipClientModeUDP",
    "tcpipServerPort", "tcpipServerEnable", "tcpipServerGPS", "tcpipServerInstruments", "tcpipServerAIS",
    "tcpipServerLimitToProcessed" };

// A window over its own connection model, with settings known beforehand. The controller keeps a
// pointer to the model, so the model is declared first and outlives it.
struct WindowRig {
    TCPConnectionModel model;
    std::unique_ptr<TCPIPController> controller;

    explicit WindowRig(const QVariantMap& saved = {})
    {
        // Clearing comes before storing the saved values, and both come before the controller
        // exists. What it reads while being built or in awakeFromNib() is thus the defaults plus
        // exactly what the test passed in.
        for (const char* key : kKeys)
            OldSettings::removeItem(QString::fromLatin1(key));
        for (auto it = saved.begin(); it != saved.end(); ++it)
            OldSettings::setItem(it.key(), it.value());
        controller = std::make_unique<TCPIPController>(&model);
        controller->awakeFromNib();
    }
    ~WindowRig()
    {
        // The controller goes before the keys are removed, so anything it might still store on its
        // way out is wiped as well.
        controller.reset();
        for (const char* key : kKeys)
            OldSettings::removeItem(QString::fromLatin1(key));
    }
    TCPIPController& c() { return *controller; }
    // Lamp values as the tests use them: 0 is red (off), 1 yellow (on, but nobody connected or
    // nothing to transmit), 2 green.
    std::uint32_t clientLamp() { return c().clientDataReadyView()->dataReadyState(); }
    std::uint32_t serverLamp() { return c().serverDataReadyView()->dataReadyState(); }
};

// Answers every "NSFailConnect" sheet and counts them.
struct FailConnectAnswer {
    int shown = 0;
    // The lambda captures this to reach the counter, so the object has to stay where it was built.
    // It must also exist before the action that brings up the sheet.
    test::ModalAnswerer answerer { [this](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (box->text() == Alert::localizedStringWithKey(QStringLiteral("NSFailConnect")))
                ++shown;
            // Accepted whether counted or not: an unexpected box does not hold up the test, and
            // shows up only as a missing count.
            box->accept();
        }
    } };
};

// On the indicator: a radio button takes clicks on its indicator and label only.
void clickMode(QRadioButton* mode)
{
    // Without a position QTest clicks the centre of the widget, which can miss when the button is
    // laid out wider than its label. Six pixels in, at half height, is on the indicator.
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(6, mode->height() / 2));
}

} // namespace

// Two rigs in turn: the first checks the defaults and what saveSettings() stores, the second what
// a partly filled store does to the boxes and the model. The inner scope ends the first rig, so
// its keys are gone before the second stores its own.
TEST(TCPIPWindow, SettingsTableAndDefaults)
{
    {
        WindowRig rig;
        EXPECT_EQ(rig.c().clientPort(), QStringLiteral("2114"));
        EXPECT_EQ(rig.c().serverPort(), QStringLiteral("2114"));
        // With no saved host the field proposes this machine's own address.
        EXPECT_EQ(rig.c().clientHost(), TCPConnectionModel::serverHost());
        EXPECT_TRUE(rig.c().tcpClient());
        EXPECT_FALSE(rig.c().serverEnabled());
        EXPECT_TRUE(rig.c().gpsServer() && rig.c().instrumentsServer() && rig.c().aisServer());
        EXPECT_FALSE(rig.c().limitToProcessed());

        rig.c().clientHostField()->setText(QStringLiteral("  192.0.2.7 "));
        rig.c().clientPortField()->setText(QStringLiteral("10110"));
        // Checking UDP also has to uncheck TCP, since the two modes are stored as separate flags:
        // the table expects false for TCP and true for UDP.
        rig.c().clientUDPButtonCell()->setChecked(true);
        rig.c().serverPortField()->setText(QStringLiteral("10111"));
        rig.c().gpsServerButton()->setChecked(false);
        rig.c().limitToProcessedButton()->setChecked(true);
        rig.c().saveSettings();
        const QVariantMap all = OldSettings::dictionary();
        const QVariantMap expected { { "tcpipClientPort", "10110" }, { "tcpipClientHost", "192.0.2.7" },
            { "tcpipClientModeTCP", false }, { "tcpipClientModeUDP", true }, { "tcpipServerPort", "10111" },
            { "tcpipServerEnable", false }, { "tcpipServerGPS", false }, { "tcpipServerInstruments", true },
            { "tcpipServerAIS", true }, { "tcpipServerLimitToProcessed", true } };
        // Looks up just the expected keys, so other entries in the store do not matter.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(all.value(it.key()), it.value()) << qPrintable(it.key());
    }
    // Saved GPS off and AIS on: the boxes and the model follow; the host field is off for UDP.
    WindowRig rig({ { "tcpipServerGPS", false }, { "tcpipServerAIS", true }, { "tcpipClientModeUDP", true },
        { "tcpipServerLimitToProcessed", true }, { "tcpipClientHost", "192.0.2.9" } });
    EXPECT_FALSE(rig.c().gpsServerButton()->isChecked());
    EXPECT_FALSE(rig.model.serverTransmitGPS());
    EXPECT_TRUE(rig.model.serverTransmitAIS());
    EXPECT_TRUE(rig.model.serverLimitToProcessed());
    EXPECT_TRUE(rig.c().udpClient());
    EXPECT_FALSE(rig.c().clientHostField()->isEnabled());
    // Disabled is not emptied: the saved host is still there when UDP leaves the field unused.
    EXPECT_EQ(rig.c().clientHost(), QStringLiteral("192.0.2.9"));
    EXPECT_FALSE(rig.c().clientEnabled()); // the client is never saved on
}

TEST(TCPIPWindow, SavedServerListensAgainOrShowsFailConnect)
{
    // The same port serves both halves. The first rig must be destroyed before the holder can
    // listen on it, hence the inner scope.
    const quint16 port = test::freePort();
    {
        WindowRig rig({ { "tcpipServerEnable", true }, { "tcpipServerPort", test::text(port) } });
        EXPECT_TRUE(rig.model.serverConnected());
        EXPECT_EQ(rig.serverLamp(), 1u);
    }
    // The port is taken: the sheet, and the box goes back off.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, port));
    // Declared before the rig, because the saved server already tries to listen while the rig is
    // being built.
    FailConnectAnswer answer;
    WindowRig rig({ { "tcpipServerEnable", true }, { "tcpipServerPort", test::text(port) } });
    ASSERT_TRUE(test::spinUntil([&] { return answer.shown == 1; }));
    EXPECT_FALSE(rig.c().serverEnabled());
    EXPECT_FALSE(rig.model.serverConnected());
    EXPECT_EQ(rig.serverLamp(), 0u);
}

// Follows one sentence the whole way: datagram, connection model, window controller, GPS
// controller, position.
TEST(TCPIPWindow, UDPClientYellowThenGreenFeedsTheGPS)
{
    WindowRig rig;
    rig.c().open();
    GPSController gps;
    rig.c().setGPSController(&gps);
    const quint16 port = test::freePort();
    clickMode(rig.c().clientUDPButtonCell());
    rig.c().clientPortField()->setText(test::text(port));
    QTest::mouseClick(rig.c().enableClientButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.c().clientEnabled());
    // The port is bound but no datagram has come yet. For UDP the first datagram is what counts as
    // connecting.
    EXPECT_EQ(rig.clientLamp(), 1u);

    const std::string gga = NMEA::withChecksum("$GPGGA,125106,3854.5087,N,07726.4523,W,1,10,2.0,268.8,M,-33.9,M,,");
    QUdpSocket sender;
    sender.writeDatagram(QByteArray::fromStdString(gga + "\r\n"), QHostAddress::LocalHost, port);
    // NMEA latitude is degrees and minutes run together: 3854.5087 is 38 degrees and 54.5087
    // minutes, and 54.5087 / 60 = 0.908478, so y is 38.908478. The tolerance is in degrees.
    ASSERT_TRUE(test::spinUntil([&] { return std::fabs(gps.positionOnGPS().y() - 38.908478) < 1e-4; }));
    EXPECT_EQ(rig.clientLamp(), 2u);
    EXPECT_TRUE(rig.model.clientConnected());
}

TEST(TCPIPWindow, EditingOrModeChangeClosesTheClient)
{
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    WindowRig rig;
    rig.c().open();
    rig.c().clientHostField()->setText(QStringLiteral("127.0.0.1"));
    rig.c().clientPortField()->setText(test::text(peer.serverPort()));
    // The click toggles the box, so call this only while the client is off; otherwise it would
    // disconnect. It returns once the lamp is green, or false if that never happens in time.
    const auto connectClient = [&] {
        QTest::mouseClick(rig.c().enableClientButton(), Qt::LeftButton);
        return test::spinUntil([&] { return rig.clientLamp() == 2u; });
    };
    ASSERT_TRUE(connectClient());
    // The first keystroke in the host field closes it.
    QTest::keyClick(rig.c().clientHostField(), Qt::Key_1);
    // Checked without running the event loop first: the client has to be closed by the time the
    // keystroke has been handled.
    EXPECT_FALSE(rig.c().clientEnabled());
    EXPECT_FALSE(rig.model.clientCreated());
    EXPECT_EQ(rig.clientLamp(), 0u);

    // The keystroke changed the address, so it is put back whole before connecting again.
    rig.c().clientHostField()->setText(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(connectClient());
    clickMode(rig.c().clientUDPButtonCell());
    EXPECT_FALSE(rig.c().clientEnabled());
    EXPECT_FALSE(rig.model.clientCreated());
    EXPECT_FALSE(rig.c().clientHostField()->isEnabled());
    EXPECT_EQ(rig.clientLamp(), 0u);

    // A host that cannot be resolved: the sheet, box off.
    FailConnectAnswer answer;
    // Back to TCP first, since UDP mode listens on a port and has no use for the host.
    clickMode(rig.c().clientTCPButtonCell());
    rig.c().clientHostField()->setText(QStringLiteral("no-such-host.invalid"));
    QTest::mouseClick(rig.c().enableClientButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return answer.shown == 1; }));
    EXPECT_FALSE(rig.c().clientEnabled());
}

TEST(TCPIPWindow, ServerCountsItsClients)
{
    WindowRig rig;
    rig.c().open();
    const quint16 port = test::freePort();
    rig.c().serverPortField()->setText(test::text(port));
    QTest::mouseClick(rig.c().enableServerButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.model.serverConnected());
    EXPECT_EQ(rig.serverLamp(), 1u);
    // No clients shows as an empty field, not as "0".
    EXPECT_TRUE(rig.c().serverConnectionCountField()->text().isEmpty());

    QTcpSocket one;
    QTcpSocket two;
    one.connectToHost(QHostAddress::LocalHost, port);
    two.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return rig.c().serverConnectionCountField()->text() == QLatin1String("2"); }));
    EXPECT_EQ(rig.serverLamp(), 2u);
    // Nothing transmitted: yellow.
    for (QCheckBox* box : { rig.c().gpsServerButton(), rig.c().instrumentsServerButton(), rig.c().aisServerButton() })
        QTest::mouseClick(box, Qt::LeftButton);
    // The three boxes start checked, so one click on each turns all transmission off. Both clients
    // are still connected, yet the lamp falls from 2 to 1.
    EXPECT_EQ(rig.serverLamp(), 1u);
    one.abort();
    ASSERT_TRUE(test::spinUntil([&] { return rig.c().serverConnectionCountField()->text() == QLatin1String("1"); }));

    // Typing in the server port field stops the server.
    QTest::keyClick(rig.c().serverPortField(), Qt::Key_0);
    EXPECT_FALSE(rig.c().serverEnabled());
    EXPECT_FALSE(rig.model.serverConnected());
    EXPECT_EQ(rig.serverLamp(), 0u);
    // The count is cleared with the server, although the second client had not hung up itself.
    EXPECT_TRUE(rig.c().serverConnectionCountField()->text().isEmpty());
}

TEST(TCPIPWindow, MenuEntryOpensTheWindowAndTheLookUpFillsTheHost)
{
    WindowRig rig;
    rig.c().gpstcpipMenuItem()->trigger();
    EXPECT_TRUE(rig.c().tcpipWindow()->isVisible());
    rig.c().windowDidBecomeKey();
    const QString own = TCPConnectionModel::serverHost();
    // On a machine without a network address serverHost() is empty and the field shows the
    // "unknown" text, so the test holds there too.
    const QString expected = own.isEmpty() ? Alert::localizedStringWithKey(QStringLiteral("NSUnknown")) : own;
    ASSERT_TRUE(test::spinUntil([&] { return rig.c().serverHostField()->text() == expected; }));
    // An empty address passed in directly covers the "unknown" branch even where the machine has
    // an address.
    rig.c().updateServerHost(QString());
    EXPECT_EQ(rig.c().serverHostField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSUnknown")));
}

// A GPS over the network that stops, as a serial one: the feed killed mid-stream (TCP) or gone
// quiet (UDP) brings the no-fix warning within the watch's time, the "no position" state and
// the panel's figures shown as old; the next fix brings them back. Turned off by the user, it is
// watched no more.
TEST(TCPIPWindow, ANetworkGpsThatStopsIsWarnedOfAndItsFiguresMarkedOld)
{
    struct Case {
        const char* what;
        bool udp;
        bool userTurnsItOff;
    };
    // Each case builds its own rig, GPS and clock, so no fix or warning carries over to the next.
    for (const Case c : { Case { "TCP feed killed", false, false }, Case { "UDP feed quiet", true, false },
             Case { "turned off by the user", false, true } }) {
        SCOPED_TRACE(c.what);
        // The warning is looked at here and closed by the test.
        test::ModalAnswerer leaveOpen([](QWidget*) {});
        WindowRig rig;
        rig.c().open();
        GPSController gps;
        rig.c().setGPSController(&gps);
        // Time for the GPS moves only when the test adds to now, so minutes of silence take no
        // real time.
        auto now = std::chrono::system_clock::time_point(std::chrono::sys_days { std::chrono::year { 2026 } / 6 / 1 });
        gps.setClock([&now] { return now; });
        std::vector<QPointF> chartPlots;
        // Takes the present links and replaces just the chart one, leaving the others as they
        // were.
        GPSLinks links = gps.links();
        links.chartPlotPosition = [&chartPlots](QPointF p) { chartPlots.push_back(p); };
        gps.setLinks(std::move(links));

        const std::string rmc
            = NMEA::withChecksum("$GPRMC,125106,A,3854.5087,N,07726.4523,W,5.5,054.7,241011,10.5,W,A") + "\r\n";
        QTcpServer peer;
        // Takes the accepted socket over from the server, its Qt parent. Declared after peer, it
        // is destroyed first and so is not deleted twice.
        std::unique_ptr<QTcpSocket> feed;
        QUdpSocket sender;
        quint16 udpPort = 0;
        if (c.udp) {
            udpPort = test::freePort();
            clickMode(rig.c().clientUDPButtonCell());
            rig.c().clientPortField()->setText(test::text(udpPort));
            QTest::mouseClick(rig.c().enableClientButton(), Qt::LeftButton);
            sender.writeDatagram(QByteArray::fromStdString(rmc), QHostAddress::LocalHost, udpPort);
        } else {
            ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
            rig.c().clientHostField()->setText(QStringLiteral("127.0.0.1"));
            rig.c().clientPortField()->setText(test::text(peer.serverPort()));
            QTest::mouseClick(rig.c().enableClientButton(), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return peer.hasPendingConnections(); }));
            feed.reset(peer.nextPendingConnection());
            feed->write(QByteArray::fromStdString(rmc));
        }
        ASSERT_TRUE(test::spinUntil([&] { return gps.hasPosition(); }));
        EXPECT_TRUE(gps.networkFix());
        EXPECT_TRUE(gps.latitudeField()->isEnabled());

        if (c.userTurnsItOff) {
            QTest::mouseClick(rig.c().enableClientButton(), Qt::LeftButton);
            EXPECT_FALSE(rig.c().clientEnabled());
            // No more fixes will come: old at once, and no warning for a GPS turned off.
            EXPECT_TRUE(gps.figuresOld());
            // Well past the 105 s allowed for a warning, so a single look would raise it if the
            // GPS were still watched.
            now += 200s;
            gps.positionTimer();
            EXPECT_EQ(gps.positionAlert(), nullptr);
            continue;
        }
        if (!c.udp) {
            // Killed mid-stream: the window unticks its box.
            feed->abort();
            ASSERT_TRUE(test::spinUntil([&] { return !rig.c().clientEnabled(); }));
        }
        // Every 15 s the watch: nothing before 90 s, the warning by 105 s.
        int tick = 0;
        // Eight ticks are 120 s, beyond the latest time allowed, so a warning that never comes
        // ends the loop and fails below instead of hanging.
        while (!gps.positionAlert() && tick < 8) {
            now += 15s;
            ++tick;
            gps.positionTimer();
        }
        ASSERT_NE(gps.positionAlert(), nullptr) << "no warning in " << tick * 15 << " s";
        // Together the two bounds accept the sixth tick (90 s) or the seventh (105 s).
        EXPECT_GE(tick * 15, 90);
        EXPECT_LE(tick * 15, 105);
        EXPECT_EQ(gps.positionAlert()->text(), Alert::localizedStringWithKey(QStringLiteral("NSNoGPSPositionData")));
        gps.positionAlert()->close();
        // "No position" to the chart, the lamp red, the figures shown as old.
        ASSERT_FALSE(chartPlots.empty());
        // The last point sent to the chart must be an unknown one, so the chart does not keep the
        // old position.
        EXPECT_FALSE(isKnown(chartPlots.back()));
        EXPECT_EQ(gps.dataReadyView()->dataReadyState(), 0u);
        EXPECT_TRUE(gps.figuresOld());
        for (QLabel* field : { gps.latitudeField(), gps.longitudeField(), gps.sogField(), gps.cogField() })
            EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(gps.fixField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSFixOld")));

        // The feed back: current again.
        if (c.udp) {
            // The very same sentence, with its old time, makes the figures current again: what
            // counts is that a fix arrives, not the time written in it. The TCP case stops before
            // this, its client having been turned off when the feed died.
            sender.writeDatagram(QByteArray::fromStdString(rmc), QHostAddress::LocalHost, udpPort);
            ASSERT_TRUE(test::spinUntil([&] { return !gps.figuresOld(); }));
            EXPECT_TRUE(gps.latitudeField()->isEnabled());
        }
    }
}
