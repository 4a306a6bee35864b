#pragma once
// The waypoint window; it owns the active goto.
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
};

} // namespace marlix
