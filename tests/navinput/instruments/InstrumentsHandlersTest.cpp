// The instruments' sentence handlers over hand-made sentences (no peer decodes DBT, DPT, MTW,
// MWV, HDT, HDG or VHW: gpsdecode prints nothing for them), and the road of a line to them:
// the AIS copy first, the checksum optional, proprietary sentences dropped.

#include "InstrumentsTestSupport.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSCompassView.h"
#include "platform/NSDataReadyView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace instruments_handlers_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// Feeds hand-made sentences to an InstrumentsController and compares what it keeps with what it
// passes on. A table drives the first test: a row sets the heading and wind preferences, sends its
// lines through processRawSentence and states the readings, chart heading and lamp that must
// result. Later tests run sequences that need more steps, such as a fix followed by a heading, a
// preference changed between sentences, or a closed connection. The controller tests build a fresh
// InstrumentsRig, whose calls record what the chart and the AIS input received; its prefs must be
// set before the sentence they should affect.
constexpr float kNone = InstrumentsController::kMissing;

// A field left out of a row stays kNone and is still compared, so a sentence that sets a reading
// it should not touch fails the test. The sentinel cannot be NaN, because the checks work by
// difference and by equality.
struct Readings {
    float heading = kNone;
    float speed = kNone;
    float depth = kNone;
    float temperature = kNone;
    float windAngle = kNone;
    float windSpeed = kNone;
};

// Expected values are worked out from the sentence's units. DPT with 3.0 m and an offset of 0.5 m
// gives 3.5 m, which is 11.4829 ft; 5.0 m/s of wind is 9.719 knots; 20 °C is kept as 68 °F.
struct HandlerCase {
    const char* name;
    // Chooses the heading reference: HDM counts while this is true and HDT while it is false. The
    // sentence of the other reference leaves no heading, yet still sets the lamp to 2.
    bool magnetic;
    // Chooses the wind reference: MWV with R and VWR count while this is true, MWV with T and VWT
    // while it is false.
    bool apparent;
    // The user's variation, east positive: 120.0 magnetic with 4.0 gives the chart 124.0. For a
    // true heading, HDG falls back on it when the sentence carries no variation of its own, so
    // 100.0 with 2.0 becomes 102.0.
    float variation;
    std::vector<std::string> lines; // without "*" or a line end: checksum and CR LF are added
    Readings expected;
    // Kept apart from expected.heading because the chart gets true headings even when the panel
    // shows magnetic ones. With nullopt, no heading at all may have been passed on.
    std::optional<float> chartHeading; // the last true heading the chart got
    // The state after the last line: 2 when the sentence type is known, even if its reading was
    // empty or ignored by the settings, 1 for an unknown type, 0 when the line was dropped before
    // the handlers.
    std::uint32_t lamp;
};

// Completes a table line unless it already has a star or a line end. That exception lets a row
// send a wrong checksum ("*00") or none at all ("\r\n" without a star). The line must not be
// empty, since back() has no meaning on an empty string.
std::string raw(const std::string& line)
{
    const bool complete = line.find('*') != std::string::npos || line.back() == '\n';
    return complete ? line : NMEA::withChecksum(line);
}

// Each row of kCases runs as a test of its own and gives it its name, so row names must be unique
// and hold nothing but letters, digits or underscores, as GoogleTest demands.
class InstrumentsHandlers : public ::testing::TestWithParam<HandlerCase> {};

