#pragma once
// The backend's secrets as this start read them: the customer object id and the two API keys
// are asked of the real store once, on a thread of their own ("Secret store"), and every read
// after that is answered from that reading. A secret service that is missing, locked or slow
// (D-Bus waits 25 s per call for a name that never answers) so never holds up a window: until
// the answer is in, a read finds nothing (the account is "not linked") and whenAnswered()
// queues the work that needs the keys. After `timeout` the reading is cut short (the store's
// cancel()) and what it did not read counts as missing; quitting cuts it short as well.
//
// A write or a removal goes through to the real store at once (the caller is told the
// outcome) and is what later reads see, also when the start-up reading ends after it.
//
// Any thread; whenAnswered() callbacks run on the main thread.

#include "account/SecretStore.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace marlix {

class RegisteredThread;

class PrefetchedSecretStore : public SecretStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout { 5000 };

    explicit PrefetchedSecretStore(std::shared_ptr<SecretStore> store,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);
    // Stops the reading (cancelling the store's call) and joins its thread.
    ~PrefetchedSecretStore() override;
    PrefetchedSecretStore(const PrefetchedSecretStore&) = delete;
    PrefetchedSecretStore& operator=(const PrefetchedSecretStore&) = delete;

    // Starts the one reading (later calls: nothing). read() and whenAnswered() start it too.
    void prefetch();
    // The reading has ended (with values, without, or cut short).
    bool answered() const;

    // Before the answer: none, with `error` saying so. After it: what was read or written.
    // A name other than the three goes to the real store.
    std::optional<QString> read(const QString& name, QString* error = nullptr) override;
    bool write(const QString& name, const QString& value, QString* error = nullptr) override;
    bool remove(const QString& name, QString* error = nullptr) override;
    void cancel() override;
    void whenAnswered(std::function<void()> fn) override;

private:
    struct State {
        mutable std::mutex mutex;
        bool started = false;
        bool answered = false;
        bool timedOut = false;
        std::map<QString, std::optional<QString>> values;
        std::set<QString> changed; // written or removed here: the reading does not overwrite them
        QString error;             // why the reading failed, when it did
        std::vector<std::function<void()>> waiting;
    };
    static void finish(State& state, std::map<QString, std::optional<QString>> read, QString error);

    std::shared_ptr<SecretStore> store_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<State> state_;
    std::mutex threadMutex_;
    std::shared_ptr<RegisteredThread> thread_;
};

} // namespace marlix
