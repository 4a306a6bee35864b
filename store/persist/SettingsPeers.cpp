/*
 * Holds one process-wide peers object behind a mutex: `install` swaps it, and `shared` hands out
 * an owning pointer, so a caller's object outlives a later swap.
 */
#include "store/persist/SettingsPeers.h"

#include <mutex>

namespace marlix {

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<SettingsPeers> peers;
};

Installed& installed()
{
    static Installed* values = new Installed;  // never destroyed: a late save may still ask
    return *values;
}

} // namespace

SettingsPeers::~SettingsPeers() = default;

void SettingsPeers::resetEngineTiles() {}

std::shared_ptr<SettingsPeers> SettingsPeers::shared()
{
    Installed& values = installed();
    std::lock_guard lock(values.mutex);
    // Installing null empties the slot, so the next call makes a fresh base here.
    if (!values.peers)
        values.peers = std::make_shared<SettingsPeers>();
    return values.peers;
}

void SettingsPeers::install(std::shared_ptr<SettingsPeers> peers)
{
    Installed& values = installed();
    std::lock_guard lock(values.mutex);
    values.peers = std::move(peers);
}

} // namespace marlix
