#include "app/WindowKeys.h"

#include "core/MessageStack.h"
#include "platform/ScreenPlacement.h"
#include "platform/WindowFamily.h"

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

// The title as the window shows it (Qt's "[*]" mark of a changed document replaced).
QString shownTitle(const QWidget* w) { return w->windowHandle() ? w->windowHandle()->title() : w->windowTitle(); }

bool contains(const QList<QPointer<QWidget>>& list, const QWidget* w)
{
    return std::any_of(list.cbegin(), list.cend(), [w](const QPointer<QWidget>& p) { return p == w; });
}

} // namespace

WindowKeys::WindowKeys(QWidget* chartWindow, QAction* quit, QAction* showChartWindow, QObject* parent)
    : QObject(parent), chartWindow_(chartWindow), quit_(quit), showChartWindow_(showChartWindow)
{
}

WindowKeys::~WindowKeys()
{
    if (watching_)
        qApp->removeEventFilter(this);
}

void WindowKeys::keepFamily()
{
    if (watching_)
        return;
    watching_ = true;
    qApp->installEventFilter(this);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            familyShown(w);
}

void WindowKeys::install()
{
    keepFamily();
    installed_ = true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            equip(w);
}

QWidget* WindowKeys::familyParentOf(const QWidget* window) const
{
    // A panel is any window of the program's own but the chart window, a dialog or a message
    // (they belong to the window they ask for), a part of another window, and a window that
    // stands alone (the account window).
    if (!chartWindow_ || window == chartWindow_ || !isUserWindow(window) || isDialog(window)
        || (standsAlone_ && standsAlone_(window)))
        return nullptr;
    // A drawer belongs to the panel it hangs beside while that shows: a window manager keeps it
    // above the panel (a drawer of a hidden panel would belong to a window it does not manage).
    QWidget* anchor = besideAnchorOf(window);
    if (anchor && anchor != window && anchor->isVisible())
        return anchor;
    return chartWindow_;
}

void WindowKeys::setStandsAlone(std::function<bool(const QWidget*)> standsAlone)
{
    standsAlone_ = std::move(standsAlone);
}

void WindowKeys::familyShown(QWidget* window)
{
    if (!isUserWindow(window))
        return;
    QWidget* parent = familyParentOf(window);
    if (window != chartWindow_ && !parent)
        return;
    // A tool window keeps Qt's transient parent, the chart window, as before (what a message on the
    // chart window blocks stays as it was); Qt writes it as it maps the window. A plain window gets
    // none from Qt: only the window manager's, below.
    if (window->windowType() == Qt::Tool && window->windowHandle() && chartWindow_) {
        if (!chartWindow_->windowHandle())
            chartWindow_->winId();
        window->windowHandle()->setTransientParent(chartWindow_->windowHandle());
    }
    if (parent)
        setTransientFor(window, parent);
    noteRaised(window);
    // Once the map request has gone out: the window manager's part. Qt maps a plain window
    // without the property (a tool window with it), and a window manager reads a transient
    // parent it did not manage yet as none, and does not look again unless the property
    // changes; so the window's own is written now, and so is that of what belongs to it and
    // showed before it was mapped (the chart library at a start, shown before the chart window;
    // a drawer of a hidden panel).
    QPointer<QWidget> shown(window);
    QTimer::singleShot(0, this, [this, shown] {
        if (!shown || !shown->isVisible())
            return;
        if (QWidget* parent = familyParentOf(shown); parent && !isPutBehind(shown))
            setTransientFor(shown, parent);
        belongAgain(shown);
    });
}

void WindowKeys::belongAgain(QWidget* parent)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != parent && w->isVisible() && !isPutBehind(w) && familyParentOf(w) == parent)
            setTransientFor(w, parent);
}

void WindowKeys::noteRaised(QWidget* window)
{
    raisedOrder_.removeIf([window](const QPointer<QWidget>& w) { return !w || w == window; });
    raisedOrder_.append(window);
}

void WindowKeys::raiseFamilyOver(QWidget* window)
{
    // What belongs to `window`, however deep, in the order last raised; each after the window it
    // belongs to, so a drawer stays over its panel.
    auto belongsTo = [this, window](const QWidget* w) {
        for (const QWidget* p = familyParentOf(w); p; p = familyParentOf(p))
            if (p == window)
                return true;
        return false;
    };
    QList<QWidget*> pending;
    for (const QPointer<QWidget>& w : raisedOrder_)
        if (w && w != window && w->isVisible() && !w->isMinimized() && !isPutBehind(w) && belongsTo(w))
            pending.append(w);
    QList<QWidget*> ordered;
    while (!pending.isEmpty()) {
        const auto next = std::find_if(pending.begin(), pending.end(), [&](QWidget* w) {
            QWidget* parent = familyParentOf(w);
            return parent == window || ordered.contains(parent) || !pending.contains(parent);
        });
        ordered.append(next != pending.end() ? *next : pending.front());
        pending.removeOne(ordered.back());
    }
    if (ordered.isEmpty())
        return;
    restacking_ = true;
    for (QWidget* w : ordered) {
        w->raise();
        noteRaised(w);
    }
    restacking_ = false;
}

void WindowKeys::minimiseChartWindowAlone()
{
    if (!chartWindow_)
        return;
    // A window manager minimises a window with what belongs to it: released first, the panels
    // stay where they are, as the user closed the chart window to work in them.
    if (windowManagerRuns()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && familyParentOf(w) == chartWindow_)
                releaseFromParent(w);
        releasedForMinimise_ = true;
    }
    chartWindow_->showMinimized();
}

