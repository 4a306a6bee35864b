// The quit path: its order, threads waiting on the main thread, every thread joined, and
// SIGTERM through the self-pipe. Each test resets the quitting state for the next.
#include "platform/FrameCancel.h"
#include "platform/Lifecycle.h"
#include "platform/MainQueue.h"
#include "platform/SaveReports.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadRegistry.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

using namespace marlix;
using namespace std::chrono_literals;

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    struct Exit {
        int code = -1;
        bool forced = false;
        std::vector<std::string> liveThreads;
        bool windowVisible = true;
    };
    std::optional<Exit> exited;
    std::vector<std::string> steps;
    QWidget window;
    int saveStep = 0;

    void SetUp() override
    {
        window.show();
        Lifecycle::shared().setExitAction([this](int code, bool forced) {
            exited = Exit{code, forced, ThreadRegistry::shared().liveThreads(), window.isVisible()};
            steps.push_back("exit");
        });
        saveStep = Lifecycle::shared().addSaveStep("settings", [this] {
            steps.push_back(MainQueue::isQuitting() ? "save while quitting" : "save");
        });
    }

    void TearDown() override
    {
        Lifecycle::shared().removeSaveStep(saveStep);
        Lifecycle::shared().setShouldQuit(nullptr);
        Lifecycle::shared().resetForTests();
        EXPECT_FALSE(MainQueue::isQuitting());
    }
};

} // namespace

TEST_F(LifecycleTest, QuitWakesAWorkerWaitingInSyncAndJoinsEveryThread)
{
    MainQueue::drain();
    std::atomic<bool> waiting{false};
    std::atomic<bool> taskRan{false};
    std::optional<std::optional<int>> answer;
    auto worker = ThreadRegistry::shared().start("sync-waiter", [&](std::stop_token) {
        waiting = true;
        answer = MainQueue::sync([&] {
            taskRan = true;
            return 1;
        });
        // Once quitting, sync gives up at once.
        if (MainQueue::sync([] { return 2; }).has_value())
            answer = std::nullopt;
    });
    SerialQueue reader("reader");
    ASSERT_TRUE(reader.async([] {}));

    // The worker's task waits in the main queue (so the worker is inside sync) and nothing
    // serves the queue until the quit path does.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (MainQueue::queued() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(MainQueue::queued(), 1u);
    ASSERT_TRUE(waiting);
    Lifecycle::shared().quit(3);

    ASSERT_TRUE(exited.has_value());
    EXPECT_EQ(exited->code, 3);
    EXPECT_FALSE(exited->forced);
    EXPECT_TRUE(exited->liveThreads.empty()) << exited->liveThreads.front();
    EXPECT_FALSE(exited->windowVisible);
    EXPECT_EQ(steps, (std::vector<std::string>{"save", "exit"}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_FALSE(taskRan);
    EXPECT_TRUE(worker->finished());
    EXPECT_FALSE(reader.async([] {}));

    // A second quit while the first one's state stands does nothing.
    Lifecycle::shared().quit(4);
    EXPECT_EQ(exited->code, 3);
}

TEST_F(LifecycleTest, AThreadPastTheDeadlineForcesTheExitAfterSaving)
{
    std::atomic<bool> release{false};
    auto stubborn = ThreadRegistry::shared().start("stubborn-at-quit", [&](std::stop_token) {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    Lifecycle::shared().quit(0, 30ms);
    ASSERT_TRUE(exited.has_value());
    EXPECT_TRUE(exited->forced);
    EXPECT_EQ(Lifecycle::shared().stragglers(), std::vector<std::string>{"stubborn-at-quit"});
    EXPECT_EQ(steps.front(), "save");
    release = true;
    EXPECT_TRUE(stubborn->join(5s));
}

TEST_F(LifecycleTest, SigtermRunsTheQuitPathFromTheEventLoop)
{
    ASSERT_TRUE(Lifecycle::shared().installSignalHandlers(2s));
    ::raise(SIGTERM);
    // The handler only wrote to the pipe, and stopped every chart frame being drawn (so the
    // loop gets to the pipe); the quit runs when the loop reads it.
    EXPECT_FALSE(exited.has_value());
    EXPECT_TRUE(FrameCancel::allCancelled());
    EXPECT_TRUE(test::spinUntil([&] { return exited.has_value(); }));
    Lifecycle::shared().removeSignalHandlers();
    ASSERT_TRUE(exited.has_value());
    EXPECT_EQ(exited->code, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"save", "exit"}));
}

TEST_F(LifecycleTest, ClosingTheWatchedWindowAsksBeforeQuitting)
{
    int asked = 0;
    bool agree = false;
    Lifecycle::shared().setShouldQuit([&] {
        ++asked;
        return agree;
    });
    Lifecycle::shared().quitWhenClosed(&window);

    window.close();
    EXPECT_TRUE(test::spinUntil([&] { return asked == 1; }));
    test::runPending();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(exited.has_value());

    agree = true;
    window.close();
    EXPECT_TRUE(test::spinUntil([&] { return exited.has_value(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.isVisible());
}

// A signal while a user's quit asks about saves that failed ends the program without the
// answer: the question closes, the quit goes on as a signal's, and what was not saved is kept for
// the next start.
TEST_F(LifecycleTest, ASignalWhileAskingAboutFailedSavesQuitsAndKeepsThemForTheNextStart)
{
    const int failing = Lifecycle::shared().addSaveStep("list", [] {
        SaveReports::failed({QStringLiteral("/nowhere/list.plist"), ENOSPC, QStringLiteral("full")});
    });
    int asked = 0;
    bool closedBySignal = false;
    Lifecycle::shared().setSaveFailedQuestion([&](const std::vector<SaveFailure>& failures) {
        ++asked;
        EXPECT_EQ(failures.size(), 1u);
        test::ModalAnswerer leftOpen([](QWidget*) {});
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
        closedBySignal = dialog.exec() == QDialog::Rejected;
        return Lifecycle::SaveFailedAnswer::cancel;  // what a closed question answers
    });
    ASSERT_TRUE(Lifecycle::shared().installSignalHandlers(2s));
    Lifecycle::shared().requestQuit();
    Lifecycle::shared().removeSignalHandlers();
    Lifecycle::shared().removeSaveStep(failing);
    Lifecycle::shared().setSaveFailedQuestion({});

    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(closedBySignal);
    ASSERT_TRUE(exited.has_value());
    const std::vector<SaveFailure> kept = SaveReports::takeLastRunFailures();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].file, QStringLiteral("/nowhere/list.plist"));
}
