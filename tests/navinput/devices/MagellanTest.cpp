/*
 * Runs Magellan transfers against a fake unit and checks both what reaches the lists and which
 * sentences the host sent. Two of the tests let gpsbabel do the same job first, and small decoders
 * bring its CSV and the sent waypoint sentences into one form to compare by index. A session opens
 * with VERSION, then HANDON, and closes with HANDOFF. Where HANDOFF must close the log, the test
 * waits for that line before it reads the whole log.
 */
#include "DeviceLists.h"
#include "FakeMagellan.h"

#include "navinput/devices/Magellan.h"

#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "core/NoPosition.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>

#include <cmath>
#include <memory>
#include <vector>

namespace magellan_test {

using namespace marlix;
using marlix::test::FakeMagellan;
using marlix::test::FakeUnit;
using marlix::test::Lists;
using marlix::test::waypointAt;

namespace {

// Degrees and minutes run together, two digits of degrees for a latitude and three for a
// longitude: 4807.038 is 48 + 7.038 / 60 = 48.1173. The second record lies south and west, so both
// signs are tested, and its description is empty.
const std::vector<std::string> kUnitWaypoints = {
    "$PMGNWPL,4807.038,N,01131.000,E,0000000,M,DOCK,Harbour entry,a",
    "$PMGNWPL,1230.500,S,04515.250,W,0000010,M,REEF,,a",
};
// The points lie half a minute of arc apart. Their times are a minute apart, but the dates our
// class delivers do not come from them.
const std::vector<std::string> kUnitTracks = {
    "$PMGNTRK,4807.038,N,01131.000,E,00035,M,120000.00,A,,140709",
    "$PMGNTRK,4807.538,N,01131.500,E,00035,M,120100.00,A,,140709",
    "$PMGNTRK,4808.038,N,01132.000,E,00035,M,120200.00,A,,140709",
};

struct Rig {
    Lists lists;
    Magellan magellan;
    explicit Rig(const QString& port)
    {
        // With a null port and only a path, the class opens the connection itself for each
        // operation.
        magellan.setDelegate(&lists);
        magellan.setListReaders(lists.readers());
        magellan.setPort(nullptr, port, QStringLiteral("4800"));
    }
};

QString gpsbabel() { return Process::findExecutable(QStringLiteral("gpsbabel")); }

struct Point {
    double latitude;
    double longitude;
    QString name;
};

// gpsbabel's unicsv rows as points (its columns found by their titles).
std::vector<Point> unicsvPoints(const QByteArray& csv)
{
    std::vector<Point> out;
    const QList<QByteArray> rows = csv.trimmed().split('\n');
    if (rows.isEmpty())
        return out;
    const QList<QByteArray> titles = rows[0].trimmed().split(',');
    // A title that is not found gives -1. Without a latitude or longitude column each row is
    // skipped and the result is empty, while a missing name column only leaves the names blank.
    const qsizetype lat = titles.indexOf("Latitude"), lon = titles.indexOf("Longitude"), name = titles.indexOf("Name");
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // Rows are cut at each comma without regard to quotes, so the records used here must not
        // have commas in their texts.
        const QList<QByteArray> cells = rows[i].trimmed().split(',');
        if (lat < 0 || lon < 0 || cells.size() <= qMax(lat, lon))
            continue;
        out.push_back({cells[lat].toDouble(), cells[lon].toDouble(),
                       name >= 0 && name < cells.size() ? QString::fromLatin1(cells[name]).remove('"') : QString()});
    }
    return out;
}

// A host "$PMGNWPL" decoded: position, name, description.
struct SentWaypoint {
    double latitude;
    double longitude;
    std::string name;
    std::string description;
};

// degreeDigits is 2 for a latitude and 3 for a longitude. "04515.250" with "W" and 3 gives 45 +
// 15.25 / 60 = 45.254167, returned as -45.254167. The value must have digits on both sides of the
// cut, because std::stod throws on an empty text.
double nmeaDegrees(const std::string& value, const std::string& hemisphere, int degreeDigits)
{
    const double degrees = std::stod(value.substr(0, std::size_t(degreeDigits)));
    const double minutes = std::stod(value.substr(std::size_t(degreeDigits)));
    const double d = degrees + minutes / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

std::vector<SentWaypoint> sentWaypoints(const FakeUnit& unit)
{
    std::vector<SentWaypoint> out;
    for (const std::string& line : unit.linesStarting("$PMGNWPL")) {
        // The checksum after the asterisk is cut off first, or it would become part of the last
        // field.
        const std::string body = line.substr(0, line.find('*'));
        std::vector<std::string> f;
        // For the last field comma is npos, and the oversized length makes substr() take the rest
        // of the line. The loop therefore stores that field before it leaves, and an empty field
        // is kept as an empty string.
        for (std::size_t from = 0;;) {
            const std::size_t comma = body.find(',', from);
            f.push_back(body.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        // Field 0 is the sentence name, the position takes 1 to 4, the name is 7 and the
        // description 8, so nine fields are the least that can be read.
        if (f.size() >= 9)
            out.push_back({nmeaDegrees(f[1], f[2], 2), nmeaDegrees(f[3], f[4], 3), f[7], f[8]});
    }
    return out;
}

} // namespace

TEST(MagellanTest, ReceivedWaypointsAndTrackPointsMatchWhatGpsbabelReadsFromTheSameUnit)
{
    const QString babel = gpsbabel();
    for (const bool tracks : {false, true}) {
        SCOPED_TRACE(tracks ? "tracks" : "waypoints");
        std::vector<Point> expected;
        {
            // gpsbabel gets a fake of its own, gone at the end of this block, so its sentences do
            // not mix with those our class sends.
            FakeMagellan fake(kUnitWaypoints, kUnitTracks);
            QStringList args {"-i", "magellan", "-f", fake.path(), "-o", "unicsv", "-F", "-"};
            if (tracks)
                args.prepend("-t");
            const ProcessResult r = Process::run(babel, args, {{}, 30000});
            if (test::peerMissing(r, "gpsbabel"))
                GTEST_SKIP() << "gpsbabel is not installed";
            ASSERT_EQ(r.exitCode, 0) << r.errorOutput.constData();
            expected = unicsvPoints(r.output);
            ASSERT_EQ(expected.size(), tracks ? kUnitTracks.size() : kUnitWaypoints.size());
            // gpsbabel takes the unit over with a HANDOFF before anything else.
            ASSERT_FALSE(fake.unit().lines().empty());
            // rfind() with position 0 can match only at the start, so this tests the beginning of
            // the line and leaves the checksum open.
            EXPECT_EQ(fake.unit().lines().front().rfind("$PMGNCMD,HANDOFF", 0), 0u);
        }
        FakeMagellan fake(kUnitWaypoints, kUnitTracks);
        Rig rig(fake.path());
        ASSERT_TRUE(tracks ? rig.magellan.receiveTracks() : rig.magellan.receiveWaypoints());
        if (tracks) {
            ASSERT_EQ(rig.lists.tracks.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(rig.lists.tracks[i].position.y(), expected[i].latitude, 1e-5);
                EXPECT_NEAR(rig.lists.tracks[i].position.x(), expected[i].longitude, 1e-5);
                // Dated backwards from 1970 + 99999 s in the unit's order.
                EXPECT_EQ(rig.lists.tracks[i].date, QDateTime::fromSecsSinceEpoch(99999 - qint64(i), QTimeZone::utc()));
            }
            EXPECT_EQ(rig.lists.sorted, 1);
        } else {
            ASSERT_EQ(rig.lists.waypoints.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(rig.lists.waypoints[i].position.y(), expected[i].latitude, 1e-5);
                EXPECT_NEAR(rig.lists.waypoints[i].position.x(), expected[i].longitude, 1e-5);
                EXPECT_EQ(rig.lists.waypoints[i].name, expected[i].name);
            }
            EXPECT_EQ(rig.lists.waypoints[0].description, QStringLiteral("Harbour entry"));
        }
        // Every record and the end were acknowledged with their checksums; HANDON came before
        // the request and HANDOFF last.
        ASSERT_TRUE(fake.unit().waitForLine(FakeUnit::sentence("$PMGNCMD,HANDOFF")));
        const auto acks = fake.unit().linesStarting("$PMGNCSM");
        // One more than the records because END is acknowledged too: three for the waypoints, four
        // for the tracks.
        EXPECT_EQ(acks.size(), (tracks ? kUnitTracks.size() : kUnitWaypoints.size()) + 1);
        // The acknowledgement carries the checksum of the sentence it answers and then, like other
        // sentences, its own checksum at the end.
        EXPECT_EQ(acks.back(), FakeUnit::sentence("$PMGNCSM," + FakeUnit::checksumOf(FakeUnit::sentence("$PMGNCMD,END"))));
        const auto lines = fake.unit().lines();
        EXPECT_EQ(lines[0], FakeUnit::sentence("$PMGNCMD,VERSION"));
        EXPECT_EQ(lines[1], FakeUnit::sentence("$PMGNCMD,HANDON"));
        EXPECT_EQ(lines.back(), FakeUnit::sentence("$PMGNCMD,HANDOFF"));
    }
}

TEST(MagellanTest, SentWaypointsDecodeToWhatGpsbabelSends)
{
    const QString babel = gpsbabel();
    const QByteArray gpx = R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="48.1173" lon="11.516667"><name>DOCK</name><desc>HARBOUR ENTRY</desc></wpt>
<wpt lat="-12.508333" lon="-45.254167"><name>REEF</name><desc>SHALLOW</desc></wpt>
</gpx>
)";
    const QString file = QDir::temp().filePath(QStringLiteral("marlix-magellan-send.gpx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gpx);
    }
    std::vector<SentWaypoint> byBabel;
    {
        FakeMagellan fake({}, {});
        const ProcessResult r =
            Process::run(babel, {"-i", "gpx", "-f", file, "-o", "magellan", "-F", fake.path()}, {{}, 30000});
        // Removed before the first check that can leave the test, so neither a skip nor a failure
        // leaves the file behind.
        QFile::remove(file);
        if (test::peerMissing(r, "gpsbabel"))
            GTEST_SKIP() << "gpsbabel is not installed";
        ASSERT_EQ(r.exitCode, 0) << r.errorOutput.constData();
        byBabel = sentWaypoints(fake.unit());
    }
    ASSERT_EQ(byBabel.size(), 2u);

    FakeMagellan fake({}, {});
    Rig rig(fake.path());
    // The same places as in the GPX, but in mixed case, so the equal names and descriptions below
    // depend on our class writing capitals.
    rig.lists.toSend = {waypointAt("Dock", 48.1173, 11.516667, "Harbour entry"),
                        waypointAt("Reef", -12.508333, -45.254167, "Shallow")};
    ASSERT_TRUE(rig.magellan.sendWaypoints());
    const std::vector<SentWaypoint> ours = sentWaypoints(fake.unit());
    ASSERT_EQ(ours.size(), byBabel.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The last digit of a sentence is 0.001 minute, about 0.000017 degree, so the tolerance
        // covers a different rounding by a few such steps.
        EXPECT_NEAR(ours[i].latitude, byBabel[i].latitude, 1e-4); // 0.001' of arc
        EXPECT_NEAR(ours[i].longitude, byBabel[i].longitude, 1e-4);
        EXPECT_EQ(ours[i].name, byBabel[i].name);
        EXPECT_EQ(ours[i].description, byBabel[i].description);
    }
}

TEST(MagellanTest, WaypointSentenceFitsNameDescriptionAndHemispheres)
{
    FakeMagellan fake({}, {});
    Rig rig(fake.path());
    rig.lists.toSend = {waypointAt("Fuel dock 2", -12.5, -45.25, "Diesel & petrol"),
                        // Not sent: no position, and a name that formats to nothing.
                        waypointAt("Nowhere", kNoPosition, kNoPosition), waypointAt("", 10, 10)};
    // Success although two of the three waypoints are left out: skipping one is not an error.
    ASSERT_TRUE(rig.magellan.sendWaypoints());
    const auto sent = fake.unit().linesStarting("$PMGNWPL");
    ASSERT_EQ(sent.size(), 1u);
    // "Fuel dock 2" becomes FUEL-D: capitals, a hyphen for the blank, then cut to six characters.
    // In the description the ampersand turns into a blank, hence three in a row. The position
    // -12.5 gives 1230.000,S and -45.25 gives 04515.000,W.
    EXPECT_EQ(sent[0], FakeUnit::sentence("$PMGNWPL,1230.000,S,04515.000,W,0,F,FUEL-D,DIESEL   PETROL,a"));
}

TEST(MagellanTest, RouteOfFiveGoesAsFiveWaypointsThenThreePairsWithTheNumberTextUnchanged)
{
    FakeMagellan fake({}, {});
    Rig rig(fake.path());
    auto route = Route::route();
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    for (int i = 0; i < 5; ++i)
        route->addWaypointReference(WaypointReference::withWaypoint(waypointAt(names[i], 50 + i, -3 - i)));
    ASSERT_TRUE(rig.magellan.sendRoute(route.get(), QStringLiteral("07")));
    ASSERT_TRUE(fake.unit().waitForLine(FakeUnit::sentence("$PMGNCMD,HANDOFF")));
    EXPECT_EQ(fake.unit().linesStarting("$PMGNWPL").size(), 5u);
    const auto pairs = fake.unit().linesStarting("$PMGNRTE");
    // Two names fit in a sentence, so five points need three, and the last carries one name. Each
    // sentence states the total, then its own number.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], FakeUnit::sentence("$PMGNRTE,3,1,c,07,ALPHA,BRAVO"));
    // Charlie is cut to CHARLI, the same six characters as a waypoint name, since the route refers
    // to its points by name.
    EXPECT_EQ(pairs[1], FakeUnit::sentence("$PMGNRTE,3,2,c,07,CHARLI,DELTA"));
    EXPECT_EQ(pairs[2], FakeUnit::sentence("$PMGNRTE,3,3,c,07,ECHO"));
    // The waypoints all come before the first pair.
    const auto lines = fake.unit().lines();
    const auto firstPair = std::find(lines.begin(), lines.end(), pairs[0]);
    // Counts from the first pair to the end of the log, so a waypoint sent later would show up
    // here.
    EXPECT_EQ(std::count_if(firstPair, lines.end(), [](const std::string& l) { return l.rfind("$PMGNWPL", 0) == 0; }), 0);
    EXPECT_EQ(lines.back(), FakeUnit::sentence("$PMGNCMD,HANDOFF"));

    // An empty route sends no pair and fails.
    Rig empty(fake.path());
    EXPECT_FALSE(empty.magellan.sendRoute(Route::route().get(), QStringLiteral("01")));
}

TEST(MagellanTest, DownloadsEndAtTheWrongAnswerAndKeepWhatCameBefore)
{
    {
        SCOPED_TRACE("END right after the request");
        FakeMagellan fake(kUnitWaypoints, {}, FakeMagellan::Quirk::endRightAfterRequest);
        Rig rig(fake.path());
        // END with no record before it is a failure here and not an empty success.
        EXPECT_FALSE(rig.magellan.receiveWaypoints());
        EXPECT_TRUE(rig.lists.waypoints.empty());
    }
    {
        SCOPED_TRACE("a route record is acknowledged and passed over, a track record ends a waypoint download");
        // DOCK is delivered, the route record skipped, REEF delivered, and the track record stops
        // the download, so LATE does not reach the list. The result is false, but the two
        // waypoints stay.
        FakeMagellan fake({kUnitWaypoints[0], "$PMGNRTE,1,1,c,01,DOCK", kUnitWaypoints[1], kUnitTracks[0],
                           "$PMGNWPL,0100.000,N,00100.000,E,0,M,LATE,,a"},
                          {});
        Rig rig(fake.path());
        EXPECT_FALSE(rig.magellan.receiveWaypoints());
        ASSERT_TRUE(fake.unit().waitForLine(FakeUnit::sentence("$PMGNCMD,HANDOFF")));
        ASSERT_EQ(rig.lists.waypoints.size(), 2u);
        EXPECT_EQ(rig.lists.waypoints[1].name, QStringLiteral("REEF"));
        // The route record was acknowledged (3 acknowledgements: two waypoints and the route).
        EXPECT_EQ(fake.unit().linesStarting("$PMGNCSM").size(), 3u);
        // The unit is handed back even after a failed download, because HANDON had already been
        // sent.
        EXPECT_EQ(fake.unit().lines().back(), FakeUnit::sentence("$PMGNCMD,HANDOFF"));
    }
    {
        SCOPED_TRACE("a unit that talks but never answers the version: bounded, no hang");
        FakeMagellan fake(kUnitWaypoints, {}, FakeMagellan::Quirk::chattyNoVersion);
        Rig rig(fake.path());
        EXPECT_FALSE(rig.magellan.receiveWaypoints());
        // Nothing after the version request: no HANDON, so no HANDOFF either.
        EXPECT_EQ(fake.unit().lines(), std::vector<std::string>{FakeUnit::sentence("$PMGNCMD,VERSION")});
        // A second rig asks only after the log was compared, since its own version request would
        // add a line.
        Rig asked(fake.path());
        EXPECT_TRUE(asked.magellan.ident().isEmpty());
    }
}

TEST(MagellanTest, IdentIsDescriptionThenVersion)
{
    FakeMagellan fake({}, {});
    // No delegate and no list readers are set: ident needs only the path of the port.
    Magellan magellan;
    magellan.setPort(nullptr, fake.path(), QStringLiteral("4800"));
    EXPECT_EQ(magellan.ident(), QStringLiteral("MERIDIAN GPS - 3.05"));
    // ident neither hands the unit over nor leaves the port open.
    EXPECT_TRUE(fake.unit().linesStarting("$PMGNCMD,HANDO").empty());
    EXPECT_EQ(magellan.serialPort(), nullptr);
}

} // namespace magellan_test
