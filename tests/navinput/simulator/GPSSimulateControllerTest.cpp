// The simulator drawer offscreen: the heading slider's speed limit, the position shown and
// typed, the waypoint jump, the variation, and the settings kept between runs.

#include "app/PreferencesController.h"
#include "core/NSCogFormatter.h"
#include "core/OldSettings.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/NMEASimulator.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace marlix {
namespace {

// These tests work the simulator drawer through its own widgets and check that the widgets and the
// simulator agree in both directions. Each test builds one or more Drawer objects. Most of them
// set the simulator's state first, open the drawer, then move steppers, the slider or a combo box
// and read back both sides. Waypoints and preferences are handed over before open(), so the opened
// drawer already shows them. The settings test opens no drawer: it passes values from one Drawer
// to the next through OldSettings, which outlives them both.
const QString kDegree = QStringLiteral("°");

// The clock is fixed and the random source returns 0, so no time passes on a leg and positions can
// be compared exactly. The simulator is declared before the controller that points to it, so it is
// built first and destroyed last.
struct Drawer {
    NMEASimulator simulator { [] { return std::chrono::system_clock::time_point(std::chrono::hours(500000)); },
        [] { return 0u; } };
    GPSSimulateController controller;

    Drawer() { controller.setSimulator(&simulator); }

