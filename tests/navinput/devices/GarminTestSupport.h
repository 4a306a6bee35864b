/*
 * Stands in for the application on both sides of a Garmin transfer. What the transfer delivers
 * lands in vectors in the order of the callbacks, and what it asks for is read by index from a
 * list the test fills beforehand. The builders make the objects to send, and the list access
 * supplies the functions that turn such objects back into plain names, positions and descriptions.
 */
#pragma once
// What the Garmin tests share: a delegate that records what a transfer delivers and hands the
// waypoints to send, and the list readers over the real waypoint and route classes.

#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navinput/devices/Garmin.h"

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

namespace marlix::test {

struct GarminRecorder : GPSTransferDelegate {
    struct ReceivedWaypoint {
        QString name;
        QPointF position;
        QString description;
    };
    struct ReceivedPoint {
        QDateTime date;
        QPointF position;
        float depth = 0;
        float temperature = 0;
    };
    std::vector<ReceivedWaypoint> waypoints;
    std::vector<ReceivedPoint> points;
    std::vector<std::shared_ptr<Waypoint>> toSend;

    // The description is kept only in the record and is not set on the returned waypoint, so a
    // test has to look for it in waypoints.
    std::shared_ptr<Waypoint> createWaypointFromGPS(const QString& name, const QPointF& position,
                                                    const QString& description, bool) override
    {
        waypoints.push_back({name, position, description});
        auto w = Waypoint::waypoint();
        w->setName(name);
        w->setPositionOnGPS(position);
        return w;
    }
    std::shared_ptr<Track> createTrackFromGPS(const QDateTime& date, QPointF position, float, float, float, float,
                                              float depth, float temperature, float, float, unsigned) override
    {
        points.push_back({date, position, depth, temperature});
        return Track::track();
    }
    qsizetype transferWaypointCount() const override { return qsizetype(toSend.size()); }
    // The index is not checked, so it must be below transferWaypointCount().
    std::shared_ptr<Waypoint> transferWaypoint(qsizetype index) const override { return toSend[std::size_t(index)]; }
};

inline std::shared_ptr<Waypoint> makeWaypoint(const QString& name, QPointF position, const QString& description = {})
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setPositionOnGPS(position);
    w->setDescription(description);
    return w;
}

inline std::shared_ptr<Route> makeRoute(const QString& name, const std::vector<std::shared_ptr<Waypoint>>& points)
{
    auto r = Route::route();
    r->setName(name);
    for (const auto& w : points)
        r->addWaypointReference(WaypointReference::withWaypoint(w));
    return r;
}

// Called without an argument this leaves sortTracks empty, and calling an empty std::function
// throws, so pass one where a sort will run.
inline Garmin::ListAccess garminListAccess(std::function<void()> sort = {})
{
    Garmin::ListAccess access;
    access.waypoint = [](const Waypoint& w) {
        return std::optional<Garmin::WaypointFields>(Garmin::WaypointFields { w.name(), w.positionOnGPS(), w.description() });
    };
    // A null reference gives a null entry instead of being dropped, so positions in the result
    // stay those of the route.
    access.routeWaypoints = [](const Route& r) {
        std::vector<std::shared_ptr<Waypoint>> out;
        for (const auto& reference : r.waypointReferenceArray())
            out.push_back(reference ? reference->waypoint() : nullptr);
        return out;
    };
    access.routeName = [](const Route& r) { return r.name(); };
    access.sortTracks = std::move(sort);
    return access;
}

} // namespace marlix::test
