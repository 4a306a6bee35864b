/*
 * Ties windows together through WM_TRANSIENT_FOR, sets the X input focus and reports where that
 * focus goes. x11Connection() is null on other platforms, and the X11 steps are then skipped or
 * Qt's own calls take their place. windowManagerRuns() decides who moves the keyboard: only
 * without a window manager does giveKeyboard() set the focus itself. The mark that isPutBehind()
 * reads is a dynamic property of the widget, set by putBehind() and cleared by setTransientFor().
 */
#include "platform/WindowFamily.h"

#include "platform/ScreenPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace marlix {

namespace {

const char* const kPutBehind = "marlixPutBehind";

// Null before the application object exists as well as on a platform other than X11.
xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The native window of a top-level that has one (a window never shown may have none yet).
xcb_window_t nativeWindow(const QWidget* window)
{
    // The created test comes first because QWindow::winId() makes a native window when there is
    // none, and a mere query must not do that.
    if (!window || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return XCB_WINDOW_NONE;
    return xcb_window_t(window->windowHandle()->winId());
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks only for an atom that exists already, so a name nobody has interned gives none
    // instead of being added to the server. The reply is malloc'ed by xcb and freed here.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The window `property` (of type WINDOW) of `window` names; none when it names none.
xcb_window_t windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    // Asks for a single 32-bit unit. Type, format and length are checked before the copy, so a
    // property that is absent or of another type leaves `named` at none.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
    std::free(reply);
    return named;
}

// Sees the X server's focus events before Qt handles them.
class FocusWatch : public QAbstractNativeEventFilter {
public:
    explicit FocusWatch(std::function<void(QWindow*)> focused) : focused_(std::move(focused)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & 0x7f) != XCB_FOCUS_IN)
            return false;
        const auto* in = static_cast<const xcb_focus_in_event_t*>(message);
        // The pointer's passing and a grab's start and end move no keyboard.
        if (in->detail == XCB_NOTIFY_DETAIL_POINTER || in->mode == XCB_NOTIFY_MODE_GRAB
            || in->mode == XCB_NOTIFY_MODE_UNGRAB)
            return false;
        const xcb_window_t id = in->event;
        auto focused = focused_;
        // Queued, so the callback runs after Qt has handled the event. The lambda carries the
        // window's id, not a pointer, because the window may be gone by then, and its own copy of
        // the callback, because a new watch may have replaced this one.
        QMetaObject::invokeMethod(
            qApp,
            [id, focused] {
                // handle() is tested before winId(), which would otherwise make a native window
                // for each top-level that has none.
                for (QWindow* window : QGuiApplication::topLevelWindows())
                    if (window->handle() && xcb_window_t(window->winId()) == id) {
                        focused(window);
                        return;
                    }
            },
            Qt::QueuedConnection);
        // False lets Qt go on to handle the event itself.
        return false;
    }

private:
    std::function<void(QWindow*)> focused_;
};

} // namespace

void setTransientFor(QWidget* window, QWidget* parent)
{
    if (!window || window == parent)
        return;
    window->setProperty(kPutBehind, false);
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        // Without a window manager (offscreen) there is nobody to tell.
        if (!windowManagerRuns())
            return;
        // winId() forces the native window, and with it the QWindow that the transient parent is
        // set on.
        if (!window->windowHandle())
            window->winId();
        if (parent && !parent->windowHandle())
            parent->winId();
        if (QWindow* handle = window->windowHandle())
            handle->setTransientParent(parent ? parent->windowHandle() : nullptr);
        return;
    }
    const xcb_window_t own = nativeWindow(window);
    // Nothing is written for a window without a native one; only its put-behind mark has been
    // cleared, so the call has to be made again once the window exists.
    if (own == XCB_WINDOW_NONE)
        return;
    // A parent not made yet is made now (unmapped): the property names it from the start.
    if (parent && !parent->testAttribute(Qt::WA_WState_Created))
        parent->winId();
    // No parent gives no native window here, which deletes the property instead of writing it.
    const xcb_window_t target = nativeWindow(parent);
    if (target == XCB_WINDOW_NONE)
        xcb_delete_property(connection, own, XCB_ATOM_WM_TRANSIENT_FOR);
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &target);
    // xcb buffers requests; without the flush the window manager would see the change only at some
    // later flush.
    xcb_flush(connection);
}

void releaseFromParent(QWidget* window)
{
    xcb_connection_t* connection = x11Connection();
    const xcb_window_t own = nativeWindow(window);
    if (!connection || own == XCB_WINDOW_NONE)
        return;
    xcb_delete_property(connection, own, XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(connection);
}

void putBehind(QWidget* window)
{
    if (!window)
        return;
    window->setProperty(kPutBehind, true);
    // Released before it is lowered, since a window manager keeps a window above the one it still
    // belongs to.
    releaseFromParent(window);
    window->lower();
}

bool isPutBehind(const QWidget* window) { return window && window->property(kPutBehind).toBool(); }

void giveKeyboard(QWidget* window)
{
    if (!window)
        return;
    window->activateWindow();
    if (!programGivesKeyboard())
        return;
    // If the widget is deleted before the callback runs, the pointer is null, nativeWindow()
    // answers none and the test returns before it reaches isVisible().
    QPointer<QWidget> target(window);
    whenFramed(window, window, [target] {
        xcb_connection_t* connection = x11Connection();
        const xcb_window_t own = nativeWindow(target);
        // The X server answers a focus request for a window that is not viewable with an error, so
        // a hidden one is left out.
        if (!connection || own == XCB_WINDOW_NONE || !target->isVisible())
            return;
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, own, XCB_CURRENT_TIME);
        xcb_flush(connection);
    });
}

void watchKeyboardFocus(std::function<void(QWindow*)> focused)
{
    // An empty callback changes nothing: a watch installed earlier stays.
    if (!x11Connection() || !focused)
        return;
    // Lives with the application, which removes it as it ends.
    static FocusWatch* watch = nullptr;
    // Only one watch exists at a time; a second call takes the old filter out before deleting it.
    if (watch)
        qApp->removeNativeEventFilter(watch);
    delete watch;
    watch = new FocusWatch(std::move(focused));
    qApp->installNativeEventFilter(watch);
}

bool programGivesKeyboard() { return x11Connection() && !windowManagerRuns(); }

bool windowManagerRuns()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        const QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }
    static const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (check == XCB_ATOM_NONE || !screens.rem)
        return false;
    // The window the root names names itself while the window manager that made it lives.
    const xcb_window_t supporting = windowProperty(connection, screens.data->root, check);
    // If the root names window 77 and 77 names 77, a window manager runs; if 77 is gone, its
    // property reads as none and the answer is false.
    return supporting != XCB_WINDOW_NONE && windowProperty(connection, supporting, check) == supporting;
}

} // namespace marlix
