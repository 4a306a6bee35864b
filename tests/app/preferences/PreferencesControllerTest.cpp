// The preferences window: first-start defaults, the save/load round trip, the variation logic
// and its load order, the track gap, the refresh after a units change, the annotation and
// chart-source sheets, redraw forwarding and getters read from another thread.

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "app/PreferencesController.h"
#include "app/PreferencesPeers.h"
#include "core/NSCogFormatter.h"
#include "navdata/TracksModel.h"
#include "core/UnitsModel.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestBarriers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace marlix {
namespace {

// Drives a PreferencesController apart from the rest of the program: stored settings go in through
// OldSettings, changes through the window's own widgets, and results come back through getters,
// field texts and the calls that RecordingPeers writes down. The order of setup matters: the store
// is redirected to a temporary folder first, then peers are set, then stored values are written,
// and awakeFromNib loads them and passes them on to the peers. Tests that look at later calls
// clear the recorded ones after loading. The units and the settings are shared by the whole
// process, so ScopedStore puts them back after each test. The last test leaves the recorder out
// and lets the real PreferencesPeers act on the shared track list.
const QChar kDegree(0x00B0);

// A fresh settings store per test, and the units of a fresh installation.
class ScopedStore {
public:
    // The old path is read in the initializer list and the temporary folder is created as a
    // member, so both are ready when the body redirects the variable. The reload has to follow the
    // redirection, or the settings in memory would still be those of the previous store.
    ScopedStore() : previous_(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
        OldSettings::reloadFromDisk();
        resetUnits();
    }
    // The body runs before the members are destroyed, so the settings have already moved back to
    // the old path when the temporary folder is removed.
    ~ScopedStore()
    {
        qputenv("XDG_DATA_HOME", previous_);
        OldSettings::reloadFromDisk();
        resetUnits();
    }
    // Unit 2 makes distances read in nautical miles and depth unit 0 reads as feet; the expected
    // field texts, such as "0.02 NM" and "10.0'", rest on these two. Called on the way in and on
    // the way out, because UnitsModel is shared and some tests change it.
    static void resetUnits()
    {
        UnitsModel::units()->setSurfaceDistanceUnits(2);
        UnitsModel::units()->setWaterDepthUnits(0);
    }

private:
    QByteArray previous_;
    QTemporaryDir dir_;
};

// Writes down what the preferences ask of the rest of the program.
class RecordingPeers : public PreferencesPeers {
public:
    // Holds the calls in the order they came, so a test can compare the whole list and thereby
    // also prove that nothing else was called.
    std::vector<std::string> calls;
    std::vector<float> variations;
    // Stands in for the track list's own gap in seconds. The controller reads it at first start,
    // which is why 900 appears there as 15 minutes.
    double interval = 900.0;
    bool unitsAccepted = true;
    bool noAnnotations = false;
    // The completion callback of a running chart source update, held here until the test calls it
    // with the outcome it wants.
    SourcesUpdated pendingSources;

    // Notes the value as well as the call, so tests can check how often the lists were told and
    // what they were told last.
    void setCompassVariation(float degrees) override
    {
        variations.push_back(degrees);
        calls.push_back("variation");
    }
    void setTrackMagnetic(bool magnetic) override { calls.push_back(magnetic ? "magnetic" : "true"); }
    double trackStartInterval() const override { return interval; }
    void setTrackStartInterval(double seconds) override
    {
        interval = seconds;
        calls.push_back("interval");
    }
    void markTracksChanged() override { calls.push_back("tracksChanged"); }
    void updateTrackCumulative() override { calls.push_back("cumulative"); }
    void chooseTrackPropertyList() override { calls.push_back("trackFile"); }
    // Plays the units dialog without showing one. The unit changes before the function returns
    // true, so the controller's refresh already formats with yards; on false the units stay as
    // they were.
    bool runUnitsPanel() override
    {
        calls.push_back("unitsPanel");
        if (unitsAccepted)
            UnitsModel::units()->setSurfaceDistanceUnits(0);  // the user picked yards
        return unitsAccepted;
    }
    void reloadUnitTables() override { calls.push_back("reloadTables"); }
    void resetGribContours() override { calls.push_back("gribContours"); }
    bool annotationsEmpty() const override { return noAnnotations; }
    void removeAllAnnotations() override { calls.push_back("removeAnnotations"); }
    void dockOverviewIfNeeded() override { calls.push_back("dock"); }
    // Returns without finishing the update, which lets a test see the state of the window while
    // the update is still running.
    void updateChartSources(SourcesUpdated done) override
    {
        calls.push_back("updateSources");
        pendingSources = std::move(done);
    }

