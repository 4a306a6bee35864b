// The centring requests the list windows send through the chart view: a marker, an AIS
// target, an area.

#include "../controllers/ControllerFixtures.h"

#include "chartwindow/NSChartView.h"
#include "navdata/Waypoint.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace marlix {
namespace {

struct MarkerPeers : test::RecordingPeers {
    std::vector<QPointF> selected;
    void selectS57CatalogRecordForChartMarker(const QPointF& position) override { selected.push_back(position); }
};

struct CentringFixture {
    MarkerPeers peers;
    PreferencesController prefs;
    ChartSettingsController palette;
    ChartController chart;
    NSChartView* view = nullptr;
    CentringFixture()
    {
        test::clearChartSettings();
        test::wireChartWindow(chart, palette, prefs, &peers);
        view = chart.nsChartView();
        chart.window()->resize(900, 700);
        palette.selectScaleIndex(9); // 1:500,000
        palette.onZoom();
        chart.centerToGPS(QPointF(0.0, 0.0));
    }
    ~CentringFixture() { test::clearChartSettings(); }
    QPointF centre() const { return chart.centerPointOnChart(); }
    int reportRows() const { return palette.pickReport()->rowCount(); }
};

TEST(Centring, AMarkerSelectsItsCellCentresAndClearsTheReport)
{
    CentringFixture f;
    ASSERT_NE(f.view, nullptr);
    f.palette.showS57Objects({S57Object::s57Object()}, QPointF(1, 2));
    ASSERT_EQ(f.reportRows(), 1);

    auto marker = Waypoint::waypoint(); // no position yet
    f.view->scrollToChartMarker(*marker);
    EXPECT_TRUE(f.peers.selected.empty());
    EXPECT_EQ(f.reportRows(), 1);
    EXPECT_NEAR(f.centre().x(), 0.0, 1e-3);

    marker->setPositionOnGPS(QPointF(0.5, 0.25));
    f.view->scrollToChartMarker(*marker);
    ASSERT_EQ(f.peers.selected.size(), 1u);
    EXPECT_EQ(f.peers.selected[0], marker->positionOnGPS());
    EXPECT_NEAR(f.centre().x(), 0.5, 1e-3);
    EXPECT_NEAR(f.centre().y(), 0.25, 1e-3);
    EXPECT_EQ(f.reportRows(), 0);
}

TEST(Centring, AnAreaZoomsToFitAndCentresBetweenItsCorners)
{
    CentringFixture f;
    const int scale = f.palette.scale();
    f.view->scrollAndZoomToGPSPosition(QPointF(0.2, 0.2), noPosition<QPointF>());
    f.view->scrollAndZoomToGPSPosition(noPosition<QPointF>(), QPointF(0.2, 0.2));
    EXPECT_EQ(f.palette.scale(), scale);
    EXPECT_NEAR(f.centre().x(), 0.0, 1e-3);

    // A tenth of a degree square fits at a larger scale than 1:500,000.
    f.view->scrollAndZoomToGPSPosition(QPointF(1.0, 1.0), QPointF(1.1, 1.1));
    EXPECT_LT(f.palette.scale(), scale);
    EXPECT_NEAR(f.centre().x(), 1.05, 2e-3);
    EXPECT_NEAR(f.centre().y(), 1.05, 2e-3);
    const QRectF visible = f.view->visibleRect();
    const NavPoint a = f.chart.s57Controller().positionToPoint(NavPoint{1.0, 1.0});
    const NavPoint b = f.chart.s57Controller().positionToPoint(NavPoint{1.1, 1.1});
    EXPECT_TRUE(visible.contains(QPointF(a.x, a.y)) && visible.contains(QPointF(b.x, b.y)));
}

// The scroll bars coming or going inside a window that keeps its size move no part of the chart
// off its centre: the centre is what a quit stores, and it walked a few points at every start.
TEST(Centring, ALayoutStepInsideTheWindowKeepsTheCentre)
{
    CentringFixture f;
    ASSERT_NE(f.view, nullptr);
    f.chart.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.chart.window()));
    f.chart.centerToGPS(QPointF(0.3, 0.2));
    const QPointF before = f.centre();
    ASSERT_NEAR(before.x(), 0.3, 1e-3);
    for (const QSize step : {QSize(-14, -14), QSize(14, 14), QSize(-15, 0), QSize(15, 0)}) {
        f.view->resize(f.view->size() + step);
        EXPECT_NEAR(f.centre().x(), before.x(), 1e-3) << step.width() << "x" << step.height();
        EXPECT_NEAR(f.centre().y(), before.y(), 1e-3) << step.width() << "x" << step.height();
    }
    f.chart.window()->hide();
}

} // namespace
} // namespace marlix
