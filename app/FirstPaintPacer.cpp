#include "app/FirstPaintPacer.h"

#include <QApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QWidget>

#include <algorithm>

namespace marlix {

FirstPaintPacer::FirstPaintPacer(QObject* parent) : QObject(parent)
{
    // A zero-time timer: the next held paint waits for the loop to go round.
    turn_.setSingleShot(true);
    turn_.setInterval(0);
    connect(&turn_, &QTimer::timeout, this, [this] {
        turnTaken_ = false;
        releaseNext();
    });
    qApp->installEventFilter(this);
}

FirstPaintPacer::~FirstPaintPacer()
{
    qApp->removeEventFilter(this);
    // Held windows are painted now rather than left blank.
    while (!waiting_.empty()) {
        turnTaken_ = false;
        releaseNext();
    }
}

bool FirstPaintPacer::isFirstPaint(QWindow* window)
{
    // Qt marks a widget window mapped when its first expose arrives, and paints it only then.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [window](const QWidget* w) { return w->windowHandle() == window; });
    return it != windows.end() && !(*it)->testAttribute(Qt::WA_Mapped);
}

bool FirstPaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose || releasing_ || !watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    const QRegion region = static_cast<QExposeEvent*>(event)->region();
    const auto held =
        std::find_if(waiting_.begin(), waiting_.end(), [window](const Held& h) { return h.window == window; });
    if (region.isEmpty() || !window->isExposed()) {
        // Hidden before its turn: nothing to paint when it comes.
        if (held != waiting_.end())
            waiting_.erase(held);
        return false;
    }
    if (held != waiting_.end()) {
        held->region += region;
        return true;
    }
    const Qt::WindowType type = window->type();
    if (type == Qt::Popup || type == Qt::ToolTip || !isFirstPaint(window))
        return false;
    if (turnTaken_) {
        waiting_.push_back({window, region});
        return true;
    }
    paint(window, event);
    return true;
}

void FirstPaintPacer::paint(QWindow* window, QEvent* expose)
{
    turnTaken_ = true;
    releasing_ = true;
    QCoreApplication::sendEvent(window, expose);
    releasing_ = false;
    // Started once the paint is done, so every timer that fell due during it (input, the
    // loop's own watch) fires before the next window paints.
    turn_.start();
}

void FirstPaintPacer::releaseNext()
{
    while (!waiting_.empty() && !turnTaken_) {
        const Held next = waiting_.front();
        waiting_.pop_front();
        // Closed or hidden meanwhile: its next show brings an expose of its own.
        if (!next.window || !next.window->isVisible() || !next.window->isExposed())
            continue;
        QExposeEvent expose(next.region);
        paint(next.window, &expose);
    }
}

} // namespace marlix