    // Tells only whether the call was made at least once since the list was last cleared, not how
    // often or in what order.
    bool called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};

// The store is declared before the controller, so the settings are redirected before the
// controller is built and restored only after it is destroyed. The constructor stops short of
// awakeFromNib so that a test can first write the stored values it wants loaded.
struct Fixture {
    ScopedStore store;
    PreferencesController controller;
    RecordingPeers* peers = nullptr;

    Fixture()
    {
        auto recording = std::make_unique<RecordingPeers>();
        // The plain pointer is taken before ownership moves to the controller; it is for looking
        // only and must not be deleted here.
        peers = recording.get();
        controller.setPeers(std::move(recording));
    }
};

} // namespace

// A chart view that answers the redraw requests.
class RecordingChartView : public QObject {
    Q_OBJECT
public:
    // Numbers are written by std::to_string, so a float carries six decimals: a size of 3 is noted
    // as "position 3.000000".
    std::vector<std::string> requests;
public Q_SLOTS:
    // setView accepts a plain QObject, so the names and argument types of these slots are what
    // ties the requests to the view. Renaming one here breaks that tie without a compile error.
    void setChartAnnotateNeedsDisplay() { requests.push_back("annotate"); }
    void setChartImageNeedsDisplay() { requests.push_back("image"); }
    void setNeedsDisplayForPosition(float size) { requests.push_back("position " + std::to_string(size)); }
    void setNeedsDisplayForVelocityVector(int minutes) { requests.push_back("vector " + std::to_string(minutes)); }
};

namespace {

TEST(PreferencesController, FirstStartShowsTheDefaults)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;

    EXPECT_FLOAT_EQ(c.anchorDragDistance(), 0.02f);
    EXPECT_FLOAT_EQ(c.waypointApproachDistance(), 0.1f);
    EXPECT_FLOAT_EQ(c.aisProximityDistance(), 0.1f);
    EXPECT_FLOAT_EQ(c.crossTrackDistance(), 5.0f);
    EXPECT_FLOAT_EQ(c.waterDepth(), 10.0f);
    EXPECT_EQ(c.velocityVector(), 0);
    EXPECT_EQ(c.velocityVectorField()->text(), QStringLiteral("Off"));
    EXPECT_TRUE(c.headingMagnetic());
    EXPECT_TRUE(c.doubleClickAddsWaypointToRoute());
    EXPECT_TRUE(c.dockOverviewToChartView());
    EXPECT_FALSE(c.downloadManagerAfterUpdateSelectAllUpdated());
    EXPECT_FALSE(c.downloadManagerAfterUpdateSelectAllNew());
    EXPECT_FALSE(c.downloadManagerAllowBulkUpdate());
    EXPECT_FALSE(c.trueBearings());
    EXPECT_EQ(c.compassVariation(false), 0.0f);
    EXPECT_EQ(c.startTrackInterval(), 900.0);  // the track list's own value
    EXPECT_TRUE(c.downloadManagerDefaultChartsPath().endsWith(QStringLiteral("/Charts")));
    EXPECT_EQ(c.downloadManagerDefaultChartsPath(), PreferencesController::defaultChartsPath());
    EXPECT_EQ(c.depthUnits(), QStringLiteral("Feet"));

    // The fields show the values through their formatters, in nautical miles and feet.
    EXPECT_EQ(c.anchorDragDistanceField()->text(), QStringLiteral("0.02 NM"));
    EXPECT_EQ(c.crossTrackDistanceField()->text(), QStringLiteral("5.00 NM"));
    EXPECT_EQ(c.waterDepthField()->text(), QStringLiteral("10.0'"));
    EXPECT_EQ(c.startTrackIntervalField()->text(), QStringLiteral("15 Mins."));
    // A variation of zero has no side, so a blank stands where E or W would be.
    EXPECT_EQ(c.variationField()->text(), QStringLiteral("0.0") + kDegree + QLatin1Char(' '));

    // The lists got the variation and the heading reference.
    EXPECT_EQ(f.peers->variations, std::vector<float>{0.0f});
    EXPECT_TRUE(f.peers->called("magnetic"));

