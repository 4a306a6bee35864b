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
// The chart window's family: every other window of the program (GPS, instruments, AIS, the lists,
// the chart library, downloads, weather, the palette, the overview, preferences) belongs to the
// chart window, and a drawer to the panel it hangs beside, so that any window manager keeps it
// above what it belongs to (platform/WindowFamily); this is the one place that says so. Dialogs
// and messages belong to the window they ask for; the account window stands alone. Without a
// window manager the program keeps that order itself: whatever raises a window of the family
// raises what belongs to it after it. A companion the first start puts behind the chart window
// stays behind until it is brought forward or clicked.
//
// The Window menu lists every window that is open and brings the chosen one forward.
//
// Dialogs keep their own keys (Escape already answers them) and never take the quit key: a quit
// while a question is open must not answer it.
//
// Watches the application's events from keepFamily() on; main thread only.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QWidget;

namespace marlix {

class WindowKeys : public QObject {
    Q_OBJECT
public:
    // `chartWindow` is the window with the menus; `quit` and `showChartWindow` are its actions.
    WindowKeys(QWidget* chartWindow, QAction* quit, QAction* showChartWindow, QObject* parent = nullptr);
    ~WindowKeys() override;

    // Starts keeping the chart window's family together, before any of its windows shows (a
    // window a window manager maps before the one it belongs to is not kept above it).
    void keepFamily();

    // Starts watching every window the application shows (keepFamily() too).
    void install();

    // Gives `window` the keys (once) and keeps it on its screen; install() does this for
    // every window as it shows.
    void equip(QWidget* window);

    // A window that belongs to the chart window (its palette, the overview) and goes with it.
    void addCompanion(QWidget* window);

    // The menus whose shortcuts every window takes, and how an entry is validated (enabled or
    // not) before its key acts. Before install().
    void setMenus(QMenuBar* bar, std::function<void(QAction*)> validate);

    // The Window menu: an entry for every window that is open (in the order they first showed),
    // after a separator at its end, following the windows as they show, hide and are renamed.
    // Windows with an entry of their own in it (`hasOwnEntry`) are not listed again.
    void listWindowsIn(QMenu* menu, std::function<bool(const QWidget*)> hasOwnEntry);

    // Brings `window` forward: un-minimised (the chart window too, which a window manager
    // minimises with what belongs to it), shown, raised, made the one in use and belonging again.
    void bringForward(QWidget* window);

    // Minimises the chart window alone: what belongs to it stays where it is (a window manager
    // would minimise it too) until the chart window is back.
    void minimiseChartWindowAlone();

    // The window `window` belongs to: the panel a drawer hangs beside while that shows, else the
    // chart window; null for the chart window itself, dialogs and messages, parts of windows and
    // the windows that stand alone.
    QWidget* familyParentOf(const QWidget* window) const;
    // Which windows stand alone, belonging to no other (the account window). Before keepFamily().
    void setStandsAlone(std::function<bool(const QWidget*)> standsAlone);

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
    // A window of the family shows: it belongs before it is mapped, and what belongs to it is
    // told again once it is mapped (a window manager ignores a parent it did not manage yet).
    void familyShown(QWidget* window);
    void belongAgain(QWidget* parent);
    // Without a window manager: raises what belongs to `window` (shown, not put behind) over it,
    // in the order they were last raised.
    void raiseFamilyOver(QWidget* window);
    void noteRaised(QWidget* window);
    void keepTitleWhole(QWidget* window);
    void rebuildWindowList();
    void queueWindowList();

    QPointer<QWidget> chartWindow_;
    QPointer<QAction> quit_;
    QPointer<QAction> showChartWindow_;
    QList<QPointer<QWidget>> companions_;
    QPointer<QMenuBar> menuBar_;
    std::function<void(QAction*)> validate_;
    std::function<bool(const QWidget*)> standsAlone_;
    // The window last shown or raised, and a count of such events, to tell what a menu's entry did.
    QPointer<QWidget> lastRaised_;
    quint64 raises_ = 0;
    quint64 raisesWhenMenuOpened_ = 0;
    bool watching_ = false;
    bool installed_ = false;
    // The family's windows, in the order they were last raised (bottom first).
    QList<QPointer<QWidget>> raisedOrder_;
    bool restacking_ = false;
    // The chart window was minimised alone: what belongs to it belongs again when it is back.
    bool releasedForMinimise_ = false;
    // The Window menu, the entries of its own, the listed windows in the order they first showed.
    QPointer<QMenu> windowMenu_;
    std::function<bool(const QWidget*)> hasOwnEntry_;
    QList<QPointer<QWidget>> listed_;
    QPointer<QAction> listSeparator_;
    QList<QPointer<QAction>> listEntries_;
    bool listQueued_ = false;
};

} // namespace marlix
