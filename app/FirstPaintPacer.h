#pragma once
// Windows shown together paint for the first time one per turn of the event loop.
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

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include <deque>

namespace marlix {

class FirstPaintPacer : public QObject {
public:
    // Watches every window of the application from now on.
    explicit FirstPaintPacer(QObject* parent = nullptr);
    ~FirstPaintPacer() override;

    // Windows whose first paint waits for a later turn.
    int waiting() const { return static_cast<int>(waiting_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QWindow> window;
        QRegion region;
    };

    static bool isFirstPaint(QWindow* window);
    void paint(QWindow* window, QEvent* expose);
    void releaseNext();

    std::deque<Held> waiting_;
    // A first paint ran in this turn; the zero-time timer marks the turn's end.
    bool turnTaken_ = false;
    bool releasing_ = false;
    QTimer turn_;
};

} // namespace marlix
