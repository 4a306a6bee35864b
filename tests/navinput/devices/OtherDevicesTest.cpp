/*
 * Checks what the SiRF, NMEA0183, Furuno and NASA devices write to a serial line and what they
 * make of the lines they read. Some tests lend the device an open port through OnOpenPort and work
 * the far end of the pseudo-terminal themselves. There the device call runs on the test's own
 * thread, so its input must be sent before the call that reads it. Others pass a null port with
 * the path of a FakeUnit, which records what arrives and can answer it. In the transfer tests
 * Lists supplies the waypoints to send or collects those received.
 */
#include "DeviceLists.h"
#include "FakeUnit.h"

#include "core/Alert.h"
#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "navinput/devices/Furuno.h"
#include "navinput/devices/NASA.h"
#include "navinput/devices/NMEA0183.h"
#include "navinput/devices/ReceiverLinks.h"
#include "navinput/devices/SiRF.h"
#include "navinput/serial/Serial.h"
#include "platform/Process.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

namespace other_devices_test {

using namespace marlix;
using marlix::test::FakeUnit;
using marlix::test::Lists;
using marlix::test::ModalAnswerer;
using marlix::test::Pty;
using marlix::test::waypointAt;

namespace {

// A transfer on a port the test opened on a pseudo-terminal (as the GPS reader lends its port).
template <class Device>
struct OnOpenPort {
    // Declared first so that it is destroyed last: the device and the port go before the terminal
    // they work on.
    Pty pty;
    std::shared_ptr<Serial> port = std::make_shared<Serial>();
    Device device;
    OnOpenPort()
    {
        // A constructor cannot use ASSERT_TRUE, which returns from its function, so after a failed
        // open the test is marked failed but its body still runs.
        EXPECT_TRUE(port->openPort(pty.path(), 4800, false, false));
        device.setPort(port, pty.path(), QStringLiteral("4800"));
    }
};

std::string sentence(const std::string& body) { return FakeUnit::sentence(body); }

// Accepts every message box (the Furuno start messages, the alerts) and keeps its text.
struct Messages {
    QStringList shown;
    // The lambda holds this, so a Messages object must stay where it was built. Widgets that are
    // not message boxes are left alone.
    ModalAnswerer answerer {[this](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown << box->text();
            box->accept();
        }
    }};
};

} // namespace

TEST(SiRFTest, SetUpSentencesInTheirOrder)
{
    OnOpenPort<SiRF> t;
    ASSERT_TRUE(t.device.setNMEA());
    std::string expected;
    for (const char* fields : {"00,00,01,01", "01,00,01,01", "02,00,05,01", "03,00,05,01", "04,00,01,01", "05,00,01,01"})
        expected += sentence(std::string("$PSRF103,") + fields);
    // Takes exactly the expected number of bytes. Anything written beyond them would stay queued
    // and spoil the comparison after initialize() below.
    EXPECT_EQ(t.pty.receive(expected.size()), expected);

    ASSERT_TRUE(t.device.initialize());
    const std::string init = sentence("$PSRF100,1,4800,8,1,0");
    EXPECT_EQ(t.pty.receive(init.size()), init);
}

TEST(SiRFTest, WaitForInitializeReadsAtMostFifteenLines)
{
    // The values sit on both sides of the limit: with 14 lines before it the version line is the
    // fifteenth and is still found, with 15 it is the sixteenth and comes too late.
    for (const int before : {0, 14, 15}) {
        OnOpenPort<SiRF> t;
        std::string lines;
        for (int i = 0; i < before; ++i)
            lines += "$GPGGA,,,,,,0,,,,,,,,*66\r\n";
        lines += "$Version 2.3.2-GSW2-2.05.024-C1Prod1.1\r\n";
        t.pty.send(lines);
        EXPECT_EQ(t.device.waitForInitialize(), before < SiRF::kInitializeLines) << before;
    }
}

