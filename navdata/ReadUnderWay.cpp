/*
 * Lets the main thread wait for a background read or stop it, holding callbacks until the read is
 * taken in. While thread_ is set, callbacks queue in waiting_; once the report has moved it out,
 * new ones run at once.
 */
#include "navdata/ReadUnderWay.h"

#include "platform/MainQueue.h"
#include "platform/RegisteredThread.h"

#include <utility>

namespace marlix {

ReadUnderWay::~ReadUnderWay() { stopAndJoin(); }

bool ReadUnderWay::stopRequested() const { return thread_ && thread_->stopRequested(); }

bool ReadUnderWay::awaitReport()
{
    if (!thread_)
        return false;
    // The report is queued before the thread ends: joined, it has run or waits in the queue.
    const std::shared_ptr<RegisteredThread> thread = thread_;
    thread->join();
    MainQueue::drain();
    // The report run by the drain takes the handle out of thread_, so an empty one means the read
    // was taken in.
    if (!thread_)
        return false;
    thread_.reset();
    waiting_.clear();
    return true;
}

void ReadUnderWay::stop()
{
    if (thread_)
        thread_->requestStop();
}

void ReadUnderWay::stopAndJoin()
{
    if (!thread_)
        return;
    thread_->requestStop();
    thread_->join();
}

void ReadUnderWay::whenRead(std::function<void()> then)
{
    if (!then)
        return;
    if (thread_)
        waiting_.push_back(std::move(then));
    else
        then();
}

void ReadUnderWay::runWaiting(const std::weak_ptr<int>& alive)
{
    // Emptied before the loop, so a callback may queue new ones.
    const std::vector<std::function<void()>> waiting = std::exchange(waiting_, {});
    for (const auto& then : waiting)
        if (!alive.expired())
            then();
}

} // namespace marlix
