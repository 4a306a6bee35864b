// Garmin transfers against a scripted unit on a pseudo-terminal: first with gpsbabel as the
// host, to show that the fake unit speaks the protocol as gpsbabel understands it, then our
// class against the same unit, whose results must equal gpsbabel's.

#include "core/Alert.h"
#include "navinput/devices/Garmin.h"
#include "navinput/devices/GarminFrame.h"
#include "navinput/devices/GarminRecords.h"
#include "navinput/serial/Serial.h"
#include "platform/Process.h"

#include "FakeGarminUnit.h"
#include "DeviceLists.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace garmin_unit_test {

using namespace marlix;
using namespace marlix::garmin;
using namespace std::chrono_literals;
using marlix::test::FakeGarminUnit;
using marlix::test::marineUnit;
using marlix::test::Lists;
using marlix::test::routeThrough;
using marlix::test::waypointAt;
using marlix::test::Pty;

namespace {

using Packet = FakeGarminUnit::Packet;

// On a CI machine a missing gpsbabel is recorded as a failure before false is returned. The caller
// then skips, but the test still counts as failed, so the comparison cannot silently drop out
// there. Elsewhere it is a plain skip.
bool gpsbabelThere()
{
    if (!QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty())
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "gpsbabel is missing";
    return false;
}

ProcessResult gpsbabel(const QStringList& args)
{
    return Process::run(QStandardPaths::findExecutable(QStringLiteral("gpsbabel")), args, ProcessOptions { {}, 60000 });
}

struct GpxPoint {
    QString name;
    QString comment;
    double lat = 0;
    double lon = 0;
    QDateTime time;
};

// The <wpt> or <trkpt> elements of gpsbabel's GPX.
std::vector<GpxPoint> gpxPoints(const QByteArray& gpx, const QString& element)
{
    // A child element that is missing leaves its field at the default: an empty string or an
    // invalid date. Broken XML makes atEnd() true, so both loops finish, and a point cut off in
    // the middle is still returned with what was read.
    std::vector<GpxPoint> out;
    QXmlStreamReader xml(gpx);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == element) {
            // The attributes belong to the current start tag and must be read before readNext()
            // moves on.
            GpxPoint p;
            p.lat = xml.attributes().value(QStringLiteral("lat")).toDouble();
            p.lon = xml.attributes().value(QStringLiteral("lon")).toDouble();
            // This loop consumes the point up to its own end tag. readElementText() stops on the
            // end tag of the child, which differs from element, so the loop goes on to the next
            // child.
            while (!(xml.isEndElement() && xml.name() == element) && !xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("name"))
                    p.name = xml.readElementText();
                else if (xml.name() == QLatin1String("cmt"))
                    p.comment = xml.readElementText();
                else if (xml.name() == QLatin1String("time"))
                    p.time = QDateTime::fromString(xml.readElementText(), Qt::ISODate);
            }
            out.push_back(p);
        }
    }
    return out;
}

// Our class on a fake unit, with the "NSSlaveMode" alert answered.
struct Rig {
    // The order of the members matters: the unit is built on the pty and must be destroyed before
    // it, and the answerer writes to alerts, so it comes after that list and goes first.
    Pty pty;
    FakeGarminUnit unit;
    Lists lists;
    Garmin garmin;
    QStringList alerts;
    // A modal box would hold the transfer up until somebody closed it. The text is stored before
    // the box is accepted, so alerts lists the boxes in the order they appeared.
    test::ModalAnswerer answer { [this](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            alerts << box->text();
            box->accept();
        }
    } };

    // No port object is handed over, only the path, so the class has to open the port itself and
    // let go of it afterwards. The wait bound keeps the value the class defines, while the other
    // two link times are zero.
    explicit Rig(FakeGarminUnit::Script script) : unit(pty, std::move(script))
    {
        garmin.setDelegate(&lists);
        garmin.setListReaders(lists.readers());
        garmin.setPort(nullptr, pty.path(), QStringLiteral("4800"));
        garmin.setLinkTimes(0ms, Garmin::kWaitBound, 0ms);
    }
};

