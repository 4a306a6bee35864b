/*
 * Moves anchors between the object store and memory. Stored rows are checked, built by their
 * registered class, unpacked and put into the identity map, which most finders ask before building
 * anything. Changes gather in the dirty set, and a transaction on the serial queue settles them,
 * announces them, packs them and hands them to the store as one write, putting them back into the
 * dirty set if the store does not commit. A second index leads from a type and its unique value to
 * an iden, so its keys must be spelled alike wherever they are built. The static functions at the
 * end do the same work on the shared basket, when there is one.
 */
#include "store/persist/Basket.h"

#include "platform/SaveReports.h"
#include "store/persist/Settings.h"
#include "platform/MainQueue.h"
#include "store/ui/Text.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>

namespace marlix {

namespace {

// The default text form of a unique value: a text unchanged, a whole number in decimal, a
// fraction in its shortest form, a boolean as 1 or 0 (as the store's Only column holds it).
std::optional<QString> uniqueText(const DomainValue& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<qint64>(&value))
        return QString::number(*integer);
    // The shortest form that reads back as the same number, so 0.1 gives "0.1" and not a longer
    // row of digits.
    if (const auto* real = std::get_if<double>(&value))
        return QString::number(*real, 'g', QLocale::FloatingPointShortest);
    if (const auto* flag = std::get_if<bool>(&value))
        return QString::fromLatin1(*flag ? "1" : "0");
    // Null and the remaining kinds have no text form; callers take this as having no unique value
    // and build no index key.
    return std::nullopt;
}

// The same text for a value still in its JSON document. It has to agree with the form above,
// because `adopt` builds index keys from documents while `uniqueKey` builds them from the fields
// of live anchors.
std::optional<QString> uniqueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return uniqueText(DomainValue(value.toBool()));
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();  // a whole number of the text stays 64-bit
        if (number.typeId() == QMetaType::LongLong)
            return uniqueText(DomainValue(number.toLongLong()));
        const double d = value.toDouble();
        // A whole number that arrives as a double is written like an integer, so 5.0 gives "5" as
        // the integer field would, while 2.5 falls through and gives "2.5". The bound stays below
        // the qint64 limit of about 9.22e18, beyond which the cast would be undefined.
        if (d == std::trunc(d) && std::abs(d) < 9.0e18)
            return uniqueText(DomainValue(qint64(d)));
        return uniqueText(DomainValue(d));
    }
    default:
        return std::nullopt;
    }
}

QString typeKeyOf(const DomainClass& cls) { return Domain::typeKey(cls.qualifiedName()); }

bool isAnchorClass(const DomainClass& cls) { return cls.isKindOf(QString::fromLatin1(Anchor::kQualifiedName)); }

} // namespace

// A null store is replaced by a Persist with an empty name, so `persist_` can be used everywhere
// without a check. The queue takes its name from `persist_`, which works because `persist_` is
// declared before `queue_` and members are initialised in declaration order.
Basket::Basket(std::unique_ptr<Persist> persist)
    : persist_(persist ? std::move(persist) : std::make_unique<Persist>(QString())),
      generateIden_([] { return Domain::newIden(); }),
      queue_(persist_->name().toStdString())
{
    const std::optional<QString> stored = persist_->readMemory(QStringLiteral("fork"));
    const QString text = stored.value_or(QStringLiteral("0"));
    bool ok = false;
    // A missing memory has become "0" by now and parses without a message. A text such as "12x"
    // leaves `ok` false, which prints the line and starts the generation from 0.
    const qint64 fork = text.toLongLong(&ok, 10);
    if (!ok)
        text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: the memory \"fork\" holds \"") + text +
                        QStringLiteral("\", not a decimal number; the generation starts from 0"));
    fork_.store(ok ? fork : 0);
}

// Queued tasks hold a plain `this`, so the queue has to be stopped while the other members still
// exist.
Basket::~Basket() { queue_.stop(); }

// `adopt` and `create` call shared_from_this, which needs the basket to be owned by a shared_ptr
// already.
std::shared_ptr<Basket> Basket::make(std::unique_ptr<Persist> persist) { return std::make_shared<Basket>(std::move(persist)); }

