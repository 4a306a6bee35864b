// The GPS output's generated sentences: the autopilot set for a goto of our own and the
// route for the server's clients (their texts), then the pass over pseudo-terminal ports with a
// clock of the test's own, the placeholders of autopilot-only, a goto from the receiver, the
// server alone with a socat client, and the repeat port written from two threads at once.

#include "GPSTestSupport.h"

#include "core/NavMath.h"
#include "navinput/AutopilotSentences.h"
#include "navinput/TCPConnectionModel.h"
#include "navinput/net/NetTestSupport.h"
#include "platform/Format.h"
#include "platform/Process.h"
#include "support/FakePreferences.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

namespace gps_autopilot_test {

using namespace marlix;
using namespace marlix::test;
using namespace std::chrono_literals;

namespace {

// 2026-12-14 12:34:56 UTC.
const std::chrono::system_clock::time_point kStart
    = std::chrono::sys_days { std::chrono::year { 2026 } / 12 / 14 } + 12h + 34min + 56s;

// A goto to "HOME/2" at 33.5 S 151.2 E, started due south of it, with the palette's figures.
AutopilotSnapshot gotoSnapshot()
{
    AutopilotSnapshot s;
    AutopilotSnapshot::Goto g;
    g.name = QStringLiteral("HOME/2");
    g.position = QPointF(151.2, -33.5);
    g.start = QPointF(151.2, -34.0);
    g.origin = QStringLiteral("ORIG");
    s.gotoWaypoint = g;
    s.crossTrack = -0.125f;
    s.distance = 1.5f;
    s.bearing = 5.0f;
    s.vmg = 4.3f;
    s.variation = 2.0f;
    return s;
}

// The goto's set for gotoSnapshot() at kStart without speed and course.
const std::vector<std::string> kGotoSet {
    "$GPXTE,A,A,0.125,R,N",
    "$GPBOD,000.0,T,358.0,M,HOME-2,ORIG",
    "$GPWPL,3330.000,S,15112.000,E,HOME-2",
    "$GPBWC,123456,3330.000,S,15112.000,E,005.0,T,003.0,M,1.50,N,HOME-2",
    "$GPRMB,A,0.125,R,ORIG,HOME-2,3330.000,S,15112.000,E,1.50,005.0,4.3,V",
    "$GPAPB,A,A,0.125,R,N,V,V,000.0,T,HOME-2,005.0,T,005.0,T",
    "$PSILTBS,0.00,N",
};

std::string withChecksums(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += NMEA::withChecksum(t);
    return out;
}

// A route of `n` points "P1" ... one minute of latitude apart; `without` has no position.
AutopilotSnapshot::Route route(std::size_t n, std::size_t without = SIZE_MAX)
{
    AutopilotSnapshot::Route r;
    r.name = QStringLiteral("Out/Back");
    for (std::size_t i = 0; i < n; ++i) {
        AutopilotSnapshot::RoutePoint p;
        p.name = QStringLiteral("P%1").arg(i + 1);
        if (i != without)
            p.position = QPointF(-4.0, 50.0 + double(i) / 60.0);
        r.points.push_back(p);
    }
    return r;
}

const std::string kGGA = NMEA::withChecksum("$GPGGA,123456,3330.000,S,15100.000,E,1,08,1.0,10.0,M,20.0,M,,");

// The goto's set a pass sends right after the fix `line`: its figures are that fix's.
std::vector<std::string> setAfter(const std::string& line, AutopilotSnapshot s = gotoSnapshot())
{
    const std::optional<AutopilotSnapshot::Fix> fix = GPSController::positionFix(line);
    EXPECT_TRUE(fix) << line;
    if (fix)
        AutopilotSentences::follow(s, *fix);
    return AutopilotSentences::forGoto(s, kStart);
}

bool peerThere(const char* name)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << name << " is missing";
    return false;
}

} // namespace

// ---- the texts ----

