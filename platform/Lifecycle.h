#pragma once
// The way out of the program, whoever asks for it (the Quit command, closing the main
// window, SIGTERM or SIGINT), always in the same order:
//   1. the registered save steps run, in the order they were added (no dialog may open in a
//      step: a step saves what it has, it does not ask). What could not be saved is gathered
//      (SaveReports). A quit the user asked for then asks once what to do about it: try the
//      steps again, quit without saving, or cancel (the program keeps running, every change
//      still in memory). A quit nobody can be asked about (a signal, the session's end, a
//      timed quit) logs every file it could not save and keeps the list for the next start;
//   2. the quitting flag is set (MainQueue::sync gives up, waiting threads are woken, new
//      threads are told to stop at once);
//   3. every registered thread is asked to stop and joined, the main queue being served
//      meanwhile, within a deadline;
//   4. the windows are closed;
//   5. the application's event loop is left with the exit code — or, when some thread did
//      not stop within the deadline, the process ends at once (its data were saved in 1).
// A dialog open while quitting is closed as "cancel"; code that runs a dialog must check
// MainQueue::isQuitting() after it returns before acting on the answer.
// Main thread only, except quit() and requestQuit(), which queue themselves there.

#include "platform/SaveReports.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QWidget;

namespace marlix {

class Lifecycle : public QObject {
    Q_OBJECT
public:
    // Ends the process: `forced` when threads are still running (the event loop cannot be
    // left safely then). Tests replace it.
    using ExitAction = std::function<void(int code, bool forced)>;

    static Lifecycle& shared();

    // Save steps run first on every quit, in the order added; a step may run again when the
    // user asks to try again. A step reports what it could not save to SaveReports (the
    // owners of the files do). The id removes one again.
    int addSaveStep(const QString& name, std::function<void()> step);
    void removeSaveStep(int id);

    // What a user's quit does when its save steps could not save everything.
    enum class SaveFailedAnswer { tryAgain, quitWithoutSaving, cancel };
    // The question that asks (the composition root shows the dialog). Without one a user's
    // quit goes on as a signal's does. `cancelled` is told when a quit was cancelled, so the
    // asker can ask its own questions again at the next quit.
    void setSaveFailedQuestion(std::function<SaveFailedAnswer(const std::vector<SaveFailure>&)> ask,
                               std::function<void()> cancelled = {});

    // The question a user-initiated quit asks first (e.g. about an active goto); false
    // cancels that quit. Signals do not ask.
    void setShouldQuit(std::function<bool()> ask);

    // A quit asked for by the user: asks setShouldQuit's question, then runs the quit path,
    // asking about saves that failed.
    void requestQuit(int exitCode = 0);

    // Runs the quit path (see above) without asking anyone; from another thread it is queued to
    // the main thread. A second call while one runs does nothing.
    // The deadline keeps a quit within 2 s however the threads fare (their data were saved first).
    void quit(int exitCode = 0, std::chrono::milliseconds joinDeadline = std::chrono::milliseconds(1500));

    // Closing `window` asks to quit (requestQuit) instead of just hiding it.
    void quitWhenClosed(QWidget* window);

    // SIGTERM and SIGINT run quit() from the event loop with `joinDeadline`; a second signal
    // before the quit ends exits at once. Returns false when the handlers could not be set.
    // The first signal also stops any chart frame being drawn (FrameCancel::cancelAll), and ends
    // the process 2 s later should the main thread not have begun the quit by then.
    bool installSignalHandlers(std::chrono::milliseconds joinDeadline = std::chrono::milliseconds(1500));
    // Restores the handlers that were there before.
    void removeSignalHandlers();

    bool isQuitInProgress() const { return inProgress_; }

    // Threads that were still running at the deadline of the last quit.
    const std::vector<std::string>& stragglers() const { return stragglers_; }
    // What the last quit could not save (empty when everything was saved or the user chose to
    // try again until it was).
    const std::vector<SaveFailure>& notSaved() const { return notSaved_; }

    void setExitAction(ExitAction action);

    // Tests share one process: after a quit they reset the quitting state, the signal count
    // and the exit action. Save steps and the question are left alone.
    void resetForTests();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Lifecycle();
    void readSignals();
    void runQuit(int exitCode, std::chrono::milliseconds joinDeadline, bool attended);
    // The save steps, once; what they could not save.
    std::vector<SaveFailure> runSaveSteps();

    struct SaveStep {
        int id;
        QString name;
        std::function<void()> run;
    };

    std::vector<SaveStep> saveSteps_;
    int nextStepId_ = 1;
    std::function<bool()> shouldQuit_;
    std::function<SaveFailedAnswer(const std::vector<SaveFailure>&)> saveFailedQuestion_;
    std::function<void()> quitCancelled_;
    ExitAction exitAction_;
    bool inProgress_ = false;
    bool asking_ = false;
    bool signalledWhileAsking_ = false;
    std::vector<std::string> stragglers_;
    std::vector<SaveFailure> notSaved_;
    QSocketNotifier* signalNotifier_ = nullptr;
    std::chrono::milliseconds signalDeadline_{1500};
};

} // namespace marlix
