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

class QWidget;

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

protected:
    // A panel sized to its contents, in the middle of the primary screen's free area.
    static void centreOnScreen(QWidget* panel);
};

} // namespace marlix