TEST(AutopilotSentences, TheGotoSetFollowsTheSampleValues)
{
    GPSRig rig({}); // for the GPS input's own sentence table
    AutopilotSnapshot s = gotoSnapshot();
    EXPECT_EQ(AutopilotSentences::forGoto(s, kStart), kGotoSet);

    // Every one passes our codec's checksum test and carries the fields NMEA 0183 gives it.
    const std::map<std::string, std::size_t> kFields { { "XTE", 6 }, { "VTG", 9 }, { "BOD", 7 }, { "WPL", 6 },
        { "BWC", 13 }, { "RMB", 14 }, { "APB", 15 } };
    s.sog = 5.5f;
    s.cog = 54.7f;
    for (const std::string& text : AutopilotSentences::forGoto(s, kStart)) {
        std::string buffer = NMEA::withChecksum(text) + '\0';
        ASSERT_TRUE(NMEA::checkSumValid(buffer, false)) << text;
        const std::string id = NMEA::command(buffer).value_or("");
        if (NMEA::prefix(buffer) == "P")
            continue; // proprietary
        EXPECT_EQ(NMEA::count(buffer), kFields.at(id)) << text;
        const NMEA* row = NMEA::nmeaWithData(buffer, &rig.gps.nmeaDictionary());
        ASSERT_NE(row, nullptr) << text;
        EXPECT_TRUE(row->accepts(buffer)) << text;
    }
    for (const std::string& text : AutopilotSentences::placeholders()) {
        std::string buffer = NMEA::withChecksum(text) + '\0';
        ASSERT_TRUE(NMEA::checkSumValid(buffer, false));
        EXPECT_EQ(NMEA::count(buffer), kFields.at(NMEA::command(buffer).value_or("")));
    }
}

TEST(AutopilotSentences, VariationsOfTheGoto)
{
    struct Case {
        const char* what;
        std::function<void(AutopilotSnapshot&)> change;
        std::size_t count; // sentences; 0: none
        std::size_t index; // the one to look at
        std::string expected;
    };
    const std::vector<Case> cases {
        { "speed and course known: VTG second, in km/h with 1.8533", [](AutopilotSnapshot& s) { s.sog = 5.5f; s.cog = 54.7f; },
            8, 1, "$GPVTG,054.7,T,052.7,M,5.5,N,10.2,K" },
        { "speed missing: seven", [](AutopilotSnapshot& s) { s.cog = 54.7f; }, 7, 1, kGotoSet[1] },
        { "course missing: seven", [](AutopilotSnapshot& s) { s.sog = 5.5f; }, 7, 1, kGotoSet[1] },
        { "a cross-track to the right steers left", [](AutopilotSnapshot& s) { s.crossTrack = 0.125f; },
            7, 0, "$GPXTE,A,A,0.125,L,N" },
        { "arrival", [](AutopilotSnapshot& s) { s.gotoWaypoint->arrival = true; }, 7, 5,
            "$GPAPB,A,A,0.125,R,N,A,V,000.0,T,HOME-2,005.0,T,005.0,T" },
        { "no origin", [](AutopilotSnapshot& s) { s.gotoWaypoint->origin.clear(); }, 7, 1,
            "$GPBOD,000.0,T,358.0,M,HOME-2," },
        { "north-west, and minutes that round up to 60 carry", [](AutopilotSnapshot& s) {
              s.gotoWaypoint->position = QPointF(-4.99999999, 49.9999999); }, 7, 2, "$GPWPL,5000.000,N,00500.000,W,HOME-2" },
        { "the tack speed", [](AutopilotSnapshot& s) { s.tack1Speed = 6.125f; }, 7, 6, "$PSILTBS,6.12,N" },
        { "a goto from the receiver: nothing", [](AutopilotSnapshot& s) { s.gotoWaypoint->fromGPS = true; }, 0, 0, "" },
        { "the waypoint without position: nothing",
            [](AutopilotSnapshot& s) { s.gotoWaypoint->position = noPosition<QPointF>(); }, 0, 0, "" },
        { "the start unknown: nothing", [](AutopilotSnapshot& s) { s.gotoWaypoint->start = noPosition<QPointF>(); }, 0, 0, "" },
        { "no goto: nothing", [](AutopilotSnapshot& s) { s.gotoWaypoint.reset(); }, 0, 0, "" },
    };
    for (const Case& c : cases) {
        AutopilotSnapshot s = gotoSnapshot();
        c.change(s);
        const std::vector<std::string> set = AutopilotSentences::forGoto(s, kStart);
        ASSERT_EQ(set.size(), c.count) << c.what;
        if (c.count) {
            EXPECT_EQ(set[c.index], c.expected) << c.what;
        }
    }
}

