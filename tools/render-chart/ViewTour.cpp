/*
 * Times how long the loaded charts take to draw from a set of views. tourViews finds three centres
 * from the cells' coverage and the data centre, then pairs each with every scale and both colour
 * tables; drawTourView puts one such view into the scene and measures its render. Both leave the
 * scene changed, so a caller that needs its former view must set it again.
 */
#include "tools/render-chart/ViewTour.h"

#include "tools/render-chart/RenderChartScene.h"

#include "charts/s52/S52Render.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "chartwindow/ChartSettingsController.h"
#include "platform/ProcessTime.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace marlix {

namespace {

double wrapped(double longitude)
{
    // The result lies between -180 and 180: a centre at longitude 10 has its far side at 190,
    // which becomes -170.
    return std::remainder(longitude, 360.0);
}

} // namespace

QString TourView::describe(const QSize& size) const
{
    return QStringLiteral("%1: --center %2,%3 --scale %4 --size %5x%6 --table %7 --aliased")
        .arg(QString::fromLatin1(where))
        .arg(centre.y, 0, 'f', 6)
        .arg(centre.x, 0, 'f', 6)
        .arg(scale)
        .arg(size.width())
        .arg(size.height())
        .arg(table == S52Render::night ? QStringLiteral("NIGHT") : QStringLiteral("DAY"));
}

std::vector<TourView> tourViews(RenderChartScene& scene, const std::vector<int>& scales)
{
    // The loaded cells' coverage, as positions (at any scale: the projection is linear in it).
    scene.setView(NavPoint{}, ChartSettingsController::kScales.back(), scene.viewSize());
    QRectF bounds;
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order()) {
        const QPainterPath coverage = scene.picture().sources().coveragePath(*cell, scene.projection());
        if (!coverage.isEmpty())
            bounds = bounds.isNull() ? coverage.boundingRect() : bounds.united(coverage.boundingRect());
    }
    const NavPoint centre = scene.dataCentre();
    NavPoint east = centre;
    // With no coverage the bounds stay null and the "beside" views fall on the data centre itself.
    if (!bounds.isNull()) {
        // Only the corner's longitude is used; the latitude stays that of the data centre.
        const NavPoint corner = scene.projection().mercatorPointToPosition(NavPoint{bounds.right(), bounds.top()});
        // On the cells' east side: their lines run from there across the view and far off it.
        east.x = wrapped(corner.x);
    }
    const NavPoint far{wrapped(centre.x + 180.0), -centre.y};
    std::vector<int> steps = scales;
    if (steps.empty())
        steps.assign(ChartSettingsController::kScales.begin(), ChartSettingsController::kScales.end());
    std::vector<TourView> views;
    for (int scale : steps)
        for (int table : {int(S52Render::day), int(S52Render::night)})
            for (const auto& [at, where] : {std::pair{centre, "on the cells"}, std::pair{east, "beside the cells"},
                                            std::pair{far, "the far side of the world"}})
                views.push_back(TourView{at, scale, table, where});
    return views;
}

double drawTourView(RenderChartScene& scene, const TourView& view, const QSize& size)
{
    if (scene.colorTable() != view.table)
        scene.setColorTable(view.table);
    scene.setView(view.centre, view.scale, size);
    // The clock starts after the table and the view are set, so the cost of those calls stays out
    // of the figure.
    const double before = processSeconds();
    scene.render();
    return processSeconds() - before;
}

} // namespace marlix
