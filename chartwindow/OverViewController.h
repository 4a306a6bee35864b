#pragma once
// The overview map.
// stand-in: filled by the overview map; until then it has no window and no settings of its own, and
// the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class OverViewController : public WindowController {
    Q_OBJECT
public:
    explicit OverViewController(QObject* parent = nullptr);
    ~OverViewController() override;
};

} // namespace marlix