const DomainClass& Basket::registeredClass(const QString& qualifiedName)
{
    // A missing registration is a programming error and not a matter of data, so it ends the
    // process here, where a bad row is merely skipped.
    const DomainClass* cls = DomainRegistry::shared().find(qualifiedName);
    if (!cls) {
        std::fprintf(stderr, "fatal: persisted class %s is not registered\n", qPrintable(qualifiedName));
        std::abort();
    }
    return *cls;
}

// --- Anchors from documents ---

QString Basket::rowProblem(const QJsonObject& row) const
{
    if (!row.value(QLatin1String("iden")).isString())
        return QStringLiteral("no \"iden\" text");
    if (!row.value(QLatin1String("type")).isString())
        return QStringLiteral("no \"type\" text");
    return QString();
}

void Basket::skipRow(const QJsonObject& row, const QString& why) const
{
    // The iden may be the very thing that is missing, in which case the log shows "?" in its
    // place.
    const QJsonValue iden = row.value(QLatin1String("iden"));
    text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: skipped stored document [") +
                    (iden.isString() ? iden.toString() : QStringLiteral("?")) + QStringLiteral("]: ") + why);
}

std::shared_ptr<Anchor> Basket::adopt(const QJsonObject& dictionary, const DomainClass& cls)
{
    if (const QString why = rowProblem(dictionary); !why.isEmpty()) {
        skipRow(dictionary, why);
        return nullptr;
    }
    // The class is tested before `make`, so an object of a class that is no anchor is not even
    // built; the cast then also covers a `make` that gives something else or nothing.
    auto anchor = isAnchorClass(cls) ? std::dynamic_pointer_cast<Anchor>(cls.make()) : nullptr;
    if (!anchor) {
        skipRow(dictionary, QStringLiteral("[") + cls.qualifiedName() + QStringLiteral("] is no anchor class"));
        return nullptr;
    }
    // The order matters: `initWithDictionary` leaves the anchor without a basket, so the basket is
    // set after it, and unpacking comes last, on an anchor that already knows where it belongs.
    anchor->initWithDictionary(dictionary, nullptr);
    anchor->setBasket(shared_from_this());
    anchor->unpack(dictionary);
    // The dereference relies on the check by `rowProblem` at the top, which turned away rows
    // without an iden text.
    const QString iden = *anchor->iden();
    cache_[iden] = anchor;
    const QString type = anchor->type().value_or(QString());
    // Just types with a declared unique field are indexed, and just when this document carries the
    // field. For a type key "T" whose unique field holds 5, the entry is "T:5" leading to the
    // iden.
    if (const auto key = persist_->only(type); key && dictionary.contains(*key)) {
        if (const auto value = uniqueText(dictionary.value(*key)))
            onlyToIden_[type + QLatin1Char(':') + *value] = iden;
    }
    return anchor;
}

std::shared_ptr<Anchor> Basket::hydrate(const QJsonObject& dictionary)
{
    if (const QString why = rowProblem(dictionary); !why.isEmpty()) {
        skipRow(dictionary, why);
        return nullptr;
    }
    const QString type = dictionary.value(QLatin1String("type")).toString();
    // The class comes from the document itself, so the type text may be unknown or may name a
    // child class; both are skipped like any other bad row.
    const DomainClass* cls = Loom::classForType(type);
    if (!cls || !isAnchorClass(*cls)) {
        skipRow(dictionary, QStringLiteral("its type \"") + type + QStringLiteral("\" names no anchor class"));
        return nullptr;
    }
    return adopt(dictionary, *cls);
}

std::shared_ptr<Anchor> Basket::hydrateDirty(const QJsonObject& dictionary)
{
    auto anchor = hydrate(dictionary);
    // Marking it dirty puts it into the basket's dirty set, so the next transaction writes a
    // document that came from elsewhere into the store.
    if (anchor)
        anchor->markDirty();
    return anchor;
}

// A row without an iden text counts as a miss here, and the `adopt` or `hydrate` that follows
// prints why it is skipped.
std::shared_ptr<Anchor> Basket::cached(const QJsonObject& row)
{
    const QJsonValue iden = row.value(QLatin1String("iden"));
    if (!iden.isString())
        return nullptr;
    const std::optional<std::shared_ptr<Anchor>> hit = cache_[iden.toString()];
    return hit.value_or(nullptr);
}