    // Nothing is modal: the window opens beside the chart.
    c.open();
    EXPECT_TRUE(c.preferencesWindow()->isVisible());
    EXPECT_FALSE(c.preferencesWindow()->isModal());
    c.preferencesWindow()->close();
}

TEST(PreferencesController, SavedPreferencesLoadBackTheSame)
{
    ScopedStore store;
    {
        PreferencesController c;
        c.setPeers(std::make_unique<RecordingPeers>());
        c.awakeFromNib();
        c.connectGPSAtStartupButton()->setChecked(true);
        c.disconnectGPSAtCloseButton()->setChecked(true);
        c.connectInstrumentsAtStartupButton()->setChecked(true);
        c.connectAISAtStartupButton()->setChecked(true);
        c.windTrueButtonCell()->setChecked(true);
        c.headingTrueButtonCell()->setChecked(true);
        c.positionIconTransparentButton()->setChecked(true);
        c.setPositionIconColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f));
        // The slider counts in hundredths of the icon size: 150 here is read back as 1.5 below.
        c.positionIconSizeSlider()->setValue(150);
        c.instrumentsButtonCell()->setChecked(true);
        c.velocityVectorStepper()->setValue(6);
        c.anchorDragDistanceStepper()->setValue(0.05);
        c.waypointApproachDistanceStepper()->setValue(0.25);
        c.aisProximityDistanceStepper()->setValue(1.5);
        c.crossTrackDistanceStepper()->setValue(0.3);
        c.startTrackIntervalStepper()->setValue(1800);
        c.waterDepthStepper()->setValue(18.5);
        c.audioButton()->setChecked(false);
        c.visualButton()->setChecked(false);
        c.gribEmailField()->setText(QStringLiteral("skipper@example.org"));
        c.gribManualButton()->setChecked(true);
        c.downloadManagerDefaultPathTextField()->setText(QStringLiteral("/srv/charts"));
        c.downloadManagerAllUpdatedChartsButton()->setChecked(true);
        c.downloadManagerAllNewChartsButton()->setChecked(true);
        c.downloadManagerAllowBulkUpdateButton()->setChecked(true);
        c.doubleClickAddsWaypointToRouteButton()->setChecked(false);
        c.setDockoverviewToChartView(false);
        c.saveSettings();
    }
    // Stored as numbers (booleans too) and texts.
    EXPECT_EQ(OldSettings::item(QStringLiteral("velocityVector"), SettingClass::Number).toLongLong(), 6);
    EXPECT_TRUE(OldSettings::hasItem(QStringLiteral("iconColorBlue")));
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("gribEmail")), QStringLiteral("skipper@example.org"));
    // Writing to disk and reading back makes the second controller depend on what the file holds,
    // not on values still in memory. The save is asserted because the checks after it would mean
    // nothing if it failed.
    ASSERT_TRUE(OldSettings::save());
    OldSettings::reloadFromDisk();

    PreferencesController c;
    auto recording = std::make_unique<RecordingPeers>();
    RecordingPeers* peers = recording.get();
    c.setPeers(std::move(recording));
    c.awakeFromNib();
    EXPECT_TRUE(c.connectGPSAtStartup());
    EXPECT_TRUE(c.disconnectGPSAtClose());
    EXPECT_TRUE(c.connectInstrumentsAtStartup());
    EXPECT_TRUE(c.connectAISAtStartup());
    EXPECT_FALSE(c.windApparent());
    EXPECT_FALSE(c.headingMagnetic());
    EXPECT_TRUE(peers->called("true"));
    EXPECT_TRUE(c.positionIconTransparent());
    // A transparent icon needs no colour, so the colour well is disabled while the colour itself
    // is still loaded.
    EXPECT_FALSE(c.positionIconColorWell()->isEnabled());
    // QColor keeps its components as 16-bit integers, so 0.25 comes back as about 0.250004 and is
    // compared with a tolerance.
    EXPECT_NEAR(c.positionIconColor().redF(), 0.25, 1e-3);
    EXPECT_NEAR(c.positionIconColor().greenF(), 0.5, 1e-3);
    EXPECT_NEAR(c.positionIconColor().blueF(), 0.75, 1e-3);
    EXPECT_FLOAT_EQ(c.positionIconSize(), 1.5f);
    EXPECT_TRUE(c.positionIconInstrumentsSource());
    EXPECT_EQ(c.velocityVector(), 6);
    EXPECT_EQ(c.velocityVectorField()->text(), QStringLiteral("6 Mins."));
    EXPECT_FLOAT_EQ(c.anchorDragDistance(), 0.05f);
    EXPECT_FLOAT_EQ(c.waypointApproachDistance(), 0.25f);
    EXPECT_FLOAT_EQ(c.aisProximityDistance(), 1.5f);
    EXPECT_FLOAT_EQ(c.crossTrackDistance(), 0.3f);
    EXPECT_EQ(c.startTrackInterval(), 1800.0);
    EXPECT_EQ(peers->interval, 1800.0);  // also set on the track list
    EXPECT_FLOAT_EQ(c.waterDepth(), 18.5f);
    EXPECT_FALSE(c.audio());
    EXPECT_FALSE(c.visual());
    EXPECT_EQ(c.gribEmail(), QStringLiteral("skipper@example.org"));
    EXPECT_TRUE(c.gribManual());
    EXPECT_EQ(c.downloadManagerDefaultChartsPath(), QStringLiteral("/srv/charts"));
    EXPECT_TRUE(c.downloadManagerAfterUpdateSelectAllUpdated());
    EXPECT_TRUE(c.downloadManagerAfterUpdateSelectAllNew());
    EXPECT_TRUE(c.downloadManagerAllowBulkUpdate());
    EXPECT_FALSE(c.doubleClickAddsWaypointToRoute());
    EXPECT_FALSE(c.dockOverviewToChartView());
}

