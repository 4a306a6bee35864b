#pragma once
// What could not be saved, told once. The owners of the user's files (the settings store, the
// chart library's list, the waypoint, route, track and annotation lists, the object store, ...)
// report each save here, failed or done; the composition root installs the presenter that says
// the failures on screen. A failure is said once per file and cause: the same file failing for
// the same cause again is not said again until it has been saved once, nor is a file in a
// folder already said to be unwritable (`sayFolder`, the start's check of the data folder). The
// failures of one turn of the event loop are said together.
//
// While a quit runs its save steps it gathers the failures instead (the quit asks the user
// itself, or logs them when nobody can be asked); failures a quit could not ask about are kept
// for the next start (`keepForNextStart`), which says them (`takeLastRunFailures`).
//
// Every operation is safe from any thread; the presenter runs on the main thread.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace marlix {

// A save that did not happen.
struct SaveFailure {
    enum class Cause { noSpace, notWritable, readOnly, diskError, other };

    SaveFailure() = default;
    SaveFailure(QString file_, int errorNumber_, QString detail_, QDateTime when_ = {})
        : file(std::move(file_)), errorNumber(errorNumber_), detail(std::move(detail_)), when(std::move(when_))
    {
    }

    QString file;
    // The system's error (errno) of the step that failed; 0 when the reason is not the system's.
    int errorNumber = 0;
    // The whole reason, for the log (the step, the file, the system's text).
    QString detail;
    // When it happened (set by SaveReports::failed when empty).
    QDateTime when;

    Cause cause() const;
    // The cause in the user's words ("the disk is full"), from the string table.
    QString reason() const;
    // "<file>: <reason>", the line a message shows.
    QString line() const;
};

class SaveReports {
public:
    SaveReports() = delete;

    using Presenter = std::function<void(const std::vector<SaveFailure>& failures)>;

    // A save that failed: gathered during a quit's save steps, else handed to the presenter
    // (once per file and cause, see above).
    static void failed(SaveFailure failure);
    // A save that worked: a later failure of the file is said again.
    static void saved(const QString& file);
    // The window that asked for a save of `file` says its failure itself: the presenter leaves
    // it out.
    static void toldByCaller(const QString& file);
    // The message of a caller that says the failure itself: `headline`, then the failure's
    // line (file and reason) under it; the failure is left out of the presenter's.
    static QString toldByCaller(const QString& headline, const std::optional<SaveFailure>& failure);
    // Marks every file under `folder` as said for `cause` (the start has told the user that
    // nothing there can be saved).
    static void sayFolder(const QString& folder, SaveFailure::Cause cause);

    // Installs the presenter (none: failures are only logged by their owners).
    static void setPresenter(Presenter presenter);

    // Writes `value` as an XML property list (PropertyList::writeFile, whole or not at all) and
    // reports the outcome here; false with the reason in `error` when it could not be saved.
    static bool writePropertyList(const QString& path, const QVariant& value, QString* error = nullptr);

    // The quit's save steps: from begin to end every failure is gathered, none presented.
    static void beginGathering();
    static std::vector<SaveFailure> endGathering();

    // Keeps `failures` for the next start, in the first place that takes them: the data
    // folder's "Preferences/NotSavedLastRun.plist", else the runtime folder (a full disk or a
    // read-only data folder). False when no place took them.
    static bool keepForNextStart(const std::vector<SaveFailure>& failures);
    // The failures the last run kept, oldest first; the notes are removed.
    static std::vector<SaveFailure> takeLastRunFailures();
    // The places keepForNextStart tries, in order.
    static QStringList notePaths();

    // Tests: forgets what was said, gathered and pending, and the presenter.
    static void resetForTests();
};

} // namespace marlix