TEST(SiRFTest, IdentAndTheReceiverLinks)
{
    // A unit that answers the protocol sentence with its start-up lines.
    FakeUnit unit([](const std::string& line, FakeUnit& u) {
        // rfind() with position 0 is a prefix test, so the unit answers whatever rate follows. The
        // version line comes second, which makes ident() read past a line that is none.
        if (line.rfind("$PSRF100,1,", 0) == 0)
            u.send("$GPGGA,,,,,,0,,,,,,,,*66\r\n$Version GSW3.2.4_3.1.00.12-SDK003P1.00a\r\n");
    });
    SiRF sirf;
    // With a null port ident() has to open the path itself, and serialPort() must be null again
    // afterwards.
    sirf.setPort(nullptr, unit.path(), QStringLiteral("4800"));
    EXPECT_EQ(sirf.ident(), QStringLiteral("Version GSW3.2.4_3.1.00.12-SDK003P1.00a\r\n"));
    EXPECT_EQ(sirf.serialPort(), nullptr);

    EXPECT_EQ(receiverIdent(2, unit.path(), QStringLiteral("4800")),
              std::optional<QString>(QStringLiteral("Version GSW3.2.4_3.1.00.12-SDK003P1.00a\r\n")));
    // Types without an identity: none, no port opened.
    for (unsigned type : {3u, 4u, 5u})
        EXPECT_EQ(receiverIdent(type, unit.path(), QStringLiteral("4800")), std::nullopt) << type;

    // On the reader's port: opened waits for the version line and sets the sentences up;
    // closing puts the unit back to NMEA at its rate.
    Pty pty;
    Serial port;
    ASSERT_TRUE(port.openPort(pty.path(), 4800, false, false));
    // Queued before the call, because receiverOpened() waits for this line on the same thread and
    // nothing could send it meanwhile.
    pty.send("$Version 2\r\n");
    receiverOpened(2, port, pty.path(), QStringLiteral("4800"));
    // Each sentence is 25 bytes: 20 of text, then "*", two checksum digits and CR LF. Six make
    // 150, so the last one starts at 125.
    const std::string setUp = pty.receive(6 * sentence("$PSRF103,00,00,01,01").size());
    EXPECT_EQ(setUp.substr(0, 25), sentence("$PSRF103,00,00,01,01"));
    EXPECT_EQ(setUp.substr(125), sentence("$PSRF103,05,00,01,01"));
    // The rate differs from the 4800 the port was opened with, which shows that the sentence takes
    // it from the argument.
    receiverClosing(2, port, pty.path(), QStringLiteral("9600"));
    EXPECT_EQ(pty.receive(sentence("$PSRF100,1,9600,8,1,0").size()), sentence("$PSRF100,1,9600,8,1,0"));
    // The port is only lent, so closing must leave it open for its owner.
    EXPECT_TRUE(port.isOpen());
    // Another type's closing writes nothing.
    receiverClosing(4, port, pty.path(), QStringLiteral("4800"));
    EXPECT_EQ(pty.receive(1, 100), "");
}