TEST(PreferencesController, StoredValuesOfTheWrongClassOrEmptyCountAsAbsent)
{
    ScopedStore store;
    // Text where a number is expected. The value must not be converted, say to 0, but ignored, so
    // the distance keeps its first-start 0.02.
    OldSettings::setItem(QStringLiteral("anchorAlarmDistance"), QStringLiteral("far"));
    OldSettings::setItem(QStringLiteral("dockOverviewToChartView"), QStringLiteral("no"));
    OldSettings::setItem(QStringLiteral("downloadManagerDefaultChartsPath"), QString());
    // Only two of the three colour components: the colour stays.
    OldSettings::setItem(QStringLiteral("iconColorRed"), 0.0);
    OldSettings::setItem(QStringLiteral("iconColorGreen"), 1.0);
    PreferencesController c;
    c.setPeers(std::make_unique<RecordingPeers>());
    // Taken after construction but before awakeFromNib, so it is the colour that the incomplete
    // stored one must leave untouched. Mixing in red 0 and green 1 would show up as a difference.
    const QColor initial = c.positionIconColor();
    c.awakeFromNib();
    EXPECT_FLOAT_EQ(c.anchorDragDistance(), 0.02f);
    EXPECT_TRUE(c.dockOverviewToChartView());
    EXPECT_EQ(c.downloadManagerDefaultChartsPath(), PreferencesController::defaultChartsPath());
    EXPECT_EQ(c.positionIconColor(), initial);

    // A field cleared by the user still gives a folder to download into.
    c.downloadManagerDefaultPathTextField()->clear();
    // The getter itself supplies the default folder when the field is empty, so callers get a path
    // even after loading is long done.
    EXPECT_EQ(c.downloadManagerDefaultChartsPath(), PreferencesController::defaultChartsPath());
}

TEST(PreferencesController, StoredVariationIsRoundedAndShown)
{
    struct Case {
        double stored;
        float variation;
        const char* shown;  // before the degree sign, then the side
        char side;
    };
    // Values are rounded to a tenth of a degree and the side is chosen from the rounded value:
    // -12.96 becomes -13.0 and is shown as 13.0 with W, while -0.005 rounds to zero and gets a
    // blank instead of W. 0.04 and 0.06 lie on either side of the rounding step.
    for (const Case& k : {Case{3.14, 3.1f, "3.1", 'E'}, Case{-0.005, 0.0f, "0.0", ' '}, Case{-12.96, -13.0f, "13.0", 'W'},
                          Case{0.04, 0.0f, "0.0", ' '}, Case{0.06, 0.1f, "0.1", 'E'}}) {
        // A new controller for each case, because the stored value is read only when awakeFromNib
        // runs.
        Fixture f;
        OldSettings::setItem(QStringLiteral("compassVariation"), k.stored);
        f.controller.awakeFromNib();
        SCOPED_TRACE(k.stored);
        EXPECT_FLOAT_EQ(f.controller.compassVariation(false), k.variation);
        // Asserted rather than expected, since the next line reads the first element.
        ASSERT_EQ(f.peers->variations.size(), 1u);
        EXPECT_FLOAT_EQ(f.peers->variations[0], k.variation);
        EXPECT_EQ(f.controller.variationField()->text(), QLatin1String(k.shown) + kDegree + QLatin1Char(k.side));
        // With no user variation stored, the value belongs to outside sources and the stepper
        // stays closed to the user.
        EXPECT_FALSE(f.controller.variationStepper()->isEnabled());
    }
}

