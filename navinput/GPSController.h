#pragma once
// The GPS window and its reader thread.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QObject>

#include "platform/Notification.h"

namespace marlix {

class GPSController : public QObject {
    Q_OBJECT
public:
    explicit GPSController(QObject* parent = nullptr);
    ~GPSController() override;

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
};

} // namespace marlix
