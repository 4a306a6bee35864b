#include "platform/ThreadRegistry.h"

#include <algorithm>

namespace marlix {

ThreadRegistry& ThreadRegistry::shared()
{
    static auto* registry = new ThreadRegistry;
    return *registry;
}

std::shared_ptr<RegisteredThread> ThreadRegistry::start(std::string name,
    std::function<void(std::stop_token)> body, ThreadPriority priority)
{
    // Threads whose body returned and whose owner let go are joined now (at once: they have
    // finished), so short-lived threads do not pile up until the quit. The main queue is not
    // served meanwhile: a caller may start a thread under a lock of its own, and a queued task
    // that takes the same lock would wait on its own thread for ever (the engine's start, under
    // its lock, served the library's read, whose reload of the chart list asked for that lock).
    std::vector<std::shared_ptr<RegisteredThread>> done;
    {
        std::lock_guard lock(mutex_);
        for (const auto& thread : threads_)
            if (thread.use_count() == 1 && thread->finished())
                done.push_back(thread);
    }
    for (const auto& thread : done)
        thread->joinFinished();

    std::shared_ptr<RegisteredThread> thread(new RegisteredThread(std::move(name), std::move(body), priority));
    std::lock_guard lock(mutex_);
    threads_.push_back(thread);
    return thread;
}

std::vector<std::string> ThreadRegistry::liveThreads() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(threads_.size());
    for (const auto& thread : threads_)
        names.push_back(thread->name());
    return names;
}

bool ThreadRegistry::stopAll(std::optional<std::chrono::milliseconds> timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        std::vector<std::shared_ptr<RegisteredThread>> threads;
        {
            std::lock_guard lock(mutex_);
            for (const auto& thread : threads_)
                if (!thread->isCurrentThread())
                    threads.push_back(thread);
        }
        if (threads.empty())
            return true;
        // All are told first, so they wind down together rather than one after the other.
        for (const auto& thread : threads)
            thread->requestStop();
        for (const auto& thread : threads) {
            std::optional<std::chrono::milliseconds> left;
            if (timeout)
                left = std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!thread->join(left))
                return false;
        }
    }
}

void ThreadRegistry::remove(const RegisteredThread* thread)
{
    std::shared_ptr<RegisteredThread> removed;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(threads_.begin(), threads_.end(),
            [thread](const auto& entry) { return entry.get() == thread; });
        if (it == threads_.end())
            return;
        removed = std::move(*it);
        threads_.erase(it);
    }
    // `removed` may be the last reference: it is released here, outside the lock.
}

} // namespace marlix