TEST(PreferencesController, OutsideVariationsNeverOverrideTheUsersOwn)
{
    Fixture f;
    OldSettings::setItem(QStringLiteral("compassVariation"), 7.0);
    OldSettings::setItem(QStringLiteral("userVariation"), true);
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;
    // Loaded before the button: the stored value reached the stepper and the lists.
    EXPECT_FLOAT_EQ(c.compassVariation(false), 7.0f);
    EXPECT_EQ(f.peers->variations, std::vector<float>{7.0f});
    EXPECT_TRUE(c.variationButton()->isChecked());
    EXPECT_TRUE(c.variationStepper()->isEnabled());

    c.setCompassVariation(true, -4.2f);  // a GPS sentence
    EXPECT_FLOAT_EQ(c.compassVariation(false), 7.0f);
    // The count is still the one from loading: the refused value did not reach the lists at all,
    // not even as a repeated 7.0.
    EXPECT_EQ(f.peers->variations.size(), 1u);

    // The user lets go of their own variation: the next outside value is taken.
    c.variationButton()->click();
    EXPECT_FALSE(c.variationButton()->isChecked());
    EXPECT_FALSE(c.variationStepper()->isEnabled());
    // Outside values are rounded like stored ones: -4.26 becomes -4.3, which the field shows as
    // 4.3 with W.
    c.setCompassVariation(true, -4.26f);
    EXPECT_FLOAT_EQ(c.compassVariation(false), -4.3f);
    EXPECT_FLOAT_EQ(f.peers->variations.back(), -4.3f);
    EXPECT_EQ(c.variationField()->text(), QStringLiteral("4.3") + kDegree + QLatin1Char('W'));

    // The user's own again: the stepper opens, changes reach the lists.
    c.variationButton()->click();
    EXPECT_TRUE(c.variationStepper()->isEnabled());
    c.variationStepper()->setValue(2.5);
    EXPECT_FLOAT_EQ(f.peers->variations.back(), 2.5f);
    EXPECT_FLOAT_EQ(c.compassVariation(false), 2.5f);
}

TEST(PreferencesController, TrueBearingsGiveTheListsZero)
{
    Fixture f;
    OldSettings::setItem(QStringLiteral("compassVariation"), -9.5);
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;

    c.viewTrueBearingsMenuItem()->trigger();  // the menu item toggles itself
    EXPECT_TRUE(c.trueBearings());
    EXPECT_FLOAT_EQ(f.peers->variations.back(), 0.0f);
    EXPECT_FALSE(c.variationStepper()->isEnabled());
    EXPECT_FALSE(c.variationButton()->isChecked());
    // The two getter forms part here: with false the answer is the variation in effect, 0 under
    // true bearings; with true it is the kept value, still -9.5.
    EXPECT_EQ(c.compassVariation(false), 0.0f);
    EXPECT_FLOAT_EQ(c.compassVariation(true), -9.5f);
    EXPECT_EQ(c.variationField()->text(), Alert::localizedStringWithKey(QStringLiteral("NSTrue")));
    // Outside variations do not pass through either.
    c.setCompassVariation(true, 3.0f);
    EXPECT_FLOAT_EQ(f.peers->variations.back(), 0.0f);

    // Called directly, the handler flips the state itself, so the same call serves for switching
    // off here and on again further down.
    c.onViewTrueBearings();
    EXPECT_FALSE(c.trueBearings());
    EXPECT_FLOAT_EQ(f.peers->variations.back(), -9.5f);
    EXPECT_EQ(c.variationField()->text(), QStringLiteral("9.5") + kDegree + QLatin1Char('W'));

    // Stored true bearings replace the loaded variation by 0.
    c.onViewTrueBearings();
    c.saveSettings();
    PreferencesController again;
    auto recording = std::make_unique<RecordingPeers>();
    RecordingPeers* peers = recording.get();
    again.setPeers(std::move(recording));
    again.awakeFromNib();
    EXPECT_TRUE(again.trueBearings());
    // Loading first hands over the stored -9.5 and then the 0 of the true bearings. The order
    // matters because the lists keep the last value they were given.
    EXPECT_EQ(peers->variations, (std::vector<float>{-9.5f, 0.0f}));
    EXPECT_FLOAT_EQ(again.compassVariation(true), -9.5f);
}