TEST(NMEA0183Test, RouteGoesAsWaypointsThenOneRouteSentenceWithoutChecksum)
{
    FakeUnit unit([](const std::string&, FakeUnit&) {});
    Lists lists;
    NMEA0183 nmea;
    nmea.setWaypointPause(std::chrono::milliseconds(0));
    nmea.setDelegate(&lists);
    nmea.setListReaders(lists.readers());
    nmea.setPort(nullptr, unit.path(), QStringLiteral("4800"));
    auto route = Route::route();
    route->addWaypointReference(WaypointReference::withWaypoint(waypointAt("Dock", 49.286, -123.1773)));
    route->addWaypointReference(WaypointReference::withWaypoint(waypointAt("Bar", -12.5, -45.25)));
    route->addWaypointReference(WaypointReference::withWaypoint(waypointAt("Reef", 0.5, 179.5)));
    ASSERT_TRUE(nmea.sendRoute(route.get(), QStringLiteral("3")));
    const std::string last = "$GPRTE,1,1,c,03,DOCK,BAR,REEF\r\n";
    // Lines arrive in order, so once the last is there the earlier ones are recorded too and
    // lines() can be counted.
    ASSERT_TRUE(unit.waitForLine(last));
    const std::vector<std::string> lines = unit.lines();
    ASSERT_EQ(lines.size(), 4u);
    // Degrees and decimal minutes: 0.286 * 60 = 17.160 gives 4917.160, and 0.1773 * 60 = 10.638
    // gives 12310.638. The sign becomes the letter.
    EXPECT_EQ(lines[0], sentence("$GPWPL,4917.160,N,12310.638,W,DOCK"));
    EXPECT_EQ(lines[1], sentence("$GPWPL,1230.000,S,04515.000,W,BAR"));
    EXPECT_EQ(lines[3], last);

    // What went out reads back in gpsbabel's NMEA reader as the same waypoints.
    const QString capture = QDir::temp().filePath(QStringLiteral("marlix-gpwpl-%1.nmea").arg(QCoreApplication::applicationPid()));
    {
        // The inner scope closes the file, and so flushes it, before gpsbabel opens it.
        QFile f(capture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only the three waypoint sentences are written, hence the four rows expected below: the
        // titles and one for each waypoint.
        for (std::size_t i = 0; i < 3; ++i)
            f.write(lines[i].c_str());
    }
    const ProcessResult r = Process::run(Process::findExecutable(QStringLiteral("gpsbabel")),
                                         {"-i", "nmea", "-f", capture, "-o", "unicsv", "-F", "-"}, {{}, 30000});
    // Removed before the result is looked at, so that neither a skip nor a failed check leaves the
    // file behind.
    QFile::remove(capture);
    if (test::peerMissing(r, "gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.constData();
    const QList<QByteArray> rows = r.output.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << r.output.constData();
    const QList<QByteArray> titles = rows[0].trimmed().split(',');
    const qsizetype lat = titles.indexOf("Latitude"), lon = titles.indexOf("Longitude"), name = titles.indexOf("Name");
    // indexOf() gives -1 for a missing title, so the smallest of the three shows whether one is
    // absent.
    ASSERT_GE(qMin(lat, qMin(lon, name)), 0);
    const struct {
        double latitude, longitude;
        const char* name;
    } expected[] = {{49.286, -123.1773, "DOCK"}, {-12.5, -45.25, "BAR"}, {0.5, 179.5, "REEF"}};
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> cells = rows[i + 1].trimmed().split(',');
        // The sentence's last digit, 0.001 minute, is about 0.000017 degree, so 1e-4 allows for
        // the rounding but not for a wrong minute.
        EXPECT_NEAR(cells[lat].toDouble(), expected[i].latitude, 1e-4);
        EXPECT_NEAR(cells[lon].toDouble(), expected[i].longitude, 1e-4);
        EXPECT_EQ(QString::fromLatin1(cells[name]).remove('"'), QString::fromLatin1(expected[i].name));
    }
}

TEST(NMEA0183Test, SkippedFormattingKeepsNamesButNotSentenceBreakers)
{
    // The setting is read when the object is built: it must be there before keep is constructed
    // and gone before format is. keep holds to its value after the removal.
    OldSettings::setItem(NMEA0183::kSkipFormattingKey, 1);
    NMEA0183 keep;
    OldSettings::removeItem(NMEA0183::kSkipFormattingKey);
    NMEA0183 format;
    EXPECT_TRUE(keep.skipFormattingWaypointNames());
    EXPECT_FALSE(format.skipFormattingWaypointNames());
    EXPECT_EQ(keep.formattedName(QStringLiteral("Fuel dock 2"), 6, false), QStringLiteral("Fuel dock 2"));
    // Upper case, a dash for the space and a cut at six characters. The object that skips
    // formatting ignored the same limit and kept all eleven.
    EXPECT_EQ(format.formattedName(QStringLiteral("Fuel dock 2"), 6, false), QStringLiteral("FUEL-D"));
    // A "*" would pass for the checksum mark and a "," would add a field.
    EXPECT_EQ(keep.formattedName(QStringLiteral("Buoy*2,N"), 6, false), QStringLiteral("Buoy-2-N"));

    FakeUnit unit([](const std::string&, FakeUnit&) {});
    Lists lists;
    lists.toSend = {waypointAt("Fuel dock 2", 10, 10)};
    keep.setWaypointPause(std::chrono::milliseconds(0));
    keep.setDelegate(&lists);
    keep.setListReaders(lists.readers());
    keep.setPort(nullptr, unit.path(), QStringLiteral("4800"));
    ASSERT_TRUE(keep.sendWaypoints());
    // The upload itself must honour the setting too, not just formattedName().
    EXPECT_TRUE(unit.waitForLine(sentence("$GPWPL,1000.000,N,01000.000,E,Fuel dock 2")));
}

TEST(FurunoTest, UploadWritesPFECWithoutChecksumsAndEndsWithTheTransferEnd)
{
    // Must be in place before sendWaypoints(), which shows a message box that somebody has to
    // accept.
    Messages messages;
    FakeUnit unit([](const std::string&, FakeUnit&) {});
    Lists lists;
    // The second waypoint has a position but no name, and no sentence is expected for it.
    lists.toSend = {waypointAt("Fuel dock 2", -12.5, -45.25, "Diesel & petrol"), waypointAt("", 1, 1)};
    Furuno furuno;
    furuno.setDelegate(&lists);
    furuno.setListReaders(lists.readers());
    furuno.setPort(nullptr, unit.path(), QStringLiteral("4800"));
    ASSERT_TRUE(furuno.sendWaypoints());
    ASSERT_TRUE(unit.waitForLine("$PFEC,GPxfr,CTL,E\r\n"));
    // The description is put in upper case with a dash for each of the space, "&" and space, then
    // cut at twelve characters: "DIESEL" (6), "---" (3), "PET" (3).
    EXPECT_EQ(unit.lines(), (std::vector<std::string>{
                                "$PFEC,GPwpl,1230.000,S,04515.000,W,FUEL-D,Y,@9DIESEL---PET,A,,,,\r\n",
                                "$PFEC,GPxfr,CTL,E\r\n"}));
    // Compared before the second upload, since shown is not cleared between the two.
    EXPECT_EQ(messages.shown, QStringList{Alert::localizedStringWithKey(QStringLiteral("NSStartUpload"))});

    // Nothing to send: no end sentence, and NO.
    FakeUnit quiet([](const std::string&, FakeUnit&) {});
    lists.toSend = {waypointAt("Nowhere", kNoPosition, kNoPosition)};
    // A fresh unit, so that the lines of the first upload do not count.
    furuno.setPort(nullptr, quiet.path(), QStringLiteral("4800"));
    EXPECT_FALSE(furuno.sendWaypoints());
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(FurunoTest, DownloadTakesWaypointsUntilTheEndAndGivesUpAfter101OtherSentences)
{
    {
        OnOpenPort<Furuno> t;
        Lists lists;
        t.device.setDelegate(&lists);
        // The noise and the GPwpa sentence stand between the wanted ones to show that they are
        // passed over without ending the transfer.
        t.pty.send("noise\r\n"
                   "$PFEC,GPwpl,1230.000,S,04515.000,W,BUOY1,Y,@9Buoy,A,,,,\r\n"
                   "$PFEC,GPwpa,1,2,3\r\n"
                   "$PFEC,GPwpl,0100.000,N,00100.000,E,MARK,Y,Buoy,A,,,,\r\n"
                   "$PFEC,GPxfr,CTL,E\r\n");
        EXPECT_TRUE(t.device.readWaypoints());
        ASSERT_EQ(lists.waypoints.size(), 2u);
        EXPECT_EQ(lists.waypoints[0].name, QStringLiteral("BUOY1"));
        EXPECT_EQ(lists.waypoints[0].description, QStringLiteral("Buoy"));
        // Longitude is x and latitude y, with south and west negative: 1230.000,S is 12 + 30/60 =
        // 12.5 and becomes -12.5.
        EXPECT_EQ(lists.waypoints[0].position, QPointF(-45.25, -12.5));
        // This description came without the "@9" mark, so its text is dropped and a single space
        // stands in its place.
        EXPECT_EQ(lists.waypoints[1].description, QStringLiteral(" "));
    }
    // After 101 other sentences the end sentence is still reached; the 102nd makes the read fail
    // although the end sentence follows it.
    for (const int others : {101, 102}) {
        OnOpenPort<Furuno> t;
        Lists lists;
        t.device.setDelegate(&lists);
        std::string lines = "$PFEC,GPwpl,1230.000,S,04515.000,W,BUOY1,Y,@9Buoy,A,,,,\r\n";
        for (int i = 0; i < others; ++i)
            lines += "$GPGGA,,,,,,0,,,,,,,,*66\r\n";
        lines += "$PFEC,GPxfr,CTL,E\r\n";
        t.pty.send(lines);
        EXPECT_EQ(t.device.readWaypoints(), others == 101) << others;
        // The waypoint read before giving up stays delivered, so a false result does not mean an
        // empty list.
        EXPECT_EQ(lists.waypoints.size(), 1u);
    }
}

TEST(NASATest, SwitchChannelGoesToBThenBackToA)
{
    OnOpenPort<NASA> t;
    EXPECT_EQ(t.device.channel(), 'A');
    ASSERT_TRUE(t.device.switchChannel());
    EXPECT_EQ(t.device.channel(), 'B');
    ASSERT_TRUE(t.device.switchChannel());
    EXPECT_EQ(t.device.channel(), 'A');
    // Both sentences are read together after the two switches, so one sent for the starting
    // channel would come first and fail the comparison.
    const std::string expected = sentence("$PNMLC,B") + sentence("$PNMLC,A");
    EXPECT_EQ(t.pty.receive(expected.size()), expected);
}

} // namespace other_devices_test
