#include "store/persist/Settings.h"

#include "platform/MainQueue.h"
#include "store/persist/DomainClass.h"
#include "store/persist/SettingsPeers.h"

namespace marlix {

void Settings::didSave()
{
    // Queued, not waited for: the main thread may be the one waiting for this transaction.
    MainQueue::async([] { SettingsPeers::shared()->resetEngineTiles(); });
}

void registerSettingsClass(DomainRegistry& registry)
{
    DomainClass settings(QString::fromLatin1(Settings::kQualifiedName), QString::fromLatin1(Anchor::kQualifiedName),
                         [] { return std::make_shared<Settings>(); });
    settings.persisted({QStringLiteral("largeText")})
        .property<Settings>(QStringLiteral("largeText"), &Settings::largeText, &Settings::setLargeText);
    registry.add(std::move(settings));
}

} // namespace marlix
