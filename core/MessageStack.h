#pragma once
// Keeps the program's open messages above its other windows until they are answered, with a
// window manager and without one. A message is a message box, or any window that blocks input
// (a question, a modal panel): buried under a window, it takes the program's input where nobody
// can see it. Without a window manager nothing but the program orders the windows: a window
// made after a message lies over it, and so does one the program raises. So whenever another
// window of the program shows, is raised or becomes active, the open messages are raised again,
// in one go, before the window is mapped (a window shows after its Show event, and the X server
// stacks a mapped window where it was made or last raised).
//
// The order among messages: the one that can be answered on top. The modal in charge (the newest,
// the one the application lets the user answer) is highest. Of several that can be answered (free
// messages and sheets on different windows), the first shown stays on top and later ones queue
// behind it. What the modal in charge blocks lies below, the modal next in charge highest of it;
// when a message is answered, the order is made again. The message on top takes the keyboard
// whenever a window it blocks (or another message) has it, also when the X server gave it to
// such a window without Qt making it the active one.
//
// Main thread; watches the application's events from the first call of shared() on.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace marlix {

class MessageStack : public QObject {
public:
    static MessageStack& shared();

    // The property (true) of a message about no window in particular: it is kept over the message
    // in charge when it shows, as that one's transient.
    static constexpr const char* kAboutNoWindow = "marlixMessageAboutNoWindow";

    // Whether `window` is a message: a top-level message box or modal window.
    static bool isMessage(const QWidget* window);

    // The open messages, bottom first, in the order they are kept.
    QList<QWidget*> order() const;

    // Raises every open message, in order. Nothing when none is open.
    void restack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageStack();
    void shown(QWidget* message);
    void prune();
    QList<QWidget*> orderWith(const QWidget* incomingModal) const;
    void restackWith(const QWidget* incomingModal);
    // Restacks once the events of the moment are handled (an activation has settled).
    void queueRestack();
    // The X server gave `window` the keyboard (Qt may not make it the active window: it hands a
    // blocked window's focus on to the modal, which the server can ignore).
    void keyboardWentTo(QWindow* window);

    // In the order they were shown.
    QList<QPointer<QWidget>> open_;
    bool restacking_ = false;
    bool activationQueued_ = false;
};

} // namespace marlix
