/*
 * Lets tests wait, find their files and answer dialogs without a user. The waits keep the calling
 * thread's events running between polls, since a plain sleep would starve the work being waited
 * for. The modal answerer is state shared with the watchdog timer in TestMain.cpp, which copies it
 * under the mutex and calls it, while file panels are answered through the hook in
 * platform/FilePanels.h. For German locale tests, germanLocaleFolder comes first, and the folder
 * it returns is handed to germanLocaleChildFailure.
 */
#include "support/TestSupport.h"
#include "support/TestBarriers.h"

#include "platform/FilePanels.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>

namespace marlix::test {

namespace detail {
// Guards answerer only; answered is atomic. The watchdog calls its copy after unlocking, so an
// answer may itself create or destroy a ModalAnswerer without deadlock.
std::mutex answererMutex;
std::function<void(QWidget*)> answerer;
std::atomic<int> answered{0};
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition may have come true since the loop tested it, so it gets a last look.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The limit is on each stall, not on the whole wait: with target 3 and stallMs 1000, steps 900 ms
// apart succeed after about 2700 ms.
bool spinUntilReached(const std::function<std::size_t()>& progress, std::size_t target, int stallMs)
{
    for (std::size_t seen = progress(); seen < target; seen = progress()) {
        if (!spinUntil([&] { return progress() != seen; }, stallMs))
            return false;
    }
    return true;
}

void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString dataPath(const QString& relative)
{
    return QDir(QStringLiteral(MARLIX_TEST_DATA)).filePath(relative);
}

QString sharedDataPath(const QString& relative)
{
    // Beside the checkout, or beside the folder that holds the checkouts of several branches.
    for (const char* place : {MARLIX_SOURCE_DIR "/../shared/testdata", MARLIX_SOURCE_DIR "/../../shared/testdata"}) {
        const QDir shared(QString::fromUtf8(place));
        if (shared.exists())
            return shared.filePath(relative);
    }
    return {};
}

QString python3()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// A peer that started but failed is not missing, so the caller still has to check its exit code.
bool peerMissing(const ProcessResult& run, const char* name)
{
    if (run.started)
        return false;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << name << " missing";
    return true;
}

QString sourcePath(const QString& relative)
{
    return QDir(QStringLiteral(MARLIX_SOURCE_DIR)).filePath(relative);
}

QString binaryPath(const QString& relative)
{
    return QDir(QStringLiteral(MARLIX_BINARY_DIR)).filePath(relative);
}

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> answer)
{
    std::lock_guard lock(detail::answererMutex);
    detail::answerer = std::move(answer);
    detail::answered = 0;
}

// Clears the answerer rather than restoring an earlier one, so after a nested answerer ends, the
// next modal dialog fails the test.
ModalAnswerer::~ModalAnswerer()
{
    std::lock_guard lock(detail::answererMutex);
    detail::answerer = nullptr;
}

int ModalAnswerer::count() const { return detail::answered.load(); }

QString germanLocaleFolder(QString* why)
{
    const QString localedef = Process::findExecutable("localedef");
    if (localedef.isEmpty()) {
        *why = "localedef is missing (locales)";
        return {};
    }
    const QString cache = binaryPath("test-locales");
    const QString locale = cache + "/de_DE.UTF-8";
    const auto complete = [](const QString& folder) {
        return QFile::exists(folder + "/LC_TIME") && QFile::exists(folder + "/LC_NUMERIC");
    };
    if (!complete(locale)) {
        QDir().mkpath(cache);
        // Made inside the cache so that the finished locale can be renamed into place, never
        // visible half written.
        QTemporaryDir work(cache + "/making-XXXXXX");
        const ProcessResult made =
            Process::run(localedef, {"-i", "de_DE", "-f", "UTF-8", work.filePath("de_DE.UTF-8")}, {{}, 120000});
        // localedef exits 1 for warnings while still writing the locale.
        if (!made.started || !complete(work.filePath("de_DE.UTF-8"))) {
            *why = "cannot generate de_DE.UTF-8: " + made.errorOutput;
            return {};
        }
        // Another run may have won the race; either copy will do.
        QDir().rename(work.filePath("de_DE.UTF-8"), locale);
    }
    // The parent folder, because LOCPATH is searched for a subfolder named after the locale.
    return cache;
}

QString germanLocaleChildFailure(const QString& localeFolder, const QString& filter)
{
    const ProcessResult child = Process::run(
        "/usr/bin/env",
        {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8",
         "LOCPATH=" + localeFolder, "MARLIX_LOCALE_CHILD=1", QCoreApplication::applicationFilePath(),
         "--gtest_filter=" + filter},
        {{}, 120000});
    if (!child.started)
        return "the child did not start";
    // Exit code 0 is not enough, since a skipped test or a filter matching nothing also gives it.
    // The filter must therefore select exactly one test.
    if (child.exitCode != 0 || !child.output.contains("[  PASSED  ] 1 test") || child.output.contains("SKIPPED"))
        return child.output + child.errorOutput;
    return {};
}

FilePanelAnswerer::FilePanelAnswerer(std::function<QStringList(QFileDialog&)> answer)
{
    // The hook holds this object's address, so the destructor has to remove it.
    setFilePanelAnswer([this, answer = std::move(answer)](QFileDialog& panel) {
        ++count_;
        return answer(panel);
    });
}

FilePanelAnswerer::~FilePanelAnswerer() { setFilePanelAnswer(nullptr); }

void runPending()
{
    // A bounded number of rounds, not a time: each round runs everything queued before it, so
    // only work that keeps queueing more work needs the next one.
    QEventLoop loop;
    for (int round = 0; round < 100; ++round) {
        const int ran = MainQueue::drain();
        QCoreApplication::sendPostedEvents();
        // What an event loop deletes between its rounds (deleteLater called outside any loop,
        // as from a test's own body, waits for this).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool handled = loop.processEvents(QEventLoop::AllEvents);
        // Events handled in this round may have queued new tasks after the drain, so the queue is
        // checked again before stopping.
        if (ran == 0 && !handled && MainQueue::queued() == 0)
            return;
    }
}

} // namespace marlix::test