// The host's packets in order, acknowledgements and identification left out.
std::vector<Packet> transferPackets(const FakeGarminUnit& unit)
{
    // Negative acknowledgements and command packets are dropped too. What remains is the payload
    // of a transfer, which can be compared by index between two hosts even when they acknowledge
    // or ask differently.
    std::vector<Packet> out;
    for (const Packet& p : unit.received())
        if (p.id != Pid_Ack_Byte && p.id != Pid_Product_Rqst && p.id != Pid_Nak_Byte && p.id != Pid_Command_Data)
            out.push_back(p);
    return out;
}

} // namespace

TEST(GarminUnitTest, ReceivedWaypointsEqualWhatGpsbabelReadsFromTheUnit)
{
    if (!gpsbabelThere())
        GTEST_SKIP() << "gpsbabel is missing";
    std::vector<GpxPoint> babel;
    {
        // This block ends the first pty and unit before the rig builds its own, so each host meets
        // a fresh unit with the same script.
        Pty pty;
        FakeGarminUnit unit(pty, marineUnit());
        const ProcessResult run = gpsbabel({QStringLiteral("-i"), QStringLiteral("garmin"), QStringLiteral("-f"),
                                            pty.path(), QStringLiteral("-o"), QStringLiteral("gpx"),
                                            QStringLiteral("-F"), QStringLiteral("-")});
        ASSERT_TRUE(run.ok()) << run.errorOutput.constData();
        babel = gpxPoints(run.output, QStringLiteral("wpt"));
        // No bad frames means that the unit could parse what gpsbabel sent, so the points come
        // from a regular exchange.
        EXPECT_EQ(unit.badFrames(), 0);
    }
    // The loop below indexes both lists, so the sizes are asserted, not merely expected.
    ASSERT_EQ(babel.size(), 3u);

    Rig rig(marineUnit());
    EXPECT_TRUE(rig.garmin.receiveWaypoints());
    EXPECT_TRUE(rig.garmin.usesD108WaypointType());
    // Comparing the whole list also proves that the alert came exactly once and no failure alert
    // followed.
    EXPECT_EQ(rig.alerts, QStringList { Alert::localizedStringWithKey(QStringLiteral("NSSlaveMode")) });
    ASSERT_EQ(rig.lists.waypoints.size(), babel.size());
    for (std::size_t i = 0; i < babel.size(); ++i) {
        const auto& ours = rig.lists.waypoints[i];
        EXPECT_EQ(ours.name, babel[i].name) << i;
        // gpsbabel writes the name as the comment of a waypoint without one, and collapses runs
        // of blanks.
        const QString babelComment = babel[i].comment == babel[i].name ? QString() : babel[i].comment;
        // Runs of blanks are collapsed on our side only for this comparison; the delivered
        // description itself may still contain them.
        EXPECT_EQ(ours.description.simplified(), babelComment) << i;
        // Positions carry the latitude in y and the longitude in x. The tolerance of 1e-5 degree
        // is about one metre of latitude.
        EXPECT_NEAR(ours.position.y(), babel[i].lat, 1e-5) << i;
        EXPECT_NEAR(ours.position.x(), babel[i].lon, 1e-5) << i;
    }
    EXPECT_EQ(rig.garmin.serialPort(), nullptr); // closed and released
}