    // Reads the six widgets rather than the simulator, in the order of Case::shown, so one
    // comparison covers the whole display.
    QStringList shownPosition() const
    {
        return { controller.latDegreesField()->text(), controller.latMinutesField()->text(),
            controller.latPopUpButton()->currentText(), controller.lonDegreesField()->text(),
            controller.lonMinutesField()->text(), controller.lonPopUpButton()->currentText() };
    }
};

TEST(GPSSimulateController, TheHeadingSliderNeedsHalfAKnot)
{
    Drawer d;
    d.simulator.setSpeed(0.4f);
    d.controller.open();
    EXPECT_TRUE(d.controller.simulateView()->isVisible());
    // The spin box rounds to its decimals, so the float 0.4f, slightly above 0.4 as a double,
    // still compares equal to 0.4.
    EXPECT_DOUBLE_EQ(d.controller.speedStepper()->value(), 0.4);
    EXPECT_FALSE(d.controller.headingSlider()->isEnabled());

    // One step is 0.1 knot: 0.4 becomes 0.5, which already enables the slider, so the limit is
    // inclusive. The step down further on crosses it again.
    d.controller.speedStepper()->stepUp();
    EXPECT_EQ(d.simulator.speed(), 0.5f);
    EXPECT_TRUE(d.controller.headingSlider()->isEnabled());
    EXPECT_EQ(d.controller.speedField()->text(), QStringLiteral("0.5 KTS"));

    d.controller.headingSlider()->setValue(250);
    EXPECT_EQ(d.simulator.heading(), 250.0f);
    EXPECT_EQ(d.controller.headingField()->text(), QStringLiteral("250") + kDegree + QStringLiteral(" T"));

    d.controller.speedStepper()->stepDown();
    EXPECT_FALSE(d.controller.headingSlider()->isEnabled());
    d.controller.close();
    EXPECT_FALSE(d.controller.isOpen());
}

TEST(GPSSimulateController, OpeningStartsALegAndShowsTheSimulator)
{
    Drawer d;
    d.simulator.setPosition(QPointF(-3.25, 48.5));
    d.simulator.setHeading(100);
    d.simulator.setSpeed(6);
    d.controller.open();
    // Positions are QPointF(longitude, latitude). The steppers below hold magnitudes only: -3.25
    // is shown as 3 degrees and 15 minutes, with the sign left to the hemisphere pop-up.
    EXPECT_EQ(d.simulator.startPosition(), QPointF(-3.25, 48.5));
    EXPECT_EQ(d.controller.headingSlider()->value(), 100);
    EXPECT_DOUBLE_EQ(d.controller.latDegreesStepper()->value(), 48);
    EXPECT_DOUBLE_EQ(d.controller.latMinutesStepper()->value(), 30);
    EXPECT_DOUBLE_EQ(d.controller.lonDegreesStepper()->value(), 3);
    EXPECT_DOUBLE_EQ(d.controller.lonMinutesStepper()->value(), 15);
}

TEST(GPSSimulateController, PositionsAreShownInDegreesAndMinutes)
{
    struct Case {
        QPointF position;
        QStringList shown; // lat degrees, minutes, pop-up, lon degrees, minutes, pop-up
    };
    // For 151.2 the fraction 0.2 x 60 gives 12.00 minutes. Latitude degrees are padded with a
    // space and longitude degrees to three digits. 48.99999 has 59.9994 minutes, which would print
    // as 60.00 and so becomes 49 degrees 00.00. Zero counts as N and E.
    const Case cases[] = {
        { { -3.25, 48.5 }, { " 48" + kDegree, "30.00'", "N", "003" + kDegree, "15.00'", "W" } },
        { { 151.2, -33.85 }, { " 33" + kDegree, "51.00'", "S", "151" + kDegree, "12.00'", "E" } },
        // Minutes that round to 60 carry into the degrees.
        { { -0.999999, 48.99999 }, { " 49" + kDegree, "00.00'", "N", "001" + kDegree, "00.00'", "W" } },
        { { 0, 0 }, { " 00" + kDegree, "00.00'", "N", "000" + kDegree, "00.00'", "E" } },
    };
    for (const Case& c : cases) {
        Drawer d;
        d.simulator.setPosition(c.position);
        d.controller.open();
        EXPECT_EQ(d.shownPosition(), c.shown) << c.position.x() << " " << c.position.y();
    }
}

TEST(GPSSimulateController, TypedPositionsOutsideTheRangeSnapBack)
{
    Drawer d;
    d.simulator.setPosition(QPointF(-3.25, 48.5));
    d.controller.open();
    const QStringList before = d.shownPosition();

    // 95° N (the stepper stops at 90, which is no latitude either): refused.
    d.controller.latDegreesStepper()->setValue(95);
    // With the 30 minutes still set, 90 degrees come to 90.5. The simulator keeps its position and
    // the fields return to the text they had before.
    EXPECT_EQ(d.simulator.position(), QPointF(-3.25, 48.5));
    EXPECT_EQ(d.shownPosition(), before);

    // A whole degree of longitude further west, typed on the stepper: taken.
    d.controller.latDegreesStepper()->setValue(48);
    // The stepper counts the magnitude, so with W shown a step up from 3 to 4 takes the longitude
    // from -3.25 to -4.25.
    d.controller.lonDegreesStepper()->stepUp();
    EXPECT_EQ(d.simulator.position(), QPointF(-4.25, 48.5));
    EXPECT_EQ(d.controller.lonDegreesField()->text(), "004" + kDegree);

    // The hemisphere pop-up turns the sign.
    QComboBox* lat = d.controller.latPopUpButton();
    // A key press makes the combo box report a user's choice, which setCurrentIndex() would not do
    // through activated(). Up from N reaches index 0, the southern entry.
    lat->setFocus();
    QTest::keyClick(lat, Qt::Key_Up);
    EXPECT_EQ(lat->currentIndex(), 0);
    EXPECT_EQ(d.simulator.position(), QPointF(-4.25, -48.5));
}

TEST(GPSSimulateController, AWaypointMovesTheVesselAndTheSteppers)
{
    Drawer d;
    struct Entry {
        const char* name;
        QPointF position;
    };
    // The first entry's coordinates lie far outside any valid range and stand for a waypoint
    // without a position. Twelve spares bring the list to 14, more than the 10 rows the popup
    // shows at once.
    std::vector<Entry> list { { "Nowhere", QPointF(-10000, -10000) }, { "Camaret", QPointF(-4.6125, 48.28) } };
    for (int i = 0; i < 12; ++i)
        list.push_back({ "Spare", QPointF(i, i) });
    // Both callbacks capture the list by reference, so the erase at the end of the test is seen
    // the next time the box asks.
    d.controller.setWaypoints({ [&] { return int(list.size()); },
        [&](int i) -> std::optional<GPSSimulateController::WaypointChoice> {
            if (i < 0 || i >= int(list.size()))
                return std::nullopt;
            return GPSSimulateController::WaypointChoice { QString::fromLatin1(list[i].name), list[i].position };
        } });
    d.simulator.setPosition(QPointF(-3.25, 48.5));
    d.controller.open();
    QComboBox* box = d.controller.waypointsComboBox();
    EXPECT_EQ(box->count(), 14);
    EXPECT_EQ(box->maxVisibleItems(), 10);
    // Opening selects no waypoint, so the first Down key lands on entry 0 and the second on entry
    // 1.
    EXPECT_EQ(box->currentIndex(), -1);

    // A waypoint without a position is ignored.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), QStringLiteral("Nowhere"));
    EXPECT_EQ(d.simulator.position(), QPointF(-3.25, 48.5));

    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), QStringLiteral("Camaret"));
    EXPECT_EQ(d.simulator.position(), QPointF(-4.6125, 48.28));
    // 0.28 x 60 is 16.80 minutes and 0.6125 x 60 is 36.75.
    EXPECT_EQ(d.shownPosition(), (QStringList { " 48" + kDegree, "16.80'", "N", "004" + kDegree, "36.75'", "W" }));
    EXPECT_DOUBLE_EQ(d.controller.latDegreesStepper()->value(), 48);
    EXPECT_DOUBLE_EQ(d.controller.latMinutesStepper()->value(), 16.8);
    EXPECT_DOUBLE_EQ(d.controller.lonDegreesStepper()->value(), 4);
    EXPECT_DOUBLE_EQ(d.controller.lonMinutesStepper()->value(), 36.75);
    // A stepper change goes on from the waypoint.
    d.controller.lonMinutesStepper()->stepDown();
    // The step takes 36.75 minutes to 35.75. The position is rebuilt from degrees and minutes, so
    // only rounding error is allowed for.
    EXPECT_NEAR(d.simulator.position().x(), -(4 + 35.75 / 60), 1e-12);
    EXPECT_NEAR(d.simulator.position().y(), 48.28, 1e-12);

    // The list is asked again when it pops up: a waypoint gone meanwhile is not offered.
    list.erase(list.begin());
    box->showPopup();
    EXPECT_EQ(box->count(), 13);
    box->hidePopup();
}

