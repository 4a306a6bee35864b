#pragma once
// The settings document's peers for the second engine: after each save the saved large-text
// switch goes to the text pens, the tile map is replaced (every tile drawn with the old texts is
// dropped) and the engine's view redraws whole. Installed by the composition root. Main thread.

#include "store/persist/SettingsPeers.h"

namespace marlix {

class SettingsEnginePeers : public SettingsPeers {
public:
    void resetEngineTiles() override;
};

} // namespace marlix
