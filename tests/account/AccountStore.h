#pragma once
// The shared basket of the account tests: one per test program (the store installs it once),
// over a SQLite store that counts its memory writes and transactions. `AccountTest` starts
// every test over an emptied store with the facade's cached references forgotten; a child
// process started by a test names the folder of its parent's store in MARLIX_ACCOUNT_STORE.

#include "account/Derovoz.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "platform/MainQueue.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/SQLitePersist.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <optional>
#include <mutex>
#include <vector>

namespace marlix::test {

class CountingPersist : public SQLitePersist {
public:
    using SQLitePersist::SQLitePersist;
    using SQLitePersist::document;
    using SQLitePersist::documents;
    using SQLitePersist::writeMemory;
    std::atomic<int> memoryWrites{0};
    std::atomic<int> transactions{0};
    // Reads asked on the main thread: each one waits there for the store's queue.
    std::atomic<int> mainThreadReads{0};
    std::optional<QString> readMemory(const QString& name) override
    {
        countRead();
        return SQLitePersist::readMemory(name);
    }
    QList<QJsonObject> documents(const QString& type) override
    {
        countRead();
        return SQLitePersist::documents(type);
    }
    std::optional<QJsonObject> document(const QString& iden) override
    {
        countRead();
        return SQLitePersist::document(iden);
    }
    std::optional<QJsonObject> document(const QString& type, const QString& only) override
    {
        countRead();
        return SQLitePersist::document(type, only);
    }
    void writeMemory(const QString& name, const QString& value) override
    {
        ++memoryWrites;
        SQLitePersist::writeMemory(name, value);
    }
    bool transaction(const std::function<bool()>& body) override
    {
        ++transactions;
        return SQLitePersist::transaction(body);
    }

private:
    void countRead()
    {
        if (MainQueue::isMainThread())
            ++mainThreadReads;
    }
};

// The notices the tests look at, as "<Class>_<action>" and the object announced. Callbacks
// cannot be taken off a basket, so the recorders are registered once and never capture a test.
struct Notices {
    std::mutex mutex;
    std::vector<std::pair<QString, std::shared_ptr<Domain>>> seen;
    std::vector<std::shared_ptr<Domain>> of(const QString& key)
    {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Domain>> found;
        for (const auto& [k, d] : seen) {
            if (k == key)
                found.push_back(d);
        }
        return found;
    }
    QStringList keys()
    {
        std::lock_guard lock(mutex);
        QStringList all;
        for (const auto& entry : seen)
            all.append(entry.first);
        return all;
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        seen.clear();
    }
};

struct AccountStore {
    std::shared_ptr<Basket> basket;
    CountingPersist* persist = nullptr;
    Notices notices;
};

inline AccountStore& accountStore()
{
    static AccountStore* store = [] {
        Derovoz::registerClasses();
        QString folder = qEnvironmentVariable("MARLIX_ACCOUNT_STORE");
        if (folder.isEmpty())
            folder = QDir::tempPath() + QStringLiteral("/account-store");
        auto persist = std::make_unique<CountingPersist>(QStringLiteral("Drellow"), folder);
        auto* made = new AccountStore;
        made->persist = persist.get();
        made->basket = Basket::make(std::move(persist));
        NOAAChart::fileUniqueField(*made->basket);
        const std::pair<const char*, DomainAction> recorded[] = {{Sailor::kQualifiedName, DomainAction::added},
                                                                  {Subscription::kQualifiedName, DomainAction::delete_},
                                                                  {Subscription::kQualifiedName, DomainAction::removed},
                                                                  {NOAAChart::kQualifiedName, DomainAction::create}};
        for (const auto& [type, action] : recorded) {
            const QString key = Basket::blockKey(QString::fromLatin1(type), action);
            made->basket->addBlock(QString::fromLatin1(type), action, [made, key](const std::shared_ptr<Domain>& d) {
                std::lock_guard lock(made->notices.mutex);
                made->notices.seen.emplace_back(key, d);
            });
        }
        Loom::install(made->basket, {QStringLiteral("Marlix")});
        return made;
    }();
    return *store;
}

// A new subscription outside the basket, its display and SKU set.
inline std::shared_ptr<Subscription> subscription(const QString& display, const QString& sku)
{
    Derovoz::registerClasses();
    auto s = Domain::makeNew<Subscription>();
    s->setDisplay(display);
    s->setSku(sku);
    return s;
}

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        basket = accountStore().basket;
        ASSERT_EQ(Loom::sharedBasket(), basket) << "another test installed a different shared basket";
        basket->wipe();
        Derovoz::resetForTests();
        persist = accountStore().persist;
        notices().clear();
    }
    void TearDown() override { Derovoz::resetForTests(); }

    // A stored account whose iden is the memory "sailor.iden".
    std::shared_ptr<Sailor> makeAccount()
    {
        std::shared_ptr<Sailor> account;
        basket->transaction([&] { account = basket->create<Sailor>(); });
        basket->writeMemory(QStringLiteral("sailor.iden"), *account->iden());
        return account;
    }
    // The stored document of an anchor.
    QJsonObject stored(const Anchor& anchor) { return basket->persist().document(*anchor.iden()).value_or(QJsonObject()); }

    static Notices& notices() { return accountStore().notices; }

    std::shared_ptr<Basket> basket;
    CountingPersist* persist = nullptr;
};

} // namespace marlix::test