TEST(GarminUnitTest, ReceivedTrackPointsEqualWhatGpsbabelReadsAndAPointWithoutFixIsSkipped)
{
    if (!gpsbabelThere())
        GTEST_SKIP() << "gpsbabel is missing";
    std::vector<GpxPoint> babel;
    {
        Pty pty;
        FakeGarminUnit unit(pty, marineUnit());
        const ProcessResult run = gpsbabel({QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("garmin"),
                                            QStringLiteral("-f"), pty.path(), QStringLiteral("-o"),
                                            QStringLiteral("gpx"), QStringLiteral("-F"), QStringLiteral("-")});
        ASSERT_TRUE(run.ok()) << run.errorOutput.constData();
        babel = gpxPoints(run.output, QStringLiteral("trkpt"));
    }
    // gpsbabel passes the point without a fix on at (180, 180); we leave it out and go on.
    ASSERT_EQ(babel.size(), 4u);
    // Element 1 is the point without a position. Erasing it moves elements 2 and 3 to 1 and 2, so
    // the three that remain line up with our tracks by index.
    EXPECT_NEAR(babel[1].lat, 180.0, 1e-6);
    babel.erase(babel.begin() + 1);

    Rig rig(marineUnit());
    EXPECT_TRUE(rig.garmin.receiveTracks());
    // The sort belongs after the whole log and not after each point, hence one call for three
    // points.
    EXPECT_EQ(rig.lists.sorted, 1);
    ASSERT_EQ(rig.lists.tracks.size(), babel.size());
    for (std::size_t i = 0; i < babel.size(); ++i) {
        const auto& ours = rig.lists.tracks[i];
        EXPECT_EQ(ours.date, babel[i].time) << i;
        EXPECT_NEAR(ours.position.y(), babel[i].lat, 1e-5) << i;
        EXPECT_NEAR(ours.position.x(), babel[i].lon, 1e-5) << i;
    }
    // The unit gives metres and the delegate gets feet: 12.5 m times 3.28084 is about 41.01 ft.
    EXPECT_FLOAT_EQ(rig.lists.tracks[0].depth, 12.5f * 3.28084f);
    EXPECT_EQ(rig.lists.tracks[1].depth, -1000.0f); // 1.0e25: none
    // The same -1000 marks a missing temperature, here on a point that does have a depth.
    EXPECT_EQ(rig.lists.tracks[0].temperature, -1000.0f);
}

TEST(GarminUnitTest, SentWaypointsDecodeToTheFieldsGpsbabelSends)
{
    if (!gpsbabelThere())
        GTEST_SKIP() << "gpsbabel is missing";
    QTemporaryDir dir;
    const QString gpx = dir.filePath(QStringLiteral("send.gpx"));
    {
        // Leaving this block closes the file, which flushes it; gpsbabel would otherwise risk
        // reading an incomplete GPX.
        QFile f(gpx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                "<wpt lat=\"45.0\" lon=\"-3.25\"><name>MOORING12</name><cmt>RED BUOY</cmt></wpt>\n"
                "<wpt lat=\"-33.865\" lon=\"151.2094\"><name>BAR</name><cmt>SAND BAR</cmt></wpt>\n"
                "</gpx>\n");
    }
    std::vector<std::string> babelRecords;
    {
        Pty pty;
        FakeGarminUnit unit(pty, marineUnit());
        const ProcessResult run = gpsbabel({QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), gpx,
                                            QStringLiteral("-o"), QStringLiteral("garmin"), QStringLiteral("-F"),
                                            pty.path()});
        ASSERT_TRUE(run.ok()) << run.errorOutput.constData();
        babelRecords = unit.received(Pid_Wpt_Data);
        // There is a single records packet and it announces two records, matching the two
        // waypoints in the GPX.
        EXPECT_EQ(unit.received(Pid_Records), std::vector<std::string> {u16Data(2)});
    }
    ASSERT_EQ(babelRecords.size(), 2u);

    Rig rig(marineUnit());
    // The places are those of the GPX, but the texts are in mixed case where the GPX has capitals.
    // The comparisons below therefore hold only if our class converts the case when it formats a
    // record.
    rig.lists.toSend = {waypointAt(QStringLiteral("Mooring12"), 45.0, -3.25, QStringLiteral("Red buoy")),
                           waypointAt(QStringLiteral("bar"), -33.865, 151.2094, QStringLiteral("Sand bar"))};
    EXPECT_TRUE(rig.garmin.sendWaypoints());
    const std::vector<Packet> sent = transferPackets(rig.unit);
    // Four packets are the count, two waypoints and the completion, so waypoint i is found at
    // sent[i + 1].
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, Pid_Records);
    EXPECT_EQ(sent[0].data, u16Data(2));
    EXPECT_EQ(sent[3].id, Pid_Xfer_Cmplt);
    // The length is given because the second byte is zero and would otherwise end the string after
    // one byte.
    EXPECT_EQ(sent[3].data, std::string("\x07\x00", 2));
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(sent[i + 1].id, Pid_Wpt_Data);
        // Both records go through the same reader, and only the decoded fields are compared. The
        // raw bytes may differ in fields that are not checked here.
        const auto ours = readWaypointRecord(WaypointFormat::d108, sent[i + 1].data);
        const auto theirs = readWaypointRecord(WaypointFormat::d108, babelRecords[i]);
        ASSERT_TRUE(ours && theirs) << i;
        EXPECT_EQ(ours->name, theirs->name) << i;
        // Only our comment is trimmed, so blanks that pad it at either end are accepted, while a
        // difference inside the text is not.
        EXPECT_EQ(QString::fromStdString(ours->comment).trimmed(), QString::fromStdString(theirs->comment)) << i;
        EXPECT_NEAR(degreesFromSemicircles(ours->latitude), degreesFromSemicircles(theirs->latitude), 1e-5) << i;
        EXPECT_NEAR(degreesFromSemicircles(ours->longitude), degreesFromSemicircles(theirs->longitude), 1e-5) << i;
    }
}

