// The sentence handlers turn sentences into own-ship state and pass an accepted fix on in one
// fixed order; the receivers are recording fakes behind the GPS links.

#include "GPSTestSupport.h"

#include "navinput/GPSNotification.h"
#include "platform/Bundle.h"
#include "platform/Format.h"

#include <QLabel>

#include <cmath>

using namespace marlix;
using namespace marlix::test;

namespace {

// Each test in this fixture feeds sentence text to a real controller, whose links are replaced by
// lambdas that store what they receive in the fixture's members. SetUp installs those lambdas
// before the first sentence arrives, and the tests then compare the members with the controller's
// own getters. The members keep their contents between sentences within a test, so a test that
// checks one step in isolation first empties the log or list. The damper cases at the end need no
// controller and run outside the fixture.
struct Handlers : ::testing::Test {
    GPSController gps;
    std::vector<std::string> log;
    std::vector<std::vector<int>> satellites;
    int satelliteUpdates = 0;
    float altitude = -1.0f;
    bool gotoActive = true;
    std::vector<std::tuple<QString, int, QString>> routePoints;
    std::optional<GPSLinks::TrackPoint> trackPoint;

    void SetUp() override
    {
        // The notification state is static and would otherwise carry over from one test to the
        // next.
        GPSNotification::reset();
        GPSLinks links;
        // The returned callback ignores the position and logs only its name, so a single vector
        // comparison checks both which receivers ran and in what order.
        auto rec = [this](const char* what) { return [this, what](QPointF) { log.push_back(what); }; };
        links.setSimulatorPosition = rec("simulator");
        links.aisPlotPosition = rec("ais");
        links.chartPlotPosition = rec("chart");
        links.instrumentsPlotPosition = rec("instruments");
        links.showPosition = rec("panel");
        links.checkAnchorAlarm = rec("anchor");
        links.trackPlotPosition = rec("track");
        // Answering true lets the fix go on to createTrackFromGPS; the question is logged too, so
        // its place in the order is checked.
        links.trackCapture = [this] {
            log.push_back("trackCapture?");
            return true;
        };
        links.trackCaptureInterval = [] { return 30.0; };
        links.instrumentReadings = [] {
            GPSLinks::InstrumentReadings r;
            r.depth = 12.5f;
            return r;
        };
        links.createTrackFromGPS = [this](const GPSLinks::TrackPoint& p) {
            log.push_back("createTrack");
            trackPoint = p;
        };
        links.setAltitude = [this](float feet) { altitude = feet; };
        links.clearSatellites = [this] { satellites.clear(); };
        // One row per call, as slot, number, elevation, azimuth and signal. Rows are appended
        // rather than stored by slot, so a row's index can differ from its slot.
        links.setSatellite = [this](int slot, int n, int e, int a, int s) { satellites.push_back({ slot, n, e, a, s }); };
        links.updateSatellites = [this] { ++satelliteUpdates; };
        links.gotoActive = [this] { return gotoActive; };
        links.createRouteFromGPS = [this](const QString& r, int i, const QString& w) { routePoints.emplace_back(r, i, w); };
        gps.setLinks(std::move(links));
    }

    // The TCP/IP entry point takes the text directly, so these tests need no serial port or reader
    // thread.
    void feed(const std::string& body) { gps.setRawSentenceFromTCPIP(sentence(body)); }
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }
};

} // namespace

TEST_F(Handlers, AcceptedFixFansOutInItsFixedOrder)
{
    feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "simulator", "ais", "chart", "instruments", "panel", "anchor",
                             "track", "trackCapture?", "createTrack" }));
    // x is the longitude and y the latitude. The digits are degrees followed by minutes: 01131.000
    // is 11 + 31/60 = 11.516667, and 4807.038 is 48 + 7.038/60 = 48.1173.
    EXPECT_NEAR(gps.positionOnGPS().x(), 11.516667, 1e-5);
    EXPECT_NEAR(gps.positionOnGPS().y(), 48.1173, 1e-4);
    EXPECT_EQ(gps.fix(), 1u);
    ASSERT_TRUE(trackPoint);
    EXPECT_EQ(trackPoint->depth, 12.5f);
    EXPECT_EQ(trackPoint->interval, 30.0);
    // The sentence gives metres and the link takes feet: 545.4 m is about 1789.37 ft.
    EXPECT_NEAR(altitude, 545.4f * 3.28084f, 1e-2);
}

