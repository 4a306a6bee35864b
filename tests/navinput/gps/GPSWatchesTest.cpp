// The GPS watches on a stepped clock: the no-fix alarm, the receiver-waypoint watch, and the
// anchor alarm with recording sound and speech.

#include "GPSTestSupport.h"

#include "core/Alert.h"
#include "platform/NSDataReadyView.h"
#include "support/FakePreferences.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>

using namespace marlix;
using namespace marlix::test;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand.
struct SteppedClock {
    // Midnight at the start of a fixed day, in UTC. Only the test moves it, so time differences
    // come out exact, whatever the machine's load or real time.
    std::chrono::system_clock::time_point now { std::chrono::sys_days { std::chrono::year { 2026 } / 6 / 1 } };
    GPSController::Clock clock()
    {
        // The lambda reads `now` through `this` at each call, so a step is seen at once. The
        // struct has to stay in place for as long as the controller may ask the time.
        return [this] { return now; };
    }
};

// What the alarms did, in order.
struct Alarms {
    std::vector<QString> events;
    std::vector<QPointF> chartPlots, trackPlots, instrumentsPlots, anchorCircles;
    // Starts as "no position", which is what makes arming the anchor alarm fail until a test sets
    // a real one.
    QPointF instrumentsPosition { kNoPosition, kNoPosition };
    int cancelledWaypoints = 0;
    bool ais = false;

    void attach(GPSController& gps)
    {
        // Sound and speech go into the same list with different prefixes, so a test can check
        // their order against each other as well as their number.
        gps.setSoundPlayer([this](const QString& name) { events.push_back(QStringLiteral("sound ") + name); });
        gps.setSpeaker([this](const QString& key) { events.push_back(QStringLiteral("say ") + key); });
        GPSLinks links;
        links.chartPlotPosition = [this](QPointF p) { chartPlots.push_back(p); };
        links.trackPlotPosition = [this](QPointF p) { trackPlots.push_back(p); };
        // The plotted point is also stored as the current instruments position, which the
        // `instrumentsPosition` link below hands back. A plot of "no position" therefore takes the
        // position away again, as a real instruments display would.
        links.instrumentsPlotPosition = [this](QPointF p) {
            instrumentsPlots.push_back(p);
            instrumentsPosition = p;
        };
        links.instrumentsPosition = [this] { return instrumentsPosition; };
        links.chartAnchorAlarm = [this](QPointF p) { anchorCircles.push_back(p); };
        links.cancelWaypointFromGPS = [this] { ++cancelledWaypoints; };
        links.aisConnected = [this] { return ais; };
        gps.setLinks(std::move(links));
    }
    // Counts exact matches, prefix included: "sound anchor" does not count "say NSAnchorAlarm".
    int count(const QString& event) const { return int(std::count(events.begin(), events.end(), event)); }
};

const QPointF kNowhere(kNoPosition, kNoPosition);

} // namespace

