/*
 * Delivers each notification to its matching observers on the posting thread, and lets a token
 * withdraw its observer even while posts run. addObserver shares one Observer between the registry
 * and the token. post copies the matches under the registry's lock, then calls them with no lock
 * held, noting its thread in running. reset unlists the observer, clears active and waits for
 * other threads to leave. The registry's lock and an observer's are not held together, so they
 * need no order.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainQueue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace marlix {

struct ObserverToken::Observer {
    QString name;
    const void* sender = nullptr;
    NotificationCenter::Handler handler;

    // Guards active and running. name and sender are set before the observer is registered, so
    // matches reads them without it.
    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    // The threads inside `handler` right now (a thread twice when a post nests).
    std::vector<std::thread::id> running;

    bool matches(const Notification& n) const
    {
        return (name.isEmpty() || name == n.name) && (!sender || sender == n.sender);
    }
};

struct ObserverToken::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
};

ObserverToken::ObserverToken(std::shared_ptr<Observer> observer, std::weak_ptr<Registry> registry)
    : observer_(std::move(observer))
    , registry_(std::move(registry))
{
}

ObserverToken::~ObserverToken() { reset(); }

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : observer_(std::move(other.observer_))
    , registry_(std::move(other.registry_))
{
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // A self-assignment would otherwise unregister the observer. Overwriting observer_ without
    // reset would leave the old one in the registry, still called.
    if (this != &other) {
        reset();
        observer_ = std::move(other.observer_);
        registry_ = std::move(other.registry_);
    }
    return *this;
}

bool ObserverToken::isActive() const { return observer_ != nullptr; }

void ObserverToken::reset()
{
    // Emptied first, so a second reset or the destructor of a moved-from token returns early.
    std::shared_ptr<Observer> observer = std::move(observer_);
    if (!observer)
        return;
    if (auto registry = registry_.lock()) {
        std::lock_guard lock(registry->mutex);
        auto& list = registry->observers;
        list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    }
    registry_.reset();

    const auto self = std::this_thread::get_id();
    // Needs the observer's mutex held. This thread's own calls don't count, or a handler dropping
    // its own token would wait for itself.
    auto othersRunning = [&] {
        return std::any_of(observer->running.begin(), observer->running.end(),
            [&](std::thread::id id) { return id != self; });
    };
    // Declared outside the locked block, so the captures are destroyed after the mutex is
    // released.
    NotificationCenter::Handler handler;
    {
        std::unique_lock lock(observer->mutex);
        // Cleared before waiting: post checks it under this mutex before joining running, so no
        // new call gets in, even while the lock is dropped below.
        observer->active = false;
        if (othersRunning()) {
            if (MainQueue::isMainThread()) {
                // A handler on a worker may be waiting in MainQueue::sync for this thread.
                lock.unlock();
                MainQueue::waitServing([&] {
                    std::lock_guard relock(observer->mutex);
                    return !othersRunning();
                });
                lock.lock();
            } else {
                observer->idle.wait(lock, [&] { return !othersRunning(); });
            }
        }
        // Its captures go now, unless this very thread is inside it.
        if (observer->running.empty())
            handler = std::move(observer->handler);
    }
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never deleted, so it still works for tokens and posts during static destruction.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter()
    : registry_(std::make_shared<ObserverToken::Registry>())
{
}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler)
{
    if (!handler)
        return {};
    auto observer = std::make_shared<ObserverToken::Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->handler = std::move(handler);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->observers.push_back(observer);
    }
    return ObserverToken(std::move(observer), registry_);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const void* sender,
    const QVariantMap& userInfo)
{
    post(Notification{name, object, sender, userInfo});
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<ObserverToken::Observer>> targets;
    {
        // The copy lets handlers add or remove observers during the calls; one added now first
        // hears the next post.
        std::lock_guard lock(registry_->mutex);
        for (const auto& observer : registry_->observers)
            if (observer->matches(notification))
                targets.push_back(observer);
    }
    const auto self = std::this_thread::get_id();
    for (const auto& observer : targets) {
        {
            std::lock_guard lock(observer->mutex);
            // Removed since the copy was made, perhaps by an earlier handler of this same post.
            if (!observer->active)
                continue;
            observer->running.push_back(self);
        }
        // Leaves the running list also when the handler throws.
        struct Leave {
            ObserverToken::Observer& observer;
            std::thread::id self;
            ~Leave()
            {
                bool waited;
                {
                    std::lock_guard lock(observer.mutex);
                    auto& running = observer.running;
                    // Erases one entry only: a thread nested twice must stay listed until its
                    // outer call ends.
                    running.erase(std::find(running.begin(), running.end(), self));
                    waited = !observer.active;
                }
                // A worker's reset waits on idle, the main thread's in waitServing, so both are
                // signalled.
                if (waited) {
                    observer.idle.notify_all();
                    MainQueue::wake();
                }
            }
        } leave{*observer, self};
        observer->handler(notification);
    }
}

} // namespace marlix
