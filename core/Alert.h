#pragma once
// Localized dialogs, sheets and spoken alerts. Every user-visible message of the chart plotter
// goes through here, named by a key of the string table (Localizable.strings); a key without a
// translation shows as the key itself. Dialog titles are the translation of "CFBundleName".
//
// Main thread only. A "sheet" is a window-modal dialog on the given window: the call returns at
// once and the dialog closes itself. The question dialogs are application-modal and answer YES
// only for their first button (closing the dialog any other way is NO).
//
// Every box has a window of the program as its parent: the one it is about, else the window the
// user works in (the active one), else the chart window (setDefaultWindow). It stays above the
// program's other windows until it is answered (MessageStack), with a window manager and
// without: a message under a window takes the program's input where nobody can see it.

#include <QString>

#include <functional>

class QWidget;

namespace marlix {

class Alert {
public:
    Alert() = delete;

    static QString localizedStringWithKey(const QString& key);

    // Application-modal panel with the text and one "NSOK" button; nothing for a null text.
    static void showMessage(const QString& text);
    static void showMessageWithKey(const QString& key);
    // Sheet on `window` with the text and one "NSOK" button; no callback. Without a window
    // (work no window started: the start, a background save or import) the same sheet goes on
    // the window parentFor() gives.
    static void showMessage(QWidget* window, const QString& text);
    static void showMessageWithKey(QWidget* window, const QString& key);
    // The same sheet with an informative text under the message (none when null) and the
    // information icon unless `icon` is `warning`: a report of work done that refused nothing
    // is no warning.
    enum class Icon { warning, information };
    static void showMessage(QWidget* window, const QString& text, const QString& informative, Icon icon);

    // Questions: the key's translation with two buttons; YES when the first was pressed.
    static bool showSave(const QString& key);    // "NSSave" / "NSDontSave"
    static bool showDelete(const QString& key);  // "NSDelete" / "NSDontDelete"
    static bool showYes(const QString& key);     // "NSYes" / "NSNo"
    static bool showOK(const QString& key);      // "NSOK" / "NSCancel"

    // Speaks the key's translation with the default voice and returns at once; silent when
    // there is no speech engine or the key is null.
    static void speakMessageWithKey(const QString& key);

    // Sheet on `window`: "NSUnableToOpenPort" with the port text as informative text.
    // Nothing when either is missing.
    static void openPortFail(QWidget* window, const QString& port);

    // The question dialog itself, for callers that bring their own texts. NO without showing
    // anything when any of the four texts is null.
    static bool question(const QString& title, const QString& message, const QString& firstButton,
                         const QString& secondButton);

    // The window a message that names none goes on when the user works in no window of the
    // program: the chart window, given by the composition root. Also starts keeping messages
    // in front (MessageStack).
    static void setDefaultWindow(std::function<QWidget*()> window);
    // The parent of a message about `window`: `window` when it shows, else the active window of
    // the program, else the default window when it shows (not minimised); null when none does.
    static QWidget* parentFor(QWidget* window);
};

} // namespace marlix