Basket::Anchors Basket::hydrateRows(const QList<QJsonObject>& rows, const DomainClass& cls)
{
    Anchors anchors;
    anchors.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        // The cached anchor wins over the row, because it may hold edits not yet written; building
        // from the row would make a second object for the same iden and lose them. Skipped rows
        // leave no gap, so the result can be shorter than `rows` and positions need not match.
        auto anchor = cached(row);
        if (!anchor)
            anchor = adopt(row, cls);
        if (anchor)
            anchors.push_back(std::move(anchor));
    }
    return anchors;
}

Basket::Anchors Basket::hydrateAnyRows(const QList<QJsonObject>& rows)
{
    Anchors anchors;
    anchors.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        auto anchor = cached(row);
        // Unlike `hydrateRows`, the rows may be of mixed types, so each miss takes its class from
        // its own row.
        if (!anchor)
            anchor = hydrate(row);
        if (anchor)
            anchors.push_back(std::move(anchor));
    }
    return anchors;
}

std::shared_ptr<Anchor> Basket::create(const DomainClass& cls, const std::optional<QString>& only)
{
    auto anchor = isAnchorClass(cls) ? std::dynamic_pointer_cast<Anchor>(cls.make()) : nullptr;
    if (!anchor) {
        text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: cannot create [") + cls.qualifiedName() +
                        QStringLiteral("]: no anchor class"));
        return nullptr;
    }
    anchor->initWithBasket(shared_from_this());
    // This iden replaces the one that `initWithBasket` gave, so a maker set through
    // `setGenerateIden` decides. The anchor is cached after that, under its final iden.
    const QString iden = generateIden_ ? generateIden_() : Domain::newIden();
    anchor->setIden(iden);  // dirty already: no edit
    cache_[iden] = anchor;
    // The value goes into the index and not into the anchor's field. The caller has to set the
    // field as well, since `uniqueKey` reads it from there when the anchor is written.
    if (only)
        onlyToIden_[anchor->type().value_or(QString()) + QLatin1Char(':') + *only] = iden;
    dirty_.insert(anchor);
    return anchor;
}

// --- Finders ---

std::shared_ptr<Anchor> Basket::find(const QString& iden)
{
    if (std::optional<std::shared_ptr<Anchor>> hit = cache_[iden])
        return *hit;
    const std::optional<QJsonObject> document = persist_->document(iden);
    return document ? hydrate(*document) : nullptr;
}

std::shared_ptr<Anchor> Basket::find(const DomainClass& cls, const QString& only)
{
    // The index is a shortcut and may be out of step with the identity map: `clearCache` and the
    // wipes leave its entries in place. An iden that is no longer cached therefore falls through
    // to the store.
    const QString type = typeKeyOf(cls);
    if (const std::optional<QString> iden = onlyToIden_[type + QLatin1Char(':') + only]) {
        if (std::optional<std::shared_ptr<Anchor>> hit = cache_[*iden])
            return *hit;
    }
    const std::optional<QJsonObject> document = persist_->document(type, only);
    return document ? hydrate(*document) : nullptr;
}

std::shared_ptr<Anchor> Basket::findFirst(const DomainClass& cls, const QString& key, const QString& value)
{
    // The store decides the match, by what was last written, so an edit still waiting for its
    // transaction does not count. The answer is the cached anchor where there is one, and its
    // field may by now differ from `value`.
    const std::optional<QJsonObject> document = persist_->firstDocument(typeKeyOf(cls), key, value);
    if (!document)
        return nullptr;
    if (auto hit = cached(*document))
        return hit;
    return adopt(*document, cls);
}

Basket::Anchors Basket::all(const DomainClass& cls, const QString& key, const QString& value)
{
    // As in `findFirst`, the selection is made on stored documents, so a new anchor is missing
    // from the list until a transaction has written it.
    return hydrateRows(persist_->documents(typeKeyOf(cls), key, value), cls);
}

Basket::Anchors Basket::all(const DomainClass& cls) { return hydrateRows(persist_->documents(typeKeyOf(cls)), cls); }

Basket::Anchors Basket::forkAnchors() { return hydrateAnyRows(persist_->forkDocuments()); }

