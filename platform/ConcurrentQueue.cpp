#include "platform/ConcurrentQueue.h"

#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "platform/Log.h"

#include <algorithm>

namespace marlix {

ConcurrentQueue::ConcurrentQueue(std::string name, int threads)
    : m_name(std::move(name))
    , m_state(std::make_shared<State>())
{
    threads = std::max(threads, 1);
    for (int i = 1; i <= threads; ++i) {
        m_threads.push_back(ThreadRegistry::shared().start(m_name + "-" + std::to_string(i),
            [state = m_state, name = m_name](std::stop_token stop) { run(state, name, std::move(stop)); }));
    }
}

ConcurrentQueue::~ConcurrentQueue() { stop(); }

void ConcurrentQueue::run(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, stop, [&] { return !state->tasks.empty() || state->stopping; });
            if (stop.stop_requested() && !state->stopping) {
                // One worker asked to stop (the quit path asks each) stops the whole pool.
                state->stopping = true;
                state->changed.notify_all();
            }
            if (state->tasks.empty()) {
                if (state->stopping)
                    return;
                continue;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            ++state->running;
        }
        try {
            task();
        } catch (const std::exception& e) {
            qCWarning(lcPlatform, "a task on queue [%s] threw: [%s]", name.c_str(), e.what());
        } catch (...) {
            qCWarning(lcPlatform, "a task on queue [%s] threw", name.c_str());
        }
        task = nullptr;
        bool idle;
        {
            std::lock_guard lock(state->mutex);
            --state->running;
            idle = state->running == 0 && state->tasks.empty();
        }
        if (idle) {
            state->idle.notify_all();
            MainQueue::wake();
        }
    }
}

bool ConcurrentQueue::async(std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return false;
        m_state->tasks.push_back(std::move(task));
    }
    m_state->changed.notify_one();
    return true;
}

bool ConcurrentQueue::waitForAll(std::optional<std::chrono::milliseconds> timeout)
{
    if (isWorker())
        return false;
    auto allDone = [this] { return m_state->running == 0 && m_state->tasks.empty(); };
    if (MainQueue::isMainThread()) {
        return MainQueue::waitServing([&] {
            std::lock_guard lock(m_state->mutex);
            return allDone();
        }, timeout);
    }
    std::unique_lock lock(m_state->mutex);
    if (timeout)
        return m_state->idle.wait_for(lock, *timeout, allDone);
    m_state->idle.wait(lock, allDone);
    return true;
}

void ConcurrentQueue::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->changed.notify_all();
    for (const auto& thread : m_threads) {
        thread->requestStop();
        if (!thread->isCurrentThread())
            thread->join();
    }
}

bool ConcurrentQueue::stopRequested() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopping;
}

bool ConcurrentQueue::isWorker() const
{
    return std::any_of(m_threads.begin(), m_threads.end(), [](const auto& t) { return t->isCurrentThread(); });
}

} // namespace marlix
