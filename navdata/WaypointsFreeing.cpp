#include "navdata/WaypointsFreeing.h"

#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <algorithm>

namespace marlix {

namespace {

// The threads started and perhaps not joined yet: weak, so that the registry still joins one
// that has finished at the next start (it joins only threads no one else holds).
std::vector<std::weak_ptr<RegisteredThread>>& underway()
{
    static std::vector<std::weak_ptr<RegisteredThread>> threads;
    return threads;
}

} // namespace

void WaypointsFreeing::release(std::vector<std::shared_ptr<Waypoint>>&& waypoints)
{
    std::vector<std::shared_ptr<Waypoint>> gone = std::move(waypoints);
    waypoints.clear();
    if (gone.size() < kOffMainFrom || MainQueue::isQuitting())
        return;
    auto references = std::make_shared<std::vector<std::shared_ptr<Waypoint>>>(std::move(gone));
    // The stop token is not asked: freeing is short and must end with nothing left held.
    const std::shared_ptr<RegisteredThread> thread = ThreadRegistry::shared().start(
        "Waypoint free", [references](std::stop_token) { std::vector<std::shared_ptr<Waypoint>>().swap(*references); });
    // The body's copy is the last once it has run; this one goes now.
    references.reset();
    std::erase_if(underway(), [](const std::weak_ptr<RegisteredThread>& t) { return t.expired(); });
    underway().push_back(thread);
}

void WaypointsFreeing::finish()
{
    for (const std::weak_ptr<RegisteredThread>& weak : std::exchange(underway(), {})) {
        if (const std::shared_ptr<RegisteredThread> thread = weak.lock())
            thread->join();
    }
}

} // namespace marlix
