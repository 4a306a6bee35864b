#include "platform/MainHandOff.h"

#include "platform/MainQueue.h"

namespace marlix {

MainHandOff::MainHandOff(std::size_t limit)
    : limit_(limit == 0 ? 1 : limit)
    , pending_(std::make_shared<std::atomic<std::size_t>>(0))
{
}

void MainHandOff::post(std::function<void()> task)
{
    if (!task)
        return;
    if (MainQueue::isMainThread()) {
        task();
        return;
    }
    // The bound: an empty hop waits until the main thread has run what came before it (or the
    // program quits, which also ends the wait).
    if (pending_->load() >= limit_)
        (void)MainQueue::sync([] {});
    pending_->fetch_add(1);
    MainQueue::async([pending = pending_, task = std::move(task)] {
        pending->fetch_sub(1);
        if (!MainQueue::isQuitting())
            task();
    });
}

} // namespace marlix
