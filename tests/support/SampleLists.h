#pragma once

// The user's lists the chart-drawing tests lay over the harbour of the ECDIS Chart 1 sample:
// five waypoints around a centre (three icons), a route through some of them, and an 80-point
// track in two segments whose colour changes half way.

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace marlix::test {

inline const QColor kSampleTrackFirst(0, 170, 255);
inline const QColor kSampleTrackSecond(255, 0, 200);

struct SampleLists {
    std::vector<std::shared_ptr<Waypoint>> waypoints; // in the order added
    std::shared_ptr<Route> route;                     // "Approach"
};

// `through`: the waypoints the route passes, by their place in the list.
inline SampleLists addSampleLists(WaypointsModel& waypoints, RoutesModel& routes, TracksModel& tracks, QPointF centre,
                                  std::initializer_list<std::size_t> through)
{
    const struct {
        const char* name;
        double dx, dy; // degrees from the centre
        unsigned icon;
    } marks[] = {
        {"HARBOUR", -0.0035, -0.0018, 0}, {"BUOY 3", -0.0012, 0.0008, 1}, {"PIER", 0.0012, 0.0002, 0},
        {"ANCHORAGE", 0.0032, 0.0016, 2}, {"ROCK", -0.0030, 0.0020, 0},
    };
    SampleLists lists;
    for (const auto& m : marks) {
        auto w = Waypoint::waypoint();
        w->setName(QString::fromLatin1(m.name));
        w->setPositionOnGPS(centre + QPointF(m.dx, m.dy));
        w->setIconIndex(m.icon);
        waypoints.add(w, false);
        lists.waypoints.push_back(w);
    }
    lists.route = Route::route();
    lists.route->setName(QStringLiteral("Approach"));
    for (std::size_t i : through)
        lists.route->addWaypointReference(WaypointReference::withWaypoint(lists.waypoints.at(i)));
    routes.add(lists.route);
    // Two segments: the colour changes half way.
    tracks.setStartTrackInterval(3600);
    for (int i = 0; i < 80; ++i) {
        auto t = Track::track();
        const double along = i / 79.0;
        t->set(QDateTime::fromSecsSinceEpoch(1700000000 + 10 * i, Qt::UTC), QString::number(i),
               centre + QPointF(-0.0040 + 0.0080 * along, -0.0026 + 0.0006 * std::sin(along * 9)), -1000, -1000, -1000,
               -1000, -1000, -1000, -1000, -1000, i < 40 ? kSampleTrackFirst : kSampleTrackSecond);
        tracks.add(t, 1);
    }
    return lists;
}

} // namespace marlix::test