TEST_F(Handlers, PositionSentencesDecideTheFix)
{
    // The fix and the position are judged separately: a valid status with unusable coordinates
    // still gives fix 1 but leaves no known position.
    struct Case {
        const char* body;
        bool known;
        std::uint32_t fix;
    };
    const Case cases[] = {
        { "$GPGGA,123519,4807.038,N,01131.000,E,6,08,0.9,100,M,46.9,M,,", true, 6 }, // dead reckoning counts
        { "$GPGGA,123519,4807.038,N,01131.000,E,8,08,0.9,100,M,46.9,M,,", true, 8 }, // simulator mode counts
        { "$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,100,M,46.9,M,,", false, 0 },
        { "$GPGLL,4916.45,N,12311.12,W,225444,A", true, 1 },
        { "$GPGLL,4916.45,N,12311.12,W", true, 1 },               // NMEA 1.5: no status
        { "$GPGLL,4916.45,N,12311.12,W,225444,V", false, 0 },
        { "$GPGLL,,,,,225444,A", false, 1 },                      // empty coordinates
        { "$GPGLL,4916.45,N,1x311.12,W,225444,A", false, 1 },     // one malformed coordinate
        { "$GPGLL,9916.45,N,12311.12,W,225444,A", false, 1 },     // latitude out of range
        { "$GPGLL,4916.45,N,18011.12,W,225444,A", false, 1 },     // longitude out of range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Starting from a known position shows that a refused sentence clears it, not merely that
        // none was ever set.
        feed("$GPGLL,4000.00,N,00500.00,W,225444,A"); // a known position first
        ASSERT_TRUE(gps.hasPosition());
        // Drops the entries logged for the starting position, so that the empty-log check below
        // sees only the sentence under test.
        takeLog();
        feed(c.body);
        EXPECT_EQ(gps.hasPosition(), c.known);
        EXPECT_EQ(gps.fix(), c.fix);
        // A refused position is not passed on, and nothing half-known stays stored.
        if (!c.known) {
            EXPECT_TRUE(takeLog().empty());
            EXPECT_EQ(gps.positionOnGPS(), QPointF(kNoPosition, kNoPosition));
        }
    }
}

TEST_F(Handlers, CourseIsDampedAndFrozenAtLowSpeed)
{
    // An RMC with status V clears the position but still takes speed and course.
    feed("$GPRMC,225446,V,4916.45,N,12311.12,W,5.5,054.7,191194,020.3,E");
    EXPECT_FALSE(gps.hasPosition());
    EXPECT_FLOAT_EQ(gps.sog(), 5.5f);
    EXPECT_FLOAT_EQ(gps.cog(), 54.7f);

    feed("$GPRMC,225447,A,4916.45,N,12311.12,W,5.5,064.7,191194,020.3,E");
    EXPECT_NEAR(gps.cog(), 59.7f, 1e-4); // mean of the two
    // The raw course keeps the last sample undamped, while cog() gives (54.7 + 64.7) / 2 = 59.7.
    EXPECT_FLOAT_EQ(gps.rawCog(), 64.7f);

    // At 0.2 knots the speed is shown but the course keeps its value.
    feed("$GPVTG,200.0,T,,M,0.2,N,,K");
    EXPECT_FLOAT_EQ(gps.sog(), 0.2f);
    EXPECT_NEAR(gps.cog(), 59.7f, 1e-4);

    // Across north: 359 then 1 averages to 0, not 180.
    feed("$GPVTG,359.0,T,,M,6.0,N,,K"); // restarts the window (more than 45 degrees away)
    feed("$GPVTG,1.0,T,,M,6.0,N,,K");
    EXPECT_NEAR(gps.cog(), 0.0f, 1e-3);

    // A garbage speed is not read as 0 (which would freeze the course).
    feed("$GPVTG,3.0,T,,M,abc,N,,K");
    EXPECT_FLOAT_EQ(gps.sog(), 6.0f);
}

