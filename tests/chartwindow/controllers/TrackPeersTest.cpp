// The chart window's reach into the track list: chart points dropped on a rebuild, the track
// paths asked for, and the overlay's track queries, which never follow a point that left the
// list and report the tracks window's selection.

#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/ChartWindowPeers.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/TrackChartView.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"

#include <QTableView>

#include <gtest/gtest.h>

using namespace marlix;

namespace {

std::shared_ptr<Track> makePoint(qint64 seconds, float lat)
{
    auto t = Track::track();
    t->set(QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC), QString::number(seconds), QPointF(-4.25, lat),
           -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, Qt::black);
    return t;
}

// Takes the chart's place on both view interfaces: it counts the requests for track paths and
// notes each point to redraw. The pointers own nothing and are only compared.
struct RecordingTrackView : ChartMarkerView, TrackChartView {
    int paths = 0;
    std::vector<const Track*> redraws;
    void buildTrackPaths() override { ++paths; }
    void setNeedsDisplayForTrack(const Track* point) override { redraws.push_back(point); }
};

} // namespace

TEST(TrackPeersTest, RebuildDropsChartPointsAndAsksForTrackPaths)
{
    TracksModel* list = TracksModel::tracks();
    RecordingTrackView view;
    list->setView(&view);
    auto t = makePoint(0, 50.5f);
    list->add(t, 0);
    t->setPositionOnChart(QPointF(10, 20));
    ChartWindowPeers peers;
    peers.resetPositionsOnChart();
    EXPECT_EQ(t->positionOnChart(), QPointF(kNoPosition, kNoPosition));
    // Earlier calls may already have asked for paths, so only the increase from here on counts.
    const int before = view.paths;
    list->setChanged(t.get());
    EXPECT_EQ(view.paths, before + 1);
    ASSERT_FALSE(view.redraws.empty());
    EXPECT_EQ(view.redraws.back(), t.get());
    // The shared list outlives this test while the view is a local, so the view must be detached
    // before it goes out of scope.
    list->setView(nullptr);
    list->ChartMarkersModel::removeAll();
}

TEST(TrackPeersTest, OverlayQueriesFollowOnlyPointsOfTheList)
{
    TracksModel list;
    TrackController controller(&list);
    list.setupTableView(controller.trackTableView());
    ChartOverlayNavigation navigation(nullptr, nullptr, &list);
    navigation.setTrackController(&controller);
    list.add(makePoint(0, 50.5f), 0);
    list.add(makePoint(60, 50.6f), 0);
    list.reloadData();
    const OverlayNavigation::Ref first = list.track(0).get();
    const OverlayNavigation::Ref second = list.track(1).get();
    EXPECT_FLOAT_EQ(float(navigation.trackPosition(second).y), 50.6f);
    EXPECT_EQ(navigation.previousTrack(second), first);
    EXPECT_EQ(navigation.previousTrack(first), nullptr);
    navigation.setTrackPositionOnChart(first, QPointF(3, 4));
    EXPECT_EQ(navigation.trackPositionOnChart(first), QPointF(3, 4));

    EXPECT_EQ(navigation.selectedTrack(), nullptr);
    controller.trackTableView()->selectRow(1);
    EXPECT_EQ(navigation.selectedTrack(), second);

    // Owning the point keeps it readable after the list lets it go: its chart position must still
    // be (3, 4), not the (1, 1) set through the old Ref.
    const std::shared_ptr<Track> keep = list.track(0);  // the overlay may still hold the Ref
    list.remove(0, true);
    EXPECT_FALSE(isKnown(navigation.trackPosition(first)));
    // With the first point gone, the second has none before it.
    EXPECT_EQ(navigation.previousTrack(second), nullptr);
    navigation.setTrackPositionOnChart(first, QPointF(1, 1));  // not followed
    EXPECT_EQ(keep->positionOnChart(), QPointF(3, 4));
}