TEST(AutopilotSentences, TheRouteGoesFiveNamesToAnRTE)
{
    const std::vector<std::string> twelve = AutopilotSentences::forRoute(route(12, 3));
    ASSERT_EQ(twelve.size(), 11u + 3u); // P4 has no position: no WPL, but it is named
    EXPECT_EQ(twelve[0], "$GPWPL,5000.000,N,00400.000,W,P1");
    EXPECT_EQ(twelve[3], "$GPWPL,5004.000,N,00400.000,W,P5");
    EXPECT_EQ(twelve[11], "$GPRTE,3,1,c,Out-Back,P1,P2,P3,P4,P5");
    EXPECT_EQ(twelve[12], "$GPRTE,3,2,c,Out-Back,P6,P7,P8,P9,P10");
    EXPECT_EQ(twelve[13], "$GPRTE,3,3,c,Out-Back,P11,P12");

    const std::vector<std::string> ten = AutopilotSentences::forRoute(route(10));
    ASSERT_EQ(ten.size(), 10u + 2u);
    EXPECT_EQ(ten[10], "$GPRTE,2,1,c,Out-Back,P1,P2,P3,P4,P5");
    EXPECT_EQ(ten[11], "$GPRTE,2,2,c,Out-Back,P6,P7,P8,P9,P10");

    EXPECT_TRUE(AutopilotSentences::forRoute(route(0)).empty());
}

// ---- the pass over the ports ----

namespace {

// A GPS port and a repeat port of its own (or none), the reader turned by the test, the
// test's clock, and the snapshot the links hand the pass.
struct AutopilotRig {
    Pty gpsPty;
    Pty repeatPty;
    GPSRig rig;
    // Two seconds before the goto set's time: the first pass comes 2 s after connecting.
    std::chrono::system_clock::time_point now = kStart - 2s;
    AutopilotSnapshot snapshot;
    FakePreferences preferences;

    explicit AutopilotRig(bool repeatPort)
        : rig(repeatPort ? QStringList { gpsPty.path(), repeatPty.path() } : QStringList { gpsPty.path() })
    {
        if (repeatPort) {
            rig.settings.repeatButton()->setChecked(true);
            rig.settings.repeatPortComboBox()->setCurrentIndex(1);
            rig.settings.repeatRateComboBox()->setCurrentIndex(1);
        }
        EXPECT_TRUE(rig.settings.getGPSSettingsSelection());
        preferences.variation = 2.0f;
        rig.gps.setPreferences(&preferences);
        rig.gps.setClock([this] { return now; });
        GPSLinks links = rig.gps.links();
        links.autopilotSnapshot = [this] { return snapshot; };
        links.runsOwnGoto = [this] { return snapshot.gotoWaypoint && !snapshot.gotoWaypoint->fromGPS; };
        rig.gps.setLinks(std::move(links));
        rig.gps.onGPSConnect();
        rig.step();
        EXPECT_TRUE(rig.gps.hasConnection());
        EXPECT_EQ(rig.gps.hasRepeatConnection(), repeatPort);
    }

    // Plays the lines into the GPS port and turns the reader until they were handled.
    void play(const std::string& lines, std::size_t count)
    {
        const std::size_t before = rig.gps.count();
        gpsPty.send(lines);
        ASSERT_TRUE(rig.stepUntilHandled(before, count));
        MainQueue::drain();
    }

    // What reached the repeat port: exactly `expected`, and nothing after it.
    void expectRepeated(const std::string& expected)
    {
        EXPECT_EQ(repeatPty.receive(expected.size()), expected);
        EXPECT_EQ(repeatPty.receive(1, 200), "");
    }
};

} // namespace