// The 90 to 105 second range comes from a 90 s limit looked at only once per 15 s watch period. An
// alarm can thus be late by up to one period.
TEST(GPSWatches, NoFixAlarmEvery90To105SecondsOneAlertAtATime)
{
    // Alerts stay open on purpose here; the watchdog leaves them to the test.
    ModalAnswerer leaveOpen([](QWidget*) {});
    Pty pty;
    GPSRig rig({ pty.path() });
    SteppedClock clock;
    rig.gps.setClock(clock.clock());
    Alarms alarms;
    alarms.attach(rig.gps);

    // The clock stands still during the connection, so the first alarm time is measured from the
    // connection itself.
    const auto start = clock.now;
    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    const std::string gsv = sentence("$GPGSV,1,1,02,03,41,050,46,09,12,300,30");
    std::vector<std::chrono::seconds> alarmTimes;
    std::vector<unsigned> lampAfterAlarm;
    // 210 s holds two alarms at either end of the range: 105 + 105 = 210 at the slowest, and at
    // the fastest 90 and 180, with the third due at 270.
    for (int tick = 1; tick <= 14; ++tick) { // 210 s of 15 s watch periods
        clock.now += 15s;
        // Taken before the send, so that the wait below ends on this tick's sentence and not on an
        // earlier one.
        const std::size_t handled = rig.gps.count();
        pty.send(gsv);
        ASSERT_TRUE(rig.stepUntilHandled(handled));
        const int before = alarms.count(QStringLiteral("sound buzz"));
        rig.gps.positionTimer();
        // The buzz count before and after the call tells whether this very tick raised the alarm.
        if (alarms.count(QStringLiteral("sound buzz")) > before) {
            alarmTimes.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.now - start));
            // Read at once, because the next tick's GSV turns the lamp green again.
            lampAfterAlarm.push_back(rig.gps.dataReadyView()->dataReadyState());
        }
    }
    ASSERT_EQ(alarmTimes.size(), 2u);
    EXPECT_GE(alarmTimes[0], 90s);
    EXPECT_LE(alarmTimes[0], 105s);
    EXPECT_GE(alarmTimes[1] - alarmTimes[0], 90s);
    EXPECT_LE(alarmTimes[1] - alarmTimes[0], 105s);
    // The GSV sentences kept the lamp green between alarms; each alarm turned it red, plotted
    // "no position" to chart, track and instruments, and opened the sheet once.
    EXPECT_EQ(rig.gps.satellitesButton()->isEnabled(), true);
    ASSERT_NE(rig.gps.positionAlert(), nullptr);
    EXPECT_EQ(rig.gps.positionAlert()->text(), Alert::localizedStringWithKey(QStringLiteral("NSNoGPSPositionData")));
    EXPECT_EQ(rig.gps.positionAlert()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(rig.gps.positionAlert()->parentWidget(), rig.gps.window());
    // Exactly two plots also shows that the ticks without an alarm plotted nothing.
    EXPECT_EQ(alarms.chartPlots, (std::vector<QPointF> { kNowhere, kNowhere }));
    EXPECT_EQ(alarms.trackPlots.size(), 2u);
    EXPECT_EQ(alarms.instrumentsPlots.size(), 2u);
    EXPECT_EQ(lampAfterAlarm, (std::vector<unsigned> { 0, 0 }));
    // The second alarm came while the first sheet was still open. Counting the visible message
    // boxes proves that it did not stack another one, which the controller's single pointer could
    // not show.
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(boxes, 1);

    // Once the sheet is closed the next alarm opens a new one.
    rig.gps.positionAlert()->close();
    // The controller's pointer may clear only after events have run, so the test waits for it.
    // Otherwise the check for a new sheet could be met by the old one.
    ASSERT_TRUE(spinUntil([&] { return rig.gps.positionAlert() == nullptr; }));
    clock.now += 90s;
    rig.gps.positionTimer();
    ASSERT_NE(rig.gps.positionAlert(), nullptr);
    rig.gps.positionAlert()->close();

    // A fix restarts the watch and the own position survives the alarm.
    const std::size_t beforeFix = rig.gps.count();
    // Status A marks a valid fix, unlike the GSV sentences above, which carry satellites but no
    // position.
    pty.send(sentence("$GPRMC,125106,A,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,A"));
    ASSERT_TRUE(rig.stepUntilHandled(beforeFix));
    clock.now += 90s;
    rig.gps.positionTimer();
    // The alarm plots "no position" to the displays, but the controller's own last fix must stay.
    EXPECT_TRUE(rig.gps.hasPosition());
    rig.gps.closeConnection();
    rig.step();
}

TEST(GPSWatches, NoAlarmWhileAFilePlaysNorWithoutAnInput)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    SteppedClock clock;
    rig.gps.setClock(clock.clock());
    Alarms alarms;
    alarms.attach(rig.gps);

    // Unconnected, not IP only: not watched.
    clock.now += 200s;
    // 200 s is well past the 90 s limit, so only the missing input can hold the alarm back.
    rig.gps.positionTimer();
    EXPECT_TRUE(alarms.events.empty());

    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    rig.gps.reader().playLines(std::vector<std::string>(5, sentence("$GPGSV,1,1,01,03,41,050,46")));
    ASSERT_TRUE(rig.gps.nmeaFile());
    // No reader turn runs between `playLines` and the timer call, so the file is still playing
    // when the watch looks.
    clock.now += 200s;
    rig.gps.positionTimer();
    EXPECT_TRUE(alarms.events.empty());
    EXPECT_EQ(rig.gps.positionAlert(), nullptr);
    rig.gps.closeConnection();
    rig.step(8);
}

