/*
 * Keeps named secrets in the desktop's secret service through libsecret, and offers one
 * process-wide store plus an in-memory one. shared() builds its store on first use, a
 * PrefetchedSecretStore around a LibsecretStore, and setShared() swaps in another under the same
 * mutex. The schema and the "marlix-secret" attribute together identify an item, so read, write
 * and remove reach the same one by name.
 */
#include "account/SecretStore.h"

#include "account/PrefetchedSecretStore.h"

#include <libsecret/secret.h>

#include <utility>

namespace marlix {

namespace {

const SecretSchema* schema()
{
    // With SECRET_SCHEMA_NONE the schema's name takes part in the match, so changing it or the
    // attribute's name would leave items already stored unfound. The null name ends the attribute
    // list.
    static const SecretSchema kSchema = {
        "app.marlix.Backend",
        SECRET_SCHEMA_NONE,
        {
            {"marlix-secret", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &kSchema;
}

// Takes ownership of the error: the message is copied before the error is freed. Null is accepted
// because write() can get a false result without an error set.
QString takeError(GError* error)
{
    QString text = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

// The text a keyring tool shows for the item. Lookups do not use it, so rewording it loses no
// stored secret.
QString label(const QString& name)
{
    if (name == QLatin1String(SecretStore::kClientApiKey))
        return QStringLiteral("Marlix backend client API key");
    if (name == QLatin1String(SecretStore::kRestApiKey))
        return QStringLiteral("Marlix backend REST API key");
    if (name == QLatin1String(SecretStore::kCustomerObjectId))
        return QStringLiteral("Marlix chart account customer id");
    return QStringLiteral("Marlix ") + name;
}

class LibsecretStore : public SecretStore {
public:
    LibsecretStore()
        : cancellable_(g_cancellable_new())
    {
    }
    ~LibsecretStore() override { g_object_unref(cancellable_); }
    LibsecretStore(const LibsecretStore&) = delete;
    LibsecretStore& operator=(const LibsecretStore&) = delete;

    // Cancelling is permanent: the cancellable is not reset, so a read made afterwards on this
    // object fails as cancelled.
    void cancel() override { g_cancellable_cancel(cancellable_); }

    std::optional<QString> read(const QString& name, QString* error) override
    {
        GError* failure = nullptr;
        const QByteArray key = name.toUtf8();
        gchar* value = secret_password_lookup_sync(schema(), cancellable_, &failure, "marlix-secret", key.constData(),
                                                   nullptr);
        if (failure) {
            const QString why = takeError(failure);
            if (error)
                *error = why;
            if (value)
                secret_password_free(value);
            return std::nullopt;
        }
        // Null without an error means that no such item is stored; the caller gets none and its
        // error text is left untouched.
        if (!value)
            return std::nullopt;
        QString text = QString::fromUtf8(value);
        secret_password_free(value);  // wipes the copy libsecret made
        return text;
    }

    bool write(const QString& name, const QString& value, QString* error) override
    {
        GError* failure = nullptr;
        const QByteArray key = name.toUtf8();
        const QByteArray shown = label(name).toUtf8();
        QByteArray secret = value.toUtf8();
        // An item already stored under the same attribute value is updated, so writing a name
        // twice leaves one item. The call takes no cancellable.
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, shown.constData(),
                                                       secret.constData(), nullptr, &failure, "marlix-secret",
                                                       key.constData(), nullptr);
        // Blanks the UTF-8 copy made here. It has to wait until the call has returned, since
        // libsecret reads these bytes through the pointer.
        secret.fill('\0');
        if (!ok || failure) {
            const QString why = takeError(failure);
            if (error)
                *error = why;
            return false;
        }
        return true;
    }

    bool remove(const QString& name, QString* error) override
    {
        GError* failure = nullptr;
        const QByteArray key = name.toUtf8();
        // The call's result only tells whether an item was removed, so the error alone decides:
        // removing a name that is not stored succeeds.
        secret_password_clear_sync(schema(), nullptr, &failure, "marlix-secret", key.constData(), nullptr);
        if (failure) {
            const QString why = takeError(failure);
            if (error)
                *error = why;
            return false;
        }
        return true;
    }

private:
    // Reads only: a cancel() at quit or time-out ends the start-up reading, while a later link
    // still stores its id.
    GCancellable* cancellable_;
};

// The mutex and the store slot are function-local statics, made on first use, so shared() also
// works when called during static initialisation elsewhere.
std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SecretStore>& sharedStore()
{
    static std::shared_ptr<SecretStore> store;
    return store;
}

} // namespace

std::shared_ptr<SecretStore> SecretStore::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& store = sharedStore();
    // An empty slot is filled with the default store, also after setShared() was given null.
    if (!store)
        store = std::make_shared<PrefetchedSecretStore>(makeLibsecret());
    return store;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::shared_ptr<SecretStore> replaced;
    {
        std::lock_guard lock(sharedMutex());
        replaced = std::exchange(sharedStore(), std::move(store));
    }
    // Dropped outside the lock: a store that joins its reading thread serves the main queue
    // meanwhile, where a task may ask for the shared store.
    replaced.reset();
}

std::shared_ptr<SecretStore> SecretStore::makeLibsecret() { return std::make_shared<LibsecretStore>(); }

// The error argument is ignored here and in the two methods below; none simply means that the name
// is not in the map.
std::optional<QString> MemorySecretStore::read(const QString& name, QString*)
{
    std::lock_guard lock(mutex_);
    const auto it = items_.find(name);
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const QString& name, const QString& value, QString*)
{
    std::lock_guard lock(mutex_);
    items_[name] = value;
    return true;
}

bool MemorySecretStore::remove(const QString& name, QString*)
{
    std::lock_guard lock(mutex_);
    // Erasing an absent name changes nothing and still counts as success, as in LibsecretStore.
    items_.erase(name);
    return true;
}

} // namespace marlix
