#pragma once
// What the user is told about saves: the failures SaveReports gathers, said on screen as they
// happen; the start's check of the data folder; what the last run could not save; and the
// question of a quit whose saves failed. main.cpp installs them for the program; tests call
// them directly.
//
// Main thread only.

#include "platform/Lifecycle.h"
#include "platform/SaveReports.h"

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace marlix {

class SaveMessages {
public:
    SaveMessages() = delete;

    // Failures are said as SaveReports hands them over: one message for those of one turn, on
    // the active window of ours when there is one, else a free window.
    static void install();

    // The start's check: the data folder (settings, lists, chart library, object store) is made
    // when it is missing and must take a new file. When it cannot, the user is told once that
    // nothing will be saved in this run, and why; the folder is then said (SaveReports), so each
    // later failure there is not said again. Answers the failure, or none when the folder serves.
    static std::optional<SaveFailure> checkDataFolder();

    // A data folder others may write into (`mode`, as Paths::makeLibraryDir gives it; 0: none
    // may) is its user's choice (a crew's group folder) and keeps its mode, but the user is told
    // once, with the folder and its mode; told again only when the mode changes.
    static void tellOpenDataFolder(int mode);

    // What the last run could not save (a quit by a signal keeps it): said once, then forgotten.
    static void tellLastRun();

    // The question of a user's quit whose saves failed: the files and reasons, with Try Again
    // (default), Quit Without Saving and Cancel.
    static Lifecycle::SaveFailedAnswer askAtQuit(const std::vector<SaveFailure>& failures);

    // The lines of a message: each file and its reason, oldest first.
    static QString lines(const std::vector<SaveFailure>& failures);
};

} // namespace marlix