TEST(GarminUnitTest, ARouteGoesOutAsGpsbabelSendsIt)
{
    if (!gpsbabelThere())
        GTEST_SKIP() << "gpsbabel is missing";
    QTemporaryDir dir;
    const QString gpx = dir.filePath(QStringLiteral("route.gpx"));
    {
        QFile f(gpx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                "<rte><name>TO THE REEF</name><number>3</number>\n"
                "<rtept lat=\"45.0\" lon=\"-3.25\"><name>DOCK</name></rtept>\n"
                "<rtept lat=\"45.01\" lon=\"-3.3\"><name>BAR</name></rtept>\n"
                "<rtept lat=\"45.05\" lon=\"-3.4\"><name>REEF</name></rtept>\n"
                "</rte></gpx>\n");
    }
    std::vector<Packet> babelSent;
    {
        Pty pty;
        FakeGarminUnit unit(pty, marineUnit());
        const ProcessResult run = gpsbabel({QStringLiteral("-r"), QStringLiteral("-i"), QStringLiteral("gpx"),
                                            QStringLiteral("-f"), gpx, QStringLiteral("-o"), QStringLiteral("garmin"),
                                            QStringLiteral("-F"), pty.path()});
        ASSERT_TRUE(run.ok()) << run.errorOutput.constData();
        // The packets are copied out while the unit still exists; the block then closes this link
        // before our class opens one of its own.
        babelSent = transferPackets(unit);
    }

    Rig rig(marineUnit());
    const auto route = routeThrough(QStringLiteral("To the reef"),
                                       {waypointAt(QStringLiteral("Dock"), 45.0, -3.25),
                                        waypointAt(QStringLiteral("Bar"), 45.01, -3.3),
                                        waypointAt(QStringLiteral("Reef"), 45.05, -3.4)});
    // The route number is passed as the text "03", while the GPX has 3. Both must end up as the
    // same byte in the header.
    EXPECT_TRUE(rig.garmin.sendRoute(route.get(), QStringLiteral("03")));
    const std::vector<Packet> sent = transferPackets(rig.unit);

    // Records (5: three waypoints and two links), header, waypoint, link, waypoint, link,
    // waypoint, completion.
    const std::vector<std::uint8_t> ids = {Pid_Records,      Pid_Rte_Hdr,       Pid_Rte_Wpt_Data, Pid_Rte_Link_Data,
                                           Pid_Rte_Wpt_Data, Pid_Rte_Link_Data, Pid_Rte_Wpt_Data, Pid_Xfer_Cmplt};
    // Both lists must have eight packets before the loop and the fixed indices below may be used.
    ASSERT_EQ(sent.size(), ids.size());
    ASSERT_EQ(babelSent.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(sent[i].id, ids[i]) << i;
        EXPECT_EQ(babelSent[i].id, ids[i]) << i;
    }
    // The count leaves the header out (gpsbabel counts it: 6).
    EXPECT_EQ(sent[0].data, u16Data(5));
    EXPECT_EQ(babelSent[0].data, u16Data(6));
    // The header is the route number as one byte, then the name in capitals, filled up with
    // blanks. Its length is part of the comparison.
    EXPECT_EQ(sent[1].data, std::string(1, '\x03') + "TO THE REEF         ");
    // gpsbabel leaves the header's comment blank: only the route number is compared.
    ASSERT_EQ(babelSent[1].data.size(), 21u);
    EXPECT_EQ(babelSent[1].data[0], sent[1].data[0]);
    // In the sequence above the waypoints stand at 2, 4 and 6, with the links between them at 3
    // and 5.
    for (std::size_t i : {2u, 4u, 6u}) {
        const auto ours = readWaypointRecord(WaypointFormat::d108, sent[i].data);
        const auto theirs = readWaypointRecord(WaypointFormat::d108, babelSent[i].data);
        ASSERT_TRUE(ours && theirs) << i;
        EXPECT_EQ(ours->name, theirs->name) << i;
        EXPECT_NEAR(degreesFromSemicircles(ours->latitude), degreesFromSemicircles(theirs->latitude), 1e-5) << i;
        EXPECT_NEAR(degreesFromSemicircles(ours->longitude), degreesFromSemicircles(theirs->longitude), 1e-5) << i;
    }
    // Each link names the waypoint it leads to.
    EXPECT_EQ(sent[3].data.substr(20, 4), std::string("BAR") + '\0');
    // The zero after the name is compared as well, so a longer name that merely begins with REEF
    // would not pass.
    EXPECT_EQ(sent[5].data.substr(20, 5), std::string("REEF") + '\0');
    EXPECT_EQ(sent[7].data, std::string("\x07\x00", 2));
}

