#pragma once
// The download manager window.
// stand-in: filled by the download manager window; until then it has no window and no settings of
// its own, and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class DownloadManagerController : public WindowController {
    Q_OBJECT
public:
    explicit DownloadManagerController(QObject* parent = nullptr);
    ~DownloadManagerController() override;
};

} // namespace marlix
