#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace marlix {

QRect clampedFrame(QRect frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

QScreen* screenAt(QPoint point)
{
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    return QGuiApplication::primaryScreen();
}

namespace {

// The frame of a window that has not been shown yet is its geometry: the decoration is not
// known until the window manager has framed it once.
QRect frameOf(const QWidget* window) { return window->frameGeometry(); }

} // namespace

void moveWhollyOnScreen(QWidget* window, QPoint topLeft)
{
    if (!window)
        return;
    QRect frame = frameOf(window);
    frame.moveTopLeft(topLeft);
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        frame = clampedFrame(frame, screen->availableGeometry());
    window->move(frame.topLeft());
}

void keepWhollyOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QRect frame = frameOf(window);
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect placed = clampedFrame(frame, screen->availableGeometry());
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

QRect besideFrame(const QRect& anchor, QSize size, const QRect& area, int clearBelow)
{
    QRect frame(QPoint(0, 0), size);
    if (anchor.right() + 1 + size.width() <= area.right() + 1) {
        frame.moveTopLeft(QPoint(anchor.right() + 1, anchor.top()));
    } else if (anchor.left() - size.width() >= area.left()) {
        frame.moveTopRight(QPoint(anchor.left() - 1, anchor.top()));
    } else {
        // No room at either side: at the foot of the screen, clear of the anchor's menus.
        frame.moveBottomLeft(QPoint(area.left() + 100, area.bottom() - 100));
        if (frame.intersects(anchor) && frame.top() < clearBelow)
            frame.moveTop(clearBelow);
    }
    return clampedFrame(frame, area);
}

} // namespace marlix
