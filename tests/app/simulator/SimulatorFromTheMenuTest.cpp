// The simulator as a user meets it: GPS ▸ Simulate opens the GPS panel and the simulator
// drawer, and the simulated vessel, steered in the drawer, moves the own ship on the chart.

#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "core/NoPosition.h"
#include "core/foundation/CoreFixtures.h"
#include "navinput/GPSController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/NMEASimulator.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlix;
using namespace marlix::test;

TEST(SimulatorFromTheMenu, SimulatingMovesTheOwnShipOnTheChart)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    QAction* simulate = o.gpsController->gpsSimulateMenuItem();
    ASSERT_TRUE(ui.gpsMenu()->actions().contains(simulate));
    simulate->setEnabled(false);
    Q_EMIT ui.gpsMenu()->aboutToShow();
    EXPECT_TRUE(simulate->isEnabled());

    // A vessel that has never been anywhere starts at the chart's centre (a chart window
    // without a chart has none, and the vessel stays where it is).
    // The vessel is the process's one: an earlier test's fixes may have moved it.
    NMEASimulator* vessel = NMEASimulator::nmeaSimulator();
    vessel->setPosition(QPointF(0, 0));
    ASSERT_EQ(vessel->position(), QPointF(0, 0));
    simulate->trigger();
    const QPointF centre = isKnown(o.chartController->centerPointOnGPS()) ? o.chartController->centerPointOnGPS()
                                                                           : QPointF(0, 0);
    EXPECT_EQ(vessel->position(), centre);
    EXPECT_TRUE(o.gpsController->simulate());
    EXPECT_TRUE(o.gpsController->window()->isVisible());
    GPSSimulateController* drawer = o.gpsSimulateController;
    ASSERT_TRUE(drawer->isOpen());
    Q_EMIT ui.gpsMenu()->aboutToShow();

    // Due north at 30 knots, steered in the drawer.
    drawer->speedStepper()->setValue(30);
    ASSERT_TRUE(drawer->headingSlider()->isEnabled());
    drawer->headingSlider()->setValue(1);
    drawer->headingSlider()->setValue(0);
    ASSERT_EQ(vessel->speed(), 30.0f);

    // The reader's first sentence comes after its start-up wait; two fixes show the motion. The
    // window may still show an earlier test's fix: the simulator's first one is at the centre.
    const auto atCentre = [&](const QPointF& p) {
        return isKnown(p) && std::abs(p.x() - centre.x()) < 1e-3 && std::abs(p.y() - centre.y()) < 0.05;
    };
    ASSERT_TRUE(spinUntil([&] { return atCentre(o.chartController->positionOnGPSPoint()); }))
        << "last fix shown: " << o.chartController->positionOnGPSPoint().x() << ", "
        << o.chartController->positionOnGPSPoint().y();
    const QPointF first = o.chartController->positionOnGPSPoint();
    ASSERT_TRUE(spinUntil([&] { return o.chartController->positionOnGPSPoint().y() > first.y(); }));
    EXPECT_NEAR(o.chartController->positionOnGPSPoint().x(), centre.x(), 1e-3);

    // Closing the connection ends the simulation and closes the drawer.
    o.gpsController->closeConnection();
    ASSERT_TRUE(spinUntil([&] { return !o.gpsController->simulate(); }));
    EXPECT_FALSE(drawer->isOpen());
}
