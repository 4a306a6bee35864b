#include "platform/Lifecycle.h"

#include "platform/FrameCancel.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace marlix {

namespace {

// The self-pipe: the handler only writes the signal number; the event loop reads it.
int signalPipe[2] = {-1, -1};
std::atomic<int> signalCount{0};
struct sigaction previousTerm {};
struct sigaction previousInt {};
bool handlersInstalled = false;

// Seconds after a quit signal at which the process ends, if the quit path has not begun by then.
constexpr unsigned kQuitBackstopSeconds = 2;

extern "C" void onQuitSignal(int sig)
{
    const int savedErrno = errno;
    if (signalCount.fetch_add(1) > 0)
        ::_exit(128 + sig); // asked twice: the first quit is stuck or too slow
    // A chart frame being drawn stops at its next feature, so the event loop reads the pipe;
    // should the main thread still not get there, the process ends at the backstop (no save
    // can run on a thread that does not answer; every file is written whole or not at all).
    FrameCancel::cancelAll();
    ::alarm(kQuitBackstopSeconds);
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void defaultExit(int code, bool forced)
{
    if (forced) {
        // Threads are still running: leaving main() would destroy objects they use.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    QCoreApplication::exit(code);
}

} // namespace

Lifecycle& Lifecycle::shared()
{
    static auto* lifecycle = new Lifecycle;
    return *lifecycle;
}

Lifecycle::Lifecycle()
    : exitAction_(defaultExit)
{
    // Lives on the main thread whoever asks first: it filters window events and reads the pipe.
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        moveToThread(app->thread());
}

int Lifecycle::addSaveStep(const QString& name, std::function<void()> step)
{
    const int id = nextStepId_++;
    saveSteps_.push_back({id, name, std::move(step)});
    return id;
}

void Lifecycle::removeSaveStep(int id)
{
    std::erase_if(saveSteps_, [id](const SaveStep& s) { return s.id == id; });
}

void Lifecycle::setShouldQuit(std::function<bool()> ask) { shouldQuit_ = std::move(ask); }

void Lifecycle::setSaveFailedQuestion(std::function<SaveFailedAnswer(const std::vector<SaveFailure>&)> ask,
                                      std::function<void()> cancelled)
{
    saveFailedQuestion_ = std::move(ask);
    quitCancelled_ = std::move(cancelled);
}

void Lifecycle::setExitAction(ExitAction action) { exitAction_ = action ? std::move(action) : defaultExit; }

void Lifecycle::requestQuit(int exitCode)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::async([this, exitCode] { requestQuit(exitCode); });
        return;
    }
    if (inProgress_)
        return;
    if (shouldQuit_ && !shouldQuit_())
        return;
    runQuit(exitCode, std::chrono::milliseconds(1500), true);
}

void Lifecycle::quit(int exitCode, std::chrono::milliseconds joinDeadline)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::async([this, exitCode, joinDeadline] { quit(exitCode, joinDeadline); });
        return;
    }
    runQuit(exitCode, joinDeadline, false);
}

std::vector<SaveFailure> Lifecycle::runSaveSteps()
{
    SaveReports::beginGathering();
    // A step's failure must not cost the others.
    const auto steps = saveSteps_;
    for (const SaveStep& step : steps) {
        QString why;
        try {
            step.run();
        } catch (const std::exception& e) {
            why = QString::fromLocal8Bit(e.what());
        } catch (...) {
            why = QStringLiteral("an unknown error");
        }
        if (!why.isNull()) {
            qCWarning(lcPlatform, "save step [%s] failed: [%s]", qPrintable(step.name), qPrintable(why));
            SaveReports::failed({step.name, 0, QStringLiteral("the save step %1 failed: %2").arg(step.name, why)});
        }
    }
    return SaveReports::endGathering();
}