namespace {

// Our class on an open port to a fake unit, for the link steps on their own.
struct LinkRig {
    Pty pty;
    FakeGarminUnit unit;
    // The port is opened by the rig and shared with the class, unlike in Rig, so a test can call a
    // single link step without starting a whole transfer.
    std::shared_ptr<Serial> port = std::make_shared<Serial>();
    Lists lists;
    Garmin garmin;

    explicit LinkRig(FakeGarminUnit::Script script, std::chrono::milliseconds byteTimeout = 5000ms)
        : unit(pty, std::move(script))
    {
        // ASSERT_TRUE returns from the enclosing function with a value-less return that a
        // constructor does not allow in gtest, so a failed opening is only recorded here and the
        // construction goes on.
        EXPECT_TRUE(port->openPort(pty.path(), 9600, false, false));
        port->setReadTimeout(byteTimeout);
        garmin.setDelegate(&lists);
        garmin.setPort(port, pty.path(), QStringLiteral("9600"));
        garmin.setLinkTimes(0ms, Garmin::kWaitBound, 0ms);
    }
};

} // namespace

TEST(GarminUnitTest, IdentificationChoosesTheRecordFormats)
{
    using Array = std::vector<std::pair<char, std::uint16_t>>;
    // An array of nullopt stands for a unit that sends no list of its protocols, so that the
    // choice has to rest on the product number.
    struct Case {
        const char* what;
        std::uint16_t product;
        bool extended;
        std::optional<Array> array;
        WaypointFormat waypoints;
        TrackFormat track;
        bool header;
        bool links;
    };
    // The entries show how a choice is made. With both 110 and 108 listed, D108 wins although 110
    // comes first. With 301 and 302 listed, D301 wins. An entry 311 or 312 brings a track header,
    // and 210 brings route links. Without an array, product 33 gives D150 and product 35 gives
    // D100, both with D300 tracks.
    const std::vector<Case> cases = {
        {"old unit 33", 33, false, std::nullopt, WaypointFormat::d150, TrackFormat::d300, false, false},
        {"old unit 35", 35, false, std::nullopt, WaypointFormat::d100, TrackFormat::d300, false, false},
        {"D108 before D110", 100, false, Array {{'A', 100}, {'D', 110}, {'D', 108}, {'D', 210}},
         WaypointFormat::d108, TrackFormat::d300, false, true},
        // Only "D" tags count: an "A" entry numbered 108 does not.
        {"extended product data", 200, true, Array {{'A', 108}, {'D', 110}, {'D', 302}, {'D', 312}},
         WaypointFormat::d110, TrackFormat::d302, true, false},
        {"D109 and D301", 200, false, Array {{'D', 109}, {'D', 150}, {'D', 301}, {'D', 302}, {'D', 311}},
         WaypointFormat::d109, TrackFormat::d301, true, false},
    };
    for (const Case& c : cases) {
        FakeGarminUnit::Script script;
        script.product = c.product;
        script.extendedProductData = c.extended;
        if (c.array)
            script.protocolArray = FakeGarminUnit::protocolArray(*c.array);
        // A unit without an array leaves each wait for it to its time-out.
        LinkRig rig(script, c.array ? 5000ms : 1000ms);
        // getIdent() has to run first: the formats and flags read below are the result of that
        // exchange.
        EXPECT_EQ(rig.garmin.getIdent(), c.product) << c.what;
        EXPECT_EQ(rig.garmin.productDescription(), QStringLiteral("eTrex Fake Software Version 3.10")) << c.what;
        EXPECT_EQ(rig.garmin.waypointFormat(), c.waypoints) << c.what;
        EXPECT_EQ(rig.garmin.trackFormat(), c.track) << c.what;
        EXPECT_EQ(rig.garmin.expectsTrackHeader(), c.header) << c.what;
        EXPECT_EQ(rig.garmin.usesD210RouteType(), c.links) << c.what;
        // The extended product data is acknowledged with 248, 0; the array itself never is.
        const std::vector<std::string> acks = rig.unit.received(Pid_Ack_Byte);
        // The first byte of an acknowledgement is the id of the packet it answers, so F8 is 248
        // and FD is 253. Counting shows one answer for extended data, none without it.
        EXPECT_EQ(std::count(acks.begin(), acks.end(), std::string("\xF8\x00", 2)), c.extended ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(acks.begin(), acks.end(), std::string("\xFD\x00", 2)), 0) << c.what;
    }
}

