#pragma once
// The keys every window of the program takes, whichever of them is in front: Ctrl+Q quits and
// the Window menu's chart window entry brings the chart window back (the menus live on the chart
// window only, so a panel in front of a hidden or minimised chart window would otherwise have no
// way to either), Escape and Ctrl+W close the window. Each window is also kept wholly on the
// screen it opens on. When the last other window closes while the chart window is minimised,
// the chart window comes back: without a window manager a minimised window cannot be reached.
//
// The shortcuts of the chart window's menus (Ctrl+O, the zoom keys, …) work from every window
// too, but where the window gives the key a meaning of its own; an entry is validated as its key
// is pressed, as its menu validates it when it opens. A window that an entry of the menus shows
// or raises is also made the active one: a window manager then brings it in front (openbox
// otherwise left a panel it was not asked to activate behind the chart window).
//
// A window shows for the first time at its first place (platform/ScreenPlacement's placeFirst):
// beside the chart window, never over its menus and toolbar; without it a window manager's
// absence left every panel at the screen's top-left corner, over the chart window's menu bar.
//
// Dialogs keep their own keys (Escape already answers them) and never take the quit key: a quit
// while a question is open must not answer it.
//
// Watches the application's events from install() on; main thread only.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QKeySequence;
class QMenuBar;
class QWidget;

namespace marlix {

class WindowKeys : public QObject {
    Q_OBJECT
public:
    // `chartWindow` is the window with the menus; `quit` and `showChartWindow` are its actions.
    WindowKeys(QWidget* chartWindow, QAction* quit, QAction* showChartWindow, QObject* parent = nullptr);

    // Starts watching every window the application shows.
    void install();

    // Gives `window` the keys (once) and keeps it on its screen; install() does this for
    // every window as it shows.
    void equip(QWidget* window);

    // A window that belongs to the chart window (its palette, the overview) and goes with it.
    void addCompanion(QWidget* window);

    // The menus whose shortcuts every window takes, and how an entry is validated (enabled or
    // not) before its key acts. Before install().
    void setMenus(QMenuBar* bar, std::function<void(QAction*)> validate);

    // True when a window other than the chart window and its companions shows.
    bool otherWindowShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOnFirstShow(QWidget* window);
    void windowHidden(QWidget* window);
    void addMenuShortcuts(QWidget* window);
    QList<QAction*> menuActions() const;
    void validateFor(const QKeySequence& keys);
    void watchMenus();

    QPointer<QWidget> chartWindow_;
    QPointer<QAction> quit_;
    QPointer<QAction> showChartWindow_;
    QList<QPointer<QWidget>> companions_;
    QPointer<QMenuBar> menuBar_;
    std::function<void(QAction*)> validate_;
    // The window last shown or raised, and a count of such events, to tell what a menu's entry did.
    QPointer<QWidget> lastRaised_;
    quint64 raises_ = 0;
    quint64 raisesWhenMenuOpened_ = 0;
};

} // namespace marlix
