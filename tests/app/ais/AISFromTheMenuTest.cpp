// The AIS input as the program wires it: found in the GPS menu with its display and alarm
// items, fed with the GPS input's lines and fixes, and making the "RADAR" waypoint in the
// waypoint list.

#include "core/foundation/CoreFixtures.h"
#include "app/MainInterface.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"
#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/GPSController.h"
#include "navinput/ais/AISModel.h"
#include "navinput/nmea/NMEA.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(AISFromTheMenu, ConnectOpensThePanelAndTheGPSInputFeedsIt)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    AISModel::ais()->removeAll();
    AISController* ais = ui.outlets().aisController;
    for (QAction* item : { ais->aisConnectMenuItem(), ais->aisShowStationaryMenuItem(), ais->aisShowUnderwayMenuItem(),
             ais->aisShowVesselNamesMenuItem(), ais->aisShowClassBMenuItem(), ais->aisProximityAlarmMenuItem() })
        EXPECT_TRUE(ui.gpsMenu()->actions().contains(item)) << item->objectName().toStdString();

    ui.outlets().aisSettingsController->useGPSPortButton()->setChecked(true);
    Q_EMIT ui.gpsMenu()->aboutToShow();
    ASSERT_TRUE(ais->aisConnectMenuItem()->isEnabled());
    ais->aisConnectMenuItem()->trigger();
    EXPECT_TRUE(ais->window()->isVisible());
    EXPECT_TRUE(ais->aisShowVesselNamesMenuItem()->isChecked());

    // A fix and an AIS report through the GPS input.
    GPSController* gps = ui.outlets().gpsController;
    gps->setRawSentence(NMEA::withChecksum("$GPRMC,120000,A,4200.000,N,07000.000,W,6.0,45.0,010626,,,A"));
    EXPECT_NEAR(ais->positionOnGPS().x(), -70.0, 1e-6);
    EXPECT_NEAR(ais->gpsCog(), 45.0f, 1e-4f);
    gps->setRawSentence("!AIVDM,1,1,,B,13aGua?P00PHfERNFruh0?vN289E,0*35\r\n");
    EXPECT_EQ(AISModel::ais()->count(), 1u); // the vessel; the GPS input's RMC is its own
    Q_EMIT ui.gpsMenu()->aboutToShow();
    EXPECT_TRUE(ais->aisProximityAlarmMenuItem()->isEnabled());
    EXPECT_TRUE(ais->aisShowClassBMenuItem()->isEnabled());

    // A radar target position on the GPS port is the waypoint "RADAR".
    gps->setRawSentence(NMEA::withChecksum("$RATLL,01,4130.00,N,06930.00,W,TGT1,120000,T,"));
    gps->setRawSentence(NMEA::withChecksum("$RATLL,02,4145.00,N,06945.00,W,TGT2,120001,T,"));
    const std::shared_ptr<Waypoint> radar = WaypointsModel::waypoints()->waypointFromName(QStringLiteral("RADAR"));
    ASSERT_NE(radar, nullptr);
    EXPECT_NEAR(radar->positionOnGPS().y(), 41.75, 1e-4);
    ais->window()->close();
    AISModel::ais()->removeAll();
}