TEST(GPSWatches, IPOnlyWithTheAISInputShowsTheAISMessage)
{
    ModalAnswerer leaveOpen([](QWidget*) {});
    GPSRig rig({});
    rig.settings.typeComboBox()->setCurrentIndex(GPSSettingsController::kIPOnly);
    rig.settings.getGPSSettingsSelection();
    ASSERT_EQ(rig.settings.type(), GPSSettingsController::kIPOnly);
    SteppedClock clock;
    rig.gps.setClock(clock.clock());
    // No connection is opened in this test, so the start of the watch is set by hand. It must
    // follow `setClock`, or the 100 s below would not be measured on the stepped clock.
    rig.gps.resetPositionDate();
    Alarms alarms;
    alarms.attach(rig.gps);

    clock.now += 100s;
    rig.gps.positionTimer(); // the AIS input is not connected
    EXPECT_TRUE(alarms.events.empty());
    alarms.ais = true;
    // The clock has not moved since the silent call above. The buzz now shows that a call without
    // the AIS input does not restart the 90 s wait.
    rig.gps.positionTimer();
    EXPECT_EQ(alarms.events, (std::vector<QString> { QStringLiteral("sound buzz") }));
    ASSERT_NE(rig.gps.positionAlert(), nullptr);
    EXPECT_EQ(rig.gps.positionAlert()->text(), Alert::localizedStringWithKey(QStringLiteral("NSNoAISPositionData")));
    EXPECT_EQ(rig.gps.positionAlert()->windowModality(), Qt::ApplicationModal);
    // Again 90 s later: the buzz, but no second application-modal alert on top of the first.
    QMessageBox* first = rig.gps.positionAlert();
    clock.now += 90s;
    rig.gps.positionTimer();
    EXPECT_EQ(alarms.count(QStringLiteral("sound buzz")), 2);
    // The same pointer means that the first alert was kept, not closed and replaced.
    EXPECT_EQ(rig.gps.positionAlert(), first);
    first->close();
}

// The limit is 20 s and the watch looks every 10 s, hence the range. At exactly 20 s the waypoint
// is still kept, so with these steps it goes at 30 s.
TEST(GPSWatches, AReceiverWaypointIsDropped20To30SecondsAfterItsLastRMB)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    SteppedClock clock;
    rig.gps.setClock(clock.clock());
    Alarms alarms;
    alarms.attach(rig.gps);
    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());

    const auto lastRmb = clock.now;
    const std::size_t beforeRmb = rig.gps.count();
    pty.send(sentence("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V"));
    ASSERT_TRUE(rig.stepUntilHandled(beforeRmb));
    // Handling the RMB may itself use this link, so the count starts again here and holds only
    // what the watch does.
    alarms.cancelledWaypoints = 0;
    std::chrono::seconds dropped {};
    // Stops at the first drop, so `dropped` keeps that tick's time. Without a drop it ends at 60 s
    // and the count check below fails.
    for (int tick = 1; tick <= 6 && alarms.cancelledWaypoints == 0; ++tick) {
        clock.now += 10s;
        rig.gps.waypointTimer();
        dropped = std::chrono::duration_cast<std::chrono::seconds>(clock.now - lastRmb);
    }
    EXPECT_EQ(alarms.cancelledWaypoints, 1);
    EXPECT_GT(dropped, 20s);
    EXPECT_LE(dropped, 30s);
    rig.gps.closeConnection();
    rig.step();
    // Not connected: no watch.
    clock.now += 60s;
    rig.gps.waypointTimer();
    EXPECT_EQ(alarms.cancelledWaypoints, 1);
}

// ---- the anchor alarm ----

