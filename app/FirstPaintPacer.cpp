#include "app/FirstPaintPacer.h"

#include "platform/Prefault.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QExposeEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMetaObject>

#include <algorithm>
#include <cstddef>

namespace marlix {

namespace {

// A font load shorter than this is one that was loaded already.
constexpr qint64 kFontTurnNs = 500'000;

} // namespace

FirstPaintPacer::FirstPaintPacer(QObject* parent, Prefault prefault)
    : QObject(parent),
      prefault_(std::move(prefault)),
      // A window waits for it to appear: at the main thread's level, not behind the readers.
      worker_("Window memory", ThreadPriority::asMain)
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
    // Its tasks only map pages: they end soon, and none runs past here.
    worker_.stop();
    // Held windows are painted now rather than left blank; their fonts load in the paint.
    for (Held& held : waiting_) {
        held.ready = true;
        held.fonts.clear();
    }
    while (!waiting_.empty()) {
        turnTaken_ = false;
        releaseNext();
    }
}

QWidget* FirstPaintPacer::widgetOf(QWindow* window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [window](const QWidget* w) { return w->windowHandle() == window; });
    return it != windows.end() ? *it : nullptr;
}

bool FirstPaintPacer::isFirstPaint(QWindow* window)
{
    // Qt marks a widget window mapped when its first expose arrives, and paints it only then.
    const QWidget* widget = widgetOf(window);
    return widget && !widget->testAttribute(Qt::WA_Mapped);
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
    waiting_.push_back({window, region, false, {}});
    queueFonts(window, waiting_.back());
    prepareStore(window, waiting_.back());
    releaseNext();
    return true;
}

void FirstPaintPacer::queueFonts(QWindow* window, Held& held)
{
    QWidget* top = widgetOf(window);
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(top))
            continue;
        const QFont font = w->font();
        const QString key = font.key() + QLatin1Char('@') + QString::number(w->logicalDpiY());
        if (queuedFonts_.contains(key))
            continue;
        queuedFonts_.insert(key);
        held.fonts.push_back({w, font});
    }
}

void FirstPaintPacer::prepareStore(QWindow* window, Held& held)
{
    held.ready = true;
    QWidget* widget = widgetOf(window);
    QBackingStore* store = widget ? widget->backingStore() : nullptr;
    if (!store)
        return;
    if (store->size() != widget->size()) {
        store->resize(widget->size());
        // Qt paints the whole window into a store it makes in the paint; this one would
        // otherwise get only what is marked dirty.
        widget->update();
    }
    // Null while a high-DPI store has not begun a paint; another kind of device is left alone.
    const QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    const uchar* bits = image->constBits();
    const auto bytes = static_cast<std::size_t>(image->sizeInBytes());
    if (!bits || bytes == 0)
        return;
    // The worker has the address only: the window is looked up again on the main thread.
    held.ready = !worker_.async([this, bits, bytes, window] {
        prefault_(bits, bytes);
        QMetaObject::invokeMethod(this, [this, window] { storeReady(window); }, Qt::QueuedConnection);
    });
}

void FirstPaintPacer::storeReady(QWindow* window)
{
    const auto held =
        std::find_if(waiting_.begin(), waiting_.end(), [window](const Held& h) { return h.window == window; });
    if (held == waiting_.end())
        return;
    held->ready = true;
    releaseNext();
}

void FirstPaintPacer::paint(QWindow* window, QEvent* expose)
{
    releasing_ = true;
    QCoreApplication::sendEvent(window, expose);
    releasing_ = false;
    takeTurn();
}

void FirstPaintPacer::takeTurn()
{
    turnTaken_ = true;
    // Started once the turn's work is done, so every timer that fell due during it (input, the
    // loop's own watch) fires before the next.
    turn_.start();
}

void FirstPaintPacer::releaseNext()
{
    while (!waiting_.empty() && !turnTaken_) {
        Held& next = waiting_.front();
        // Closed or hidden meanwhile: its next show brings an expose of its own.
        if (!next.window || !next.window->isVisible() || !next.window->isExposed()) {
            waiting_.pop_front();
            continue;
        }
        // Its fonts first; while its memory is being mapped, those of the windows after it.
        if (loadFonts(next))
            return;
        if (!next.ready) {
            for (Held& later : waiting_)
                if (loadFonts(later))
                    return;
            return;
        }
        QExposeEvent expose(next.region);
        const QPointer<QWindow> window = next.window;
        waiting_.pop_front();
        paint(window, &expose);
    }
}

bool FirstPaintPacer::loadFonts(Held& held)
{
    if (held.fonts.empty())
        return false;
    // Fonts already loaded cost nothing; a turn ends after the first that took time.
    QElapsedTimer loading;
    loading.start();
    while (!held.fonts.empty() && loading.nsecsElapsed() < kFontTurnNs) {
        const auto [widget, font] = held.fonts.front();
        held.fonts.pop_front();
        // What the paint's text asks first: the font's engine for the common script.
        if (widget)
            (void)QFontMetricsF(font, widget).height();
    }
    takeTurn();
    return true;
}

} // namespace marlix
