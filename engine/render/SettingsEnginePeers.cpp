/*
 * Hands the saved large-text switch (off when there are no settings) to the text pens before
 * resetting the atlas tiles, so that tiles drawn afterwards find the new value.
 */
#include "engine/render/SettingsEnginePeers.h"

#include "account/Derovoz.h"
#include "engine/render/Atlas.h"
#include "engine/render/TextPens.h"
#include "store/persist/Settings.h"

namespace marlix {

void SettingsEnginePeers::resetEngineTiles()
{
    const std::shared_ptr<Settings> settings = Derovoz::settings();
    TextPens::setLargeText(settings && settings->largeText());
    sharedAtlas().resetTiles();
}

} // namespace marlix
