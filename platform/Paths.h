#pragma once
// Where Marlix keeps its files on Linux. The program's own names for places ("the user's
// Library", "application support", "Documents", "the temporary folder") map here once, and the
// XDG variables are honoured so tests (and users) can redirect every one of them.

#include <QString>

namespace marlix {

class Paths {
public:
    // $XDG_DATA_HOME/Marlix (~/.local/share/Marlix): "Preferences/..." files live below it.
    static QString libraryDir();
    // libraryDir()/Preferences
    static QString preferencesDir();
    // The settings store: preferencesDir()/com.marlix.Marlix.plist
    static QString settingsFile();
    // The settings file of older versions (preferencesDir()/com.marlix.plist), copied once.
    static QString oldSettingsFile();
    // $XDG_DATA_HOME (~/.local/share): "Marlix/data/..." paths are relative to it.
    static QString applicationSupportDir();
    // The XDG documents folder (~/Documents unless the user moved it).
    static QString documentsDir();
    // The XDG desktop folder (~/Desktop unless the user moved it): the program's "~/Desktop".
    static QString desktopDir();
    // A private per-user folder for temporary files, mode 0700, created on demand. It is
    // checked to be a real folder (not a link) owned by us with mode 0700; when the usual
    // one fails that check a fresh private folder is made for this process instead.
    // Empty only when no folder can be made at all.
    static QString tempDir();
    // The one runtime folder of the program, for its socket: $XDG_RUNTIME_DIR when it is an
    // absolute, real folder of ours that nobody else may enter; otherwise a private folder made
    // once for this process with mkdtemp in the temporary folder ("marlix-run-<uid>-XXXXXX",
    // never a fixed name there: another user could make it first, and a second process would
    // share it). The made folder is held by a kernel lock on it for the process's life, so a later
    // start can tell it from one whose program is gone (removeDeadRuntimeDirs). Empty only when
    // no folder can be made at all.
    static QString runtimeDir();
    // runtimeDir() when it outlives this process (the session's $XDG_RUNTIME_DIR); empty when
    // the runtime folder would be one made for this process only. Makes nothing.
    static QString lastingRuntimeDir();
    // Whether `path` is the folder runtimeDir() made for this process (removed at its end).
    static bool isMadeRuntimeDir(const QString& path);
    // Removes the folder runtimeDir() made for this process, when it holds nothing any more (the
    // socket went with the server), and lets its lock go. At a clean end.
    static void removeMadeRuntimeDir();
    // Removes the runtime folders made by this user's programs that no longer run: folders of
    // the made name in the temporary folder, real folders of ours closed to others, whose lock
    // nobody holds; what they hold directly (the dead program's socket) goes with them. A folder
    // holding a folder is left. Anything else is not touched. Answers how many went.
    static int removeDeadRuntimeDirs();

    // The chart account's places. Each is worked out from the folders above at every call, so
    // a redirected XDG variable takes effect at once.
    // documentsDir()/Charts
    static QString chartsFolderPath();
    // documentsDir()/Charts/DOD: chart packages are fetched and unpacked here.
    static QString dodFolderPath();
    // The chart library's list file, preferencesDir()/MarlixCharts.plist.
    static QString chartsPlistPath();
    // preferencesDir()/MarlixChartPurchases.plist: named only; nothing reads or writes it.
    static QString chartPurchasesPlistPath();

    // Creates `path` and its missing parents. True when the folder exists afterwards; otherwise
    // `error` says why and `errorNumber` holds the system's error (errno) when it gave one.
    static bool ensureDir(const QString& path, QString* error = nullptr, int* errorNumber = nullptr);

    // The program's data folder, libraryDir(), holds the user's lists, the settings and the
    // object store with the chart account's document (e-mail, node, status token). A missing
    // one is made 0700 (its parent, the desktop's data home, as the desktop makes it); an existing
    // one keeps the mode its user gave it (a crew's group folder stays the group's). Run at start,
    // before anything writes there. False, with a log line and `error`, when it could not be made
    // or is not a folder. `othersMayWrite` gets the folder's mode when users other than its
    // owner may write into it (a group or the world), else 0.
    static bool makeLibraryDir(QString* error = nullptr, int* othersMayWrite = nullptr);
};

} // namespace marlix