TEST(GarminUnitTest, AnEmptyTrackLogIsASuccessWithNoPoints)
{
    FakeGarminUnit::Script script = marineUnit();
    // Only the points are removed; the rest of the script stays, so the unit still goes through
    // the exchange with nothing to deliver.
    script.track.clear();
    Rig rig(script);
    EXPECT_TRUE(rig.garmin.receiveTracks());
    EXPECT_TRUE(rig.lists.tracks.empty());
    // The sort still runs once, even though no point was delivered.
    EXPECT_EQ(rig.lists.sorted, 1);
    // The records packet is acknowledged with 34, 0, then the completion comes.
    EXPECT_EQ(rig.unit.received(Pid_Ack_Byte).back(), std::string("\x22\x00", 2));
}

TEST(GarminUnitTest, IdentReadsTheProductAndTheReceiverLinkGivesIt)
{
    Rig rig(marineUnit());
    EXPECT_EQ(rig.garmin.ident(), QStringLiteral("Version: eTrex Fake Software Version 3.10\nID: 693"));
    // The port is released after ident(), which lets the call below open the same path again.
    EXPECT_EQ(rig.garmin.serialPort(), nullptr);
    EXPECT_EQ(garminReceiverIdent(rig.pty.path(), QStringLiteral("4800")),
              QStringLiteral("Version: eTrex Fake Software Version 3.10\nID: 693"));
}