namespace {

// A GPS with preferences, a known instruments position and the anchor armed there.
struct AnchorRig {
    // Declared before `gps`, which is given a pointer to it, so it is destroyed after the
    // controller.
    FakePreferences preferences;
    GPSController gps;
    Alarms alarms;
    QPointF anchor { -77.44, 38.90 };

    AnchorRig(bool audio, bool visual)
    {
        preferences.audible = audio;
        preferences.visible = visual;
        gps.setPreferences(&preferences);
        alarms.attach(gps);
        // Must come before arming: the controller takes the anchor position from the instruments
        // and stays disarmed without one.
        alarms.instrumentsPosition = anchor;
        gps.setAnchorAlarm(true);
    }
    ~AnchorRig()
    {
        // The sheet is a child of the window, so it is closed first, while both still exist.
        if (QMessageBox* box = gps.anchorAlert())
            box->close();
        gps.window()->close();
    }
};

// Points 0.1 NM (185.2 m) from (38.90 N, 77.44 W) on the program's sphere (one arc-minute one
// nautical mile), from GeodSolve:
//   printf '38.90 -77.44 %s 185.2\n' 90 0 45 | GeodSolve -e 6366707.02 0 -p 9
struct Offset {
    const char* what;
    // North, 0.1 NM is 0.1/60 = 0.0016667 degrees, giving 38.9016667. East, that is divided by cos
    // 38.9° (about 0.778), giving 0.0021416 degrees and longitude -77.4378584.
    QPointF position;
    bool fires;
};

} // namespace

TEST(GPSAnchorAlarm, ArmingNeedsTheInstrumentsPositionAndShowsTheState)
{
    FakePreferences preferences;
    GPSController gps;
    gps.setPreferences(&preferences);
    Alarms alarms;
    alarms.attach(gps);
    EXPECT_FALSE(gps.validateMenuItem(gps.gpsAnchorAlarmMenuItem()));
    // `trigger()` takes the path of a user's choice, which must refuse by itself even though
    // validation already reports the item as unavailable.
    gps.gpsAnchorAlarmMenuItem()->trigger(); // no fix: stays off
    EXPECT_FALSE(gps.gpsAnchorAlarmMenuItem()->isChecked());
    EXPECT_EQ(gps.anchorAlarmPosition(), kNowhere);

    alarms.instrumentsPosition = QPointF(10, 20);
    EXPECT_TRUE(gps.validateMenuItem(gps.gpsAnchorAlarmMenuItem()));
    gps.gpsAnchorAlarmMenuItem()->trigger();
    EXPECT_TRUE(gps.gpsAnchorAlarmMenuItem()->isChecked());
    EXPECT_EQ(gps.anchorAlarmPosition(), QPointF(10, 20));
    gps.gpsAnchorAlarmMenuItem()->trigger();
    EXPECT_FALSE(gps.gpsAnchorAlarmMenuItem()->isChecked());
    // One circle per trigger: the refused arming also sends "no position", then comes the armed
    // point, then the removal.
    EXPECT_EQ(alarms.anchorCircles, (std::vector<QPointF> { kNowhere, QPointF(10, 20), kNowhere }));
}

TEST(GPSAnchorAlarm, FiresAtAndBeyondTheDragDistanceOnce)
{
    // The drag distance is 0.1 NM (FakePreferences).
    const Offset cases[] = {
        { "inside", QPointF(-77.44, 38.9016), false },
        { "exactly 0.1 NM east", QPointF(-77.43785842423492, 38.89999998044022), true },
        { "exactly 0.1 NM north", QPointF(-77.44, 38.90166666666653), true },
        { "exactly 0.1 NM north-east", QPointF(-77.43848565212008, 38.90117850152174), true },
        { "beyond", QPointF(-77.43, 38.90), true },
    };
    // Each case gets a fresh rig because firing disarms the alarm. The "inside" point is 0.0016
    // degrees north, or 0.096 NM, just short of the limit.
    for (const Offset& c : cases) {
        SCOPED_TRACE(c.what);
        AnchorRig rig(true, false);
        ASSERT_TRUE(rig.gps.gpsAnchorAlarmMenuItem()->isChecked());
        // The "no position" value must not be measured as a point far from the anchor, which would
        // fire and disarm before the real case.
        rig.gps.checkAnchorAlarm(kNowhere); // no fix, no test
        rig.gps.checkAnchorAlarm(c.position);
        EXPECT_EQ(rig.alarms.count(QStringLiteral("sound anchor")), c.fires ? 1 : 0);
        EXPECT_EQ(rig.gps.gpsAnchorAlarmMenuItem()->isChecked(), !c.fires);
        if (c.fires) {
            EXPECT_EQ(rig.alarms.anchorCircles.back(), kNowhere);
            rig.gps.checkAnchorAlarm(QPointF(-77.0, 38.0)); // disarmed: once per arming
            EXPECT_EQ(rig.alarms.count(QStringLiteral("sound anchor")), 1);
        }
    }
}