TEST(PreferencesController, TrackGapShowsMinutesOrNeverAndMarksTheTracksChanged)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;
    // Loading has already recorded calls; without this the exact comparison below would include
    // them.
    f.peers->calls.clear();

    c.startTrackIntervalStepper()->setValue(3600);  // the user's step
    EXPECT_EQ(c.startTrackIntervalField()->text(), QStringLiteral("60 Mins."));
    EXPECT_EQ(f.peers->interval, 3600.0);
    // The new gap must be set before the cumulative values are worked out again, since they are to
    // follow the new value.
    EXPECT_EQ(f.peers->calls, (std::vector<std::string>{"interval", "cumulative", "tracksChanged"}));

    // The top of the stepper means no gap splits a track. The top is 10800 seconds, as one minute
    // less reads 179 Mins.; a value beyond it, such as 86400, also reads Never.
    c.setStartTrackInterval(c.startTrackIntervalStepper()->maximum());
    EXPECT_EQ(c.startTrackIntervalField()->text(), QStringLiteral("Never"));
    c.setStartTrackInterval(86400.0);
    EXPECT_EQ(c.startTrackIntervalField()->text(), QStringLiteral("Never"));
    c.setStartTrackInterval(c.startTrackIntervalStepper()->maximum() - 60.0);
    EXPECT_EQ(c.startTrackIntervalField()->text(), QStringLiteral("179 Mins."));
}

TEST(PreferencesController, UnitsChangeRefreshesEverythingThatShowsUnits)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;
    RecordingChartView view;
    c.setView(&view);
    std::vector<QString> notes;
    // The lambda holds a reference to notes, so the token is declared after notes and destroyed
    // before it.
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("chartNotification"), nullptr,
        [&notes](const Notification& n) { notes.push_back(n.object.toString()); });

    f.peers->unitsAccepted = false;
    f.peers->calls.clear();
    c.unitsButton()->click();
    // A cancelled panel must change nothing. The view's requests and the notes are not cleared
    // afterwards, so the exact comparisons at the end also cover this first run.
    EXPECT_EQ(f.peers->calls, std::vector<std::string>{"unitsPanel"});
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(c.anchorDragDistanceField()->text(), QStringLiteral("0.02 NM"));

    f.peers->unitsAccepted = true;
    f.peers->calls.clear();
    c.onUnits();
    // The unit tables are reloaded right after the panel, ahead of the cumulative values and the
    // contours.
    EXPECT_EQ(f.peers->calls,
              (std::vector<std::string>{"unitsPanel", "reloadTables", "cumulative", "gribContours"}));
    // Yards below a mile now.
    EXPECT_EQ(c.anchorDragDistanceField()->text(), QStringLiteral("41 YDS"));
    EXPECT_EQ(c.waypointApproachDistanceField()->text(), QStringLiteral("203 YDS"));
    EXPECT_EQ(c.aisProximityDistanceField()->text(), QStringLiteral("203 YDS"));
    EXPECT_EQ(c.crossTrackDistanceField()->text(), QStringLiteral("5.00 NM"));
    EXPECT_EQ(view.requests, (std::vector<std::string>{"annotate", "image"}));
    EXPECT_EQ(notes, std::vector<QString>{QStringLiteral("title")});
}

