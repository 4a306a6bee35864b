#pragma once
// Lets any button call a closure when it acts. The control owns the closure's holder, so the
// closure lives exactly as long as the control; a second call replaces the first.

#include <QFlags>

#include <functional>

class QAbstractButton;

namespace marlix {

enum class ControlEvent {
    LeftMouseDown = 1 << 1, // the button's pressed()
    LeftMouseUp = 1 << 2,   // the button's clicked(): released inside
};
Q_DECLARE_FLAGS(ControlEvents, ControlEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlEvents)

void addAction(QAbstractButton* control, ControlEvents events, std::function<void()> closure);

} // namespace marlix
