#pragma once
// The scene of the overlay benches that draw the lists: the waypoint, route and track lists
// with their controllers, the overlay's navigation over them (or over nothing, the baseline), a
// view at 1:50,000 without AIS targets, and the fix road's next fix. Each bench fills the lists.

#include "BenchOverlay.h"

#include "chartwindow/ChartOverlayNavigation.h"
#include "core/S57Controller.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"

#include <QDateTime>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cmath>
#include <memory>
#include <vector>

namespace marlix::bench {

struct ListsScene {
    S57Controller projection;
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    TracksModel tracks;
    WaypointController goTo{nullptr, &waypoints};
    RouteController routeController{nullptr, &routes, &waypoints};
    ChartOverlayNavigation navigation{&goTo, &waypoints, &tracks};
    OverlayNavigation nothing;
    CollectingOverlay overlay;
    QImage image;
    QPointF fix{-5.0, 50.0};
    QRectF visible;
    int step = 0;

    explicit ListsScene(QSize size) : image(size, QImage::Format_ARGB32_Premultiplied)
    {
        visible = setUpOverlayView(projection, overlay, fix, QSizeF(size));
        overlay.setTargetSource({[] { return std::vector<AISPosition*>{}; }, {}, [] { return false; }});
    }

    // The position of a chart point of the view.
    QPointF position(double x, double y)
    {
        const NavPoint p = projection.pointToPosition(NavPoint{x, y});
        return QPointF(p.x, p.y);
    }

    // `route` selected and shown, and the navigation told of the routes.
    void showRoute(const std::shared_ptr<Route>& route)
    {
        routeController.selectRoute(route);
        if (!routeController.showRoute())
            routeController.onRouteShowSelected();
        navigation.setRoutes(&routes);
        navigation.setRouteController(&routeController);
    }

    void useLists(bool on) { overlay.setNavigation(on ? static_cast<OverlayNavigation*>(&navigation) : &nothing); }

    // A track of `points` points in fifty passes across the view (each a little wavy), its second
    // half in another colour: a long voyage's track, every part of it in view.
    void addPassesTrack(int points)
    {
        const double width = image.width();
        const double height = image.height();
        tracks.setStartTrackInterval(3600);
        const int passes = 50;
        const int perPass = points / passes;
        for (int i = 0; i < points; ++i) {
            const int pass = i / perPass;
            const double along = double(i % perPass) / perPass * (width - 40);
            const double px = visible.left() + 20 + (pass % 2 ? width - 40 - along : along);
            const double py = visible.top() + 20 + pass * (height - 40.0) / passes + 3 * std::sin(i * 0.05);
            auto t = Track::track();
            t->set(QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC), QString::number(i), position(px, py), -1000,
                   -1000, -1000, -1000, -1000, -1000, -1000, -1000, i < points / 2 ? Qt::darkGreen : Qt::magenta);
            tracks.add(t, 1);
        }
    }

    void paint(const QRectF& rect) { paintOverlay(image, overlay, rect); }

    // The baseline of a track rebuild: one plain path through the track's chart points.
    QPainterPath plainTrackPath()
    {
        QPainterPath path;
        for (const auto& marker : tracks.chartMarkerArray()) {
            const QPointF p = overlay.chartPointForPosition(marker->positionOnGPS());
            if (path.elementCount() == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        return path;
    }

    void nextFix()
    {
        ++step;
        fix += QPointF(step % 2 ? 0.0003 : -0.0003, 0.0002 * (step % 2 ? 1 : -1));
        overlay.dirty = QRectF();
        overlay.plotPosition(fix);
        overlay.setCog(step % 2 ? 48.0f : 45.0f);
        overlay.setSog(step % 2 ? 6.1f : 6.0f);
    }
};

} // namespace marlix::bench
