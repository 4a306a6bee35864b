#pragma once
// The instruments input settings.
// stand-in: filled by the instruments settings window; until then it has no window and no settings
// of its own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class InstrumentsSettingsController : public WindowController {
    Q_OBJECT
public:
    explicit InstrumentsSettingsController(QObject* parent = nullptr);
    ~InstrumentsSettingsController() override;
};

} // namespace marlix