TEST(GPSAnchorAlarm, AudioVisualAndBoth)
{
    ModalAnswerer leaveOpen([](QWidget*) {});
    // 0.01 degrees of longitude at this latitude is about 0.47 NM, clearly beyond the 0.1 NM drag
    // distance.
    const QPointF dragged(-77.43, 38.90);
    const QString sound = QStringLiteral("sound anchor"), say = QStringLiteral("say NSAnchorAlarm");
    {
        SCOPED_TRACE("audio alone: once, no sheet");
        AnchorRig rig(true, false);
        rig.gps.checkAnchorAlarm(dragged);
        EXPECT_EQ(rig.alarms.events, (std::vector<QString> { sound, say }));
        // Without a sheet there is nothing for the user to close, so a repeating sound would have
        // no end.
        EXPECT_FALSE(rig.gps.anchorRepeatTimer()->isActive());
        EXPECT_EQ(rig.gps.anchorAlert(), nullptr);
    }
    {
        SCOPED_TRACE("visual alone: a sheet and no sound");
        AnchorRig rig(false, true);
        rig.gps.checkAnchorAlarm(dragged);
        EXPECT_TRUE(rig.alarms.events.empty());
        ASSERT_NE(rig.gps.anchorAlert(), nullptr);
        EXPECT_EQ(rig.gps.anchorAlert()->parentWidget(), rig.gps.window());
        // The rig does not show the window itself; the alarm has to, or its sheet would have
        // nothing visible to hang on.
        EXPECT_TRUE(rig.gps.window()->isVisible());
    }
    {
        SCOPED_TRACE("both: the sound repeats every 10 s until the sheet closes");
        AnchorRig rig(true, true);
        rig.gps.checkAnchorAlarm(dragged);
        EXPECT_EQ(rig.alarms.events, (std::vector<QString> { sound, say }));
        EXPECT_TRUE(rig.gps.repeatAnchorAlarm());
        ASSERT_TRUE(rig.gps.anchorRepeatTimer()->isActive());
        EXPECT_EQ(rig.gps.anchorRepeatTimer()->interval(), 10000);
        // The timer's turn, twice.
        for (int i = 0; i < 2; ++i) {
            // Stands in for the timeout: the test stops the timer and calls the sound step
            // directly instead of waiting 10 s.
            rig.gps.anchorRepeatTimer()->stop();
            rig.gps.anchorAlarmSound();
        }
        // One from the alarm itself and two from the turns above.
        EXPECT_EQ(rig.alarms.count(sound), 3);
        EXPECT_EQ(rig.alarms.count(say), 3);
        ASSERT_NE(rig.gps.anchorAlert(), nullptr);
        // Accepting the sheet must end everything together: the repeat flag, the running timer,
        // the arming and the circle on the chart.
        rig.gps.anchorAlert()->accept();
        EXPECT_FALSE(rig.gps.repeatAnchorAlarm());
        EXPECT_FALSE(rig.gps.anchorRepeatTimer()->isActive());
        EXPECT_FALSE(rig.gps.gpsAnchorAlarmMenuItem()->isChecked());
        EXPECT_EQ(rig.alarms.anchorCircles.back(), kNowhere);
    }
}