TEST(GPSAutopilot, AGotoOfOurOwnEveryTwoSecondsOnTheRepeatPort)
{
    AutopilotRig a(true);
    a.snapshot = gotoSnapshot();

    // Before 2 s have passed: the repeat only.
    a.now += 1999ms;
    a.play(kGGA, 1);
    a.expectRepeated(kGGA);

    // The first sentence after 2 s brings the set, after its own repeat.
    a.now += 1ms;
    a.play(kGGA, 1);
    const std::string set = withChecksums(setAfter(kGGA));
    const std::string captured = a.repeatPty.receive(kGGA.size() + set.size());
    EXPECT_EQ(captured, kGGA + set);
    EXPECT_EQ(a.repeatPty.receive(1, 200), "");
    // The monitor shows each generated sentence as a note: the fix lies 10 NM west of the leg.
    EXPECT_TRUE(a.rig.monitor().contains(QStringLiteral("\n$GPXTE,A,A,10.007,R,N\n")));
    EXPECT_TRUE(a.rig.monitor().contains(QStringLiteral("\n$PSILTBS,0.00,N\n")));

    // The 2 s start again at that pass.
    a.now += 1s;
    a.play(kGGA, 1);
    a.expectRepeated(kGGA);

    // The waypoint sentence as gpsbabel reads it: the goto's name and position.
    if (!peerThere("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is missing";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("capture.nmea"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (const QByteArray& line : QByteArray::fromStdString(captured).split('\n'))
            if (line.startsWith("$GPWPL"))
                out.write(line + '\n');
    }
    const ProcessResult babel = Process::run(QStandardPaths::findExecutable(QStringLiteral("gpsbabel")),
        { QStringLiteral("-i"), QStringLiteral("nmea"), QStringLiteral("-f"), file, QStringLiteral("-o"),
            QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-") },
        ProcessOptions { {}, 30000 });
    ASSERT_TRUE(babel.ok()) << babel.errorOutput.constData();
    const QList<QByteArray> rows = babel.output.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2) << babel.output.constData();
    const QList<QByteArray> header = rows[0].trimmed().split(',');
    const QList<QByteArray> values = rows[1].trimmed().split(',');
    ASSERT_EQ(header.size(), values.size());
    std::map<QByteArray, QByteArray> row;
    for (qsizetype i = 0; i < header.size(); ++i)
        row[header[i]] = values[i];
    EXPECT_EQ(row["Name"], "\"HOME-2\"");
    EXPECT_NEAR(row["Latitude"].toDouble(), -33.5, 1e-6);
    EXPECT_NEAR(row["Longitude"].toDouble(), 151.2, 1e-6);
}

TEST(GPSAutopilot, AutopilotOnlyAndAGotoFromTheReceiver)
{
    AutopilotRig a(true);
    a.rig.settings.autopilotOnlyButton()->setChecked(true);
    const std::string gsv = NMEA::withChecksum("$GPGSV,3,1,10,03,41,050,46");
    const std::string rmc = NMEA::withChecksum("$GPRMC,123456,A,3330.000,S,15100.000,E,0.0,0.0,141226,,");
    const std::string gll = NMEA::withChecksum("$GPGLL,3330.000,S,15100.000,E,123456,A");
    const std::string placeholders = withChecksums(AutopilotSentences::placeholders());

    // No goto: GSV is not repeated, but a due pass still sends the two placeholders.
    a.now += 2s;
    a.play(gsv, 1);
    a.play(rmc + kGGA + gll, 3);
    a.now += 2s;
    a.play(gll, 1);
    a.expectRepeated(placeholders + rmc + kGGA + gll + gll + placeholders);

    // A goto taken from the receiver: its navigation sentences are repeated and nothing is
    // generated (not even the placeholders).
    a.rig.settings.autopilotOnlyButton()->setChecked(false);
    a.snapshot = gotoSnapshot();
    a.snapshot.gotoWaypoint->fromGPS = true;
    const std::string rmb = NMEA::withChecksum("$GPRMB,A,0.00,L,ORIG,P,4954.000,N,00400.000,W,6.0,0.0,5.0,V,A");
    const std::string bwc = NMEA::withChecksum("$GPBWC,123456,4954.000,N,00400.000,W,000.0,T,002.0,M,6.0,N,P");
    a.now += 2s;
    a.play(rmb + bwc, 2);
    a.expectRepeated(rmb + bwc);

    // With the receiver's goto switch on and no goto: the placeholders again.
    a.snapshot = AutopilotSnapshot {};
    GPSLinks links = a.rig.gps.links();
    links.gotoActive = [] { return true; };
    a.rig.gps.setLinks(std::move(links));
    a.now += 2s;
    a.play(kGGA, 1);
    a.expectRepeated(kGGA + placeholders);
}

TEST(GPSAutopilot, TheServerAloneGetsTheSetAndTheRoute)
{
    if (!peerThere("socat"))
        GTEST_SKIP() << "socat is missing";
    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    ASSERT_TRUE(model.createServerConnection(&delegate, text(freePort())));
    QProcess client;
    client.start(QStandardPaths::findExecutable(QStringLiteral("socat")),
        { QStringLiteral("-u"), QStringLiteral("TCP:127.0.0.1:%1").arg(model.serverPort()), QStringLiteral("STDOUT") });
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return model.clientsConnected() == 1; }));

    AutopilotRig a(false);
    GPSLinks links = a.rig.gps.links();
    links.serverSendsGPS = [&model] { return model.serverConnected() && model.serverTransmitGPS(); };
    links.serverLimitToProcessed = [&model] { return model.serverLimitToProcessed(); };
    links.serverWrite = [&model](std::string_view line) { model.writeNMEASentence(line); };
    a.rig.gps.setLinks(std::move(links));
    a.snapshot = gotoSnapshot();
    a.snapshot.route = route(12);

    a.now += 2s;
    a.play(kGGA, 1);
    // The received line's echo, the set, the route's WPL and three RTE, all with checksum and CR LF.
    const QByteArray expected = QByteArray::fromStdString(
        kGGA + withChecksums(setAfter(kGGA)) + withChecksums(AutopilotSentences::forRoute(route(12))));
    QByteArray got;
    ASSERT_TRUE(spinUntil([&] {
        got += client.readAllStandardOutput();
        return got.size() >= expected.size();
    })) << got.constData();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.count("$GPRTE,3,"), 3);
    // Nothing went to a port, so nothing to the monitor.
    MainQueue::drain();
    EXPECT_FALSE(a.rig.monitor().contains(QStringLiteral("$GPXTE")));

    client.kill();
    client.waitForFinished();
    model.closeServerConnection();
}

