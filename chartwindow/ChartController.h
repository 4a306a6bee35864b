#pragma once
// The chart window.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QObject>
#include <QPointF>

class QMainWindow;

#include "platform/Notification.h"

namespace marlix {

class ChartController : public QObject {
    Q_OBJECT
public:
    explicit ChartController(QObject* parent = nullptr);
    ~ChartController() override;

    // Called once after every outlet of the main interface is connected: reads the settings
    // and starts the controller's own work.
    virtual void awakeFromNib();

    // Its settings keys, read when it wakes and written into the settings store at quit
    // (without writing the store to disk).
    virtual void loadSettings();
    virtual void saveSettings();

    // Told by the application delegate when the system goes to sleep and wakes again.
    virtual void applicationWillSleep(const Notification& notification);
    virtual void applicationWillWake(const Notification& notification);

    // At quit: offers to save changed waypoints, then changed routes.
    virtual void shouldSave();
    // Brings the chart window to the front.
    virtual void open();
    // The position (x longitude, y latitude) the chart shows next.
    virtual void setLastPositionOnGPS(const QPointF& position);
    QPointF lastPositionOnGPSPoint() const { return lastPositionOnGPSPoint_; }

    // The chart window; the main interface puts the menu bar on it.
    QMainWindow* window() const { return window_; }

private:
    QMainWindow* window_ = nullptr;
    QPointF lastPositionOnGPSPoint_{-10000.0, -10000.0};
};

} // namespace marlix
