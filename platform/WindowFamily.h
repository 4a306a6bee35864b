#pragma once
// Which window a top-level window belongs to, as the window manager reads it: a window manager
// keeps a window above the one it belongs to (its transient parent), lets it take the focus and
// minimises it with it. On X11 that is the window's WM_TRANSIENT_FOR property; Qt writes it only as
// it maps a dialog, tool or pop-up (from its transient parent, else its group's leader), and
// deletes it as it maps any other window, so a plain window could not belong to another, and one
// shown before the window it belongs to was mapped kept what it was mapped with. Here it is
// written at once, mapped or not, and a window manager reads it again as it changes. Qt's own
// transient parent, which also widens what a modal window blocks (a sheet blocks its window's
// transient ancestors and their other children), is left to the caller. Main thread.

#include <functional>

class QWidget;
class QWindow;

namespace marlix {

// Makes the top-level `window` belong to `parent` (another top-level), or to none, for the window
// manager: on X11 the window's property, now (write it again after each map: Qt rewrites it as it
// maps the window); elsewhere Qt's transient parent, the only way there. Nothing without native
// windows or without a window manager.
void setTransientFor(QWidget* window, QWidget* parent);

// Lets a window manager treat `window` as a window of its own while it shows (it may then lie
// behind the window it belongs to, and stays when that one is minimised), until setTransientFor.
// On X11 only; openbox keeps a tool window without the property above every window of the
// program.
void releaseFromParent(QWidget* window);

// Puts `window` behind the window it belongs to (a companion a first start has no room for in
// front): released, then lowered, and marked so until it belongs again through setTransientFor.
void putBehind(QWidget* window);
bool isPutBehind(const QWidget* window);

// Gives `window` the keyboard: made the active window. Without a window manager the X server's
// focus is also set at the server's own time once the window is mapped: Qt asks with the time of
// the last event it saw, and the server ignores a request older than the last focus change, so
// once anything set the focus since (another client, or Qt itself at the server's time before it
// had seen an event) the window never got it, until a click brought Qt a newer time.
void giveKeyboard(QWidget* window);

// Calls `focused` (on the main thread, after Qt handled it) with each window of the program the
// X server gives the keyboard to. Qt tells nothing when a window blocked by a modal one gets it:
// it hands the focus on to the modal, at a time the server may ignore (above), and the keyboard
// then stays on a window that takes no key. Nothing on other platforms.
void watchKeyboardFocus(std::function<void(QWindow*)> focused);

// Whether the program itself gives the keyboard to its windows: on X11 without a window manager.
bool programGivesKeyboard();

// Whether a window manager manages the screen of the application (X11: the root names a live
// supporting window). Without one only the program orders its windows. True where it cannot be
// told (another platform): such platforms always have one.
bool windowManagerRuns();

} // namespace marlix