// TCP/IP input repeats on the main thread while the reader thread writes the set: every line
// on the repeat port is one whole sentence with a valid checksum.
TEST(GPSAutopilot, TwoThreadsWritingTheRepeatPortNeverSplitASentence)
{
    Pty gpsPty, repeatPty;
    GPSRig rig({ gpsPty.path(), repeatPty.path() });
    ASSERT_TRUE(rig.repeatToSecondPort());
    // Every reading of this clock is 3 s after the last: each sentence on either thread is
    // followed by a pass (the two threads' passes then take turns).
    auto ticks = std::make_shared<std::atomic<long long>>(0);
    rig.gps.setClock([ticks] { return kStart + std::chrono::seconds(3 * ticks->fetch_add(1)); });
    const AutopilotSnapshot snapshot = gotoSnapshot();
    GPSLinks links = rig.gps.links();
    links.autopilotSnapshot = [snapshot] { return snapshot; };
    rig.gps.setLinks(std::move(links));

    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection() && rig.gps.hasRepeatConnection(); }));

    // The repeat port's far end, read all along so no write waits on a full terminal buffer;
    // once the port is closed (and `stop` set) it reads what is left and then the hang-up.
    std::atomic<bool> stop { false };
    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        for (;;) {
            pollfd p { repeatPty.master(), POLLIN, 0 };
            if (::poll(&p, 1, 50) < 0)
                break;
            if (p.revents == 0)
                continue;
            const ssize_t n = ::read(repeatPty.master(), buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, std::size_t(n));
            else if (stop.load())
                break;
        }
    });
    const std::string rmc = NMEA::withChecksum("$GPRMC,123456,A,3330.000,S,15100.000,E,0.0,0.0,141226,,");
    constexpr int kTurns = 500;
    const auto handledGGA = [&] {
        const auto calls = rig.gps.calls();
        return std::count_if(calls.begin(), calls.end(), [](const RecordingGPS::Call& c) { return c.handler == "GGA"; });
    };
    for (int i = 0; i < kTurns; ++i) {
        // A few lines ahead of the handlers at most, so writing to the reader's port never
        // blocks this thread.
        ASSERT_TRUE(spinUntil([&] { return handledGGA() + 8 > i; }));
        gpsPty.send(kGGA);
        rig.gps.setRawSentenceFromTCPIP(rmc);
        MainQueue::drain();
    }
    ASSERT_TRUE(spinUntil([&] { return rig.gps.count() >= 2 * kTurns; }));
    rig.gps.stopReader(); // joined, its ports closed: every write is in the terminal's buffer
    stop.store(true);
    drain.join();

    std::size_t generated = 0, repeated = 0;
    std::size_t start = 0;
    while (start < received.size()) {
        const std::size_t end = received.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line cut short at the end";
        std::string line = received.substr(start, end - start) + "\r\n";
        start = end + 2;
        ASSERT_EQ(line.find('$', 1), std::string::npos) << line;
        std::string buffer = line + '\0';
        ASSERT_TRUE(NMEA::checkSumValid(buffer, false)) << line;
        if (line == kGGA || line == rmc)
            ++repeated;
        else
            ++generated;
    }
    EXPECT_EQ(repeated, std::size_t(2 * kTurns));
    EXPECT_GT(generated, 0u);
}

