/*
 * Holds notifications back in two lists and posts them through the centre from the event loop of
 * context's thread. enqueue changes the lists and flags on the calling thread, then queues a call
 * to context only when none is outstanding. asap entries go out in flushAsap; idle ones in
 * flushIdle, started by the dispatcher's aboutToBlock signal or by the fallback timer. Each flush
 * takes its whole list under the mutex and posts after releasing it, so handlers may enqueue
 * again.
 */
#include "platform/NotificationQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace marlix {

namespace {

bool coalesces(const Notification& pending, const Notification& incoming, Coalescing mask)
{
    // With no bits set both tests below would be skipped and everything would match.
    if (!(mask & (Coalescing::onName | Coalescing::onSender)))
        return false;
    if ((mask & Coalescing::onName) && pending.name != incoming.name)
        return false;
    if ((mask & Coalescing::onSender) && pending.sender != incoming.sender)
        return false;
    return true;
}

// A loop that never waits (it spins processEvents) never reports being idle: idle
// notifications then go out after this much.
constexpr int idleFallbackMs = 20;

} // namespace

struct NotificationQueue::Private {
    // Kept by reference: the centre must outlive the queue.
    NotificationCenter& center;
    // Lives on the queue's thread: queued calls and the timer run there.
    QObject* context = nullptr;
    // Made in armIdle as a child of context, so it belongs to the queue's thread.
    QTimer* fallback = nullptr;
    QMetaObject::Connection aboutToBlock;

    // Guards both lists and the three flags below; not held while the centre posts.
    std::mutex mutex;
    std::deque<Notification> asap;
    std::deque<Notification> idle;
    bool asapPosted = false;
    // Set from the first idle entry until flushIdle takes the list; idleFlushPosted covers the
    // shorter time in which the loop has already queued that flush.
    bool idleArmed = false;
    bool idleFlushPosted = false;

    explicit Private(NotificationCenter& c)
        : center(c)
    {
    }

    // The caller holds the mutex. Both lists are searched, so an asap entry also replaces a
    // matching idle one.
    void removeMatching(const Notification& like, Coalescing mask)
    {
        auto drop = [&](std::deque<Notification>& list) {
            list.erase(std::remove_if(list.begin(), list.end(),
                           [&](const Notification& n) { return coalesces(n, like, mask); }),
                list.end());
        };
        drop(asap);
        drop(idle);
    }

    void flushAsap()
    {
        std::deque<Notification> batch;
        {
            // Flag and list change under one lock, so an entry added later queues a new flush. A
            // handler that enqueues asap again is served on a later turn instead of looping here.
            std::lock_guard lock(mutex);
            asapPosted = false;
            batch.swap(asap);
        }
        for (const Notification& n : batch)
            center.post(n);
    }

    void flushIdle()
    {
        if (fallback)
            fallback->stop();
        // What was due sooner goes first.
        flushAsap();
        std::deque<Notification> batch;
        {
            std::lock_guard lock(mutex);
            idleArmed = false;
            idleFlushPosted = false;
            batch.swap(idle);
        }
        for (const Notification& n : batch)
            center.post(n);
    }

    // On the queue's thread.
    void armIdle()
    {
        if (!aboutToBlock) {
            // Without a dispatcher the timer alone triggers the flush, and the next armIdle tries
            // to connect again.
            if (auto* dispatcher = QAbstractEventDispatcher::instance(context->thread()))
                aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                    context, [this] { loopAboutToBlock(); });
        }
        if (!fallback) {
            fallback = new QTimer(context);
            fallback->setSingleShot(true);
            QObject::connect(fallback, &QTimer::timeout, context, [this] { flushIdle(); });
        }
        bool pending;
        {
            // An earlier flush may have taken the entries before this queued call ran; then no
            // timer is needed.
            std::lock_guard lock(mutex);
            pending = idleArmed && !idleFlushPosted;
        }
        if (pending && !fallback->isActive())
            fallback->start(idleFallbackMs);
    }

    void loopAboutToBlock()
    {
        // Posting from inside the dispatcher is avoided: the flush runs as the loop's next event.
        {
            std::lock_guard lock(mutex);
            // The list can be empty while armed, after dequeueNotifications; the timer's flush
            // then clears idleArmed.
            if (!idleArmed || idleFlushPosted || idle.empty())
                return;
            idleFlushPosted = true;
        }
        QMetaObject::invokeMethod(context, [this] { flushIdle(); }, Qt::QueuedConnection);
    }
};

NotificationQueue& NotificationQueue::defaultQueue()
{
    static auto* queue = new NotificationQueue(NotificationCenter::defaultCenter(), true);
    return *queue;
}

NotificationQueue::NotificationQueue(NotificationCenter& center)
    : NotificationQueue(center, false)
{
}

NotificationQueue::NotificationQueue(NotificationCenter& center, bool mainThread)
    : d(std::make_unique<Private>(center))
{
    // Moved, if need be, before any call is queued to it. Without a QCoreApplication it stays on
    // the calling thread.
    d->context = new QObject;
    // The default queue may first be asked for on a worker; it still serves the main loop.
    if (mainThread && QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        d->context->moveToThread(QCoreApplication::instance()->thread());
}

NotificationQueue::~NotificationQueue()
{
    // The queued calls and slots hold a bare pointer to Private, so context must go before d does.
    QObject::disconnect(d->aboutToBlock);
    // Takes the timer and the queued calls aimed at it along.
    delete d->context;
}

void NotificationQueue::enqueue(const Notification& notification, PostingStyle style, Coalescing coalesce)
{
    bool postAsap = false;
    bool armIdle = false;
    {
        std::lock_guard lock(d->mutex);
        // Done for every style: a post made now also cancels matching entries still waiting.
        d->removeMatching(notification, coalesce);
        switch (style) {
        case PostingStyle::now:
            break;
        case PostingStyle::asap:
            d->asap.push_back(notification);
            // Three asap entries in a burst queue one flush: the first finds the flag clear, the
            // other two find it set.
            postAsap = !d->asapPosted;
            d->asapPosted = true;
            break;
        case PostingStyle::whenIdle:
            d->idle.push_back(notification);
            armIdle = !d->idleArmed;
            d->idleArmed = true;
            break;
        }
    }
    // Posted after the lock is released, since a handler may call enqueue and the mutex is not
    // recursive.
    if (style == PostingStyle::now) {
        d->center.post(notification);
        return;
    }
    Private* p = d.get();
    if (postAsap)
        QMetaObject::invokeMethod(p->context, [p] { p->flushAsap(); }, Qt::QueuedConnection);
    if (armIdle)
        QMetaObject::invokeMethod(p->context, [p] { p->armIdle(); }, Qt::QueuedConnection);
}

void NotificationQueue::dequeueNotifications(const Notification& like, Coalescing match)
{
    // The flags stay set: a flush already on its way finds less, or nothing, to post. Entries a
    // flush has already taken can't be withdrawn.
    std::lock_guard lock(d->mutex);
    d->removeMatching(like, match);
}

} // namespace marlix
