#pragma once
// The in-memory side of one object store: it owns the store, keeps every anchor it loaded or
// made in an identity map keyed by iden, turns stored documents into anchors, finds anchors,
// and writes what changed in transactions.
//
// Identity: while an anchor is cached, every finder that meets its iden answers that very
// object; an anchor is built from a stored document only on a cache miss. There is no
// eviction: an anchor leaves the map by its delete, `clearCache` or a wipe.
//
// Transactions: `transaction(closure)` runs the closure and settles what it changed on the
// basket's serial queue (named after the store) while the caller waits; a main thread that
// waits keeps serving main-queue work. Still on that queue, the changed anchors are packed
// and written in one store transaction, so writes land in transaction order and each
// document is stored as its transaction settled it. A document the store would refuse (see
// `Persist::refusal`) or whose packing throws is set aside: its anchor stays in memory as the
// transaction settled it, out of the dirty set until it is edited again (its next edit is
// tried by the next transaction), it is named in the log, in `setAside` and to the set-aside
// callback, and the rest of the transaction is committed, so one bad document never holds
// back the others or any later transaction. When the store does not commit, every
// anchor of the transaction goes back into the dirty set, and the next transaction writes it.
// A transaction started on the basket's own queue (from a closure or a callback) runs its
// closure at once, inside the current one.
//
// Threads: the identity map, the unique-value index and the dirty set are guarded
// collections; the callbacks are kept under a lock and called outside it, on the thread that
// announces. Finders, `create` and the anchor operations do not use the queue and may run
// inside a closure or outside one. Baskets are held by std::shared_ptr (anchors refer to
// theirs weakly), so make them with `Basket::make` or std::make_shared.

#include "platform/SerialQueue.h"
#include "store/persist/Anchor.h"
#include "store/persist/Domain.h"
#include "store/persist/DomainClass.h"
#include "store/persist/Persist.h"
#include "store/runtime/SafeMap.h"
#include "store/runtime/SafeSet.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace marlix {

class Settings;

class Basket : public DomainAnnouncements, public std::enable_shared_from_this<Basket> {
public:
    using Block = std::function<void(const std::shared_ptr<Domain>&)>;
    using Anchors = std::vector<std::shared_ptr<Anchor>>;

    // Over `persist`, which it owns: empty maps and dirty set, the queue named after the store,
    // `fork` from the memory "fork" (0 when absent; a text that is no decimal number reads 0
    // with a printed line).
    explicit Basket(std::unique_ptr<Persist> persist);
    ~Basket() override;
    Basket(const Basket&) = delete;
    Basket& operator=(const Basket&) = delete;
    static std::shared_ptr<Basket> make(std::unique_ptr<Persist> persist);

    Persist& persist() const { return *persist_; }
    // The change generation: anchors take fork + 1 when created or edited.
    qint64 fork() const { return fork_.load(); }
    void setFork(qint64 fork) { fork_.store(fork); }
    // The field whose value is unique among documents of a type, kept in the store.
    void setOnly(const QString& type, const QString& key) { persist_->setOnly(type, key); }
    std::optional<QString> only(const QString& type) const { return persist_->only(type); }
    // Replaces the maker of new idens; set it before the basket is shared between threads.
    void setGenerateIden(std::function<QString()> generateIden) { generateIden_ = std::move(generateIden); }

    SafeMap<QString, std::shared_ptr<Anchor>>& cache() { return cache_; }
    // "<type key>:<unique value>" → iden.
    SafeMap<QString, QString>& onlyToIden() { return onlyToIden_; }
    // Anchors changed since the last commit.
    SafeSet<std::shared_ptr<Anchor>>& dirty() { return dirty_; }

    // --- Anchors from documents (calling thread) ---
    // A stored row without an "iden" text or a "type" text, or whose class is no anchor class,
    // is skipped with a printed line: these answer none for it, the lists leave it out.

    // Builds an anchor of `cls` from the document (no parent), unpacks it, caches it (replacing
    // any entry of that iden) and records its unique value. No cache lookup.
    std::shared_ptr<Anchor> adopt(const QJsonObject& dictionary, const DomainClass& cls);
    // `adopt` with the class the document's "type" names.
    std::shared_ptr<Anchor> hydrate(const QJsonObject& dictionary);
    // `hydrate`, then marked dirty.
    std::shared_ptr<Anchor> hydrateDirty(const QJsonObject& dictionary);
    // Per row, in row order: the cached anchor of its iden, else `adopt` with `cls`.
    Anchors hydrateRows(const QList<QJsonObject>& rows, const DomainClass& cls);
    // Per row, in row order: the cached anchor of its iden, else `hydrate`.
    Anchors hydrateAnyRows(const QList<QJsonObject>& rows);

    // A new anchor of `cls` (dirty, generation set), with an iden from the iden maker, cached,
    // its unique value recorded when given, and in the dirty set. None for a class that is no
    // anchor class.
    std::shared_ptr<Anchor> create(const DomainClass& cls, const std::optional<QString>& only = std::nullopt);
    template <class T>
    std::shared_ptr<T> create(const std::optional<QString>& only = std::nullopt)
    {
        return std::dynamic_pointer_cast<T>(create(classOf<T>(), only));
    }

