#pragma once
// The route window; it owns the active route.
// stand-in: filled by the routes window; until then it has no window and no settings of its own,
// and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class RouteController : public WindowController {
    Q_OBJECT
public:
    explicit RouteController(QObject* parent = nullptr);
    ~RouteController() override;
};

} // namespace marlix
