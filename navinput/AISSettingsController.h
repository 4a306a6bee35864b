#pragma once
// The AIS input settings.
// stand-in: filled by the AIS settings window; until then it has no window and no settings of its
// own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class AISSettingsController : public WindowController {
    Q_OBJECT
public:
    explicit AISSettingsController(QObject* parent = nullptr);
    ~AISSettingsController() override;
};

} // namespace marlix
