// The overlay's view of the goto: where the cross-track line starts and the proximity figures
// come from the waypoint window's goto.

#include "chartwindow/ChartOverlayNavigation.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"

#include <gtest/gtest.h>

using namespace marlix;

// A goto takes its start from the controller's last plotted fix, here (1, 1), so the start stays
// unknown until onWaypointGoto and is unknown again after cancelWaypoint. The fix has to be
// plotted and the waypoint selected before the goto.
TEST(GotoOverlay, TheCrossTrackLineStartsWhereTheGotoStartedAndEndsWithIt)
{
    WaypointsModel list;
    WaypointController controller(nullptr, &list);
    ChartOverlayNavigation navigation(&controller, &list);
    auto w = Waypoint::waypoint();
    w->setName(QStringLiteral("Mark"));
    w->setPositionOnGPS(QPointF(1.0, 2.0));
    list.add(w, false);

    EXPECT_FALSE(isKnown(navigation.startPositionOnGPS()));
    controller.plotPosition(QPointF(1.0, 1.0));
    controller.selectWaypoint(w);
    controller.onWaypointGoto();
    EXPECT_EQ(navigation.gotoWaypoint(), w.get());
    EXPECT_EQ(navigation.startPositionOnGPS().x, 1.0);
    EXPECT_EQ(navigation.startPositionOnGPS().y, 1.0);

    // Course 0 and 6 knots, from the fix at latitude 1 to the mark at latitude 2: one degree of
    // latitude is 60 NM, and 60 / 6 gives 10 hours.
    navigation.fromWaypoints(0.0f, 6.0f);
    EXPECT_NEAR(w->distanceFromPosition(), 60.0f, 0.01f);
    EXPECT_NEAR(w->timeToGoFromPosition(), 10.0f, 0.01f);

    controller.cancelWaypoint();
    EXPECT_EQ(navigation.gotoWaypoint(), nullptr);
    EXPECT_FALSE(isKnown(navigation.startPositionOnGPS()));
}