void WindowKeys::bringForward(QWidget* window)
{
    if (!window)
        return;
    if (chartWindow_ && window != chartWindow_ && chartWindow_->isMinimized())
        chartWindow_->showNormal();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    if (QWidget* parent = familyParentOf(window))
        setTransientFor(window, parent);
    window->raise();
    giveKeyboard(window);
}

void WindowKeys::keepTitleWhole(QWidget* window)
{
    if (!isUserWindow(window) || window == chartWindow_ || isDialog(window))
        return;
    const int wanted = std::min(titleBarWidth(window), window->maximumWidth());
    if (window->width() < wanted)
        window->resize(wanted, window->height());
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
    if (contains(companions_, window))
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

void WindowKeys::listWindowsIn(QMenu* menu, std::function<bool(const QWidget*)> hasOwnEntry)
{
    windowMenu_ = menu;
    hasOwnEntry_ = std::move(hasOwnEntry);
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, [this] { rebuildWindowList(); });
    rebuildWindowList();
}

void WindowKeys::queueWindowList()
{
    if (listQueued_ || !windowMenu_)
        return;
    listQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        listQueued_ = false;
        rebuildWindowList();
    });
}

void WindowKeys::rebuildWindowList()
{
    if (!windowMenu_)
        return;
    // Open: shown (minimised too), a window a user switches to, not a message or a question
    // (which keep the menus from acting), not one with an entry of its own.
    auto listable = [this](const QWidget* w) {
        return isUserWindow(w) && w->isVisible() && w != chartWindow_ && !MessageStack::isMessage(w)
               && !(hasOwnEntry_ && hasOwnEntry_(w));
    };
    listed_.removeIf([&listable](const QPointer<QWidget>& w) { return !w || !listable(w); });
    for (QWidget* w : QApplication::topLevelWidgets())
        if (listable(w) && !contains(listed_, w))
            listed_.append(w);
    for (const QPointer<QAction>& entry : listEntries_)
        delete entry.data();
    listEntries_.clear();
    delete listSeparator_.data();
    if (listed_.isEmpty())
        return;
    listSeparator_ = windowMenu_->addSeparator();
    for (const QPointer<QWidget>& w : listed_) {
        QString title = shownTitle(w);
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry = windowMenu_->addAction(title);
        entry->setObjectName(QStringLiteral("windowListEntry"));
        QPointer<QWidget> target(w);
        connect(entry, &QAction::triggered, this, [this, target] { bringForward(target); });
        listEntries_.append(entry);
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
        if (contains(companions_, w))
            continue;
        return true;
    }
    return false;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Sent before the key is matched against the shortcuts: an entry whose key it is
        // answers now whether it may act, as it would when its menu opens.
        // (It climbs from the focus widget through its parents: the few entries of the key
        // are asked again at each, which costs nothing a user could see.)
        auto* ke = static_cast<QKeyEvent*>(event);
        if (installed_ && !ke->isAutoRepeat() && ke->key() != Qt::Key_unknown)
            validateFor(QKeySequence(ke->keyCombination()));
        return QObject::eventFilter(watched, event);
    }
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    if (type == QEvent::MouseButtonPress) {
        // A user at work in a window the first start put behind the chart window: it belongs
        // again, and stays in front.
        QWidget* top = w->window();
        if (isPutBehind(top))
            if (QWidget* parent = familyParentOf(top))
                setTransientFor(top, parent);
        return QObject::eventFilter(watched, event);
    }
    if (!w->isWindow())
        return QObject::eventFilter(watched, event);
    // (Worked out only for the events that need it: a window's paints pass here too.)
    const auto family = [this, w] { return w == chartWindow_ || familyParentOf(w); };
    switch (type) {
    case QEvent::Show:
        keepTitleWhole(w);
        familyShown(w);
        if (installed_) {
            if (isUserWindow(w) && !isDialog(w)) {
                lastRaised_ = w;
                ++raises_;
            }
            placeOnFirstShow(w);
            equip(w);
        }
        queueWindowList();
        break;
    case QEvent::ZOrderChange:
        if (restacking_)
            break;
        if (installed_ && isUserWindow(w) && !isDialog(w)) {
            lastRaised_ = w;
            ++raises_;
        }
        // Without a window manager only the program orders its windows: what raised this one
        // raises what belongs to it after it (with one, the window manager keeps them above).
        if (!isPutBehind(w) && family()) {
            noteRaised(w);
            if (!windowManagerRuns())
                raiseFamilyOver(w);
        }
        break;
    case QEvent::WindowActivate:
        if (!isPutBehind(w) && family())
            noteRaised(w);
        break;
    case QEvent::Hide:
        if (!event->spontaneous()) {
            if (installed_)
                windowHidden(w);
            // Its drawers belong to the chart window while it is away.
            for (QWidget* other : QApplication::topLevelWidgets())
                if (other != w && besideAnchorOf(other) == w && other->isVisible() && chartWindow_)
                    setTransientFor(other, chartWindow_);
        }
        queueWindowList();
        break;
    case QEvent::WindowStateChange:
        // Back after it was minimised alone: what it left where it was belongs to it again.
        if (w == chartWindow_ && releasedForMinimise_ && !w->isMinimized()) {
            releasedForMinimise_ = false;
            belongAgain(w);
        }
        break;
    case QEvent::WindowTitleChange:
        keepTitleWhole(w);
        queueWindowList();
        break;
    default:
        break;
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
