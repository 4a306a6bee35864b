#pragma once
// The settings document of the object store: one anchor per store holding the display options
// of the second chart engine. Its one option, `largeText`, draws chart texts large.
//
// Every save of the document (its creation included) has the second engine drop its rendered
// tiles. The save runs on the basket's queue while the thread that started the transaction
// waits, often the main thread, so the reset is queued on the main thread
// (SettingsPeers::resetEngineTiles), never waited for.

#include "store/persist/Anchor.h"

#include <QString>

namespace marlix {

class DomainRegistry;

class Settings : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.Settings";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    // False in every initialiser (the field's default). A write while the document is clean
    // and differs from the held value is an edit; a stored number reads true when non-zero.
    bool largeText() const { return largeText_; }
    void setLargeText(bool largeText) { change("largeText", largeText_, largeText); }

    void didSave() override;

private:
    bool largeText_ = false;
};

// Registers `Settings` ("largeText" after the anchor's keys).
void registerSettingsClass(DomainRegistry& registry);

} // namespace marlix
