// The overlay finds the waypoints of an area through the list's grid: after every kind of change
// of the list and of its waypoints (added first or last or in one go, or one by one past the run
// the grid sorts in later, replaced, removed one by one, in one pass or all, moved by any setter,
// renamed, shown and hidden, sorted), what it finds for an area is what a walk of the whole list
// finds, in list order.

#include "chartwindow/ChartOverlayNavigation.h"

#include "navdata/MarkerGrid.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace marlix::waypoint_index_test {
namespace {

using Item = OverlayNavigation::WaypointItem;

std::vector<OverlayNavigation::Ref> refsOf(const std::vector<Item>& items)
{
    std::vector<OverlayNavigation::Ref> refs;
    for (const Item& item : items)
        refs.push_back(item.waypoint);
    return refs;
}

class WaypointIndex : public ::testing::Test {
protected:
    WaypointsModel list;
    ChartOverlayNavigation navigation{nullptr, &list};
    std::mt19937 random{20261217};
    int made = 0;

    float between(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // Most in a harbour a few cells wide (many to a cell, on cell edges too), some anywhere.
    QPointF somewhere()
    {
        if (below(5) == 0)
            return QPointF(between(-179.9f, 179.9f), between(-89.9f, 89.9f));
        return QPointF(-70.0 + below(8) / 256.0 + (below(3) == 0 ? 0.0 : between(0, 0.004f)),
                       41.0 + below(8) / 256.0 + (below(3) == 0 ? 0.0 : between(0, 0.004f)));
    }

    std::shared_ptr<Waypoint> waypoint()
    {
        auto w = Waypoint::waypoint();
        w->setName(QStringLiteral("W%1").arg(++made));
        w->setPositionOnGPS(somewhere());
        w->setShow(below(4) != 0);
        return w;
    }

    // The areas asked: the harbour, parts of it, a cell's corner, a single point, the world.
    std::vector<QRectF> areas()
    {
        std::vector<QRectF> out{QRectF(QPointF(-70.0, 41.0), QPointF(-69.96, 41.04)),
                                QRectF(QPointF(-69.99, 41.01), QPointF(-69.985, 41.02)),
                                QRectF(QPointF(-180, -90), QPointF(180, 90))};
        const QPointF p = somewhere();
        out.push_back(QRectF(p, p));
        out.push_back(QRectF(p - QPointF(0.003, 0.002), p + QPointF(0.001, 0.004)));
        return out;
    }

    void expectSameAsWalk(const char* after)
    {
        SCOPED_TRACE(after);
        ASSERT_EQ(list.grid()->size(), std::size_t(list.count()));
        std::vector<Item> found;
        std::vector<Item> walked;
        for (const QRectF& area : areas()) {
            navigation.shownWaypointItems(area, found);
            navigation.OverlayNavigation::shownWaypointItems(area, walked);
            ASSERT_EQ(refsOf(found), refsOf(walked)) << "area " << area.x() << " " << area.y();
        }
        navigation.shownWaypointItems(std::nullopt, found);
        navigation.OverlayNavigation::shownWaypointItems(std::nullopt, walked);
        ASSERT_EQ(refsOf(found), refsOf(walked));
    }
};

TEST_F(WaypointIndex, FindsWhatAWalkOfTheListFindsAfterEveryChange)
{
    for (int i = 0; i < 40; ++i)
        list.add(waypoint(), below(2) == 0);
    expectSameAsWalk("add");
    for (int round = 0; round < 300; ++round) {
        const int n = int(list.count());
        switch (below(13)) {
        case 0:
            list.add(waypoint(), below(2) == 0);
            expectSameAsWalk("add first or last");
            break;
        case 1: {
            WaypointsModel::Waypoints batch;
            for (int k = below(40); k >= 0; --k)
                batch.push_back(waypoint());
            list.addAll(std::move(batch));
            expectSameAsWalk("addAll");
            break;
        }
        case 2:
            if (n > 0)
                list.remove(below(n));
            expectSameAsWalk("remove");
            break;
        case 3: {
            const int every = 2 + below(6);
            int k = 0;
            list.removeIf([&](const ChartMarker&) { return ++k % every == 0; });
            expectSameAsWalk("removeIf");
            break;
        }
        case 4:
            if (n > 0)
                list.replace(below(n), waypoint());
            expectSameAsWalk("replace");
            break;
        case 5:
        case 6:
            if (n > 0) {
                const std::shared_ptr<Waypoint> w = list.waypoint(below(n));
                // A step within its cell, a step to the next, or anywhere.
                const QPointF step = below(2) ? QPointF(between(-0.002f, 0.002f), between(-0.002f, 0.002f))
                                              : somewhere() - w->positionOnGPS();
                w->setPositionOnGPS(w->positionOnGPS() + step);
            }
            expectSameAsWalk("setPositionOnGPS");
            break;
        case 7:
            if (n > 0) {
                const std::shared_ptr<Waypoint> w = list.waypoint(below(n));
                if (below(2))
                    w->setLatitude(float(somewhere().y()));
                else
                    w->setLongitude(float(somewhere().x()));
            }
            expectSameAsWalk("setLatitude or setLongitude");
            break;
        case 8:
            if (n > 0) {
                const std::shared_ptr<Waypoint> w = list.waypoint(below(n));
                w->setShow(!w->show());
            }
            expectSameAsWalk("setShow");
            break;
        case 9:
            if (n > 0) {
                // Renamed, so that the sort below moves it.
                list.waypoint(below(n))->setName(QStringLiteral("A%1").arg(below(1000)));
                list.sort();
            }
            expectSameAsWalk("sort");
            break;
        case 10:
            if (n > 1) {
                // A whole marker assigned over another: the values move, the filing stays.
                const std::shared_ptr<Waypoint> w = list.waypoint(below(n));
                *w = *waypoint();
            }
            expectSameAsWalk("assignment");
            break;
        case 11:
            if (below(8) == 0)
                list.removeAll();
            expectSameAsWalk("removeAll");
            break;
        case 12:
            // One at a time, as an import makes them: past the unsorted run, and a part of one.
            if (below(6) == 0) {
                for (int k = int(MarkerGrid::kLooseRun) + below(40); k >= 0; --k)
                    list.add(waypoint(), below(8) == 0);
                expectSameAsWalk("a burst of adds past the run");
            } else {
                for (int k = below(30); k >= 0; --k)
                    list.add(waypoint(), false);
                expectSameAsWalk("a few adds");
            }
            break;
        }
        if (HasFatalFailure())
            return;
    }
}

TEST_F(WaypointIndex, AWaypointThatLeavesTheListLeavesTheGridAndACopyIsInNone)
{
    const std::shared_ptr<Waypoint> kept = waypoint();
    list.add(kept, false);
    ASSERT_TRUE(list.grid()->holds(*kept));
    // A copy (a save's) is filed nowhere, and moving it moves nothing in the grid.
    Waypoint copy(*kept);
    EXPECT_FALSE(list.grid()->holds(copy));
    copy.setLatitude(10);
    EXPECT_EQ(list.grid()->size(), 1u);
    // A route may still hold it after it left: moving it then touches the grid no more.
    list.remove(0);
    EXPECT_FALSE(list.grid()->holds(*kept));
    kept->setPositionOnGPS(QPointF(-69.99, 41.01));
    EXPECT_EQ(list.grid()->size(), 0u);
    std::vector<Item> found;
    navigation.shownWaypointItems(std::nullopt, found);
    EXPECT_TRUE(found.empty());
}

// The list read from its file at start (taken whole) and a file loaded over a list that has
// waypoints (merged and sorted) file every waypoint read: nothing read is missing from the chart.
TEST_F(WaypointIndex, AListReadFromItsFileIsFiledWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("MarlixWaypoints.plist"));
    for (int i = 0; i < 30; ++i)
        list.add(waypoint(), false);
    ASSERT_TRUE(list.save(path));
    list.removeAll();
    ASSERT_EQ(list.count(), 0);

    bool done = false;
    ASSERT_TRUE(list.loadInBackground(path, {}, [&done](bool) { done = true; }));
    ASSERT_TRUE(test::spinUntil([&done] { return done; }));
    ASSERT_EQ(list.count(), 30);
    expectSameAsWalk("the start's read");

    for (int i = 0; i < 5; ++i)
        list.add(waypoint(), false);
    ASSERT_TRUE(list.loadChartMarkers(path));
    expectSameAsWalk("a file loaded over a list");
}

} // namespace
} // namespace marlix::waypoint_index_test
