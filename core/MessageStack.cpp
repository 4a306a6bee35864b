#include "core/MessageStack.h"

#include "platform/WindowFamily.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace marlix {

namespace {

// Windows that are parts of another window (tool tips, pop-up menus, the measuring window)
// come and go over messages without covering them for long, and are not raised over by them.
bool isPart(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop
           || w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool isModal(const QWidget* w) { return w->windowModality() != Qt::NonModal; }

// Whether `w` is `on` or a window that belongs to it for Qt (a tool panel of the chart window): a
// sheet on `on` blocks those too.
bool belongsTo(const QWidget* w, const QWidget* on)
{
    if (!w || !on)
        return false;
    const QWindow* target = on->windowHandle();
    for (const QWindow* window = w->windowHandle(); window; window = window->transientParent())
        if (window == target)
            return true;
    return w == on;
}

} // namespace

MessageStack& MessageStack::shared()
{
    static MessageStack* stack = [] {
        auto* s = new MessageStack;  // lives until the process ends
        qApp->installEventFilter(s);
        watchKeyboardFocus([s](QWindow* window) { s->keyboardWentTo(window); });
        return s;
    }();
    return *stack;
}

MessageStack::MessageStack() : QObject(qApp) {}

bool MessageStack::isMessage(const QWidget* window)
{
    if (!window || !window->isWindow() || isPart(window))
        return false;
    return qobject_cast<const QMessageBox*>(window) || isModal(window);
}

void MessageStack::prune()
{
    open_.removeIf([](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
}

QList<QWidget*> MessageStack::orderWith(const QWidget* incomingModal) const
{
    // The modal in charge: one showing now (not yet on the application's modal stack), else the
    // top of that stack.
    const QWidget* top = incomingModal ? incomingModal : QApplication::activeModalWidget();
    const QWidget* topParent = top && top->parentWidget() ? top->parentWidget()->window() : nullptr;
    // What it blocks: an application-modal one (or a sheet of no window) every other window, a
    // sheet its own window and the sheets on that window.
    auto blockedByTop = [top, topParent](const QWidget* w) {
        if (!top || w == top)
            return false;
        if (top->windowModality() == Qt::ApplicationModal || !topParent)
            return true;
        return w == topParent || (w->parentWidget() && w->parentWidget()->window() == topParent);
    };
    // Bottom first: what the modal in charge blocks (free ones, then modal ones, the newest of
    // which is in charge once it is answered, highest), then what can be answered (free ones, then
    // modal ones, the first shown highest: later ones queue behind it), then the modal in charge.
    enum { blockedFree, blockedModal, free, modal };
    QList<QWidget*> kinds[4];
    for (auto it = open_.crbegin(); it != open_.crend(); ++it) {
        QWidget* w = *it;
        if (!w || !w->isVisible() || w == top)
            continue;
        if (!blockedByTop(w))
            kinds[isModal(w) ? modal : free].append(w);
        else if (isModal(w))
            kinds[blockedModal].prepend(w);
        else
            kinds[blockedFree].append(w);
    }
    QList<QWidget*> bottomFirst = kinds[blockedFree] + kinds[blockedModal] + kinds[free] + kinds[modal];
    if (top && open_.contains(const_cast<QWidget*>(top)))
        bottomFirst.append(const_cast<QWidget*>(top));
    return bottomFirst;
}

QList<QWidget*> MessageStack::order() const { return orderWith(nullptr); }

void MessageStack::restack() { restackWith(nullptr); }

void MessageStack::restackWith(const QWidget* incomingModal)
{
    prune();
    if (open_.isEmpty() || restacking_)
        return;
    restacking_ = true;
    const QList<QWidget*> bottomFirst = orderWith(incomingModal);
    for (QWidget* w : bottomFirst)
        w->raise();
    // The modal on top takes the keyboard too when it blocks the window that has it (or none has
    // it), or when another message has it: the keys then answer the message on top rather than
    // go to a window that cannot take them or to one below it (Return answered the middle one of
    // three), and a window manager lets a window it activates come to the top of its layer
    // (openbox ignores a raise from a window without the focus).
    QWidget* top = bottomFirst.isEmpty() ? nullptr : bottomFirst.last();
    QWidget* active = QApplication::activeWindow();
    if (top && active != top) {
        const QWidget* on = top->parentWidget() ? top->parentWidget()->window() : nullptr;
        const bool blocked = isModal(top)
                             && (!active || !on || top->windowModality() == Qt::ApplicationModal || belongsTo(active, on));
        // Without a window manager nobody but the program gives the keyboard: the modal on top
        // keeps it (the chart window, made active as charts load, took it from a start's message).
        if (blocked || bottomFirst.contains(active) || (isModal(top) && programGivesKeyboard()))
            giveKeyboard(top);
    }
    restacking_ = false;
}

void MessageStack::keyboardWentTo(QWindow* window)
{
    prune();
    if (open_.isEmpty() || restacking_)
        return;
    QWidget* widget = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            widget = w;
    const QList<QWidget*> bottomFirst = order();
    QWidget* top = bottomFirst.isEmpty() ? nullptr : bottomFirst.last();
    if (!widget || !top || widget == top)
        return;
    // A window the message on top blocks, or another message, took the keyboard: the message
    // takes it back, as it would had the window become the active one.
    const QWidget* on = top->parentWidget() ? top->parentWidget()->window() : nullptr;
    const bool blocked =
        isModal(top) && (!on || top->windowModality() == Qt::ApplicationModal || belongsTo(widget, on));
    if (blocked || bottomFirst.contains(widget) || (isModal(top) && programGivesKeyboard()))
        giveKeyboard(top);
}

void MessageStack::queueRestack()
{
    if (activationQueued_)
        return;
    activationQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        activationQueued_ = false;
        restack();
    });
}

void MessageStack::shown(QWidget* message)
{
    prune();
    // A message about no window (a start's refused files) goes on the window the user works in,
    // which may be another than the one of the message in charge before it. A window manager keeps
    // a transient over its own window only, and orders the windows of one family as it likes:
    // openbox takes a raise of a modal for a raise of the window it belongs to, keeping the order
    // among that window's transients. So the message on top by the stack's order (and with the
    // keyboard) lay under an older one, and Return answered one below what showed on top. Such a
    // message belongs to the one in charge before it: a transient of it, it lies over it under
    // any window manager (and blocks it, as it did).
    const QList<QWidget*> before = order();
    QWidget* under = before.isEmpty() ? nullptr : before.last();
    if (message->property(kAboutNoWindow).toBool() && isModal(message) && under && under != message
        && !open_.contains(message) && message->windowHandle() && under->windowHandle())
        message->windowHandle()->setTransientParent(under->windowHandle());
    if (!open_.contains(message))
        open_.append(message);
    restackWith(isModal(message) ? message : nullptr);
}

bool MessageStack::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::ZOrderChange && type != QEvent::WindowActivate
        && type != QEvent::Hide)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || isPart(w))
        return false;
    if (isMessage(w)) {
        if (type == QEvent::WindowActivate && !restacking_) {
            // A message below the one on top took the keyboard (Qt activates each as it maps
            // it): the one on top takes it back, after the activation has settled.
            queueRestack();
        } else if (type == QEvent::Show) {
            shown(w);
        } else if (type == QEvent::Hide && !restacking_) {
            // Answered: the modal it blocked may be in charge now (the application's modal
            // stack no longer holds the answered one by this event).
            restack();
        }
        return false;
    }
    if (restacking_ || type == QEvent::Hide)
        return false;
    prune();
    if (open_.isEmpty())
        return false;
    if (type == QEvent::WindowActivate) {
        // A window manager raises the window it activates after telling us: once more after that.
        queueRestack();
        return false;
    }
    // Shown: made already, mapped after this event, so raised over before it appears. Raised:
    // its own request went out just before this event, ours follow it at once.
    restack();
    return false;
}

} // namespace marlix
