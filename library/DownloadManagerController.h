#pragma once
// The download manager window.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QObject>

namespace marlix {

class DownloadManagerController : public QObject {
    Q_OBJECT
public:
    explicit DownloadManagerController(QObject* parent = nullptr);
    ~DownloadManagerController() override;

    // Called once after every outlet of the main interface is connected: reads the settings
    // and starts the controller's own work.
    virtual void awakeFromNib();

    // Its settings keys, read when it wakes and written into the settings store at quit
    // (without writing the store to disk).
    virtual void loadSettings();
    virtual void saveSettings();
};

} // namespace marlix
