// The GPS panel as the program wires it: its entries in the GPS menu, connect bringing the panel
// forward, and the anchor alarm armed at the fix the instruments took.

#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "core/foundation/CoreFixtures.h"
#include "navinput/GPSController.h"
#include "navinput/InstrumentsController.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(GPSPanelFromTheMenu, EntriesConnectAndTheAnchorAlarm)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    GPSController* gps = o.gpsController;
    for (QAction* item : { gps->gpsConnectMenuItem(), gps->gpsFileMenuItem(), gps->gpsInfoMenuItem(),
             gps->gpsAnchorAlarmMenuItem() })
        ASSERT_TRUE(ui.gpsMenu()->actions().contains(item)) << item->objectName().toStdString();

    // No fix yet: the anchor item is off; no port named: no receiver information.
    Q_EMIT ui.gpsMenu()->aboutToShow();
    EXPECT_FALSE(gps->gpsAnchorAlarmMenuItem()->isEnabled());
    EXPECT_FALSE(gps->gpsInfoMenuItem()->isEnabled());
    EXPECT_TRUE(gps->gpsFileMenuItem()->isEnabled());

    // Connect without a port opens the panel with its settings drawer.
    gps->gpsConnectMenuItem()->setEnabled(true);
    gps->gpsConnectMenuItem()->trigger();
    EXPECT_TRUE(gps->window()->isVisible());

    // The instruments took a fix (set directly: a fix through the whole program would also move
    // the process's one simulated vessel and the chart); the item arms the alarm there.
    o.instrumentsController->plotPosition(QPointF(-77.44, 38.9));
    Q_EMIT ui.gpsMenu()->aboutToShow();
    ASSERT_TRUE(gps->gpsAnchorAlarmMenuItem()->isEnabled());
    gps->gpsAnchorAlarmMenuItem()->trigger();
    EXPECT_TRUE(gps->gpsAnchorAlarmMenuItem()->isChecked());
    EXPECT_EQ(gps->anchorAlarmPosition(), o.instrumentsController->positionOnGPS());
    gps->gpsAnchorAlarmMenuItem()->trigger();
    EXPECT_FALSE(gps->gpsAnchorAlarmMenuItem()->isChecked());
    gps->window()->close();
}
