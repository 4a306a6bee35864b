#pragma once
// The keys every window of the program takes, whichever of them is in front: Ctrl+Q quits and
// the Window menu's chart window entry brings the chart window back (the menus live on the chart
// window only, so a panel in front of a hidden or minimised chart window would otherwise have no
// way to either), Escape and Ctrl+W close the window. Each window is also kept wholly on the
// screen it opens on. When the last other window closes while the chart window is minimised,
// the chart window comes back: without a window manager a minimised window cannot be reached.
//
// Dialogs keep their own keys (Escape already answers them) and never take the quit key: a quit
// while a question is open must not answer it.
//
// Watches the application's events from install() on; main thread only.

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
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

    // True when a window other than the chart window and its companions shows.
    bool otherWindowShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowHidden(QWidget* window);

    QPointer<QWidget> chartWindow_;
    QPointer<QAction> quit_;
    QPointer<QAction> showChartWindow_;
    QList<QPointer<QWidget>> companions_;
};

} // namespace marlix
