#pragma once
// What one autopilot pass of the GPS output reads of the main thread's state: the own goto,
// the active route and the palette's tack speed (filled by the composition root through
// GPSLinks::autopilotSnapshot), the own position, course and speed with the goto's figures
// worked out from them, the variation and the repeat switches (filled by GPSController). It is
// copied whole on the main thread in the pass's one hop and read on the pass's own thread
// afterwards, so nothing there touches a main-thread object. A pass that follows a fix the
// main thread has not taken yet puts that fix in its copy (AutopilotSentences::follow): the
// figures and the arrival state are always those of the fix the sentences go out with, never an
// earlier one's.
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
        // The waypoint is reached (NavMath::arrived), worked out by AutopilotSentences::follow
        // from the same fix as the figures; a goto from the receiver never arrives here.
        bool arrival = false;
        float approach = 0.0f;                        // the arrival test's approach distance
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

    // An own fix: its position and, when the sentence gave them, speed and course.
    struct Fix {
        QPointF position = noPosition<QPointF>();
        std::optional<float> sog;
        std::optional<float> cog;
    };

    std::optional<Goto> gotoWaypoint;
    std::optional<Route> route;

    // The own position the figures below are worked out from (none: no fix yet).
    QPointF position = noPosition<QPointF>();
    // The goto's figures from that position, as the chart-settings palette shows them (0 where
    // one has no meaning).
    float crossTrack = 0.0f; // signed, negative left of the leg
    float distance = 0.0f;
    float bearing = 0.0f;
    float vmg = 0.0f;
    // The palette's tack speed.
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
