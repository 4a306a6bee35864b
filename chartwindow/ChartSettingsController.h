#pragma once
// The chart-settings palette.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QObject>

namespace marlix {

class ChartSettingsController : public QObject {
    Q_OBJECT
public:
    explicit ChartSettingsController(QObject* parent = nullptr);
    ~ChartSettingsController() override;

    // Called once after every outlet of the main interface is connected: reads the settings
    // and starts the controller's own work.
    virtual void awakeFromNib();

    // Its settings keys, read when it wakes and written into the settings store at quit
    // (without writing the store to disk).
    virtual void loadSettings();
    virtual void saveSettings();

    // Cancels a goto the user set (not one the GPS receiver drives).
    virtual void onCancelGoto(QObject* sender);
};

} // namespace marlix
