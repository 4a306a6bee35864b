#pragma once
// Barriers a test owns, in place of fixed waits over threads it does not own: the program's file
// panels answered in place of the user, and the main thread's pending work run to its end.
// Kept apart from TestSupport.h, which every test includes, so that a change here rebuilds only
// the tests that use them.

#include <QStringList>

#include <functional>

class QFileDialog;

namespace marlix::test {

// Answers the program's file panels (see platform/FilePanels.h) while it lives: `answer` sees the
// configured QFileDialog, never shown, and returns the chosen paths (empty: cancelled).
class FilePanelAnswerer {
public:
    explicit FilePanelAnswerer(std::function<QStringList(QFileDialog&)> answer);
    ~FilePanelAnswerer();
    FilePanelAnswerer(const FilePanelAnswerer&) = delete;
    FilePanelAnswerer& operator=(const FilePanelAnswerer&) = delete;
    int count() const { return count_; }

private:
    int count_ = 0;
};

// Runs what the main thread has been handed so far (main-queue tasks, posted events, the
// zero-delay timers they start, and the objects handed to deleteLater) until a round finds
// nothing: the barrier for work that the main thread alone does. It waits for no other thread,
// so it holds however slow the machine is.
void runPending();

} // namespace marlix::test