TEST(GarminUnitTest, WithoutAUnitTransfersFailAndIdentSaysNothing)
{
    QStringList alerts;
    test::ModalAnswerer answer([&alerts](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            alerts << box->text();
            box->accept();
        }
    });
    // The expected texts come from the same lookup the alerts use, so the test does not depend on
    // the language.
    const QString slave = Alert::localizedStringWithKey(QStringLiteral("NSSlaveMode"));
    const QString fail = Alert::localizedStringWithKey(QStringLiteral("NSFailConnect"));
    Garmin garmin;
    garmin.setPort(nullptr, QStringLiteral("/nonexistent/ttyMarlix"), QStringLiteral("4800"));
    EXPECT_EQ(garmin.rateString(), QStringLiteral("9600")); // the link's rate for a port not yet open
    EXPECT_FALSE(garmin.receiveWaypoints());
    // The slave mode alert comes before the attempt to connect, and the failure alert after it.
    EXPECT_EQ(alerts, (QStringList {slave, fail}));
    // Cleared so that the next comparison sees only the alerts of ident().
    alerts.clear();
    // Failure is a null string, which is stricter than an empty one. ident() asks for slave mode
    // as a transfer does, but shows no alert about the failed connection.
    EXPECT_TRUE(garmin.ident().isNull());
    EXPECT_EQ(alerts, QStringList {slave});
    EXPECT_EQ(garminReceiverIdent(QStringLiteral("/nonexistent/ttyMarlix"), QStringLiteral("4800")), std::nullopt);
    // A null route is refused with false instead of being dereferenced.
    EXPECT_FALSE(garmin.sendRoute(nullptr, QStringLiteral("1")));
}

TEST(GarminUnitTest, AWaitEndsWhileTheUnitKeepsSendingOtherPackets)
{
    Pty pty;
    auto port = std::make_shared<Serial>();
    // This assertion stands before the thread starts on purpose. Returning from the test with a
    // thread that has not been joined would terminate the whole program.
    ASSERT_TRUE(port->openPort(pty.path(), 9600, false, false));
    // Atomic because the test thread sets it while the chatter thread reads it.
    std::atomic<bool> stop { false };
    // A unit that never stops talking about something else.
    std::thread chatter([&] {
        const std::string nak = FakeGarminUnit::frame(Pid_Nak_Byte, std::string("\x0A\x00", 2));
        while (!stop) {
            // Writing only when poll() reports room, and waiting at most 20 ms for it, brings the
            // loop back to stop once nobody reads the pty. A write that blocked would keep join()
            // waiting.
            pollfd p { pty.master(), POLLOUT, 0 };
            if (::poll(&p, 1, 20) > 0)
                (void)::write(pty.master(), nak.data(), nak.size());
        }
    });
    Garmin garmin;
    garmin.setPort(port, pty.path(), QStringLiteral("9600"));
    // Bytes keep arriving, so a time-out on a single read does not end the wait. Only the bound of
    // 300 ms on the whole wait can.
    garmin.setLinkTimes(0ms, 300ms, 0ms);
    // EXPECT and not ASSERT, since stop and join() must be reached even when the check fails.
    EXPECT_EQ(garmin.getResponse(Pid_Ack_Byte, Pid_Ack_Byte, nullptr), std::nullopt);
    stop = true;
    chatter.join();
}

