#pragma once
// The root of a tree of persisted objects and the unit the object store keeps: one anchor is
// one stored document (its pack holds its children), the basket's identity map holds anchors
// by iden, and a commit writes or deletes whole anchors.
//
// An anchor adds to a Domain a change generation `fork` (the basket's plus one, set by every
// create and edit), a version `vers` (only unpacking sets it) and a weak reference to its
// basket, through which its changes reach the basket's dirty set and callbacks. It answers
// the announcements of its whole tree: `announcements()` is its basket.
//
// Anchors are made by their basket (`Basket::create`, `Basket::adopt`), never with a parent:
// `Domain::make` refuses anchor classes when it is compiled.
//
// Threads: the operations run on the caller's thread; the only shared state they touch is the
// basket's dirty set, callbacks and generation, each guarded by the basket.

#include "store/persist/Domain.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace marlix {

class Basket;
class DomainRegistry;

class Anchor : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.Anchor";
    static constexpr bool kMadeWithParent = false;
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    // A new anchor of `basket`: fresh iden and type key, then `create` (dirty, generation set).
    template <class T>
    static std::shared_ptr<T> makeInBasket(const std::shared_ptr<Basket>& basket)
    {
        auto object = std::make_shared<T>();
        object->initWithBasket(basket);
        return object;
    }
    // An anchor of `basket` from a document; the state stays loading until it is unpacked.
    template <class T>
    static std::shared_ptr<T> makeInBasket(const std::shared_ptr<Basket>& basket, const QJsonObject& dictionary)
    {
        auto object = std::make_shared<T>();
        object->initWithBasket(basket, dictionary);
        return object;
    }

    // Subclasses that need it set their own fields first, then call these.
    virtual void initWithBasket(const std::shared_ptr<Basket>& basket);
    virtual void initWithBasket(const std::shared_ptr<Basket>& basket, const QJsonObject& dictionary);
    // Refused: an anchor has no parent (a programming error; stops the process).
    void initWithParent(const std::shared_ptr<Domain>& parent) override;
    // `fork` and `vers` 0, no basket, then the Domain's.
    void initWithDictionary(const QJsonObject& dictionary, const std::shared_ptr<Domain>& parent) override;

    qint64 fork() const { return fork_; }
    void setFork(qint64 fork) { change("fork", fork_, fork); }
    qint64 vers() const { return vers_; }
    void setVers(qint64 vers) { change("vers", vers_, vers); }
    std::shared_ptr<Basket> basket() const { return basket_.lock(); }
    void setBasket(const std::shared_ptr<Basket>& basket) { basket_ = basket; }
    // Whether the sync payload carries this anchor. Every anchor is.
    virtual bool syncable() const { return true; }

    std::shared_ptr<Domain> anchor() const override;
    DomainAnnouncements* announcements() const override;

    // Each runs the Domain's steps, then keeps the basket's books: create and edit set the
    // status before `fork`, so writing `fork` never counts as a second edit; edit and
    // markDirty put the anchor into the dirty set; delete hands it to `Basket::forget`.
    void create() override;
    void edit() override;
    void deleteObject() override;
    void markDirty() override;

private:
    void takeGeneration(const std::shared_ptr<Basket>& basket);

    qint64 fork_ = 0;
    qint64 vers_ = 0;
    std::weak_ptr<Basket> basket_;
};

// Registers `Anchor` ("fork" and "vers" after the Domain's keys).
void registerAnchorClass(DomainRegistry& registry);

} // namespace marlix
