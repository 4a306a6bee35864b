#pragma once
// An event-loop watchdog for the benches: runs a piece of work from the main thread's event
// loop and turns the loop until the work says it is done, timing every turn. The longest turn is
// the longest time the main thread was kept from answering input, painting or a timer: what a
// user at the window feels as a freeze.

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <functional>

namespace marlix::bench {

// The longest gap between two turns of the loop, in milliseconds, while `start` (queued for
// the loop) and what it leaves behind run until `done()` holds.
inline double longestMainThreadGap(const std::function<void()>& start, const std::function<bool()>& done)
{
    MainQueue::async(start);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        MainQueue::drain();
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    } while (!done() || MainQueue::queued() > 0);
    return double(worst) / 1e6;
}

// Counts the paints of the widgets it is installed on (as an event filter).
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace marlix::bench