// Runs one row from preferences to lamp. Lines go in one after the other on the same controller,
// so a row with two lines also shows the damper: magnetic 100.0 then 102.0 ends at 101.0.
TEST_P(InstrumentsHandlers, KeepAndPassOnTheReadingsByTheSettingsRules)
{
    const HandlerCase& c = GetParam();
    InstrumentsRig rig;
    // The preferences go in before the first line, because the handlers decide by them whether a
    // sentence counts and how it is converted.
    rig.prefs.magnetic = c.magnetic;
    rig.prefs.apparent = c.apparent;
    rig.prefs.variation = c.variation;
    for (const std::string& line : c.lines)
        rig.controller.processRawSentence(raw(line));

    InstrumentsController& ic = rig.controller;
    // Wide enough for the rounding of converted values in the table, such as 10 m/s written as
    // 19.438 knots, and far too narrow to hide a wrong unit or a missed offset.
    constexpr float tolerance = 0.005f;
    EXPECT_NEAR(ic.lastHeading(), c.expected.heading, tolerance);
    EXPECT_NEAR(ic.lastSpeed(), c.expected.speed, tolerance);
    EXPECT_NEAR(ic.lastDepth(), c.expected.depth, tolerance);
    EXPECT_NEAR(ic.lastTemperature(), c.expected.temperature, tolerance);
    EXPECT_NEAR(ic.lastWindAngle(), c.expected.windAngle, tolerance);
    EXPECT_NEAR(ic.lastWindSpeed(), c.expected.windSpeed, tolerance);
    // back() is undefined on an empty list, so the ASSERT stops the test before the read. The
    // value compared is the last heading sent, after damping and variation.
    if (c.chartHeading) {
        ASSERT_FALSE(rig.calls.headings.empty());
        EXPECT_NEAR(rig.calls.headings.back(), *c.chartHeading, tolerance);
    } else {
        EXPECT_TRUE(rig.calls.headings.empty());
    }
    // What the chart got is what is kept.
    if (ic.lastDepth() != kNone)
        EXPECT_EQ(rig.calls.depths.back(), ic.lastDepth());
    else
        EXPECT_TRUE(rig.calls.depths.empty());
    // Angle and speed are checked separately because one can arrive without the other: MWV without
    // a speed unit keeps the angle 30.0 and no speed. The flag sent along tells the chart which
    // wind reference the value has.
    if (ic.lastWindAngle() != kNone) {
        EXPECT_EQ(rig.calls.windAngles.back(), std::make_pair(ic.lastWindAngle(), c.apparent));
    }
    if (ic.lastWindSpeed() != kNone) {
        EXPECT_EQ(rig.calls.windSpeeds.back(), std::make_pair(ic.lastWindSpeed(), c.apparent));
    }
    EXPECT_EQ(ic.dataReadyView()->dataReadyState(), c.lamp);
    // Every non-empty line reached the AIS input first, whatever became of it.
    EXPECT_EQ(rig.calls.ais.size(), c.lines.size());
}

