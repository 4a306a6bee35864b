#pragma once
// The waypoint window; it owns the active goto. Made, it loads the waypoints file
// ("Preferences/MarlixWaypoints.plist") into the shared list and rebuilds the groups from it.
// stand-in: filled by the waypoints window; until then it has no window and no settings of its own,
// and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

#include <QObject>

#include <memory>

namespace marlix {

class Waypoint;

class WaypointController : public WindowController {
    Q_OBJECT
public:
    explicit WaypointController(QObject* parent = nullptr);
    ~WaypointController() override;

    // The waypoint of the active goto, or null (always, until the goto exists).
    virtual std::shared_ptr<Waypoint> gotoWaypoint() const;
    // The window's switch that shows waypoints on the chart. stand-in: filled by the waypoints
    // window; until then waypoints are shown.
    virtual bool showWaypoints() const { return true; }
};

} // namespace marlix