TEST_F(Handlers, SatellitesFillTwelveSlotsAndRedrawOnce)
{
    // Each sentence carries four satellites, so sentence n starts at slot (n - 1) * 4. The redraw
    // waits for the last sentence of the group.
    feed("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    feed("$GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00");
    EXPECT_EQ(satelliteUpdates, 0);
    feed("$GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,28,05,111,00");
    EXPECT_EQ(satelliteUpdates, 1);
    // The header announces 11 satellites but the three sentences hold twelve groups, and all
    // twelve are expected.
    ASSERT_EQ(satellites.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(satellites[i][0], i);
    EXPECT_EQ(satellites[11], (std::vector<int> { 11, 28, 5, 111, 0 }));
    feed("$GPGSV,4,4,14,29,05,111,20");
    EXPECT_EQ(satellites.size(), 12u); // no slot for a fourth sentence's satellites
    // A satellite without signal-to-noise is skipped.
    feed("$GPGSV,1,1,01,03,03,111,");
    // The first sentence of a new group clears the old twelve, and its only satellite has no
    // signal value, so nothing is added.
    EXPECT_TRUE(satellites.empty());
}

TEST_F(Handlers, FixTextFromGSAAndGSS)
{
    feed("$GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,");
    // The first part of the text comes from the GGA quality 2 stored before; this sentence adds
    // the automatic mode and the 3D fix without changing that 2.
    feed("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    const QString loc = Bundle::localizedString(QStringLiteral("NSDGPS")) + "-"
        + Bundle::localizedString(QStringLiteral("NSAuto")) + "-" + Bundle::localizedString(QStringLiteral("NS3D"));
    EXPECT_EQ(gps.fixField()->text(), loc);
    EXPECT_EQ(gps.fix(), 2u);

    // Mode 1 means no fix: it overrides the stored 2 with 0, and the text shrinks to two parts.
    feed("$GPGSA,M,1,,,,,,,,,,,,,,,");
    EXPECT_EQ(gps.fix(), 0u);
    EXPECT_EQ(gps.fixField()->text(), Bundle::localizedString(QStringLiteral("NSInvalid")) + "-"
            + Bundle::localizedString(QStringLiteral("NSNoFix")));
    EXPECT_TRUE(gps.fixField()->styleSheet().contains("red"));

    feed("$GPGSS,A,2,07,08,,11");
    EXPECT_EQ(gps.fix(), 1u);
    ASSERT_EQ(satellites.size(), 3u);
    // The slot follows the field's place in the sentence, so the empty third field is skipped and
    // 11 lands in slot 3. The sentence has no elevation, azimuth or signal, hence the fixed -1, 0
    // and 60.
    EXPECT_EQ(satellites[2], (std::vector<int> { 3, 11, -1, 0, 60 }));
}

TEST_F(Handlers, ReceiverRouteIsTakenWhileFollowingTheReceiver)
{
    feed("$GPRTE,2,1,c,0,W1,W2,W3");
    feed("$GPRTE,2,2,c,0,W4,W5");
    ASSERT_EQ(routePoints.size(), 5u);
    // The index runs on across sentences: the first brings 0 to 2, so W5 is 4.
    EXPECT_EQ(routePoints[4], std::make_tuple(QString("0"), 4, QString("W5")));
    EXPECT_FALSE(gps.routeWaypointNames());

    routePoints.clear();
    feed("$GPRTE,2,1,w,0,W1,W2,W3"); // a working route
    feed("$GPRTE,2,2,w,0,W4,W5");
    feed("$GPRTE,2,2,c,0,W4,W5"); // no first sentence seen
    EXPECT_TRUE(routePoints.empty());

    gotoActive = false;
    // This route is complete in one sentence, so only gotoActive being false can keep it out.
    feed("$GPRTE,1,1,c,0,W1,W2");
    EXPECT_TRUE(routePoints.empty());
}

TEST_F(Handlers, UtcHalfADayAwayLeavesTheDateAlone)
{
    // Times of day are placed on the day nearest to now, so build them around now.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto hhmmss = [](std::chrono::sys_seconds t) {
        const std::chrono::hh_mm_ss<std::chrono::seconds> tod(t - std::chrono::floor<std::chrono::days>(t));
        return format("%02d%02d%02d", int(tod.hours().count()), int(tod.minutes().count()), int(tod.seconds().count()));
    };
    // If now is 05:00, first is 18:00 the day before. The sentence for 07:00 is then 13 hours on
    // and refused, while 05:00 is 11 hours on and moves the date to the next day.
    const auto first = now - std::chrono::hours(11);
    feed("$GPGLL,4916.45,N,12311.12,W," + hhmmss(first) + ",A");
    ASSERT_TRUE(gps.utcDate());
    EXPECT_EQ(*gps.utcDate(), first);
    feed("$GPGLL,4916.45,N,12311.12,W," + hhmmss(now + std::chrono::hours(2)) + ",A"); // 13 h on: ignored
    EXPECT_EQ(*gps.utcDate(), first);
    EXPECT_EQ(gps.utcTime(), hhmmss(first));
    feed("$GPGLL,4916.45,N,12311.12,W," + hhmmss(now) + ",A"); // 11 h on: taken
    EXPECT_EQ(*gps.utcDate(), now);
}

TEST(Damper, CourseAndSpeedWindows)
{
    struct Case {
        std::uint32_t length;
        std::vector<float> history;
        float sample;
        float course;
        std::vector<float> heldAfter; // empty: not checked
    };
    const Case cases[] = {
        { 0, { 10.0f }, 370.0f, 10.0f, {} },                       // length 0 acts as 1
        { 4, {}, -10.0f, 350.0f, {} },                              // first sample normalised
        { 4, { 358.0f, 359.0f }, 1.0f, 359.33333f, {} },            // across north
        { 4, { 10, 10, 10, 10 }, 100.0f, 100.0f, {} },              // restart past 45 degrees
        { 4, { 10, 20, 30, 40 }, 50.0f, 30.0f, {} },                // N + 1 values averaged
        { 4, { 10.0f }, 55.0f, 32.5f, {} },                         // exactly 45 keeps history
    };
    for (const Case& c : cases) {
        // A new damper for each case keeps one history from leaking into the next.
        Damper d(c.length);
        for (float h : c.history)
            d.averageCourse(h);
        EXPECT_NEAR(d.averageCourse(c.sample), c.course, 1e-3) << c.sample;
    }
    Damper speed(4);
    for (float v : { 10.0f, 20.0f, 30.0f, 40.0f })
        speed.averageSpeed(v);
    // Speed averages just the last four values, (20 + 30 + 40 + 50) / 4 = 35, whereas the course
    // case with the same numbers also counts the fifth and gives 30.
    EXPECT_FLOAT_EQ(speed.averageSpeed(50.0f), 35.0f);

    Damper noRestart(4);
    // A critical angle of 0 turns the restart off: 190 is 180 degrees from 10, yet both are kept
    // and average to 100.
    noRestart.setCriticalAngle(0.0f);
    noRestart.averageCourse(10.0f);
    EXPECT_NEAR(noRestart.averageCourse(190.0f), 100.0f, 1e-4);
    noRestart.reset();
    EXPECT_EQ(noRestart.count(), 0u);
    // With 10 and 190 forgotten, the first sample after the reset comes back unchanged.
    EXPECT_NEAR(noRestart.averageCourse(200.0f), 200.0f, 1e-4);
}