// clang-format off
const HandlerCase kCases[] = {
    { "HdtTrue", false, true, 0, { "$IIHDT,123.4,T" }, { .heading = 123.4f }, 123.4f, 2 },
    { "HdtIgnoredWhileMagnetic", true, true, 0, { "$IIHDT,123.4,T" }, {}, std::nullopt, 2 },
    { "HdmIgnoredWhileTrue", false, true, 0, { "$IIHDM,120.0,M" }, {}, std::nullopt, 2 },
    { "HdmMagneticChartGetsTrue", true, true, 4.0f, { "$IIHDM,120.0,M" }, { .heading = 120.0f }, 124.0f, 2 },
    // Undamped: after 85 the damper would give 90, the sensor's own variation makes 95 at once.
    { "HdgWestVariationUndamped", false, true, 0, { "$IIHDG,90.0,,,5.0,W", "$IIHDG,100.0,,,5.0,W" },
      { .heading = 95.0f }, 95.0f, 2 },
    { "HdgEastVariation", false, true, 0, { "$SDHDG,233.4,,,1.3,E" }, { .heading = 234.7f }, 234.7f, 2 },
    { "HdgWithoutVariationTakesThePreference", false, true, 2.0f, { "$IIHDG,100.0,,,," },
      { .heading = 102.0f }, 102.0f, 2 },
    { "HdgMagneticDampedChartTrue", true, true, 3.0f, { "$IIHDG,100.0,,,5.0,W", "$IIHDG,102.0,,,5.0,W" },
      { .heading = 101.0f }, 104.0f, 2 },
    { "HdgEmptyHeading", false, true, 0, { "$IIHDG,,,,5.0,W" }, {}, std::nullopt, 2 },
    { "DbtFeet", false, true, 0, { "$SDDBT,20.2,f,6.1,M,3.3,F" }, { .depth = 20.2f }, std::nullopt, 2 },
    { "DptWithOffset", false, true, 0, { "$SDDPT,3.0,0.5" }, { .depth = 11.4829f }, std::nullopt, 2 },
    { "DptWithoutOffset", false, true, 0, { "$SDDPT,3.0," }, { .depth = 9.8425f }, std::nullopt, 2 },
    { "DptShallowIgnored", false, true, 0, { "$SDDPT,0.1,0.5" }, {}, std::nullopt, 2 },
    { "MtwCelsius", false, true, 0, { "$SDMTW,20.0,C" }, { .temperature = 68.0f }, std::nullopt, 2 },
    { "MtwFahrenheit", false, true, 0, { "$SDMTW,68.0,F" }, { .temperature = 68.0f }, std::nullopt, 2 },
    { "MtwNoUnit", false, true, 0, { "$SDMTW,20.0," }, { .temperature = 20.0f }, std::nullopt, 2 },
    { "MtwEmpty", false, true, 0, { "$SDMTW,,C" }, {}, std::nullopt, 2 },
    { "MwvApparentMetres", false, true, 0, { "$WIMWV,270.0,R,10.0,M,A" },
      { .windAngle = -90.0f, .windSpeed = 19.438f }, std::nullopt, 2 },
    { "MwvTrueIgnoredWhileApparent", false, true, 0, { "$WIMWV,270.0,T,10.0,M,A" }, {}, std::nullopt, 2 },
    { "MwvTrueKnots", false, false, 0, { "$WIMWV,99.6,T,10.4,N,A" },
      { .windAngle = 99.6f, .windSpeed = 10.4f }, std::nullopt, 2 },
    { "MwvKilometres", false, true, 0, { "$WIMWV,30.0,R,10.0,K,A" },
      { .windAngle = 30.0f, .windSpeed = 5.396f }, std::nullopt, 2 },
    { "MwvStatuteMiles", false, true, 0, { "$WIMWV,30.0,R,10.0,S,A" },
      { .windAngle = 30.0f, .windSpeed = 8.684f }, std::nullopt, 2 },
    { "MwvSpeedWithoutUnit", false, true, 0, { "$WIMWV,30.0,R,10.0,,A" }, { .windAngle = 30.0f }, std::nullopt, 2 },
    { "VwrLeftMetresPerSecond", false, true, 0, { "$IIVWR,45.0,L,,N,5.0,M,," },
      { .windAngle = -45.0f, .windSpeed = 9.719f }, std::nullopt, 2 },
    { "VwrKnotsFirst", false, true, 0, { "$IIVWR,45.0,R,7.0,N,5.0,M,," },
      { .windAngle = 45.0f, .windSpeed = 7.0f }, std::nullopt, 2 },
    { "VwrIgnoredWhileTrue", false, false, 0, { "$IIVWR,45.0,L,7.0,N,,,," }, {}, std::nullopt, 2 },
    { "VwtTrue", false, false, 0, { "$IIVWT,45.0,L,7.0,N,,,," },
      { .windAngle = -45.0f, .windSpeed = 7.0f }, std::nullopt, 2 },
    { "VhwTrue", false, true, 0, { "$SDVHW,235.9,T,234.5,M,6.3,N,11.8,K" },
      { .heading = 235.9f, .speed = 6.3f }, 235.9f, 2 },
    { "VhwMagnetic", true, true, 2.0f, { "$SDVHW,235.9,T,234.5,M,6.3,N,11.8,K" },
      { .heading = 234.5f, .speed = 6.3f }, 236.5f, 2 },
    { "VhwSpeedWithoutHeading", false, true, 0, { "$SDVHW,,T,,M,6.3,N,11.8,K" }, { .speed = 6.3f }, std::nullopt, 2 },
    { "GarbageNumberIsNoReading", false, true, 0, { "$SDDBT,2x.0,f,,M,,F" }, {}, std::nullopt, 2 },
    // The road before the handlers.
    { "NoChecksumTaken", false, true, 0, { "$IIHDT,123.4,T\r\n" }, { .heading = 123.4f }, 123.4f, 2 },
    { "BadChecksumDropped", false, true, 0, { "$IIHDT,123.4,T*00\r\n" }, {}, std::nullopt, 0 },
    { "ProprietaryDropped", false, true, 0, { "$PGRME,15.0,M,45.0,M,25.0,M" }, {}, std::nullopt, 0 },
    { "UnknownLightsYellow", false, true, 0, { "$GPZDA,201530.00,04,07,2002,00,00" }, {}, std::nullopt, 1 },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, InstrumentsHandlers, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.name); });

