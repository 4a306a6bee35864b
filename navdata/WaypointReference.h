#pragma once
// One leg end of a route: a reference to a waypoint. Each leg end is its own reference object,
// so one waypoint may stand several times in a route; the identity of the reference (not of its
// waypoint) names a place in a route (the active route's current leg, a row of the routes
// outline). The waypoint is held strongly: a waypoint that left the waypoint list, or one that
// lives only in its reference, stays valid while referenced. Main thread only.

#include <memory>

namespace marlix {

class Waypoint;

class WaypointReference {
public:
    explicit WaypointReference(std::shared_ptr<Waypoint> waypoint = nullptr) : waypoint_(std::move(waypoint)) {}

    static std::shared_ptr<WaypointReference> withWaypoint(std::shared_ptr<Waypoint> waypoint)
    {
        return std::make_shared<WaypointReference>(std::move(waypoint));
    }

    // May be null.
    const std::shared_ptr<Waypoint>& waypoint() const { return waypoint_; }
    // Always 0: the routes outline shows a reference as a leaf.
    static unsigned count() { return 0; }

private:
    std::shared_ptr<Waypoint> waypoint_;
};

} // namespace marlix
