// The goto's alarms as the main interface joins them: fixes reach the waypoint window through
// the chart window controller, and a chart window the user put away with Ctrl+W (another
// window showing) still raises the arrival alarm, its sheet on the chart window brought back.

#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace goto_alarms_from_the_app_test {

using namespace marlix;
using namespace marlix::test;

TEST(GotoAlarmsFromTheApp, ArrivalIsRaisedWithTheChartWindowPutAway)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    WaypointController* waypoints = ui.outlets().waypointController;
    chart->open();
    waypoints->waypointsOpenMenuItem()->trigger();
    ASSERT_TRUE(waypoints->waypointWindow()->isVisible());

    // A goto to a buoy 1.2 NM north; the approach distance is the preferences' 0.1 NM.
    chart->plotPosition(QPointF(-70.0, 42.0));
    auto buoy = Waypoint::waypoint();
    buoy->setName(QStringLiteral("Buoy"));
    buoy->setPositionOnGPS(QPointF(-70.0, 42.02));
    waypoints->list()->add(buoy, false);
    waypoints->selectWaypoint(buoy);
    waypoints->onWaypointGoto();
    ASSERT_EQ(waypoints->gotoWaypoint(), buoy);
    ASSERT_TRUE(waypoints->waypointArrivalAlarm());

    // Ctrl+W in the chart window, the waypoints window showing: put away, the goto goes on.
    QWidget* window = chart->window();
    window->activateWindow();
    if (!spinUntil([window] { return QApplication::activeWindow() == window; }, 2000))
        QApplication::setActiveWindow(window);
    ASSERT_TRUE(spinUntil([window] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(window->isMinimized());
    ASSERT_EQ(waypoints->gotoWaypoint(), buoy);

    QStringList told;
    bool chartBack = false;
    ModalAnswerer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        told << box->text() + " / " + box->informativeText();
        chartBack = box->parentWidget() == window && !window->isMinimized();
        box->buttons().front()->click();
    });
    chart->plotPosition(QPointF(-70.0, 42.01));
    runPending();
    EXPECT_EQ(answer.count(), 0);  // 0.6 NM to go
    chart->plotPosition(QPointF(-70.0, 42.0185));
    ASSERT_TRUE(spinUntil([&] { return answer.count() == 1; }));
    EXPECT_EQ(told, QStringList{"Arriving at the waypoint. / Buoy"});
    EXPECT_TRUE(chartBack);
    EXPECT_FALSE(waypoints->waypointArrivalAlarm());  // once per switching on
}

} // namespace goto_alarms_from_the_app_test
