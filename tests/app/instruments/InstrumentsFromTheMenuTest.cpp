// The instruments as the program wires them: found in the GPS menu, fed with the GPS input's
// lines while they share its port, and handing heading and depth to the chart window and their
// readings to the GPS input's track capture.

#include "core/foundation/CoreFixtures.h"
#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "app/PreferencesController.h"
#include "navinput/GPSController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(InstrumentsFromTheMenu, ConnectEntryOpensThePanelAndGPSCopiesReachIt)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    InstrumentsController* instruments = ui.outlets().instrumentsController;
    QAction* entry = instruments->instrumentsConnectMenuItem();
    ASSERT_TRUE(ui.gpsMenu()->actions().contains(entry));

    ui.outlets().instrumentsSettingsController->useGPSPortButton()->setChecked(true);
    Q_EMIT ui.gpsMenu()->aboutToShow();
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_TRUE(instruments->window()->isVisible());

    GPSController* gps = ui.outlets().gpsController;
    // The heading sentence of the reference the preferences ask for.
    const bool magnetic = ui.outlets().preferencesController->headingMagnetic();
    gps->setRawSentence(NMEA::withChecksum(magnetic ? "$IIHDM,123.4,M" : "$IIHDT,123.4,T"));
    gps->setRawSentence(NMEA::withChecksum("$SDDBT,20.2,f,6.1,M,3.3,F"));
    EXPECT_NEAR(instruments->lastHeading(), 123.4f, 0.001f);
    EXPECT_NEAR(instruments->lastDepth(), 20.2f, 0.001f);
    ASSERT_TRUE(gps->links().instrumentReadings);
    EXPECT_NEAR(gps->links().instrumentReadings().depth, 20.2f, 0.001f);
    EXPECT_EQ(gps->links().instrumentReadings().windSpeed, InstrumentsController::kMissing);
    instruments->window()->close();
}