    // --- Finders (calling thread; cache first, the store on a miss) ---
    std::shared_ptr<Anchor> find(const QString& iden);
    // By the unique value of the class's type.
    std::shared_ptr<Anchor> find(const DomainClass& cls, const QString& only);
    template <class T>
    std::shared_ptr<T> find(const QString& only)
    {
        return std::dynamic_pointer_cast<T>(find(classOf<T>(), only));
    }
    // The first stored document of the class whose field `key` is the text `value`.
    std::shared_ptr<Anchor> findFirst(const DomainClass& cls, const QString& key, const QString& value);
    template <class T>
    std::shared_ptr<T> findFirst(const QString& key, const QString& value)
    {
        return std::dynamic_pointer_cast<T>(findFirst(classOf<T>(), key, value));
    }
    Anchors all(const DomainClass& cls, const QString& key, const QString& value);
    Anchors all(const DomainClass& cls);
    template <class T>
    std::vector<std::shared_ptr<T>> all(const QString& key, const QString& value)
    {
        return castAll<T>(all(classOf<T>(), key, value));
    }
    template <class T>
    std::vector<std::shared_ptr<T>> all()
    {
        return castAll<T>(all(classOf<T>()));
    }

    // The anchors and server memories of the pending generation.
    Anchors forkAnchors();
    QList<QJsonObject> forkServerMemories() { return persist_->forkServerMemories(); }
    // {"fork": the memory's text (absent with the memory), "documents": the packs of the
    // pending generation's syncable anchors in row order, "deleted": [], "memories": the
    // pending generation's server memories}. On the queue.
    QJsonObject syncPayload();

    // An anchor's delete: into the dirty set, out of the identity map.
    void forget(const std::shared_ptr<Anchor>& anchor);
    // Empties the identity map, on the queue (it waits for a running transaction).
    void clearCache();

    // --- Callbacks ---
    // "<unqualified class name>_<action>"; `type` may be qualified ("Marlix.Settings").
    static QString blockKey(const QString& type, DomainAction action);
    template <class T>
    static QString blockKey(DomainAction action)
    {
        return blockKey(QString::fromLatin1(T::kQualifiedName), action);
    }
    // Appends `block` to the callbacks of the key. Callbacks are called in registration order.
    void addBlock(const QString& type, DomainAction action, Block block);
    void addBlock(Block block, const QString& type, DomainAction action) { addBlock(type, action, std::move(block)); }
    template <class T>
    void addBlock(DomainAction action, Block block)
    {
        addBlock(QString::fromLatin1(T::kQualifiedName), action, std::move(block));
    }
    void announce(const QString& blockKey, const std::shared_ptr<Domain>& argument) override;

    // A document that was set aside (see the top of this file).
    struct SetAside {
        QString iden;
        QString type;
        QString reason;
    };
    // Called on the basket's queue, once per document each time it is set aside; the callee
    // hops to its own thread to tell the user.
    void setOnSetAside(std::function<void(const SetAside&)> callback);
    // The documents set aside and not stored since, in iden order.
    std::vector<SetAside> setAside() const;

    // Runs `closure`, settles and writes what changed (see the top of this file). No result:
    // when it returns, the changes are stored or back in the dirty set.
    void transaction(const std::function<void()>& closure);
    // Queues `closure` as a transaction on the basket's queue and returns at once: it runs, is
    // settled and written there after the transactions begun before it, as by `transaction`. A
    // window's edit goes this way, so the main thread never waits behind a long transaction (a
    // sync's). From the queue itself the closure joins the current transaction. Once the queue
    // is stopping nothing runs, and a line says so.
    void transactionLater(std::function<void()> closure);
    // Runs `task` on the basket's queue once the transactions queued or running by now have
    // settled and written; from a closure or a callback, after the current transaction. A
    // listener that only needs the outcome (a window's reload) hears of many changes once this
    // way. Once the queue is stopping the task runs at once, on the caller's thread.
    void afterTransactions(std::function<void()> task);
    // Waits until the transactions queued or running by now have settled and written, at most
    // `bound` (a main thread serves main-queue work meanwhile): the quit's save step, so an
    // edit queued just before a quit is stored before the store's queues stop. True when they
    // have (or the queue is stopping and ran them), false at the bound. From the basket's own
    // queue it answers true at once: the queued ones follow the running closure.
    bool waitForTransactions(std::chrono::milliseconds bound);
    // The quit's store step: the transactions queued by now, then one more that writes every
    // document still dirty (a failed transaction leaves its documents dirty for a next one that
    // may never come), waiting at most `bound`. True when nothing is left unstored; otherwise the
    // store's file is reported to SaveReports as not saved (with the store's cause when it gave
    // one), so a quit lists it and its Try Again calls this again. A store that was never opened
    // is not reported (it could take nothing in this run, and the start said so).
    bool commitDirty(std::chrono::milliseconds bound);

