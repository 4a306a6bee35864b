#pragma once
// Notifications posted later, on the event loop of one thread (the main thread for the
// default queue), through a NotificationCenter.
//
// PostingStyle::asap posts on the next turn of the loop, after the code running now has
// returned; PostingStyle::whenIdle posts once the loop has nothing else to do (it is about
// to wait for events), or at the latest about 20 ms later while the loop keeps busy without
// waiting; PostingStyle::now posts at once, on the calling thread. Before a notification is
// queued, pending ones that match it under the coalescing mask (same name, same sender, or
// both) are removed, so one notification stands for a burst and carries the latest object.
// enqueue() may be called from any thread.

#include "platform/NotificationCenter.h"

#include <deque>
#include <memory>
#include <mutex>

class QObject;
class QTimer;

namespace marlix {

enum class PostingStyle { now, asap, whenIdle };

enum class Coalescing : unsigned { none = 0, onName = 1, onSender = 2 };

constexpr Coalescing operator|(Coalescing a, Coalescing b)
{
    return static_cast<Coalescing>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool operator&(Coalescing a, Coalescing b)
{
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

class NotificationQueue {
public:
    // The main thread's queue, posting through the default centre.
    static NotificationQueue& defaultQueue();

    // A queue posting through `center` on the calling thread's event loop.
    explicit NotificationQueue(NotificationCenter& center = NotificationCenter::defaultCenter());
    // Pending notifications are dropped. Destroy it on the thread that created it.
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    void enqueue(const Notification& notification, PostingStyle style,
        Coalescing coalesce = Coalescing::onName | Coalescing::onSender);

    // Removes the pending notifications that match `like` under `match`
    // (Coalescing::none matches nothing).
    void dequeueNotifications(const Notification& like, Coalescing match);

private:
    struct Private;
    NotificationQueue(NotificationCenter& center, bool mainThread);

    std::unique_ptr<Private> d;
};

} // namespace marlix