QJsonObject Basket::syncPayload()
{
    // Running on the queue keeps a transaction from changing the store between the three reads
    // below. If the queue no longer takes work, the result is an empty object without any of the
    // keys.
    return queue_
        .sync([this] {
            QJsonArray documents;
            // The rows choose which anchors go in, but the content is packed from the live
            // anchors, so it can be newer than the stored row.
            for (const auto& anchor : hydrateAnyRows(persist_->forkDocuments())) {
                if (anchor->syncable())
                    documents.append(anchor->pack());
            }
            QJsonArray memories;
            for (const QJsonObject& memory : persist_->forkServerMemories())
                memories.append(memory);
            QJsonObject payload{{QStringLiteral("documents"), documents},
                                {QStringLiteral("deleted"), QJsonArray()},
                                {QStringLiteral("memories"), memories}};
            if (const std::optional<QString> fork = persist_->readMemory(QStringLiteral("fork")))
                payload.insert(QStringLiteral("fork"), *fork);
            return payload;
        })
        .value_or(QJsonObject());
}

void Basket::forget(const std::shared_ptr<Anchor>& anchor)
{
    if (!anchor)
        return;
    // The dirty set keeps the deleted anchor alive once the map lets go of it, and it is how the
    // next transaction learns which document to remove.
    dirty_.insert(anchor);
    if (anchor->iden())
        cache_.remove(*anchor->iden());
}

void Basket::clearCache()
{
    (void)queue_.sync([this] { cache_.removeAll(); });
}

// --- Callbacks ---

QString Basket::blockKey(const QString& type, DomainAction action)
{
    // The text is cut after the first dot: in "Marlix.Settings" the dot is at 6, so the key starts
    // with "Settings", the same as for a plain "Settings". Registering and announcing therefore
    // meet whether or not the name is qualified.
    const qsizetype dot = type.indexOf(QLatin1Char('.'));
    return (dot < 0 ? type : type.mid(dot + 1)) + QLatin1Char('_') + domainActionName(action);
}

void Basket::addBlock(const QString& type, DomainAction action, Block block)
{
    const QString key = blockKey(type, action);
    std::lock_guard lock(blocksMutex_);
    blocks_[key].push_back(std::move(block));
}

void Basket::announce(const QString& blockKey, const std::shared_ptr<Domain>& argument)
{
    std::vector<Block> callbacks;
    {
        std::lock_guard lock(blocksMutex_);
        const auto found = blocks_.find(blockKey);
        if (found == blocks_.end())
            return;
        // The list is copied, so a callback registered during this announcement is first called at
        // the next one.
        callbacks = found->second;
    }
    // Outside the lock: a callback may register another or announce again.
    for (const Block& callback : callbacks) {
        // Calling an empty std::function throws, and `addBlock` accepts one.
        if (callback)
            callback(argument);
    }
}

// --- Transactions ---

void Basket::transaction(const std::function<void()>& closure)
{
    if (queue_.isCurrent()) {
        // Started from a closure or a callback of the running transaction: waiting for the
        // queue would wait for itself. Its changes settle with the current one.
        if (closure)
            closure();
        return;
    }
    // The closure can be captured by reference because `sync` returns after it has run. An empty
    // result means that the queue took no more work.
    const auto ran = queue_.sync([&] { settleAndWrite(closure); });
    if (!ran)
        text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: stopped; a transaction did not run"));
}

void Basket::transactionLater(std::function<void()> closure)
{
    // Joining the running transaction means the closure has finished before this returns, unlike
    // the queued case, where it is moved into the task because the caller's copy may be gone by
    // then.
    if (queue_.isCurrent()) {
        if (closure)
            closure();
        return;
    }
    // `this` outlives the task: the destructor stops the queue, which runs what is queued.
    if (!queue_.async([this, closure = std::move(closure)] { settleAndWrite(closure); }))
        text::printLine(QStringLiteral("Basket [") + persist_->name() +
                        QStringLiteral("]: stopped; a transaction did not run"));
}

void Basket::afterTransactions(std::function<void()> task)
{
    if (!task)
        return;
    // The task is shared between the queued lambda and this function, so it is still at hand to
    // run here when the queue refuses the lambda. On the queue itself, `async` places it behind
    // the current transaction.
    auto kept = std::make_shared<std::function<void()>>(std::move(task));
    if (!queue_.async([kept] { (*kept)(); }))
        (*kept)();
}

