// The raster path of the projection: attaching and detaching, the conversion state, round
// trips through a chart's georeference with and without rotation, charts that convert nothing.

#include "core/S57Controller.h"
#include "tests/core/projection/FakeRasterChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace marlix {
namespace {

using test::FakeRasterChart;

bool isNoPoint(const NavPoint& p)
{
    return p.x == -10000.0 && p.y == -10000.0;
}

TEST(S57ControllerRaster, AttachingGoesThroughTheChartAndMercatorStaysMercator)
{
    S57Controller p;
    p.setScale(50000);
    p.chartSize();
    const NavPoint pos{11.5, 54.9};
    const NavPoint mercator = p.positionToPoint(pos);

    auto chart = std::make_shared<FakeRasterChart>();
    p.setBSBChart(chart);
    EXPECT_EQ(p.bsbChart(), chart);
    EXPECT_EQ(chart->setRotateCalls.load(), 1);
    EXPECT_EQ(chart->resetCalls.load(), 1);

    const BSBScale state = p.bsbScale();
    ASSERT_TRUE(state.usable);
    const NavPoint origin = p.mercatorPositionToPoint(chart->originOnGPSPosition());
    EXPECT_EQ(state.originOnChartPoint.x, origin.x);
    EXPECT_EQ(state.originOnChartPoint.y, origin.y);
    // Chart points per pixel: the mean of the two axis ratios of the chart's Mercator extent.
    const NavPoint extent = p.mercatorPositionToPoint(chart->extentOnGPSPosition());
    const double ratioX = (std::fabs(float(origin.x - extent.x)) + 1.0) / 4000.0;
    const double ratioY = (std::fabs(float(origin.y - extent.y)) + 1.0) / 3000.0;
    EXPECT_FLOAT_EQ(state.scale, float((ratioX + ratioY) / 2.0));

    // Pixel (0, 0) lands on the origin; the raster path differs from Mercator inside the chart
    // (a linear chart is not a Mercator one) while mercator... keeps the Mercator answer.
    const NavPoint atOrigin = p.positionToPoint(chart->originOnGPSPosition());
    EXPECT_NEAR(atOrigin.x, origin.x, 1e-6);
    EXPECT_NEAR(atOrigin.y, origin.y, 1e-6);
    EXPECT_NE(p.positionToPoint(pos).y, mercator.y);
    EXPECT_EQ(p.mercatorPositionToPoint(pos).x, mercator.x);
    EXPECT_EQ(p.mercatorPositionToPoint(pos).y, mercator.y);
    EXPECT_EQ(p.bsbPositionToPoint(pos).x, p.positionToPoint(pos).x);

    p.setBSBChart(nullptr);
    EXPECT_EQ(p.bsbChart(), nullptr);
    EXPECT_EQ(p.positionToPoint(pos).y, mercator.y);
    EXPECT_TRUE(isNoPoint(p.bsbPositionToPoint(pos)));
}

TEST(S57ControllerRaster, RoundTripsThroughTheChartAtAnyRotation)
{
    for (float skew : {0.0f, 7.5f}) {
        for (float rotation : {0.0f, 90.0f, 200.0f, 333.3f}) {
            auto chart = std::make_shared<FakeRasterChart>();
            chart->skew = skew;
            S57Controller p;
            p.setScale(25000);
            p.chartSize();
            p.setRotatePosition({12.0, 55.0});
            p.setBSBChart(chart);
            p.setRotate(rotation);
            for (const NavPoint& pos : {NavPoint{10.0, 54.0}, NavPoint{11.5, 55.3}, NavPoint{13.99, 55.79}}) {
                const NavPoint back = p.pointToPosition(p.positionToPoint(pos));
                EXPECT_NEAR(back.x, pos.x, 1e-9) << skew << " " << rotation;
                EXPECT_NEAR(back.y, pos.y, 1e-9) << skew << " " << rotation;
            }
        }
    }
}

// The georeferencing holds on the chart's image only: beside the chart the plane is Mercator,
// for the cursor read-out, the scale bar and everything placed there, and the raster
// conversions themselves answer no point.
TEST(S57ControllerRaster, BesideTheChartThePlaneIsMercator)
{
    auto chart = std::make_shared<FakeRasterChart>();  // 10..14 E, 54..55.8 N
    S57Controller p;
    p.setScale(25000);
    p.chartSize();
    p.setBSBChart(chart);
    struct Place {
        NavPoint position;
        bool onChart;
    };
    const Place places[] = {
        {{12.0, 55.0}, true},     // inside
        {{10.0, 54.0}, true},     // the origin pixel
        {{14.5, 55.0}, false},    // just east of the image
        {{12.0, 53.9}, false},    // just south
        {{-168.0, -55.0}, false}, // the far side of the world
    };
    for (const Place& place : places) {
        const NavPoint mercator = p.mercatorPositionToPoint(place.position);
        const NavPoint point = p.positionToPoint(place.position);
        const NavPoint back = p.pointToPosition(point);
        EXPECT_NEAR(back.x, place.position.x, 1e-4) << place.position.x << " " << place.position.y;
        EXPECT_NEAR(back.y, place.position.y, 1e-4) << place.position.x << " " << place.position.y;
        if (place.onChart) {
            EXPECT_EQ(point.x, p.bsbPositionToPoint(place.position).x);
            EXPECT_EQ(point.y, p.bsbPositionToPoint(place.position).y);
        } else {
            EXPECT_EQ(point.x, mercator.x);
            EXPECT_EQ(point.y, mercator.y);
            EXPECT_TRUE(isNoPoint(p.bsbPositionToPoint(place.position)));
            EXPECT_TRUE(isNoPoint(p.bsbPointToPosition(mercator)));
        }
    }
    // The view's corner far beside the chart reads a real position.
    const NavPoint corner{p.currentChartSize().width * 0.25, p.currentChartSize().height * 0.25};
    const NavPoint read = p.pointToPosition(corner);
    EXPECT_EQ(read.x, p.mercatorPointToPosition(corner).x);
    EXPECT_EQ(read.y, p.mercatorPointToPosition(corner).y);
    EXPECT_LT(std::fabs(read.y), 85.0);
}

// A polynomial can send a position far from the chart back onto its image: such a position
// is not taken as one on the chart.
TEST(S57ControllerRaster, APositionFarAwayThatFoldsOntoTheImageIsNotOnTheChart)
{
    class FoldingChart : public FakeRasterChart {
    public:
        NavPoint positionToPoint(const NavPoint& position) const override
        {
            if (position.y < 0)  // the southern hemisphere folds onto the chart's middle
                return {2000.0, 1500.0};
            return FakeRasterChart::positionToPoint(position);
        }
    };
    auto chart = std::make_shared<FoldingChart>();
    S57Controller p;
    p.setScale(25000);
    p.chartSize();
    p.setBSBChart(chart);
    const NavPoint far{12.0, -55.0};
    EXPECT_TRUE(isNoPoint(p.bsbPositionToPoint(far)));
    EXPECT_EQ(p.positionToPoint(far).y, p.mercatorPositionToPoint(far).y);
}

TEST(S57ControllerRaster, RotationReachesTheChartOnlyWhenItChanges)
{
    auto chart = std::make_shared<FakeRasterChart>();
    S57Controller p;
    p.setBSBChart(chart);
    const int turns = chart->rotatedPointCalls.load();
    p.setRotate(40.0f);
    EXPECT_EQ(chart->viewRotate, 40.0f);
    EXPECT_EQ(chart->rotatedPointCalls.load(), turns + 1);
    p.setRotate(40.0f);  // the same angle: no new raster state
    EXPECT_EQ(chart->setRotateCalls.load(), 2);
    EXPECT_EQ(chart->rotatedPointCalls.load(), turns + 1);
    p.calcBSBScale();
    EXPECT_EQ(chart->rotatedPointCalls.load(), turns + 2);
}

TEST(S57ControllerRaster, ChartsThatConvertNothing)
{
    // An image without pixels: the axis ratios would divide by zero.
    for (RasterSize empty : {RasterSize{0.0, 3000.0}, RasterSize{4000.0, 0.0}, RasterSize{0.0, 0.0}}) {
        auto chart = std::make_shared<FakeRasterChart>();
        chart->pixels = empty;
        S57Controller p;
        p.setBSBChart(chart);
        EXPECT_FALSE(p.bsbScale().usable);
        EXPECT_TRUE(std::isfinite(p.bsbScale().scale));
        EXPECT_TRUE(isNoPoint(p.positionToPoint({10.5, 54.5})));
        EXPECT_TRUE(isNoPoint(p.pointToPosition({100.0, 100.0})));
    }
    // A chart without georeferencing: no position, and no meaningless point either.
    auto chart = std::make_shared<FakeRasterChart>();
    chart->georeferenced = false;
    S57Controller p;
    p.setBSBChart(chart);
    EXPECT_TRUE(isNoPoint(p.pointToPosition({100.0, 100.0})));
    EXPECT_TRUE(isNoPoint(p.positionToPoint({10.5, 54.5})));
}

TEST(S57ControllerRaster, TheChartLivesWhileAttachedOrInUse)
{
    auto chart = std::make_shared<FakeRasterChart>();
    std::weak_ptr<FakeRasterChart> watch = chart;
    std::shared_ptr<const ChartProjection> kept;
    {
        S57Controller p;
        p.setBSBChart(chart);
        chart.reset();
        EXPECT_FALSE(watch.expired());  // owned while attached
        kept = p.projection();           // a reader still converting through it
    }
    EXPECT_FALSE(watch.expired());
    kept.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace marlix
