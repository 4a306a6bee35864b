#pragma once
// The AIS window and its reader thread.
// stand-in: filled by the AIS window and its input; until then it has no window and no settings of
// its own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class AISController : public WindowController {
    Q_OBJECT
public:
    explicit AISController(QObject* parent = nullptr);
    ~AISController() override;
};

} // namespace marlix
