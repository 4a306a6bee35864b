#pragma once
// The last references to waypoints that have left the list, let go on a thread of their own
// ("Waypoint free"), so that the main thread does not spend its turn freeing them: 200,000
// imported waypoints, each with its name, description and map of group memberships, took the
// main thread 40 to 60 ms to free, half of a Delete of every row.
//
// Safe for what a waypoint holds: plain numbers and Qt's implicitly shared values (QString,
// QVariantMap of booleans, whose keys share the groups' names), whose release is atomic on any
// thread. A waypoint someone else still holds stays theirs and is freed where they let go; a
// weak reference of the main thread's to a waypoint handed over may still lock it until the
// thread has let go, which is no different from a strong reference kept a little longer: the
// waypoint is out of the list and out of the routes.
//
// The thread is registered (ThreadRegistry): the quit path joins it, and it always frees all it
// was handed, even when asked to stop. Main thread.

#include "navdata/Waypoint.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace marlix {

class WaypointsFreeing {
public:
    // Fewer are let go on the spot: a thread costs more than freeing them.
    static constexpr std::size_t kOffMainFrom = 4096;

    // Lets go of the references (the vector is left empty): from kOffMainFrom on on the thread
    // "Waypoint free", else, or when the application is quitting, here.
    static void release(std::vector<std::shared_ptr<Waypoint>>&& waypoints);

    // Waits for the threads release started (serving the main queue meanwhile).
    static void finish();
};

} // namespace marlix
