#include "app/WindowKeys.h"

#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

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
    if (watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && w->isWindow())
            equip(w);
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
