// What the chart window reaches of the waypoint list: its changed mark and save at quit (a
// failed save keeps the mark and why, for the quit's question; a quit nobody was asked about
// saves unasked), the chart points dropped on a rebuild, and the overlay's waypoint queries,
// which never follow a waypoint that left the list.

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/ChartWindowPeers.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cerrno>

namespace waypoint_peers_test {

using namespace marlix;

namespace {

std::shared_ptr<Waypoint> makeWaypoint(const QString& name)
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setLatitude(50.5f);
    w->setLongitude(-4.25f);
    return w;
}

// A write that fails (the folder read-only, the disc full) through the list's write seam.
ChartMarkersModel::FileAccess failingWrites()
{
    ChartMarkersModel::FileAccess failing = ChartMarkersModel::defaultFileAccess();
    failing.write = [](const QString&, const QVariant&, SaveFailure* failure) {
        if (failure)
            *failure = SaveFailure{QString(), ENOSPC, QStringLiteral("no space left")};
        return false;
    };
    return failing;
}

} // namespace

// The quit's save step saves the waypoints without a dialog; a failed save keeps the changed
// mark and names the file and the reason, for the quit's own question.
TEST(WaypointPeersTest, QuitSavesChangedWaypointsAndKeepsWhyASaveFailed)
{
    ChartWindowPeers peers;
    WaypointsModel* list = WaypointsModel::waypoints();
    list->add(makeWaypoint("Quay"), false);
    EXPECT_TRUE(peers.waypointsChanged());

    const ChartMarkersModel::FileAccess real = ChartMarkersModel::defaultFileAccess();
    list->setFileAccess(failingWrites());
    EXPECT_FALSE(peers.saveWaypoints());  // a dialog would fail the test through the watchdog
    EXPECT_TRUE(peers.waypointsChanged());
    ASSERT_TRUE(list->lastSaveFailure());
    EXPECT_EQ(list->lastSaveFailure()->file, WaypointsModel::resolvedPath(WaypointsModel::defaultPath()));
    EXPECT_EQ(list->lastSaveFailure()->cause(), SaveFailure::Cause::noSpace);

    list->setFileAccess(real);
    EXPECT_TRUE(peers.saveWaypoints());
    EXPECT_FALSE(peers.waypointsChanged());
    WaypointsModel again;
    EXPECT_TRUE(again.load(WaypointsModel::defaultPath()));
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.waypoint(0)->name(), "Quay");

    list->removeAll();
    QFile::remove(WaypointsModel::resolvedPath(WaypointsModel::defaultPath()));
}

// A signal's quit has nobody to ask: the changed lists are saved unasked, a failed save opens no
// dialog (the test's watchdog fails a modal one) and keeps the changed mark, an unchanged list
// writes nothing.
TEST(WaypointPeersTest, AQuitNobodyWasAskedAboutKeepsTheChangedListsWithoutADialog)
{
    ChartWindowPeers peers;
    WaypointsModel* list = WaypointsModel::waypoints();
    RoutesModel* routes = RoutesModel::routes();
    const QString waypointsFile = ChartMarkersModel::resolvedPath(WaypointsModel::defaultPath());
    const QString routesFile = ChartMarkersModel::resolvedPath(RoutesModel::defaultPath());

    peers.keepChangedLists();
    EXPECT_FALSE(QFile::exists(waypointsFile));
    EXPECT_FALSE(QFile::exists(routesFile));

    const std::shared_ptr<Waypoint> quay = makeWaypoint("Quay");
    list->add(quay, false);
    auto passage = Route::route();
    passage->setName(QStringLiteral("Passage"));
    passage->addWaypointReference(WaypointReference::withWaypoint(quay));
    routes->add(passage);
    ASSERT_TRUE(peers.waypointsChanged());
    ASSERT_TRUE(peers.routesChanged());

    const ChartMarkersModel::FileAccess real = ChartMarkersModel::defaultFileAccess();
    list->setFileAccess(failingWrites());
    peers.keepChangedLists();
    EXPECT_TRUE(peers.waypointsChanged());
    EXPECT_FALSE(QFile::exists(waypointsFile));
    EXPECT_FALSE(peers.routesChanged());  // the other list is saved all the same

    list->setFileAccess(real);
    peers.keepChangedLists();
    EXPECT_FALSE(peers.waypointsChanged());
    WaypointsModel waypointsAgain;
    ASSERT_TRUE(waypointsAgain.load(WaypointsModel::defaultPath()));
    ASSERT_EQ(waypointsAgain.count(), 1);
    EXPECT_EQ(waypointsAgain.waypoint(0)->name(), "Quay");
    RoutesModel routesAgain;
    ASSERT_TRUE(routesAgain.load(RoutesModel::defaultPath()));
    ASSERT_EQ(routesAgain.count(), 1);
    EXPECT_EQ(routesAgain.route(0)->name(), "Passage");

    routes->remove(0);
    EXPECT_TRUE(routes->save(RoutesModel::defaultPath()));
    list->removeAll();
    EXPECT_TRUE(list->save(WaypointsModel::defaultPath()));
    QFile::remove(waypointsFile);
    QFile::remove(routesFile);
}

TEST(WaypointPeersTest, ARebuildDropsTheChartPointsOfWaypoints)
{
    ChartWindowPeers peers;
    WaypointsModel* list = WaypointsModel::waypoints();
    auto w = makeWaypoint("Buoy");
    list->ChartMarkersModel::add(w);
    w->setPositionOnChart(QPointF(10, 20));
    peers.resetPositionsOnChart();
    EXPECT_EQ(w->positionOnChart(), QPointF(kNoPosition, kNoPosition));
    list->removeAll();
}

TEST(WaypointPeersTest, OverlayQueriesAnswerNothingForAWaypointThatLeftTheList)
{
    WaypointsModel list;
    ChartOverlayNavigation navigation(nullptr, &list);
    EXPECT_FALSE(navigation.hasWaypoints());
    list.add(makeWaypoint("Kept"), false);
    list.add(makeWaypoint("Gone"), false);
    const OverlayNavigation::Ref kept = list.waypoint(0).get();
    const OverlayNavigation::Ref gone = list.waypoint(1).get();
    EXPECT_TRUE(navigation.hasWaypoints());
    EXPECT_EQ(navigation.waypointName(gone), "Gone");
    EXPECT_FLOAT_EQ(float(navigation.waypointPosition(kept).y), 50.5f);
    EXPECT_FLOAT_EQ(float(navigation.waypointPosition(kept).x), -4.25f);
    navigation.setWaypointPositionOnChart(kept, QPointF(3, 4));
    EXPECT_EQ(navigation.waypointPositionOnChart(kept), QPointF(3, 4));

    list.setMatch(QString());
    list.removeMatch(1);  // the overlay may still hold the Ref
    EXPECT_EQ(navigation.waypointName(gone), QString());
    EXPECT_FALSE(isKnown(navigation.waypointPosition(gone)));
    EXPECT_FALSE(navigation.showWaypoint(gone));
    navigation.setWaypointPositionOnChart(gone, QPointF(1, 1));  // not followed

    // Shown: its own flag and the selected group.
    EXPECT_TRUE(navigation.showWaypoint(kept));
    list.waypoint(0)->setShow(false);
    EXPECT_FALSE(navigation.showWaypoint(kept));
    list.waypoint(0)->setShow(true);
    list.groups()->createGroup("Other");
    list.groups()->setSelectedRow(1);
    EXPECT_FALSE(navigation.showWaypoint(kept));
}

} // namespace waypoint_peers_test