bool Basket::waitForTransactions(std::chrono::milliseconds bound)
{
    // Waiting for a marker behind the running task would block that same task until the bound.
    if (queue_.isCurrent())
        return true;
    // A marker behind every transaction queued by now: the queue runs its tasks in order.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    if (!queue_.async([reached] {
            // The flag is set before the wake, so a main thread that wakes up to check finds it
            // true. It is shared because the marker may still run after a wait that gave up at the
            // bound.
            reached->store(true);
            MainQueue::wake();
        }))
        return true;  // stopping: a stopping queue runs what it holds before it ends
    if (MainQueue::waitServing([reached] { return reached->load(); }, bound))
        return true;
    text::printLine(QStringLiteral("Basket [") + persist_->name() +
                    QStringLiteral("]: queued transactions still running after ") + QString::number(bound.count()) +
                    QStringLiteral(" ms"));
    return false;
}

bool Basket::commitDirty(std::chrono::milliseconds bound)
{
    // The running transaction settles and writes after this call, so there is nothing to wait for
    // from inside it.
    if (queue_.isCurrent())
        return true;
    // A store not opened at the start (its folder took no file; the start said so) takes nothing
    // in this run: asking the user to try again could not help, and the documents read at the
    // start were none, so it is not opened late over what it may hold.
    if (!persist_->isOpen()) {
        const bool drained = waitForTransactions(bound);
        if (const std::size_t left = dirty_.count())
            text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: not open in this run; ") +
                            QString::number(left) + QStringLiteral(" documents not stored"));
        return drained && dirty_.count() == 0;
    }
    // Said by the write itself when the store gave a cause; said here when it gave none.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    // An empty closure makes a transaction that just picks up what is still dirty. The flag is
    // shared because this task can outlast the call when the bound is reached first.
    const bool queued = queue_.async([this, reported] { reported->store(settleAndWrite({}) == Written::failedSaid); });
    const bool ran = waitForTransactions(bound);
    if (ran && queued && dirty_.count() == 0)
        return true;
    if (reported->load())
        return false;
    // The line the quit shows under the file's name: what the store said (a lock held by another
    // program), or that it did not finish in time.
    const std::optional<SaveFailure> failure = ran ? persist_->lastFailure() : std::nullopt;
    const QString file = failure ? failure->file : persist_->path();
    // Keeps the part after the last "failed: ", which is 8 characters long. In "open failed: disk
    // locked" it is found at 5, so the text from 13 on, "disk locked", is shown. Without that
    // marker the general wording is used.
    const qsizetype said = failure ? failure->detail.lastIndexOf(QLatin1String("failed: ")) : -1;
    const QString why = said >= 0 ? failure->detail.mid(said + 8) : QStringLiteral("it did not finish in time");
    SaveReports::failed({file, failure ? failure->errorNumber : 0,
                         QStringLiteral("the store did not take the changes (%1); they are still in memory").arg(why)});
    return false;
}

// Builds the index key from the field as it is now, for example "T:1" for a true boolean under
// type "T". A type without a unique field, or a value without a text form, has no key.
std::optional<QString> Basket::uniqueKey(const Anchor& anchor) const
{
    const QString type = anchor.type().value_or(QString());
    const std::optional<QString> field = persist_->only(type);
    if (!field)
        return std::nullopt;
    const std::optional<QString> value = uniqueText(anchor.value(*field));
    if (!value)
        return std::nullopt;
    return type + QLatin1Char(':') + *value;
}