    // --- Memories, wipes, printing (the store's own) ---
    void writeMemory(const QString& name, const QString& value) { persist_->writeMemory(name, value); }
    void writeServerMemory(const QString& name, const QString& value) { persist_->writeServerMemory(name, value); }
    std::optional<QString> readMemory(const QString& name) { return persist_->readMemory(name); }
    void deleteMemory(const QString& name) { persist_->deleteMemory(name); }
    // Every document and memory gone (documents only), `fork` 0, identity map and dirty set
    // emptied; the unique-value index and the callbacks stay. On the queue.
    void wipe();
    void wipeDocuments();
    void printStore() { persist_->printDatabase(); }
    void printDatabase() { persist_->printDatabase(); }
    void printCensus() { persist_->printCensus(); }

    // --- Over the shared basket (Loom::sharedBasket). Without one they print a line and
    // answer none (a transaction's closure does not run). ---
    static std::shared_ptr<Anchor> sharedFetch(const QString& iden, const DomainClass& cls);
    template <class T>
    static std::shared_ptr<T> sharedFetch(const QString& iden)
    {
        return std::dynamic_pointer_cast<T>(sharedFetch(iden, classOf<T>()));
    }
    static std::shared_ptr<Settings> sharedFetchSettings(const QString& iden);
    static void sharedTransaction(const std::function<void()>& closure);
    static std::optional<QString> sharedReadMemory(const QString& name);
    static void sharedWriteMemory(const QString& name, const QString& value);
    static void sharedDeleteMemory(const QString& name);
    template <class T>
    static std::shared_ptr<T> sharedCreate(const std::optional<QString>& only = std::nullopt)
    {
        const auto basket = sharedOrSay("create");
        return basket ? basket->create<T>(only) : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> sharedFind(const QString& only)
    {
        const auto basket = sharedOrSay("find");
        return basket ? basket->find<T>(only) : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> sharedFindFirst(const QString& key, const QString& value)
    {
        const auto basket = sharedOrSay("findFirst");
        return basket ? basket->findFirst<T>(key, value) : nullptr;
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> sharedAll()
    {
        const auto basket = sharedOrSay("all");
        return basket ? basket->all<T>() : std::vector<std::shared_ptr<T>>();
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> sharedAll(const QString& key, const QString& value)
    {
        const auto basket = sharedOrSay("all");
        return basket ? basket->all<T>(key, value) : std::vector<std::shared_ptr<T>>();
    }

    // The registered class of T (a class that is not registered stops the process).
    template <class T>
    static const DomainClass& classOf()
    {
        return registeredClass(QString::fromLatin1(T::kQualifiedName));
    }

private:
    static const DomainClass& registeredClass(const QString& qualifiedName);
    static std::shared_ptr<Basket> sharedOrSay(const char* operation);
    template <class T>
    static std::vector<std::shared_ptr<T>> castAll(const Anchors& anchors)
    {
        std::vector<std::shared_ptr<T>> typed;
        for (const auto& anchor : anchors) {
            if (auto cast = std::dynamic_pointer_cast<T>(anchor))
                typed.push_back(std::move(cast));
        }
        return typed;
    }
    // Why the row cannot be an anchor, or empty when it can.
    QString rowProblem(const QJsonObject& row) const;
    void skipRow(const QJsonObject& row, const QString& why) const;
    // The cached anchor of the row's iden, or none (also for a row without an iden text).
    std::shared_ptr<Anchor> cached(const QJsonObject& row);
    // "<type>:<value>" of an anchor's unique field, when it has one.
    std::optional<QString> uniqueKey(const Anchor& anchor) const;
    // The closure and the settle passes, then the store write; on the queue.
    // What a transaction's write came to (failedSaid: its failure was reported to SaveReports).
    enum class Written { nothing, stored, failed, failedSaid };
    Written settleAndWrite(const std::function<void()>& closure);
    // Marks, names and records the documents a committed transaction left out (`stored` the
    // number it wrote).
    void setAsideRefused(const std::vector<std::pair<std::shared_ptr<Anchor>, SetAside>>& refused, std::size_t stored);

    std::unique_ptr<Persist> persist_;
    mutable std::mutex blocksMutex_;
    std::map<QString, std::vector<Block>> blocks_;
    std::atomic<qint64> fork_{0};
    SafeMap<QString, std::shared_ptr<Anchor>> cache_;
    SafeMap<QString, QString> onlyToIden_;
    SafeSet<std::shared_ptr<Anchor>> dirty_;
    std::function<QString()> generateIden_;
    mutable std::mutex setAsideMutex_;
    std::map<QString, SetAside> setAside_;
    std::function<void(const SetAside&)> onSetAside_;
    // The store's file the last write failed on (said through SaveReports); cleared by the next
    // write that commits. Written on the basket's queue only.
    QString failedFile_;
    SerialQueue queue_;
};

} // namespace marlix
