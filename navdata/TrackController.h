#pragma once
// The track window; it owns track capture.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QColor>
#include <QObject>

namespace marlix {

class TrackController : public QObject {
    Q_OBJECT
public:
    explicit TrackController(QObject* parent = nullptr);
    ~TrackController() override;

    // Called once after every outlet of the main interface is connected: reads the settings
    // and starts the controller's own work.
    virtual void awakeFromNib();

    // Its settings keys, read when it wakes and written into the settings store at quit
    // (without writing the store to disk).
    virtual void loadSettings();
    virtual void saveSettings();

    // The colour given to newly imported or recorded track points.
    virtual QColor trackColor() const;
};

} // namespace marlix
