#pragma once
// Windows shown together paint for the first time one per turn of the event loop, into memory
// made ready beforehand.
//
// At start-up every window the last session left open is shown before the loop runs, and the
// windowing system then exposes them all at once: Qt paints each one in full (a new backing
// store to fill, every child drawn) inside one turn, the chart window's picture included, and
// the main thread answers nothing until the last is done. The pacer, an event filter on the
// application, lets one window's first paint through per turn and holds back the exposes of
// the others, in the order they came; each is sent again on a later turn while its window is
// still exposed. The windows are shown and mapped as before, in the same order: only their
// first paints are spread over turns. A window that is not yet painted ignores its own
// repaint requests (Qt paints a window only once it has been exposed), so nothing paints it
// ahead of its turn. Later exposes of a window that has painted, and popups, pass untouched.
//
// Most of such a paint was not drawing: Qt makes the window's store in its first paint, and
// the first write to each page of it faults (platform/Prefault.h), 10 to 15 ms for the chart
// window's 1,000 x 700. So the store is made at the window's size when its expose comes, the
// whole window marked to be painted as Qt does for a store it makes, and its pages are mapped
// on the pacer's worker ("Window memory"); the window paints once that is done. On the main
// thread the request was cheap for private memory but slept on the process's memory lock for
// a window system's shared memory (up to 19 ms under X beside the start's readers). The fonts
// the window's widgets draw in are loaded before its paint, one per turn: a first font load
// took 2 to 4 ms of a paint. The pixels are those of a store made in the paint.

#include "platform/Prefault.h"
#include "platform/SerialQueue.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace marlix {

class FirstPaintPacer : public QObject {
public:
    // What the worker runs over a held window's store: [begin, begin + bytes) mapped for
    // writing, its bytes left as they are, safe on memory freed meanwhile (tests hold it).
    using Prefault = std::function<void(const void* begin, std::size_t bytes)>;

    // Watches every window of the application from now on.
    explicit FirstPaintPacer(QObject* parent = nullptr, Prefault prefault = prefaultForWriting);
    // Paints every window still held, once the worker's tasks are done.
    ~FirstPaintPacer() override;

    // Windows whose first paint waits for a later turn.
    int waiting() const { return static_cast<int>(waiting_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QWindow> window;
        QRegion region;
        // Its store's pages are mapped (or there was nothing to map).
        bool ready = false;
        // Fonts its widgets draw in that the main thread has not loaded, each with a widget it
        // draws on (whose resolution the font engine is made for).
        std::deque<std::pair<QPointer<QWidget>, QFont>> fonts;
    };

    static QWidget* widgetOf(QWindow* window);
    static bool isFirstPaint(QWindow* window);
    void prepareStore(QWindow* window, Held& held);
    void queueFonts(QWindow* window, Held& held);
    void storeReady(QWindow* window);
    bool loadFonts(Held& held);
    void paint(QWindow* window, QEvent* expose);
    void takeTurn();
    void releaseNext();

    std::deque<Held> waiting_;
    // Fonts queued so far, by key and resolution.
    QSet<QString> queuedFonts_;
    // A first paint or a font load ran in this turn; the zero-time timer marks the turn's end.
    bool turnTaken_ = false;
    bool releasing_ = false;
    QTimer turn_;
    Prefault prefault_;
    SerialQueue worker_;
};

} // namespace marlix
