#pragma once
// Where top-level windows go: wholly on the screen they open on. A panel placed beside another
// (a drawer under the GPS panel, the palette beside the chart window) would otherwise open
// past the screen's edge, out of reach without a window manager to drag it back. Main thread.

#include <QPoint>
#include <QRect>
#include <QSize>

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

// A frame of `size` beside `anchor` within `area`: right of it when that fits, else left of it,
// else at the foot of the area; never above `clearBelow` (the anchor's menus) where it would
// overlap the anchor.
QRect besideFrame(const QRect& anchor, QSize size, const QRect& area, int clearBelow);

} // namespace marlix
