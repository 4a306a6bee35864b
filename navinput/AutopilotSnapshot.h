#pragma once
// What one autopilot pass of the GPS output reads of the main thread's state: the own goto,
// the active route and the palette's figures (filled by the composition root through
// GPSLinks::autopilotSnapshot), the own course and speed, the variation and the repeat
// switches (filled by GPSController). It is copied whole on the main thread in the pass's one
// hop and read on the pass's own thread afterwards, so nothing there touches a main-thread
// object.
//
// Units: degrees (positions x longitude, y latitude; bearings true), nautical miles, knots.

#include "core/NoPosition.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace marlix {

struct AutopilotSnapshot {
    // The active goto.
    struct Goto {
        QString name;                                 // the goto waypoint's name as stored
        QPointF position = noPosition<QPointF>();     // the goto waypoint's position
        QPointF start = noPosition<QPointF>();        // where the goto started
        bool fromGPS = false;                         // taken from the receiver's sentences
        bool arrival = false;                         // the waypoint is reached
        // The waypoint of the active route's reference before the current one; empty when no
        // route is active or the current reference is the first.
        QString origin;
    };
    // One leg end of the active route. A reference without waypoint has an empty name and no
    // position.
    struct RoutePoint {
        QString name;
        QPointF position = noPosition<QPointF>();
    };
    struct Route {
        QString name;
        std::vector<RoutePoint> points;
    };

    std::optional<Goto> gotoWaypoint;
    std::optional<Route> route;

    // The chart-settings palette's figures to the goto waypoint.
    float crossTrack = 0.0f; // signed, negative left of the leg
    float distance = 0.0f;
    float bearing = 0.0f;
    float vmg = 0.0f;
    float tack1Speed = 0.0f;

    // Own ship (-1000: missing) and the variation (east positive).
    float sog = -1000.0f;
    float cog = -1000.0f;
    float variation = 0.0f;

    // The settings: autopilot-only, the repeat through the instruments' port, and the GPS
    // waypoint drawer's goto switch (the receiver's goto drives the system's own).
    bool autopilotOnly = false;
    bool toInstruments = false;
    bool gotoActive = false;
};

} // namespace marlix
