#pragma once
// A window controller of the main interface. The composition root (app/MainInterface) makes
// it, hands it its outlets and then wakes it once (awakeFromNib); it loads its settings as it
// wakes and writes them into the settings store at quit (saveSettings, without writing the
// store to disk). The application delegate tells it when the system sleeps and wakes, and
// saves, sleeps and wakes the controllers in fixed orders (app/WindowControllers.h). The
// defaults: waking loads the settings; the rest does nothing. Main thread only; lives for the
// whole run.

#include "platform/Notification.h"

#include <QObject>

namespace marlix {

class WindowController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowController() override;

    virtual void awakeFromNib() { loadSettings(); }
    virtual void loadSettings() {}
    virtual void saveSettings() {}
    virtual void applicationWillSleep(const Notification&) {}
    virtual void applicationWillWake(const Notification&) {}
};

} // namespace marlix