// Sends one line as if from the instruments' own port and one as a copy from the GPS, then
// compares the two AIS records. The first has a wrong checksum and must still arrive there byte
// for byte.
TEST(InstrumentsRoad, TheAISCopyComesFirstAndKnowsWhereTheLineCameFrom)
{
    InstrumentsRig rig;
    const std::string bad = "$IIHDT,123.4,T*00\r\n";
    rig.controller.processRawSentence(bad);
    rig.settings.fillLists({}); // no port: the instruments share the GPS port
    rig.settings.getInstrumentsSettingsSelection();
    // Without sharing, setRawSentenceFromGPS would drop the line and the checks below would say
    // nothing about its origin.
    ASSERT_TRUE(rig.settings.useGPSPort());
    rig.controller.setRawSentenceFromGPS(NMEA::withChecksum("$IIHDT,10.0,T"));
    ASSERT_EQ(rig.calls.ais.size(), 2u);
    EXPECT_EQ(rig.calls.ais[0], std::make_pair(bad, false));
    // The second member of the pair is true for a line that came from the GPS.
    EXPECT_TRUE(rig.calls.ais[1].second);
    // The shared line goes on to the handlers as well, not just to the AIS input.
    EXPECT_FLOAT_EQ(rig.controller.lastHeading(), 10.0f);
}

// The counterpart of the sharing case: with a port listed and sharing off, a GPS copy is refused
// before the AIS input, so neither a heading nor an AIS record may appear.
TEST(InstrumentsRoad, GPSCopiesAreTakenOnlyWhileSharingTheGPSPort)
{
    InstrumentsRig rig;
    rig.settings.fillLists({ QStringLiteral("ttyUSB0") });
    rig.settings.getInstrumentsSettingsSelection();
    ASSERT_FALSE(rig.settings.useGPSPort());
    rig.controller.setRawSentenceFromGPS(NMEA::withChecksum("$IIHDT,10.0,T"));
    EXPECT_EQ(rig.controller.lastHeading(), kNone);
    EXPECT_TRUE(rig.calls.ais.empty());
}