TEST(GPSSimulateController, TheHeadingIsShownWithTheUsersVariation)
{
    PreferencesController preferences;
    preferences.setCompassVariation(true, -5.0f);
    ASSERT_FLOAT_EQ(preferences.compassVariation(false), -5.0f);
    Drawer d;
    d.controller.setPreferences(&preferences);
    d.simulator.setHeading(100);
    d.controller.open();
    EXPECT_EQ(d.simulator.variation(), -5.0f);
    EXPECT_EQ(d.controller.cogFormatter().variation(), -5.0f);
    // Magnetic heading is true heading minus variation, west being negative: 100 - (-5) = 105,
    // marked M instead of T.
    EXPECT_EQ(d.controller.headingField()->text(), QStringLiteral("105") + kDegree + QStringLiteral(" M"));
}

TEST(GPSSimulateController, SettingsComeBackInSinglePrecision)
{
    // Values left in the settings by an earlier run must not reach the drawers below.
    for (const char* key : { "simulatorPositionLatitude", "simulatorPositionLongitude", "simulatorSpeed",
             "simulatorHeading" })
        OldSettings::removeItem(QString::fromLatin1(key));
    {
        // This drawer is gone before the next one is built, so whatever the second shows can only
        // have come from the settings.
        Drawer d;
        d.simulator.setPosition(QPointF(-3.123456789012, 48.987654321098));
        d.simulator.setSpeed(6.3f);
        d.simulator.setHeading(271.7f);
        d.controller.saveSettings();
    }
    Drawer d;
    d.controller.awakeFromNib();
    const QPointF p = d.simulator.position();
    // The expected values are float literals widened to double. The EXPECT_NE below proves that
    // the digits beyond single precision were really dropped.
    EXPECT_EQ(p.x(), double(-3.123456789012f));
    EXPECT_EQ(p.y(), double(48.987654321098f));
    EXPECT_NE(p.y(), 48.987654321098);
    EXPECT_EQ(d.simulator.speed(), 6.3f);
    EXPECT_EQ(d.simulator.heading(), 271.7f);

    // Half a position is no position; the other keys still count.
    OldSettings::removeItem(QStringLiteral("simulatorPositionLongitude"));
    OldSettings::setItem(QStringLiteral("simulatorSpeed"), QStringLiteral("fast"));
    // The latitude is still stored, but without its longitude it is ignored and the position stays
    // at (0, 0). Speed 2 is set beforehand to show that the unreadable "fast" leaves the current
    // value alone.
    Drawer half;
    half.simulator.setSpeed(2);
    half.controller.loadSettings();
    EXPECT_EQ(half.simulator.position(), QPointF(0, 0));
    EXPECT_EQ(half.simulator.speed(), 2.0f) << "a speed that is no number is not taken";
    EXPECT_EQ(half.simulator.heading(), 271.7f);
    for (const char* key : { "simulatorPositionLatitude", "simulatorSpeed", "simulatorHeading" })
        OldSettings::removeItem(QString::fromLatin1(key));
}

// The drawer's frame starts at the panel's lower left corner (within the few pixels of frame
// the window system may add).
bool hangsUnder(const QWidget* drawer, const QWidget& panel)
{
    // QRect's bottom is top + height - 1, so a drawer placed directly below the panel already
    // differs by one pixel, well within the 4 allowed.
    const QPoint corner = panel.frameGeometry().bottomLeft();
    const QPoint at = drawer->frameGeometry().topLeft();
    return std::abs(at.x() - corner.x()) <= 4 && std::abs(at.y() - corner.y()) <= 4;
}

TEST(GPSSimulateController, TheDrawerHangsUnderThePanel)
{
    Drawer d;
    QWidget panel;
    panel.resize(400, 60);
    d.controller.setPanel(&panel);
    d.controller.open(); // the panel is shown after the drawer opens, as a simulation starts
    panel.move(100, 200);
    panel.show();
    test::spinFor(20); // the window system's frame arrives after the show
    EXPECT_TRUE(hangsUnder(d.controller.simulateView(), panel));
    // The panel moves while both are visible, so the drawer has to follow it and not just be
    // placed once when the panel appears.
    panel.move(300, 50);
    test::spinFor(20);
    EXPECT_TRUE(hangsUnder(d.controller.simulateView(), panel));

    d.controller.setTransparent(false);
    // false dims the drawer to 0.7 and true makes it fully opaque. In 8 bits 0.7 x 255 = 178.5 has
    // to round to 178 or 179, about 0.698 or 0.702, hence the tolerance.
    EXPECT_NEAR(d.controller.simulateView()->windowOpacity(), 0.7, 0.01); // kept in 8 bits
    d.controller.setTransparent(true);
    EXPECT_DOUBLE_EQ(d.controller.simulateView()->windowOpacity(), 1.0);
}

} // namespace
} // namespace marlix