// The main thread does not serve its queue here (a window busy for as long as the test likes):
// the reader still repeats each line, skips what autopilot-only leaves out and writes the goto's
// set from what the main thread published, and the handlers run afterwards, in order. Waiting
// for the main thread anywhere on that road would hold the repeat port silent.
TEST(GPSAutopilot, AStalledMainThreadHoldsUpNeitherTheRepeatNorTheSet)
{
    Pty gpsPty, repeatPty;
    GPSRig rig({ gpsPty.path(), repeatPty.path() });
    ASSERT_TRUE(rig.repeatToSecondPort());
    rig.settings.autopilotOnlyButton()->setChecked(true);
    auto now = std::make_shared<std::atomic<std::chrono::system_clock::time_point>>(kStart - 2s);
    rig.gps.setClock([now] { return now->load(); });
    const AutopilotSnapshot snapshot = gotoSnapshot();
    GPSLinks links = rig.gps.links();
    links.autopilotSnapshot = [snapshot] { return snapshot; };
    rig.gps.setLinks(std::move(links));
    FakePreferences preferences;
    preferences.variation = 2.0f;
    rig.gps.setPreferences(&preferences);
    rig.gps.publishAutopilotSnapshot();

    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection() && rig.gps.hasRepeatConnection(); }));
    MainQueue::drain();

    // From here on nothing serves the main queue until the repeat port has spoken.
    now->store(kStart);
    const std::string gsv = NMEA::withChecksum("$GPGSV,3,1,10,03,41,050,46");
    gpsPty.send(gsv + kGGA + kGGA);
    const std::string expected = withChecksums(kGotoSet) + kGGA + kGGA;
    EXPECT_EQ(repeatPty.receive(expected.size(), 20000), expected);
    EXPECT_EQ(rig.gps.count(), 0u);

    // The window catches up: every line reached its handler, in order, on the main thread.
    ASSERT_TRUE(spinUntil([&] { return rig.gps.count() >= 3; }));
    EXPECT_EQ(rig.gps.handlers(), (std::vector<std::string> { "GSV", "GGA", "GGA" }));
    for (const RecordingGPS::Call& call : rig.gps.calls())
        EXPECT_TRUE(call.onMainThread);
    rig.gps.stopReader();
}

namespace {

// Cross-track distances (NM) of fixes from the great circle start -> end as GeographicLib gives
// them on WGS84: GeodSolve's azimuths and distances from the start, put through the spherical
// relation on the mean radius. Empty when GeodSolve could not run.
std::vector<double> geodCrossTrack(QPointF start, QPointF end, const std::vector<QPointF>& fixes)
{
    QByteArray input;
    const auto line = [&input](QPointF from, QPointF to) {
        input += QByteArray::number(from.y(), 'f', 12) + ' ' + QByteArray::number(from.x(), 'f', 12) + ' '
            + QByteArray::number(to.y(), 'f', 12) + ' ' + QByteArray::number(to.x(), 'f', 12) + '\n';
    };
    line(start, end);
    for (const QPointF& f : fixes)
        line(start, f);
    const ProcessResult r = Process::run(QStringLiteral("GeodSolve"), { QStringLiteral("-i"), QStringLiteral("-p"),
        QStringLiteral("9") }, ProcessOptions { input, 30000 });
    std::vector<double> out;
    if (!r.ok())
        return out;
    constexpr double kRadius = 6371008.8;
    constexpr double kRad = M_PI / 180.0;
    const QList<QByteArray> rows = r.output.trimmed().split('\n');
    const double legAzimuth = rows[0].simplified().split(' ')[0].toDouble();
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> f = rows[i].simplified().split(' ');
        const double azimuth = f[0].toDouble();
        const double metres = f[2].toDouble();
        out.push_back(std::asin(std::sin(metres / kRadius) * std::sin((azimuth - legAzimuth) * kRad)) * kRadius / 1852.0);
    }
    return out;
}

