#pragma once
// The annotation window.
// stand-in: filled by the annotation window; until then it has no window and no settings of its
// own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class AnnotateController : public WindowController {
    Q_OBJECT
public:
    explicit AnnotateController(QObject* parent = nullptr);
    ~AnnotateController() override;
};

} // namespace marlix
