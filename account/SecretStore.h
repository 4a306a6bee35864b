#pragma once
// The backend's secrets on this machine: the client API key, the REST API key and the
// customer object id of the linked account. They live only in the desktop's secret store
// (the Secret Service through libsecret), never in the settings file or the object store, and
// there is no plain-text fallback: without a secret service they are simply not there.
//
// Items are filed under the schema "app.marlix.Backend" with the attribute "marlix-secret"
// naming the item, so a key can be provisioned from a shell:
//     secret-tool store --label="Marlix backend client API key" marlix-secret clientApiKey
//     secret-tool lookup marlix-secret restApiKey
//
// One seam: the composition root installs the libsecret store (`setShared`); tests install a
// `MemorySecretStore`. The libsecret calls block on D-Bus, for as long as its time-outs when no
// secret service answers: the shared store by default is the libsecret store behind a
// `PrefetchedSecretStore`, which asks it once per start off the main thread and answers from
// what it read (nothing, "not linked", until the answer is in).
//
// Any thread.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace marlix {

class SecretStore {
public:
    // The names of the items.
    static constexpr const char* kClientApiKey = "clientApiKey";
    static constexpr const char* kRestApiKey = "restApiKey";
    static constexpr const char* kCustomerObjectId = "customerObjectId";

    virtual ~SecretStore() = default;

    // The item's value; none when it is missing or the store cannot be reached (`error` says
    // why, when given, for the latter).
    virtual std::optional<QString> read(const QString& name, QString* error = nullptr) = 0;
    // Stores or replaces the item; false with `error` said when the store refused.
    virtual bool write(const QString& name, const QString& value, QString* error = nullptr) = 0;
    // Removes the item (nothing when it is missing); false with `error` when the store refused.
    virtual bool remove(const QString& name, QString* error = nullptr) = 0;
    // Cuts short the reads in progress on other threads (they fail with `error` said); a store
    // that never waits ignores it.
    virtual void cancel() {}
    // Runs `fn` on the main thread once the store can answer read() with what it holds (at
    // once, before returning, for a store that always can).
    virtual void whenAnswered(std::function<void()> fn) { fn(); }

    // The store every account operation uses: the installed one, else the libsecret store.
    static std::shared_ptr<SecretStore> shared();
    static void setShared(std::shared_ptr<SecretStore> store);

    // The Secret Service through libsecret.
    static std::shared_ptr<SecretStore> makeLibsecret();
};

// Secrets kept in this process only (tests).
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& name, QString* error = nullptr) override;
    bool write(const QString& name, const QString& value, QString* error = nullptr) override;
    bool remove(const QString& name, QString* error = nullptr) override;

private:
    std::mutex mutex_;
    std::map<QString, QString> items_;
};

} // namespace marlix
