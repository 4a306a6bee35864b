#include "platform/RegisteredThread.h"

#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace marlix {

namespace {

constexpr int kBelowMainNice = 10;

// Sets the calling thread's nice value from the main thread's (on Linux the process id names the
// main thread, and every thread has a nice value of its own). A failure (no right to raise it
// back, a sandbox) leaves the thread as it was: priority never decides what the program does.
void applyPriority(ThreadPriority priority)
{
    errno = 0;
    const int mainNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (mainNice == -1 && errno != 0)
        return;
    const int wanted = priority == ThreadPriority::belowMain ? std::min(mainNice + kBelowMainNice, 19) : mainNice;
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if ((current != -1 || errno == 0) && current == wanted)
        return;
    if (::setpriority(PRIO_PROCESS, self, wanted) != 0)
        qCDebug(lcPlatform, "thread priority [%d] not set: [%s]", wanted, std::strerror(errno));
}

} // namespace

RegisteredThread::RegisteredThread(std::string name, std::function<void(std::stop_token)> body,
                                   ThreadPriority priority)
    : name_(std::move(name))
    , state_(std::make_shared<State>())
{
    if (MainQueue::isQuitting())
        state_->stop.request_stop();
    thread_ = std::thread([state = state_, name = name_, body = std::move(body), priority]() mutable {
        // The system name shows in debuggers and `top -H`; it is limited to 15 bytes.
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        applyPriority(priority);
        try {
            body(state->stop.get_token());
        } catch (const std::exception& e) {
            qCWarning(lcPlatform, "thread [%s] ended with an exception: [%s]", name.c_str(), e.what());
        } catch (...) {
            qCWarning(lcPlatform, "thread [%s] ended with an unknown exception", name.c_str());
        }
        // The body's captures go before anyone learns that the thread has finished.
        body = nullptr;
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
        }
        state->finishedChanged.notify_all();
        MainQueue::wake();
    });
    id_ = thread_.get_id();
}

RegisteredThread::~RegisteredThread()
{
    if (!thread_.joinable())
        return;
    requestStop();
    if (isCurrentThread()) {
        thread_.detach();
        return;
    }
    join();
}

void RegisteredThread::requestStop() { state_->stop.request_stop(); }

bool RegisteredThread::stopRequested() const { return state_->stop.stop_requested(); }

std::stop_token RegisteredThread::stopToken() const { return state_->stop.get_token(); }

bool RegisteredThread::finished() const
{
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

bool RegisteredThread::isCurrentThread() const { return std::this_thread::get_id() == id_; }

bool RegisteredThread::join(std::optional<std::chrono::milliseconds> timeout)
{
    if (isCurrentThread())
        return false;
    bool done;
    if (MainQueue::isMainThread()) {
        done = MainQueue::waitServing([this] { return finished(); }, timeout);
    } else {
        std::unique_lock lock(state_->mutex);
        auto isFinished = [this] { return state_->finished; };
        if (timeout)
            done = state_->finishedChanged.wait_for(lock, *timeout, isFinished);
        else {
            state_->finishedChanged.wait(lock, isFinished);
            done = true;
        }
    }
    if (!done)
        return false;
    joinFinished();
    return true;
}

void RegisteredThread::joinFinished()
{
    {
        std::lock_guard lock(joinMutex_);
        if (!thread_.joinable())
            return;
        thread_.join();
    }
    ThreadRegistry::shared().remove(this);
}

} // namespace marlix
