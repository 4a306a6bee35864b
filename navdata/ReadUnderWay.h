#pragma once
// A list's saved file read on a thread of its own at start, as the track and waypoint lists do
// it, and what waits on the main thread for the read to be taken in.
//
// The thread hands what it read to the main thread with MainQueue::async, before it ends; the
// list takes it in there and drops its handle (`taken`). A read the quit path stopped hands
// nothing over. Main thread only.

#include <functional>
#include <memory>
#include <vector>

namespace marlix {

class RegisteredThread;

class ReadUnderWay {
public:
    ReadUnderWay() = default;
    // Stops and joins a read still under way (the owner's report then finds it gone).
    ~ReadUnderWay();
    ReadUnderWay(const ReadUnderWay&) = delete;
    ReadUnderWay& operator=(const ReadUnderWay&) = delete;

    bool active() const { return thread_ != nullptr; }
    bool stopRequested() const;
    void start(std::shared_ptr<RegisteredThread> thread) { thread_ = std::move(thread); }
    // The read's report: the handle leaves the list (released once the report is done with it).
    std::shared_ptr<RegisteredThread> taken() { return std::move(thread_); }

    // Waits for the thread (serving the main queue meanwhile), then runs its queued report. True
    // when the read is still active after that: it was stopped and reported nothing; it is then
    // dropped, with what waited for it.
    bool awaitReport();
    void stop();
    void stopAndJoin();

    // Runs `then` once the read is taken in (at once when none is under way), in the order asked.
    void whenRead(std::function<void()> then);
    bool hasWaiting() const { return !waiting_.empty(); }
    // Runs what waited, in order, while `alive` holds (a step may drop the list).
    void runWaiting(const std::weak_ptr<int>& alive);

private:
    std::shared_ptr<RegisteredThread> thread_;
    std::vector<std::function<void()>> waiting_;
};

} // namespace marlix
