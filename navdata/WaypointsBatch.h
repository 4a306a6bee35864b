#pragma once
// Changes to a waypoint list made in one go (a file's import): while a batch of the list lives,
// the list's setChanged only notes that it changed; when the last batch of it ends, one
// setChanged(nullptr) does the rest at once (the changed mark, one overlay redraw, one
// routes-outline reload). A file of 200,000 waypoints asked for the redraw and the reload twice
// for each. Main thread.

namespace marlix {

class WaypointsModel;

class WaypointsBatch {
public:
    // A null list batches nothing.
    explicit WaypointsBatch(WaypointsModel* list);
    ~WaypointsBatch();
    WaypointsBatch(const WaypointsBatch&) = delete;
    WaypointsBatch& operator=(const WaypointsBatch&) = delete;

    // WaypointsModel::setChanged asks first: true, and the change noted, while a batch of
    // `list` lives.
    static bool defer(const WaypointsModel* list);

private:
    WaypointsModel* list_;
};

} // namespace marlix
