/*
 * Records each waypoint and track point that a transfer creates as plain values, so that a test
 * can compare them afterwards without the real lists. For sending, a test fills toSend, which the
 * transfer reads by count and index. readers() supplies the callbacks that look into waypoints and
 * routes and reach back into the same Lists, while waypointAt and routeThrough build the objects
 * to send.
 */
#pragma once
// What the waypoint and track lists would receive from a device transfer, and the waypoints it
// sends (the match list), with the list readers the panels give a transfer; for every device's
// tests.

#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navinput/devices/GPSTransfer.h"

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix::test {

// What the lists would receive, and the waypoints and routes to send.
struct Lists : marlix::GPSTransferDelegate {
    struct Received {
        QString name;
        QPointF position;
        QString description;
    };
    struct Point {
        QDateTime date;
        QPointF position;
        float depth = 0;
        float temperature = 0;
    };
    std::vector<Received> waypoints;
    std::vector<Point> tracks;
    std::vector<std::shared_ptr<Waypoint>> toSend;
    // Counts the calls to sortTracks; the recorded points stay in the order they arrived.
    int sorted = 0;

    std::shared_ptr<Waypoint> createWaypointFromGPS(const QString& name, const QPointF& position,
                                                    const QString& description, bool) override
    {
        waypoints.push_back({name, position, description});
        // The returned waypoint is a new one without the received values, so check the waypoints
        // vector instead.
        return Waypoint::waypoint();
    }
    std::shared_ptr<Track> createTrackFromGPS(const QDateTime& date, QPointF position, float, float, float, float,
                                              float depth, float temperature, float, float, unsigned) override
    {
        // Speeds and the other unnamed arguments are dropped; a test that needs one must add it to
        // Point.
        tracks.push_back({date, position, depth, temperature});
        return Track::track();
    }
    qsizetype transferWaypointCount() const override { return qsizetype(toSend.size()); }
    // The index is not checked: it must be from 0 to transferWaypointCount() - 1.
    std::shared_ptr<Waypoint> transferWaypoint(qsizetype i) const override { return toSend[std::size_t(i)]; }

    // The track callbacks capture this, so the Lists must outlive the readers and stay where it
    // is.
    GPSTransfer::ListReaders readers()
    {
        GPSTransfer::ListReaders r;
        r.waypoint = [](const Waypoint& w) {
            return std::optional<GPSTransfer::WaypointFields>({w.name(), w.positionOnGPS(), w.description()});
        };
        r.routeWaypoints = [](const Route& route) {
            std::vector<std::shared_ptr<Waypoint>> out;
            // An empty reference becomes a null entry, which keeps the result as long as the
            // route's own list.
            for (const auto& ref : route.waypointReferenceArray())
                out.push_back(ref ? ref->waypoint() : nullptr);
            return out;
        };
        r.routeName = [](const Route& route) { return route.name(); };
        r.trackCount = [this] { return qsizetype(tracks.size()); };
        r.sortTracks = [this] { ++sorted; };
        return r;
    }
};

inline std::shared_ptr<Waypoint> waypointAt(const QString& name, double latitude, double longitude,
                                     const QString& description = QString())
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    // Callers give latitude first, but the point holds longitude as x and latitude as y.
    w->setPositionOnGPS(QPointF(longitude, latitude));
    // The default QString() is null and leaves the description untouched; an empty but non-null
    // string is still set.
    if (!description.isNull())
        w->setDescription(description);
    return w;
}

inline std::shared_ptr<Route> routeThrough(const QString& name, const std::vector<std::shared_ptr<Waypoint>>& points)
{
    auto r = Route::route();
    r->setName(name);
    // References follow the order of points, and a waypoint listed twice gets two.
    for (const auto& w : points)
        r->addWaypointReference(WaypointReference::withWaypoint(w));
    return r;
}

} // namespace marlix::test
