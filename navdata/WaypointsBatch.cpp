/*
 * Keeps, for each list, a count of its live batches and whether a change was held back. Nested
 * batches share one entry, and the last to end reports for them all.
 */
#include "navdata/WaypointsBatch.h"

#include "navdata/WaypointsModel.h"

#include <QHash>

namespace marlix {

namespace {

struct Open {
    int batches = 0;
    bool changed = false;
};

// The lists with a batch open; main thread only.
QHash<const WaypointsModel*, Open>& open()
{
    static auto* lists = new QHash<const WaypointsModel*, Open>();
    return *lists;
}

} // namespace

WaypointsBatch::WaypointsBatch(WaypointsModel* list) : list_(list)
{
    if (list_)
        ++open()[list_].batches;
}

WaypointsBatch::~WaypointsBatch()
{
    if (!list_)
        return;
    const auto it = open().find(list_);
    if (it == open().end() || --it->batches > 0)
        return;
    const bool changed = it->changed;
    // The entry must go first: setChanged asks defer, which would otherwise find it and swallow
    // this report too. The flag was copied out because erasing invalidates the iterator.
    open().erase(it);
    if (changed)
        list_->setChanged(nullptr);
}

bool WaypointsBatch::defer(const WaypointsModel* list)
{
    if (open().isEmpty())
        return false;
    const auto it = open().find(list);
    if (it == open().end())
        return false;
    it->changed = true;
    return true;
}

} // namespace marlix
