#pragma once
// The GPS simulator window.
// stand-in: filled by the GPS simulator window; until then it has no window and no settings of its
// own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class GPSSimulateController : public WindowController {
    Q_OBJECT
public:
    explicit GPSSimulateController(QObject* parent = nullptr);
    ~GPSSimulateController() override;
};

} // namespace marlix
