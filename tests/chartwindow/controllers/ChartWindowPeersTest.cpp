// The chart window's peers over the shared models: what a rebuild of the picture and the
// palette's zoom slider change in the models that exist.

#include "charts/s57/S57ChartsModel.h"
#include "chartwindow/ChartWindowPeers.h"
#include "navinput/ais/AISModel.h"
#include "navinput/ais/AISPosition.h"

#include <gtest/gtest.h>

using namespace marlix;

TEST(ChartWindowPeersTest, ARebuildDropsTheChartPointsOfTargets)
{
    // A target keeps its chart point between passes; after a change of scale it must be placed
    // again, or it is drawn where the old scale put it.
    ChartWindowPeers peers;
    AISModel* ais = AISModel::ais();
    AISPosition* target = ais->aisPositionWithMMSI(211000001);
    target->setPositionOnGPS({5.0, 53.0});
    target->setPositionOnChart(QPointF(100, 200));
    ASSERT_TRUE(target->hasPositionOnChart());

    peers.resetPositionsOnChart();
    EXPECT_FALSE(target->hasPositionOnChart());
    ais->removePosition(target);
}

TEST(ChartWindowPeersTest, TheZoomSliderReachesTheChartsModel)
{
    ChartWindowPeers peers;
    S57ChartsModel* charts = S57ChartsModel::s57Charts();
    const int before = charts->zoom();
    peers.setChartsZoom(before + 2);
    EXPECT_EQ(charts->zoom(), before + 2);
    peers.setChartsZoom(before);
}