TEST(GarminUnitTest, InitializeSetsUpTheReceiverForItsRate)
{
    struct Case {
        const char* rate;
        std::string sentences;
    };
    // Only one field follows the rate: 5 for 19200, 4 for 9600 and 3 for 4800. The checksum is the
    // XOR of the characters, so it moves along: from '5' to '4' one bit flips and 52 becomes 53,
    // and from '5' to '3' the difference is 06, giving 54. The second sentence is the same for
    // each rate.
    const std::vector<Case> cases = {
        {"19200", "$PGRMC,A,0,100,0,0,0,0,0,A,5,1,1,1*52\r\n$PGRMO,,3*74\r\n"},
        {"9600", "$PGRMC,A,0,100,0,0,0,0,0,A,4,1,1,1*53\r\n$PGRMO,,3*74\r\n"},
        {"4800", "$PGRMC,A,0,100,0,0,0,0,0,A,3,1,1,1*54\r\n$PGRMO,,3*74\r\n"},
    };
    for (const Case& c : cases) {
        Pty pty;
        Serial port;
        ASSERT_TRUE(port.openPort(pty.path(), QString::fromLatin1(c.rate), false, false));
        garminReceiverOpened(port, pty.path(), QString::fromLatin1(c.rate));
        EXPECT_EQ(pty.receive(c.sentences.size()), c.sentences) << c.rate;
        EXPECT_TRUE(port.isOpen()); // the connection's port stays open
    }
}

TEST(GarminUnitTest, AFailedRecordEndsTheTransferAndKeepsWhatCameBefore)
{
    // A damaged second waypoint: the first stays delivered, the transfer reports NO.
    FakeGarminUnit::Script damaged = marineUnit();
    // At 40 bytes the record still holds the latitude at 24 and the longitude at 28, yet it must
    // be refused as a whole and not delivered with a position alone.
    damaged.waypoints[1].data.resize(40);
    {
        Rig rig(damaged);
        EXPECT_FALSE(rig.garmin.receiveWaypoints());
        ASSERT_EQ(rig.lists.waypoints.size(), 1u);
        EXPECT_EQ(rig.lists.waypoints[0].name, QStringLiteral("MOORING-12"));
        EXPECT_EQ(rig.garmin.serialPort(), nullptr);
    }
    // A unit that takes the first waypoint and not the second: no completion packet is sent.
    FakeGarminUnit::Script refusing = marineUnit();
    // The unit acknowledges one waypoint and then stays silent on the next, so the failure comes
    // from a missing answer and not from a broken link.
    refusing.acknowledgedWaypoints = 1;
    Rig rig(refusing);
    rig.garmin.setLinkTimes(1000ms, Garmin::kWaitBound, 0ms);
    rig.lists.toSend = {waypointAt(QStringLiteral("One"), 1.0, 1.0),
                           waypointAt(QStringLiteral("Two"), 2.0, 2.0),
                           waypointAt(QStringLiteral("Three"), 3.0, 3.0)};
    EXPECT_FALSE(rig.garmin.sendWaypoints());
    EXPECT_EQ(rig.unit.received(Pid_Wpt_Data).size(), 2u); // the third is not tried
    // A completion would tell the unit that the announced records had arrived, so a broken-off
    // send must end without one.
    EXPECT_TRUE(rig.unit.received(Pid_Xfer_Cmplt).empty());
}

TEST(GarminUnitTest, AWaypointWithoutAPositionIsLeftOutAndTheRestStillComes)
{
    FakeGarminUnit::Script noFix = marineUnit();
    // A reference into the script, so the bytes are changed in place before the rig is built from
    // it.
    std::string& record = noFix.waypoints[1].data;
    for (int at : {24, 28}) // the D108 latitude and longitude
        for (int b = 0; b < 4; ++b)
            record[std::size_t(at + b)] = char((std::uint32_t(test::kUnitNoFix) >> (8 * b)) & 0xFF);
    Rig rig(noFix);
    // Unlike a damaged record, one without a position does not fail the transfer: it is passed
    // over, and the third waypoint becomes the second in the list.
    EXPECT_TRUE(rig.garmin.receiveWaypoints());
    ASSERT_EQ(rig.lists.waypoints.size(), 2u);
    EXPECT_EQ(rig.lists.waypoints[0].name, QStringLiteral("MOORING-12"));
    EXPECT_EQ(rig.lists.waypoints[1].name, QStringLiteral("FUEL-D"));
}

} // namespace garmin_unit_test
