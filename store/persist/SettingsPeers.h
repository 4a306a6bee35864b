#pragma once
// What the settings document reaches outside the object store when it is saved: the second
// chart engine's rendered tiles. The composition root (or a test) installs a subclass; this
// base does nothing. Main thread only: the settings document queues its call there.

#include <memory>

namespace marlix {

class SettingsPeers {
public:
    SettingsPeers() = default;
    virtual ~SettingsPeers();
    SettingsPeers(const SettingsPeers&) = delete;
    SettingsPeers& operator=(const SettingsPeers&) = delete;

    // Drops every rendered tile of the second engine (a new tile map of the same kind) and
    // has its view redraw; the engine's SettingsEnginePeers does it, this base does nothing.
    virtual void resetEngineTiles();

    // The installed peers (the base until something is installed); never none.
    static std::shared_ptr<SettingsPeers> shared();
    // Installs `peers` (none puts the base back).
    static void install(std::shared_ptr<SettingsPeers> peers);
};

} // namespace marlix
