/*
 * Answers reads of three fixed names from a cache that a background thread fills once. prefetch()
 * starts that thread, finish() merges its result into the shared State and releases the queued
 * callbacks, and a main-queue timer asks a reading that takes too long to stop. write() and
 * remove() go to the wrapped store first and then mark the name as changed, so the merge leaves it
 * alone. The State's mutex guards the cache and its flags, while threadMutex_ guards the thread
 * handle.
 */
#include "account/PrefetchedSecretStore.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <stop_token>

namespace marlix {

namespace {

const std::vector<QString>& names()
{
    static const std::vector<QString> kNames {
        QString::fromLatin1(SecretStore::kCustomerObjectId),
        QString::fromLatin1(SecretStore::kClientApiKey),
        QString::fromLatin1(SecretStore::kRestApiKey),
    };
    return kNames;
}

bool isPrefetched(const QString& name)
{
    for (const QString& n : names())
        if (n == name)
            return true;
    return false;
}

} // namespace

PrefetchedSecretStore::PrefetchedSecretStore(std::shared_ptr<SecretStore> store, std::chrono::milliseconds timeout)
    : store_(std::move(store))
    , timeout_(timeout)
    , state_(std::make_shared<State>())
{
}

PrefetchedSecretStore::~PrefetchedSecretStore()
{
    std::shared_ptr<RegisteredThread> thread;
    {
        std::lock_guard lock(threadMutex_);
        // The handle is taken out under the lock but joined outside it, so a concurrent cancel()
        // is not held up for the length of the join.
        thread = std::exchange(thread_, nullptr);
    }
    if (thread) {
        thread->requestStop();
        thread->join();
    }
}

void PrefetchedSecretStore::prefetch()
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started)
            return;
        // Set in the same locked section as the test, so two callers arriving together cannot
        // start two readings.
        state_->started = true;
    }
    std::lock_guard threadLock(threadMutex_);
    // The thread holds its own references to the store and the State and does not capture this
    // object; finish() is static for the same use.
    thread_ = ThreadRegistry::shared().start("Secret store", [store = store_, state = state_](std::stop_token stop) {
        // A stop (time-out or quit) cuts the store's call short rather than waiting it out.
        std::stop_callback cut(stop, [store] { store->cancel(); });
        std::map<QString, std::optional<QString>> read;
        QString error;
        for (const QString& name : names()) {
            if (stop.stop_requested())
                break;
            QString why;
            read[name] = store->read(name, &why);
            // The first failure is the one reported; later names are still tried.
            if (!why.isEmpty() && error.isEmpty())
                error = why;
        }
        {
            std::lock_guard lock(state->mutex);
            // On a time-out this replaces whatever error the cancelled call gave.
            if (state->timedOut)
                error = QStringLiteral("no answer in time");
        }
        finish(*state, std::move(read), std::move(error));
    });
    std::weak_ptr<RegisteredThread> thread = thread_;
    // Once the answer is in, the finished thread is joined (it leaves the registry).
    const auto join = [thread] {
        if (const auto finished = thread.lock())
            finished->join();
    };
    {
        std::lock_guard lock(state_->mutex);
        // finish() sets answered and empties waiting under this same lock, so the join is either
        // posted here or found in the queue there, and cannot be lost between the two.
        if (state_->answered)
            MainQueue::async(join);
        else
            state_->waiting.push_back(join);
    }
    MainQueue::after(timeout_, [thread, state = state_] {
        const auto running = thread.lock();
        if (!running)
            return;
        {
            std::lock_guard lock(state->mutex);
            if (state->answered)
                return;
            // Set before the stop is requested, so the reading thread finds the flag when it
            // chooses its error text.
            state->timedOut = true;
        }
        running->requestStop();
    });
}

void PrefetchedSecretStore::finish(State& state, std::map<QString, std::optional<QString>> read, QString error)
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(state.mutex);
        // A name written or removed while the reading ran has a newer value in the cache than the
        // one read, so the read one is dropped.
        for (auto& [name, value] : read)
            if (!state.changed.count(name))
                state.values[name] = std::move(value);
        state.answered = true;
        state.error = std::move(error);
        waiting = std::exchange(state.waiting, {});
    }
    // Posted after the lock is released, from a list that finish() alone now holds.
    for (auto& fn : waiting)
        MainQueue::async(std::move(fn));
}

bool PrefetchedSecretStore::answered() const
{
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

std::optional<QString> PrefetchedSecretStore::read(const QString& name, QString* error)
{
    if (!isPrefetched(name))
        return store_->read(name, error);
    prefetch();
    std::lock_guard lock(state_->mutex);
    // A changed name is answered from the cache even before the reading ends, so a value just
    // written can be read back at once.
    const bool changed = state_->changed.count(name) != 0;
    if (!state_->answered && !changed) {
        if (error)
            *error = QStringLiteral("the secret store has not answered yet");
        return std::nullopt;
    }
    const auto it = state_->values.find(name);
    if (it != state_->values.end() && it->second)
        return it->second;
    // A name removed here is known to be absent, so finding nothing is not reported as a failure
    // of the reading.
    if (error && !changed)
        *error = state_->error;
    return std::nullopt;
}

bool PrefetchedSecretStore::write(const QString& name, const QString& value, QString* error)
{
    if (!store_->write(name, value, error))
        return false;
    std::lock_guard lock(state_->mutex);
    state_->values[name] = value;
    state_->changed.insert(name);
    return true;
}

bool PrefetchedSecretStore::remove(const QString& name, QString* error)
{
    if (!store_->remove(name, error))
        return false;
    std::lock_guard lock(state_->mutex);
    state_->values[name] = std::nullopt;
    state_->changed.insert(name);
    return true;
}

void PrefetchedSecretStore::cancel()
{
    std::lock_guard lock(threadMutex_);
    if (thread_)
        thread_->requestStop();
}

void PrefetchedSecretStore::whenAnswered(std::function<void()> fn)
{
    if (!fn)
        return;
    prefetch();
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->answered) {
            state_->waiting.push_back(std::move(fn));
            return;
        }
    }
    // On the main thread fn runs inside this call, before whenAnswered() returns. The lock is
    // already released, so fn may read from this store without a deadlock.
    if (MainQueue::isMainThread())
        fn();
    else
        MainQueue::async(std::move(fn));
}

} // namespace marlix
