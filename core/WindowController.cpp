/*
 * Anchors the controllers' base class with its destructor and places panels on the primary screen.
 */
#include "core/WindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace marlix {

WindowController::~WindowController() = default;

void WindowController::centreOnScreen(QWidget* panel)
{
    // Sized first, since the centring below depends on the frame's final size.
    panel->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
}

} // namespace marlix
