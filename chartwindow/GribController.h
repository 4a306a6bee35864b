#pragma once
// The weather panel and the weather menu.
// stand-in: filled by the GRIB window; until then it has no window and no settings of its own, and
// the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

#include <QString>

namespace marlix {

class GribController : public WindowController {
    Q_OBJECT
public:
    explicit GribController(QObject* parent = nullptr);
    ~GribController() override;

    // Opens a GRIB file into the GRIB model; false when it could not be read (always, until
    // the window exists).
    virtual bool openGRIB(const QString& path);
    // Scrolls and zooms the chart to the first grid.
    virtual void onScrollTo(QObject* sender);
};

} // namespace marlix