// Works in four stages: run the closure, settle until the dirty set stays empty, pack what is to
// be kept, then write it all in one store transaction. The order lets changes made by callbacks
// while settling go into the same write.
Basket::Written Basket::settleAndWrite(const std::function<void()>& closure)
{
    if (closure)
        closure();

    // Each pass takes the dirty set in one step, so an anchor that another thread marks dirty
    // meanwhile is taken by this pass, a later one, or the next transaction.
    Anchors touched;
    std::unordered_set<const Anchor*> seen;
    std::vector<std::shared_ptr<Domain>> settled;
    // A callback on `dirty` may edit anchors, which fills the set again and causes another pass.
    // The loop ends when a pass finds the set empty, so such a callback must at some point stop
    // making changes.
    for (;;) {
        const Anchors batch = dirty_.takeAll();
        if (batch.empty())
            break;
        // The whole batch is collected before anything is announced, because a callback may change
        // the trees that `unsavedSubtree` walks.
        DomainSet pending;
        for (const auto& anchor : batch) {
            // An anchor edited again by a callback comes back in a later pass but is listed once,
            // so it is written once. The raw pointers stay valid because `touched` holds the
            // anchors.
            if (seen.insert(anchor.get()).second)
                touched.push_back(anchor);
            for (const auto& object : anchor->unsavedSubtree())
                pending.insert(object);
        }
        for (const auto& object : pending) {
            // Remembered so that a failed write can mark the children dirty again too, not just
            // their anchors.
            settled.push_back(object);
            object->willCommit();
            object->announce(DomainAction::dirty, object->className(), object);
        }
    }
    if (touched.empty())
        return Written::nothing;  // nothing changed: the store is not touched

    struct Removal {
        QString iden;
        std::optional<QString> unique;
    };
    struct Write {
        QString iden;
        std::optional<QString> unique;
        QJsonObject document;
    };
    std::vector<Removal> removals;
    std::vector<Write> writes;
    Anchors saved;
    for (const auto& anchor : touched) {
        // The status is read after the last pass, so an anchor deleted by a callback while
        // settling is removed and not written.
        if (anchor->status() == DomainStatus::deleted) {
            if (anchor->iden())
                removals.push_back({*anchor->iden(), uniqueKey(*anchor)});
        } else {
            // Comes before the packing: an edit from another thread from here on puts the anchor
            // into the dirty set again, for the next transaction.
            anchor->markSaved();
            saved.push_back(anchor);
        }
    }
    // Packed here, before the queue is released, so the next closure cannot change a document
    // half-way through its packing. What the store would refuse is left out of the write.
    std::vector<std::pair<std::shared_ptr<Anchor>, SetAside>> refused;
    for (const auto& anchor : saved) {
        if (!anchor->iden())
            continue;
        std::optional<QString> why;
        try {
            Write write{*anchor->iden(), uniqueKey(*anchor), anchor->pack()};
            // Asked before the store transaction begins, so a refused document does not make the
            // others fail with it.
            why = persist_->refusal(write.document);
            if (!why)
                writes.push_back(std::move(write));
        } catch (const std::exception& error) {
            why = QStringLiteral("its packing failed: ") + QString::fromUtf8(error.what());
        } catch (...) {
            why = QStringLiteral("its packing failed");
        }
        if (why)
            refused.push_back({anchor, {*anchor->iden(), anchor->type().value_or(QString()), *why}});
    }

    const bool stored = persist_->transaction([&] {
        // Removals go first because a deleted anchor and a new one may share a unique value. With
        // "T:a" on both, the old entry is dropped and then set to the new iden; the other way
        // round, the removal would erase the new entry.
        for (const Removal& removal : removals) {
            if (removal.unique)
                onlyToIden_.remove(*removal.unique);
            persist_->deleteDocument(removal.iden);
        }
        for (const Write& write : writes) {
            if (write.unique)
                onlyToIden_[*write.unique] = write.iden;
            persist_->insertDocument(write.iden, write.document);
        }
        return true;
    });
    if (stored) {
        // The exchange empties `failedFile_`, so the recovery of a file is reported once and not
        // after each later write.
        if (!failedFile_.isEmpty())
            SaveReports::saved(std::exchange(failedFile_, QString()));
        // Reported only after the commit. If the store had failed, the refused anchors would go
        // back into the dirty set with the rest and be judged again.
        setAsideRefused(refused, writes.size());
        // Taken after `setAsideRefused` has returned, as that function locks the same mutex, which
        // is not recursive.
        std::lock_guard lock(setAsideMutex_);
        for (const Write& write : writes)
            setAside_.erase(write.iden);
        return Written::stored;
    }

    // Nothing of it was stored: everything goes back to where the transaction found it, so
    // the next transaction writes it (saved objects dirty again, deleted ones still deleted).
    text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: the store did not commit; ") +
                    QString::number(touched.size()) + QStringLiteral(" documents stay dirty for the next transaction"));
    // A store whose disk cannot take them (full, not writable, failing) is said to the user, once
    // per cause; a busy store is only tried again.
    Written outcome = Written::failed;
    if (std::optional<SaveFailure> failure = persist_->lastFailure(); failure && failure->errorNumber != 0) {
        failedFile_ = failure->file;
        SaveReports::failed(*failure);
        outcome = Written::failedSaid;
    }
    for (const auto& object : settled) {
        if (object->status() != DomainStatus::deleted)
            object->markDirty();
    }
    for (const auto& anchor : touched) {
        if (anchor->status() != DomainStatus::deleted)
            anchor->markDirty();  // also when it was settled only through its dirty-set entry
        // Needed for the deleted anchors, which are not marked dirty above; without it their
        // documents would stay in the store.
        dirty_.insert(anchor);
    }
    return outcome;
}

