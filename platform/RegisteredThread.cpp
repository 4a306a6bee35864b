#include "platform/RegisteredThread.h"

#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "platform/Log.h"

#include <exception>
#include <pthread.h>

namespace marlix {

RegisteredThread::RegisteredThread(std::string name, std::function<void(std::stop_token)> body)
    : m_name(std::move(name))
    , m_state(std::make_shared<State>())
{
    if (MainQueue::isQuitting())
        m_state->stop.request_stop();
    m_thread = std::thread([state = m_state, name = m_name, body = std::move(body)]() mutable {
        // The system name shows in debuggers and `top -H`; it is limited to 15 bytes.
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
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
    m_id = m_thread.get_id();
}

RegisteredThread::~RegisteredThread()
{
    if (!m_thread.joinable())
        return;
    requestStop();
    if (isCurrentThread()) {
        m_thread.detach();
        return;
    }
    join();
}

void RegisteredThread::requestStop() { m_state->stop.request_stop(); }

bool RegisteredThread::stopRequested() const { return m_state->stop.stop_requested(); }

std::stop_token RegisteredThread::stopToken() const { return m_state->stop.get_token(); }

bool RegisteredThread::finished() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

bool RegisteredThread::isCurrentThread() const { return std::this_thread::get_id() == m_id; }

bool RegisteredThread::join(std::optional<std::chrono::milliseconds> timeout)
{
    if (isCurrentThread())
        return false;
    bool done;
    if (MainQueue::isMainThread()) {
        done = MainQueue::waitServing([this] { return finished(); }, timeout);
    } else {
        std::unique_lock lock(m_state->mutex);
        auto isFinished = [this] { return m_state->finished; };
        if (timeout)
            done = m_state->finishedChanged.wait_for(lock, *timeout, isFinished);
        else {
            m_state->finishedChanged.wait(lock, isFinished);
            done = true;
        }
    }
    if (!done)
        return false;
    {
        std::lock_guard lock(m_joinMutex);
        if (!m_thread.joinable())
            return true;
        m_thread.join();
    }
    ThreadRegistry::shared().remove(this);
    return true;
}

} // namespace marlix
