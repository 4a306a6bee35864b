#pragma once
// The track window; it owns track capture.
// stand-in: filled by the tracks window; until then it has no window and no settings of its own,
// and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

#include <QColor>
#include <QObject>

namespace marlix {

class TrackController : public WindowController {
    Q_OBJECT
public:
    explicit TrackController(QObject* parent = nullptr);
    ~TrackController() override;

    // The colour given to newly imported or recorded track points (black until the window
    // keeps one).
    virtual QColor trackColor() const;
};

} // namespace marlix