void Basket::setAsideRefused(const std::vector<std::pair<std::shared_ptr<Anchor>, SetAside>>& refused, std::size_t stored)
{
    if (refused.empty())
        return;
    std::function<void(const SetAside&)> callback;
    {
        std::lock_guard lock(setAsideMutex_);
        // Entries are keyed by iden, so a document refused again replaces its earlier reason.
        for (const auto& [anchor, aside] : refused)
            setAside_[aside.iden] = aside;
        // Copied so that it is called without the lock; a callback that asks for `setAside` would
        // otherwise block on the mutex its own thread holds.
        callback = onSetAside_;
    }
    for (const auto& [anchor, aside] : refused) {
        // Left as the transaction settled it (observing its edits) and out of the dirty set:
        // its next edit puts it back and the transaction after that tries it again; no other
        // transaction does. Until then `setAside` names it.
        text::printLine(QStringLiteral("Basket [") + persist_->name() + QStringLiteral("]: document [") + aside.iden +
                        QStringLiteral("] of type [") + aside.type + QStringLiteral("] set aside: ") + aside.reason +
                        QStringLiteral("; the other ") + QString::number(stored) +
                        QStringLiteral(" documents of its transaction are stored"));
        if (callback)
            callback(aside);
    }
}

void Basket::setOnSetAside(std::function<void(const SetAside&)> callback)
{
    std::lock_guard lock(setAsideMutex_);
    onSetAside_ = std::move(callback);
}

std::vector<Basket::SetAside> Basket::setAside() const
{
    std::lock_guard lock(setAsideMutex_);
    std::vector<SetAside> all;
    for (const auto& entry : setAside_)
        all.push_back(entry.second);
    return all;
}

// --- Wipes ---

void Basket::wipe()
{
    (void)queue_.sync([this] {
        persist_->wipe();
        fork_.store(0);
        cache_.removeAll();
        // Anchors still waiting are dropped as well, or the next transaction would write them into
        // the emptied store. Objects that callers hold stay alive but are no longer known to the
        // basket.
        dirty_.removeAll();
    });
}

void Basket::wipeDocuments()
{
    (void)queue_.sync([this] {
        // Differs from `wipe` in the store call alone: the memories stay. Being on the queue, it
        // falls between two transactions and not into one.
        persist_->wipeDocuments();
        fork_.store(0);
        cache_.removeAll();
        dirty_.removeAll();
    });
}

// --- Over the shared basket ---

std::shared_ptr<Basket> Basket::sharedOrSay(const char* operation)
{
    auto basket = Loom::sharedBasket();
    if (!basket)
        text::printLine(QStringLiteral("Basket: no shared basket yet; ") + QString::fromLatin1(operation) + QStringLiteral(" answers nothing"));
    return basket;
}

std::shared_ptr<Anchor> Basket::sharedFetch(const QString& iden, const DomainClass& cls)
{
    const auto basket = sharedOrSay("fetch");
    if (!basket)
        return nullptr;
    auto anchor = basket->find(iden);
    // Another class answers none; the anchor stays cached.
    return anchor && anchor->domainClass().isKindOf(cls.qualifiedName()) ? anchor : nullptr;
}

// Defined here because the cast needs the complete Settings type, which the header merely
// declares.
std::shared_ptr<Settings> Basket::sharedFetchSettings(const QString& iden) { return sharedFetch<Settings>(iden); }

void Basket::sharedTransaction(const std::function<void()>& closure)
{
    if (const auto basket = sharedOrSay("transaction"))
        basket->transaction(closure);
}

std::optional<QString> Basket::sharedReadMemory(const QString& name)
{
    const auto basket = sharedOrSay("readMemory");
    // None can mean a missing memory or a missing shared basket; the printed line is what tells
    // them apart.
    return basket ? basket->readMemory(name) : std::nullopt;
}

void Basket::sharedWriteMemory(const QString& name, const QString& value)
{
    // Without a shared basket the value is dropped and not kept for later, so a caller that needs
    // it stored has to wait until there is one.
    if (const auto basket = sharedOrSay("writeMemory"))
        basket->writeMemory(name, value);
}

void Basket::sharedDeleteMemory(const QString& name)
{
    if (const auto basket = sharedOrSay("deleteMemory"))
        basket->deleteMemory(name);
}

} // namespace marlix