void Lifecycle::runQuit(int exitCode, std::chrono::milliseconds joinDeadline, bool attended)
{
    if (inProgress_)
        return;
    inProgress_ = true;
    // The main thread answers: the quit path's own deadline holds from here.
    ::alarm(0);
    stragglers_.clear();
    qCInfo(lcPlatform, "quitting [%d]", exitCode);

    // 1. Save while every thread still answers; a user who is there decides what a failure
    //    means, nobody else can.
    std::vector<SaveFailure> failures = runSaveSteps();
    while (!failures.empty() && attended && saveFailedQuestion_) {
        asking_ = true;
        signalledWhileAsking_ = false;
        const SaveFailedAnswer answer = saveFailedQuestion_(failures);
        asking_ = false;
        if (signalledWhileAsking_)
            break;  // a signal ends the program now: nobody waits for the answer
        if (answer == SaveFailedAnswer::cancel) {
            qCInfo(lcPlatform, "quit cancelled: [%d] files not saved", int(failures.size()));
            notSaved_ = std::move(failures);
            inProgress_ = false;
            if (quitCancelled_)
                quitCancelled_();
            return;
        }
        if (answer == SaveFailedAnswer::quitWithoutSaving) {
            for (const SaveFailure& f : failures)
                qCWarning(lcPlatform).noquote() << "quitting without saving" << f.file << ":" << f.detail;
            break;
        }
        failures = runSaveSteps();
    }
    notSaved_ = failures;
    if (!failures.empty() && (!attended || !saveFailedQuestion_ || signalledWhileAsking_)) {
        // Nobody could be asked: the log names every file, and the next start tells the user.
        for (const SaveFailure& f : failures)
            qCWarning(lcPlatform).noquote() << "not saved at quit:" << f.file << ":" << f.detail;
        if (!SaveReports::keepForNextStart(failures))
            qCWarning(lcPlatform) << "the next start cannot be told what was not saved";
    }

    // Nothing more is drawn (a frame on the drawing threads stops at its next feature).
    FrameCancel::cancelAll();

    // 2. From here on nothing waits for the main thread.
    MainQueue::setQuitting(true);

    // 3. Stop and join every thread; the main queue is served meanwhile.
    ThreadRegistry& registry = ThreadRegistry::shared();
    const bool joined = registry.stopAll(joinDeadline);
    if (!joined) {
        stragglers_ = registry.liveThreads();
        for (const std::string& name : stragglers_)
            qCWarning(lcPlatform, "thread [%s] did not stop within [%lld] ms", name.c_str(),
                static_cast<long long>(joinDeadline.count()));
    }
    // Tasks the threads left for the main thread on their way out.
    MainQueue::drain();

    // 4. Windows, dialogs included (a dialog closes as "cancel").
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->close();
    }

    // 5.
    exitAction_(exitCode, !joined);
}

void Lifecycle::quitWhenClosed(QWidget* window)
{
    if (window)
        window->installEventFilter(this);
}

bool Lifecycle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && !inProgress_ && watched->isWidgetType()) {
        // The window stays until the quit path closes it; the question may open a dialog,
        // which must not run inside the close event.
        event->ignore();
        MainQueue::async([this] { requestQuit(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool Lifecycle::installSignalHandlers(std::chrono::milliseconds joinDeadline)
{
    signalDeadline_ = joinDeadline;
    if (handlersInstalled)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlatform, "no signal pipe: [%s]", std::strerror(errno));
        return false;
    }
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &Lifecycle::readSignals);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
    handlersInstalled = true;
    return true;
}

void Lifecycle::removeSignalHandlers()
{
    if (!handlersInstalled)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    handlersInstalled = false;
    delete signalNotifier_;
    signalNotifier_ = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void Lifecycle::readSignals()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    qCInfo(lcPlatform, "signal [%d]: quitting", last);
    if (asking_) {
        // The user's quit is asking about saves that failed: the signal ends the program
        // without the answer. Its question closes, the quit goes on as a signal's.
        ::alarm(0);
        signalledWhileAsking_ = true;
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            while (QWidget* modal = app->activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
                if (modal == app->activeModalWidget())
                    break;
            }
        return;
    }
    quit(0, signalDeadline_);
}

void Lifecycle::resetForTests()
{
    inProgress_ = false;
    asking_ = false;
    signalledWhileAsking_ = false;
    stragglers_.clear();
    notSaved_.clear();
    exitAction_ = defaultExit;
    signalCount = 0;
    MainQueue::setQuitting(false);
    FrameCancel::resumeAll();
}

} // namespace marlix