TEST(PreferencesController, RedrawRequestsReachAViewThatAnswersThem)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;
    RecordingChartView view;
    c.setView(&view);
    c.velocityVectorStepper()->setValue(4);
    c.positionIconSizeSlider()->setValue(200);
    c.anchorDragDistanceStepper()->stepUp();
    c.waterDepthStepper()->stepUp();  // shown only, nothing to redraw
    // Vector and icon requests ask for one more than the value just set: 4 minutes gives 5 and
    // size 2.0 gives 3.0. The exact list also proves that the water depth step asked for no
    // redraw.
    EXPECT_EQ(view.requests, (std::vector<std::string>{"vector 5", "position " + std::to_string(3.0f), "annotate"}));
    EXPECT_EQ(c.velocityVectorField()->text(), QStringLiteral("4 Mins."));
    EXPECT_FLOAT_EQ(c.positionIconSize(), 2.0f);
    // One step of this stepper is 0.005, from the first-start 0.02 to 0.025; a step of the water
    // depth is a whole foot.
    EXPECT_FLOAT_EQ(c.anchorDragDistance(), 0.025f);
    EXPECT_EQ(c.waterDepthField()->text(), QStringLiteral("11.0'"));

    // A view without the slots, and a view that went away, are left alone.
    QObject plain;
    c.setView(&plain);
    // There is no expectation to check here; the call passes by coming back without a crash.
    c.onVelocityVector();
    {
        // The view is destroyed at the end of the block while the controller is still set to it,
        // so the controller has to notice this by itself. The other tests lean on the same rule,
        // as their local views are destroyed before the controller.
        auto gone = std::make_unique<RecordingChartView>();
        c.setView(gone.get());
    }
    c.onVelocityVector();
    c.onPositionIcon();
}

TEST(PreferencesController, DeletingAnnotationsAsksFirst)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;

    f.peers->noAnnotations = true;
    QTest::mouseClick(c.deleteAnnotationButton(), Qt::LeftButton);  // nothing to delete: no sheet
    test::runPending();
    EXPECT_TRUE(c.preferencesWindow()->findChildren<QMessageBox*>().isEmpty());
    EXPECT_FALSE(f.peers->called("removeAnnotations"));

    f.peers->noAnnotations = false;
    // The refusing button must come first: the recorded calls are not cleared between rounds, so a
    // deletion in the first round would still be found in the second.
    for (const char* button : {"Don't Delete", "Delete"}) {
        QString text;
        // A failed ASSERT inside the lambda leaves only the lambda, not the test, so the test
        // checks the text again after the sheet was answered.
        test::ModalAnswerer answer([&text, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String(button))
                    b->click();
        });
        c.onDeleteAnnotation();
        // The sheet is answered from the event loop after onDeleteAnnotation was called, so the
        // test waits for the answer and then runs what is still pending before it looks at the
        // peers.
        ASSERT_TRUE(test::spinUntil([&answer] { return answer.count() > 0; }));
        test::runPending();
        EXPECT_EQ(text, Alert::localizedStringWithKey(QStringLiteral("NSDeleteAnotation")));
        EXPECT_EQ(f.peers->called("removeAnnotations"), std::string(button) == "Delete") << button;
    }
}

TEST(PreferencesController, ChartSourceUpdateReportsEachOutcome)
{
    struct Case {
        bool succeeded;
        bool changed;
        const char* message;
        QMessageBox::Icon icon;
    };
    for (const Case& k : {Case{true, true, "Chart source catalog updated", QMessageBox::Information},
                          Case{true, false, "You're up-to-date!", QMessageBox::Information},
                          Case{false, false, "Chart source catalog update failed", QMessageBox::Warning}}) {
        Fixture f;
        f.controller.awakeFromNib();
        PreferencesController& c = f.controller;
        c.downloadManagerUpdateChartSourcesButton()->click();
        // The button stays off while the update runs, which keeps a second one from being started
        // over it; the reported outcome turns it on again.
        EXPECT_FALSE(c.downloadManagerUpdateChartSourcesButton()->isEnabled());
        ASSERT_TRUE(f.peers->pendingSources);

        QString message, informative;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Set up before the outcome is reported, so it is already waiting when the sheet appears.
        test::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            message = box->text();
            informative = box->informativeText();
            icon = box->icon();
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
            box->buttons().front()->click();
        });
        f.peers->pendingSources(k.succeeded, k.changed);
        ASSERT_TRUE(test::spinUntil([&answer] { return answer.count() > 0; }));
        EXPECT_EQ(message, QLatin1String(k.message));
        EXPECT_EQ(icon, k.icon);
        if (!k.succeeded) {
            EXPECT_EQ(informative, QStringLiteral("An error occurred in retrieving update information.\n"
                                                  "Please try again later."));
        }
        EXPECT_TRUE(c.downloadManagerUpdateChartSourcesButton()->isEnabled());
    }
}

