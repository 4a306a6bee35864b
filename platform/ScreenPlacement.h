#pragma once
// Where top-level windows go: wholly on the screen they open on. A panel placed beside another
// (a drawer under the GPS panel, the palette beside the chart window) would otherwise open
// past the screen's edge, out of reach without a window manager to drag it back. Main thread.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QObject;
class QScreen;
class QWidget;

namespace marlix {

// `frame` moved as little as possible to lie wholly inside `area`; a frame larger than the area
// keeps its size and its top-left corner at the area's (the title bar and the menus stay
// reachable).
QRect clampedFrame(QRect frame, const QRect& area);

// The screen that holds `point`, or else the primary screen; null without screens.
QScreen* screenAt(QPoint point);

// Moves the top-level `window` so that its frame's top-left corner is `topLeft`, clamped to the
// free area of the screen at that point (the window's own screen when no screen holds it).
void moveWhollyOnScreen(QWidget* window, QPoint topLeft);

// Moves `window` back wholly onto the screen its frame is on (nothing when it is already).
void keepWhollyOnScreen(QWidget* window);

// Where a window that keeps the chart window company (the palette, the account window) goes on a
// first start. `anchor` is the chart window's frame, decoration included; `band` is the part of it
// that must stay in sight (its title bar, menus and toolbar); `spare` are parts better left in
// sight too (the scale bar), given up only when nothing else fits; `others` are the other windows
// shown, covered as little as can be. Of the places clear of band and spare (beside the anchor
// first), the one that covers the fewest pixels of the anchor and the others; else the same of
// those clear of the band only; else `behind` the anchor (the frame then wholly on the screen all
// the same).
struct CompanionPlace {
    QRect frame;
    bool behind = false;
};
CompanionPlace companionFrame(const QRect& anchor, const QRect& band, const QList<QRect>& spare, QSize size,
                              const QRect& area, const QList<QRect>& others = {});

// The decoration a window manager gives `window` (frame minus geometry), or that of `like` while
// `window` has not been framed yet: windows of one program get the same title bar.
QMargins frameMarginsOf(const QWidget* window, const QWidget* like);

// The parts of a window that companions leave in sight, in global coordinates: `band` never
// covered, `spare` covered only when nothing else fits.
struct InSightParts {
    QRect band;
    QList<QRect> spare;
};

// Says which parts of `window` are to stay in sight (its menus and toolbar, its scale bar). A
// window without one keeps its title bar and menu bar in sight.
void setInSightParts(QWidget* window, std::function<InSightParts()> parts);
InSightParts inSightPartsOf(QWidget* window);

// Moves the top-level `window` to its companion place beside `anchor` on the anchor's screen
// (see companionFrame), also covering as little as it can of the other windows shown. Answers
// true when it belongs behind the anchor: the caller lowers it once it is shown.
bool placeCompanion(QWidget* window, QWidget* anchor);

// Runs `then` once `window` shows on the screen with its real frame: at its first expose, by which
// time a window manager has framed and placed it (the frame before that is the program's guess).
// At once when it is already exposed. `then` is dropped with `context`.
void whenFramed(QWidget* window, QObject* context, std::function<void()> then);

} // namespace marlix
