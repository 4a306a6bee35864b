#pragma once
// The weather panel and the weather menu.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QObject>
#include <QString>

namespace marlix {

class GribController : public QObject {
    Q_OBJECT
public:
    explicit GribController(QObject* parent = nullptr);
    ~GribController() override;

    // Called once after every outlet of the main interface is connected: reads the settings
    // and starts the controller's own work.
    virtual void awakeFromNib();

    // Its settings keys, read when it wakes and written into the settings store at quit
    // (without writing the store to disk).
    virtual void loadSettings();
    virtual void saveSettings();

    // Opens a GRIB file into the GRIB model; false when it could not be read.
    virtual bool openGRIB(const QString& path);
    // Scrolls and zooms the chart to the first grid.
    virtual void onScrollTo(QObject* sender);
};

} // namespace marlix