TEST(PreferencesController, SmallerActionsReachTheirPeers)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;
    f.peers->calls.clear();
    c.headingTrueButtonCell()->click();
    c.headingMagneticButtonCell()->click();
    c.setTrackPropertyListButton()->click();
    c.dockOverviewToChartViewButton()->click();
    // One entry for each click, in click order. Heading starts out magnetic, so clicking true
    // first makes both clicks real changes.
    EXPECT_EQ(f.peers->calls, (std::vector<std::string>{"true", "magnetic", "trackFile", "dock"}));
    EXPECT_FALSE(c.dockOverviewToChartView());
    c.positionIconTransparentButton()->click();
    EXPECT_FALSE(c.positionIconColorWell()->isEnabled());
    EXPECT_TRUE(c.validateMenuItem(c.preferencesMenuItem()));

    // The name is looked up at each call, so a change made straight in UnitsModel shows without a
    // refresh. A number with no known unit, here 7, gives an empty text; ScopedStore sets the
    // shared unit back afterwards.
    UnitsModel::units()->setWaterDepthUnits(1);
    EXPECT_EQ(c.depthUnits(), QStringLiteral("Metres"));
    UnitsModel::units()->setWaterDepthUnits(7);
    EXPECT_EQ(c.depthUnits(), QString());
}

// The reader threads ask for the variation and the arrival distance with every sentence:
// they read a copy, never a widget, and always a value the window really held.
TEST(PreferencesController, GettersAnswerOtherThreadsWithoutTheMainThread)
{
    Fixture f;
    f.controller.awakeFromNib();
    PreferencesController& c = f.controller;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    // The reader only counts bad values and the main thread judges them after the join. Zero is
    // allowed because it is the variation until the first write; otherwise the writer gives whole
    // degrees from 1 to 20 and distances from 0.1 to 0.29.
    std::thread reader([&] {
        while (!stop.load()) {
            const float v = c.compassVariation(true);
            const float d = c.waypointApproachDistance();
            if (!(v == 0.0f || (v >= 1.0f && v <= 20.0f)) || d < 0.1f || d > 0.3f)
                ++bad;
            ++reads;
        }
    });
    // Runs at least 300 rounds and goes on until the reader has made 100 reads, since the thread
    // may start late. The loop handles no events, so a getter that waited for the main thread's
    // event loop would never return and the test would hang.
    for (int i = 0; i < 300 || reads.load() < 100; ++i) {
        c.setCompassVariation(true, float(1 + i % 20));
        c.waypointApproachDistanceStepper()->setValue(0.1 + 0.01 * (i % 20));
    }
    // The reader uses local variables by reference, so it must be stopped and joined before they
    // go out of scope; destroying a thread that is still joinable would end the program.
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace marlix

#include "PreferencesControllerTest.moc"

// The real peers reach the shared track list: its segment interval, the COG column's
// variation and the heading column's magnetic switch.
TEST(PreferencesPeersTest, TrackPartsReachTheSharedTrackList)
{
    marlix::TracksModel* tracks = marlix::TracksModel::tracks();
    // The list is shared by the process, so its interval is remembered and put back at the end.
    // The checks in between are EXPECT and not ASSERT, so the lines that restore it run even when
    // one fails.
    const double interval = tracks->startTrackInterval();
    marlix::PreferencesPeers peers;
    peers.setTrackStartInterval(1200);
    EXPECT_EQ(tracks->startTrackInterval(), 1200);
    EXPECT_EQ(peers.trackStartInterval(), 1200);
    peers.setCompassVariation(-12.5f);
    EXPECT_EQ(tracks->cogFormatter().variation(), -12.5f);
    // The variation goes to the COG column alone; the heading column gets only the magnetic
    // switch.
    EXPECT_EQ(tracks->headingFormatter().variation(), 0.0f) << "the heading column is not corrected";
    peers.setTrackMagnetic(true);
    EXPECT_TRUE(tracks->headingFormatter().magnetic());
    peers.setTrackMagnetic(false);
    peers.setCompassVariation(0.0f);
    peers.setTrackStartInterval(interval);
}
