// The chart window as the program makes it (its own container view, picture and overlay),
// offscreen, on an ECDIS Chart 1 cell loaded straight into the charts model: it draws the cell,
// and the depth alarm fires once on an approach from deep to shallow water.

#include "ControllerFixtures.h"

#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "charts/s52/S52Model.h"
#include "tests/support/TestSupport.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QImage>
#include <QLineF>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace marlix {
namespace {

TEST(ChartWindow, DrawsTheLoadedCellAndWarnsOnceOfShallowWaterAhead)
{
    // The cell goes into the shared charts model; the scene also maps its own 800 x 600 view
    // at 1:5,000 to positions, which gives a deep (DRVAL1 5 m) and a shallow (0 m) place.
    RenderChartScene scene;
    ASSERT_TRUE(test::loadChart1Cell(scene));
    scene.setView(NavPoint{-5.05, 15.114}, 5000, QSize(800, 600));
    const QTransform toChart = scene.viewTransform().inverted();
    auto positionOfPixel = [&](QPoint pixel) {
        const QPointF c = toChart.map(QPointF(pixel) + QPointF(0.5, 0.5));
        const NavPoint p = scene.projection().pointToPosition(NavPoint{c.x(), c.y()});
        return QPointF(p.x, p.y);
    };
    const QPointF deep = positionOfPixel({50, 60});
    const QPointF shallow = positionOfPixel({700, 120});
    const QPointF land = positionOfPixel({60, 290});

    test::OffscreenChartWindow window;
    ASSERT_TRUE(window.show());
    ChartController& chart = window.chart;
    ChartSettingsController& palette = window.palette;
    NSChartView* view = window.view();
    test::spinFor(50);

    palette.selectScaleIndex(1);  // 1:5,000
    palette.onZoom();
    EXPECT_EQ(view->frameSize().width(), chart.s57Controller().currentChartSize().width);
    chart.centerToGPS(QPointF(-5.05, 15.114));
    const QRectF visible = view->visibleRect();
    ASSERT_FALSE(visible.isEmpty());
    const QPointF centre = chart.centerPointOnChart();
    EXPECT_NEAR(centre.x(), -5.05, 1e-4);
    EXPECT_NEAR(centre.y(), 15.114, 1e-4);

    // A colour no table holds shows what the window left unpainted.
    const QColor unpainted(1, 2, 3);
    QImage image(visible.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(unpainted);
    {
        QPainter painter(&image);
        view->renderChart(painter, visible, 1.0);
    }
    // Land, shallow and deep water at known positions, in the presentation library's day colours
    // (the image's y runs down from the rect's northern edge). Deeper water (DRVAL1 5 m) is not
    // filled, so the coverage colour DEPDW would show; this cell has no coverage outline, so
    // nothing is drawn there at all.
    const auto library = [&](const char* token) {
        if (!token)
            return unpainted;
        const auto cols = S52Model::s52()->cols().value(QStringLiteral("DAY"));
        const auto entry = cols ? cols->ccie().value(QLatin1String(token)) : nullptr;
        EXPECT_TRUE(entry) << token;
        return entry ? entry->color() : QColor();
    };
    const auto pixelAt = [&](const QPointF& p) {
        const NavPoint point = chart.s57Controller().positionToPoint(NavPoint{p.x(), p.y()});
        return QPoint(int(std::floor(point.x - visible.left())), int(std::floor(visible.bottom() - point.y)));
    };
    const struct {
        const char* what;
        QPointF position;
        const char* token;
    } probes[] = {{"land", land, "LANDA"}, {"shallow", shallow, "DEPVS"}, {"deep", deep, nullptr}};
    for (const auto& probe : probes) {
        const QPoint pixel = pixelAt(probe.position);
        ASSERT_TRUE(image.rect().contains(pixel)) << probe.what;
        EXPECT_EQ(image.pixelColor(pixel), library(probe.token))
            << probe.what << " at " << pixel.x() << "," << pixel.y() << " should be "
            << (probe.token ? probe.token : "unpainted");
    }
    EXPECT_NE(library("LANDA"), library("DEPVS"));

    // The charts know the depths there, through the window's projection (this cell has no
    // coverage outline: its depth areas decide).
    ChartWindowPeers charts;
    auto depthAt = [&](const QPointF& p) {
        return charts.chartMinimumDepth(chart.s57Controller(),
                                        chart.s57Controller().positionToPoint(NavPoint{p.x(), p.y()}));
    };
    EXPECT_EQ(depthAt(deep), std::optional<float>(5.0f));
    EXPECT_EQ(depthAt(shallow), std::optional<float>(0.0f));

    // The approach: armed over deep water, warned once when the ship reaches the shallows.
    window.prefs.setWaterDepth(10.0f);
    test::ModalAnswerer answer([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->accept();
    });
    auto fix = [&](const QPointF& p) {
        chart.plotPosition(p);
        test::spinFor(20);
    };
    fix(deep);
    chart.setDepthAlarmChart(true);
    ASSERT_TRUE(chart.depthAlarmChart());
    fix(deep);
    EXPECT_TRUE(chart.depthAlarmChart());
    EXPECT_EQ(answer.count(), 0);
    for (int step = 1; step <= 10; ++step)
        fix(deep + (shallow - deep) * (step / 10.0));
    ASSERT_TRUE(test::spinUntil([&] { return answer.count() > 0; }));
    test::spinFor(50);
    EXPECT_EQ(answer.count(), 1);
    EXPECT_FALSE(chart.depthAlarmChart());

    // Follow mode centres the real view on the ship; course-up turns the chart about it.
    chart.onViewPositionCentered();
    fix(deep);
    const NavPoint ship = chart.s57Controller().positionToPoint(NavPoint{deep.x(), deep.y()});
    EXPECT_LT(QLineF(view->visibleRect().center(), QPointF(ship.x, ship.y)).length(), 1.0);
    chart.startCourseUp();
    chart.setCog(30.0f);
    EXPECT_EQ(chart.s57Controller().rotate(), 30.0f);
    const QPointF centre2 = chart.centerPointOnChart();
    EXPECT_NEAR(centre2.x(), deep.x(), 1e-4);
    EXPECT_NEAR(centre2.y(), deep.y(), 1e-4);
    test::clearChartSettings();
}

} // namespace
} // namespace marlix
