#include "app/WindowKeys.h"

#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace marlix {

namespace {

const char* const kEquipped = "marlixWindowKeys";
constexpr int kFramedAfterMs = 300;

// Frameless helper windows (the chart's strip and measuring windows, tool tips, pop-ups) are
// parts of another window, not windows a user closes or switches to.
bool isUserWindow(const QWidget* w)
{
    if (!w || !w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return false;
    return !w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool isDialog(const QWidget* w) { return qobject_cast<const QDialog*>(w) || w->windowModality() != Qt::NonModal; }

} // namespace

WindowKeys::WindowKeys(QWidget* chartWindow, QAction* quit, QAction* showChartWindow, QObject* parent)
    : QObject(parent), chartWindow_(chartWindow), quit_(quit), showChartWindow_(showChartWindow)
{
}

void WindowKeys::install()
{
    qApp->installEventFilter(this);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            equip(w);
}

void WindowKeys::equip(QWidget* window)
{
    if (!isUserWindow(window))
        return;
    keepWhollyOnScreen(window);
    // Once more when a window manager has framed it: its title bar counts too.
    QPointer<QWidget> framed(window);
    QTimer::singleShot(kFramedAfterMs, this, [framed] {
        if (framed && framed->isVisible())
            keepWhollyOnScreen(framed);
    });
    // A tool panel (the palette, the overview, the GPS, AIS and instruments panels) floats over
    // the chart window, as such panels do: a window manager keeps it above its transient parent
    // and lets it take the focus it is given. Without that, openbox left a panel chosen from a menu
    // behind the chart window, which had the focus.
    if (window->windowType() == Qt::Tool && window != chartWindow_ && chartWindow_ && chartWindow_->windowHandle()) {
        if (QWindow* handle = window->windowHandle(); handle && !handle->transientParent())
            handle->setTransientParent(chartWindow_->windowHandle());
    }
    if (window == chartWindow_ || isDialog(window) || window->property(kEquipped).toBool())
        return;
    window->setProperty(kEquipped, true);
    // One action each, added to every window: a window shortcut of the window in front.
    if (quit_)
        window->addAction(quit_);
    if (showChartWindow_)
        window->addAction(showChartWindow_);
    auto* close = new QAction(window);
    close->setObjectName(QStringLiteral("windowCloseKeys"));
    // Escape, and every binding of the platform's Close (Ctrl+W, Ctrl+F4).
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    keys.prepend(QKeySequence(Qt::Key_Escape));
    close->setShortcuts(keys);
    QPointer<QWidget> target(window);
    connect(close, &QAction::triggered, window, [target] {
        if (target)
            target->close();
    });
    window->addAction(close);
    addMenuShortcuts(window);
}

void WindowKeys::placeOnFirstShow(QWidget* window)
{
    if (!isUserWindow(window) || window == chartWindow_ || !chartWindow_)
        return;
    // The palette and the overview are placed by their own rule, once the chart window is framed.
    if (std::any_of(companions_.cbegin(), companions_.cend(), [window](const QPointer<QWidget>& c) { return c == window; }))
        return;
    // A message stays where its box puts it, over the window it speaks of (the message stack
    // keeps it on top); a dialog too, unless that covers the chart window's menus.
    if (qobject_cast<QMessageBox*>(window))
        return;
    placeFirst(window, chartWindow_, qobject_cast<QDialog*>(window) != nullptr);
}

void WindowKeys::setMenus(QMenuBar* bar, std::function<void(QAction*)> validate)
{
    menuBar_ = bar;
    validate_ = std::move(validate);
    watchMenus();
}

void WindowKeys::watchMenus()
{
    if (!menuBar_)
        return;
    for (QAction* top : menuBar_->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        connect(menu, &QMenu::aboutToShow, this, [this] { raisesWhenMenuOpened_ = raises_; });
        // After the entry's own work (a menu tells of its choice once the entry has acted).
        connect(menu, &QMenu::triggered, this, [this](QAction*) {
            QWidget* shown = lastRaised_;
            if (raises_ == raisesWhenMenuOpened_ || !shown || !shown->isVisible() || shown == chartWindow_)
                return;
            shown->raise();
            shown->activateWindow();
        });
    }
}

QList<QAction*> WindowKeys::menuActions() const
{
    QList<QAction*> found;
    if (!menuBar_)
        return found;
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (QMenu* sub = a->menu())
                walk(sub->actions());
            else if (!a->isSeparator() && !a->shortcuts().isEmpty())
                found.append(a);
        }
    };
    walk(menuBar_->actions());
    return found;
}

void WindowKeys::addMenuShortcuts(QWidget* window)
{
    // The keys the window gives a meaning of its own (its actions and shortcuts, its close keys)
    // stay its own: a key two of its actions share would do neither.
    const QList<QAction*> menus = menuActions();
    QList<QKeySequence> taken;
    QList<QAction*> own = window->actions();
    for (const QWidget* child : window->findChildren<QWidget*>())
        own += child->actions();
    for (QAction* a : own)
        if (!menus.contains(a))
            taken += a->shortcuts();
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        taken += shortcut->keys();
    for (QAction* a : menus) {
        const QList<QKeySequence> keys = a->shortcuts();
        if (std::any_of(keys.cbegin(), keys.cend(), [&taken](const QKeySequence& k) { return taken.contains(k); }))
            continue;
        window->addAction(a);
    }
}

void WindowKeys::validateFor(const QKeySequence& keys)
{
    if (!validate_)
        return;
    for (QAction* a : menuActions())
        if (a->shortcuts().contains(keys))
            validate_(a);
}

void WindowKeys::addCompanion(QWidget* window) { companions_.append(window); }

bool WindowKeys::otherWindowShown() const
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == chartWindow_ || !isUserWindow(w) || !w->isVisible())
            continue;
        if (std::any_of(companions_.cbegin(), companions_.cend(), [w](const QPointer<QWidget>& c) { return c == w; }))
            continue;
        return true;
    }
    return false;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Sent before the key is matched against the shortcuts: an entry whose key it is
        // answers now whether it may act, as it would when its menu opens.
        // (It climbs from the focus widget through its parents: the few entries of the key
        // are asked again at each, which costs nothing a user could see.)
        auto* ke = static_cast<QKeyEvent*>(event);
        if (!ke->isAutoRepeat() && ke->key() != Qt::Key_unknown)
            validateFor(QKeySequence(ke->keyCombination()));
        return QObject::eventFilter(watched, event);
    }
    if (watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) && w->isWindow()
            && isUserWindow(w) && !isDialog(w)) {
            lastRaised_ = w;
            ++raises_;
        }
        if (event->type() == QEvent::Show && w->isWindow()) {
            placeOnFirstShow(w);
            equip(w);
        }
        else if (event->type() == QEvent::Hide && w->isWindow() && !event->spontaneous())
            windowHidden(w);
    }
    return QObject::eventFilter(watched, event);
}

void WindowKeys::windowHidden(QWidget* window)
{
    if (!chartWindow_ || window == chartWindow_ || !isUserWindow(window))
        return;
    // After the hide has settled (a window may close and another open in its place).
    QPointer<QWidget> chart(chartWindow_);
    QTimer::singleShot(0, this, [this, chart] {
        if (chart && chart->isMinimized() && !otherWindowShown())
            chart->showNormal();
    });
}

} // namespace marlix