// Changes the preferences between sentences on one controller and checks that the captions have
// followed once the next accepted sentence is in.
TEST(InstrumentsCaptions, FollowTheHeadingAndWindReferences)
{
    InstrumentsRig rig;
    InstrumentsController& ic = rig.controller;
    rig.prefs.magnetic = true;
    ic.processRawSentence(NMEA::withChecksum("$IIHDM,120.0,M"));
    EXPECT_EQ(ic.headingLabelField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSHDM")));
    EXPECT_TRUE(ic.cogFormatter().magnetic());
    EXPECT_EQ(ic.cogFormatter().variation(), 0.0f);
    EXPECT_FALSE(ic.headingField()->text().isEmpty());
    rig.prefs.magnetic = false;
    // The sentence has to suit the new reference; another HDM would be ignored while headings are
    // true.
    ic.processRawSentence(NMEA::withChecksum("$IIHDT,121.0,T"));
    EXPECT_EQ(ic.headingLabelField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSHDT")));
    EXPECT_FALSE(ic.cogFormatter().magnetic());

    rig.prefs.apparent = false;
    ic.processRawSentence(NMEA::withChecksum("$WIMWV,99.6,T,10.4,N,A"));
    EXPECT_EQ(ic.windAngleLabelField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSTWA")));
    EXPECT_EQ(ic.windSpeedLabelField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSTWS")));
    rig.prefs.apparent = true;
    ic.processRawSentence(NMEA::withChecksum("$IIVWR,45.0,L,7.0,N,,,,"));
    EXPECT_EQ(ic.windAngleLabelField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSAWA")));
    EXPECT_EQ(ic.windSpeedLabelField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSAWS")));
}

// Takes the compass through three states: heading alone, heading with a goto and a fix, and a goto
// whose fix is gone.
TEST(InstrumentsCompass, ShowsTheHeadingAndTheGotoFromTheLastFix)
{
    InstrumentsRig rig;
    InstrumentsController& ic = rig.controller;
    NSCompassView* compass = ic.compassView();
    ic.processRawSentence(NMEA::withChecksum("$IIHDT,45.7,T"));
    EXPECT_TRUE(compass->isEnabledStrip());
    // The strip takes whole degrees, cut and not rounded: 45.7 shows as 45.
    EXPECT_EQ(compass->heading(), 45);
    EXPECT_EQ(compass->course(), NSCompassView::kNone);

    // A goto due north of the fix, the track from a start due south of it: on the track.
    rig.activeGoto = InstrumentsLinks::Goto { QPointF(5.0, 53.0), QPointF(5.0, 51.0) };
    // The points are longitude, then latitude. The goto's first point is the destination and its
    // second the start, so all three lie on the meridian 5.0 and the cross-track error is zero.
    ic.plotPosition(QPointF(5.0, 52.0));
    // The heading is sent again so that the compass is brought up to date with the new fix and
    // goto before it is read.
    ic.processRawSentence(NMEA::withChecksum("$IIHDT,45.7,T"));
    EXPECT_EQ(compass->course(), 0);
    EXPECT_NEAR(compass->xte(), 0.0f, 0.01f);
    // Magnetic headings: the course is magnetic with the user's variation.
    rig.prefs.magnetic = true;
    rig.prefs.variation = 10.0f;
    ic.processRawSentence(NMEA::withChecksum("$IIHDM,40.0,M"));
    // The true course 0 less 10 degrees of east variation is -10, which wraps to 350.
    EXPECT_EQ(compass->course(), 350);

    // No fix: no course.
    ic.plotPosition(QPointF(kNoPosition, kNoPosition));
    ic.processRawSentence(NMEA::withChecksum("$IIHDM,40.0,M"));
    // The goto is still active here; losing the position alone must take away both the course and
    // the cross-track error.
    EXPECT_EQ(compass->course(), NSCompassView::kNone);
    EXPECT_EQ(compass->xte(), NSCompassView::kNoXte);
}

// Fills every reading and a position first, so that each check after connectionClosed proves a
// value was removed and not merely never set.
TEST(InstrumentsConnection, ClosingClearsEverythingAndTellsTheChart)
{
    InstrumentsRig rig;
    InstrumentsController& ic = rig.controller;
    ic.plotPosition(QPointF(5, 52));
    for (const char* line : { "$IIHDT,123.4,T", "$SDDBT,20.2,f,6.1,M,3.3,F", "$WIMWV,30.0,R,10.0,N,A",
             "$SDMTW,20.0,C", "$SDVHW,235.9,T,234.5,M,6.3,N,11.8,K" })
        ic.processRawSentence(NMEA::withChecksum(line));
    ic.connectionClosed();
    for (float v : { ic.lastHeading(), ic.lastSpeed(), ic.lastDepth(), ic.lastTemperature(), ic.lastWindAngle(),
             ic.lastWindSpeed() })
        EXPECT_EQ(v, kNone);
    for (QLabel* field : { ic.headingField(), ic.depthField(), ic.tempField(), ic.speedField(), ic.windAngleField(),
             ic.windSpeedField() })
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_EQ(ic.dataReadyView()->dataReadyState(), 0u);
    EXPECT_FALSE(ic.compassView()->isEnabledStrip());
    // The chart is told by a last call carrying the missing value, so it does not go on showing
    // the old reading.
    EXPECT_EQ(rig.calls.headings.back(), kNone);
    EXPECT_EQ(rig.calls.depths.back(), kNone);
    // For a cleared wind the reference flag goes out as false together with the missing value.
    EXPECT_EQ(rig.calls.windAngles.back(), std::make_pair(kNone, false));
    EXPECT_EQ(rig.calls.windSpeeds.back(), std::make_pair(kNone, false));
    EXPECT_FALSE(isKnown(ic.positionOnGPS()));
    // The damper starts again: the next heading is not averaged with the old ones.
    ic.processRawSentence(NMEA::withChecksum("$IIHDT,140.0,T"));
    EXPECT_FLOAT_EQ(ic.lastHeading(), 140.0f);
}

// Covers the three forms a line can have: with a checksum, bare, and with a line end but no
// checksum. The first must come back unchanged, the other two as the same complete line.
TEST(InstrumentsRepeat, SentencesWithoutChecksumGetOneAndTheirLineEndOnce)
{
    EXPECT_EQ(InstrumentsController::repeatBytes("$GPRMC,1,2*3A\r\n"), "$GPRMC,1,2*3A\r\n");
    EXPECT_EQ(InstrumentsController::repeatBytes("$GPAPB,A,A"), NMEA::withChecksum("$GPAPB,A,A"));
    // A received line without checksum keeps one CR LF, after the checksum.
    EXPECT_EQ(InstrumentsController::repeatBytes("$GPAPB,A,A\r\n"), NMEA::withChecksum("$GPAPB,A,A"));
}

// The rig opens no port here, so both ways of sending, a finished sentence and a bare command,
// must report false.
TEST(InstrumentsRepeat, WithNoOpenPortNothingIsKept)
{
    InstrumentsRig rig;
    EXPECT_FALSE(rig.controller.sendRepeat(NMEA::withChecksum("$GPRMC,1")));
    EXPECT_FALSE(rig.controller.sendNMEACommand("$GPAPB,A"));
}

} // namespace

} // namespace instruments_handlers_test