// The cross-track field of a generated sentence, signed as NavMath has it (right of the leg
// positive: the letter L, steer left).
std::optional<double> crossTrackOf(const std::string& text, int valueField, int letterField)
{
    std::string buffer = text + '\0';
    const std::optional<std::string> value = NMEA::parse(buffer, std::uint32_t(valueField));
    const std::optional<std::string> letter = NMEA::parse(buffer, std::uint32_t(letterField));
    if (!value || !letter || value->empty() || letter->empty())
        return std::nullopt;
    return std::stod(*value) * ((*letter)[0] == 'L' ? 1.0 : -1.0);
}

} // namespace

// Fixes that leave the leg, each followed by a pass: XTE, RMB and APB carry the cross-track of
// the very fix they follow (the palette's figure lagged two fixes behind), within 0.5 % of
// GeographicLib's for that fix.
TEST(GPSAutopilot, TheSetCarriesTheCrossTrackOfTheFixItFollows)
{
    AutopilotRig a(true);
    AutopilotSnapshot::Goto g;
    g.name = QStringLiteral("NORTH");
    g.start = QPointF(-4.0, 50.0);
    g.position = QPointF(-4.0, 50.5);
    a.snapshot.gotoWaypoint = g;

    std::vector<QPointF> fixes;
    std::vector<double> ours;
    std::vector<std::map<std::string, double>> sent;
    for (int k = 1; k <= 6; ++k) {
        // Northward at 0.0003 deg a fix, and away east of the leg at 0.6' of longitude a fix.
        const double latMinutes = 6.0 + 0.018 * k;
        const double lonMinutes = 60.0 * 4.0 - 0.6 * k; // west
        const std::string rmc = NMEA::withChecksum(format("$GPRMC,1234%02d,A,50%06.3f,N,%03d%06.3f,W,6.0,080.0,141226,,",
            10 + k, latMinutes, int(lonMinutes) / 60, std::fmod(lonMinutes, 60.0)));
        // As the receiver's text reads, in single precision.
        const QPointF fix(double(-float(lonMinutes / 60.0)), double(float(50.0 + latMinutes / 60.0)));
        fixes.push_back(fix);
        ours.push_back(NavMath::crossTrackFromPoint(NavPoint { fix.x(), fix.y() }, NavPoint { -4.0, 50.5 },
            NavPoint { -4.0, 50.0 }));

        a.now += 2s;
        a.play(rmc, 1);
        std::map<std::string, double> xte;
        // The fix's repeat, then the set up to the end of its last sentence.
        std::string got;
        while (got.find("$PSILTBS") == std::string::npos || got.back() != '\n') {
            const std::string more = a.repeatPty.receive(1, kHangBoundMs);
            ASSERT_FALSE(more.empty()) << got;
            got += more;
        }
        ASSERT_EQ(got.rfind(rmc, 0), 0u) << got;
        for (const QByteArray& line : QByteArray::fromStdString(got).split('\n')) {
            const std::string text = line.trimmed().toStdString();
            if (text.rfind("$GPXTE", 0) == 0)
                xte["XTE"] = crossTrackOf(text, 3, 4).value_or(NAN);
            else if (text.rfind("$GPRMB", 0) == 0)
                xte["RMB"] = crossTrackOf(text, 2, 3).value_or(NAN);
            else if (text.rfind("$GPAPB", 0) == 0)
                xte["APB"] = crossTrackOf(text, 3, 4).value_or(NAN);
        }
        sent.push_back(xte);
    }
    const std::vector<double> geod = geodCrossTrack(QPointF(-4.0, 50.0), QPointF(-4.0, 50.5), fixes);
    if (geod.empty() && !peerThere("GeodSolve"))
        GTEST_SKIP() << "GeodSolve is missing";
    ASSERT_EQ(geod.size(), fixes.size());
    for (std::size_t k = 0; k < fixes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "fix " << k + 1);
        for (const char* sentence : { "XTE", "RMB", "APB" }) {
            ASSERT_EQ(sent[k].count(sentence), 1u) << sentence;
            // The fix's own figure, to the three decimals written.
            EXPECT_NEAR(sent[k].at(sentence), ours[k], 0.0005 + 1e-9) << sentence;
            EXPECT_NEAR(sent[k].at(sentence), geod[k], std::fabs(geod[k]) * 0.005) << sentence;
        }
        // East of a northward leg: right of it, steer left.
        EXPECT_GT(sent[k].at("XTE"), 0.0);
    }
}

} // namespace gps_autopilot_test
