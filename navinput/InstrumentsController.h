#pragma once
// The instruments window and its reader thread.
// stand-in: filled by the instruments window and its input; until then it has no window and no
// settings of its own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class InstrumentsController : public WindowController {
    Q_OBJECT
public:
    explicit InstrumentsController(QObject* parent = nullptr);
    ~InstrumentsController() override;
};

} // namespace marlix
