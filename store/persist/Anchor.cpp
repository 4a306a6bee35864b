/*
 * An object that belongs to a basket and enters that basket's dirty set when it is marked dirty or
 * edited. Creating or editing it also moves its fork one past the basket's, and deleting it makes
 * the basket forget it. The basket is held weakly, so it is locked for each use, and the steps
 * that need it are skipped when it is gone.
 */
#include "store/persist/Anchor.h"

#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>

namespace marlix {

void Anchor::initWithBasket(const std::shared_ptr<Basket>& basket)
{
    fork_ = 0;
    vers_ = 0;
    basket_ = basket;
    initNew();
}

void Anchor::initWithBasket(const std::shared_ptr<Basket>& basket, const QJsonObject& dictionary)
{
    // The fields are reset before Domain reads the dictionary, so nothing it sets is overwritten.
    fork_ = 0;
    vers_ = 0;
    basket_ = basket;
    Domain::initWithDictionary(dictionary, nullptr);
}

void Anchor::initWithParent(const std::shared_ptr<Domain>&)
{
    std::fprintf(stderr, "fatal: [%s] is an anchor and cannot be made with a parent\n", qPrintable(qualifiedClassName()));
    std::abort();
}

void Anchor::initWithDictionary(const QJsonObject& dictionary, const std::shared_ptr<Domain>& parent)
{
    fork_ = 0;
    vers_ = 0;
    basket_.reset();
    Domain::initWithDictionary(dictionary, parent);
}

// An anchor is its own anchor. The object must be owned by a shared_ptr, or shared_from_this()
// throws.
std::shared_ptr<Domain> Anchor::anchor() const { return std::const_pointer_cast<Domain>(shared_from_this()); }

DomainAnnouncements* Anchor::announcements() const
{
    // The basket outlives its anchors' operations: whoever made it keeps it while it is used.
    return basket_.lock().get();
}

// A basket at fork 4 gives the anchor fork 5; without a basket the fork stays as it is.
void Anchor::takeGeneration(const std::shared_ptr<Basket>& basket)
{
    if (basket)
        setFork(basket->fork() + 1);
}

void Anchor::create()
{
    Domain::create();  // dirty first, so the generation below is no edit
    takeGeneration(basket());
}

void Anchor::edit()
{
    Domain::edit();  // markDirty (ours) first
    const auto owner = basket();
    takeGeneration(owner);
    if (owner)
        owner->dirty().insert(std::static_pointer_cast<Anchor>(shared_from_this()));
}

void Anchor::deleteObject()
{
    Domain::deleteObject();
    // Forgetting comes last, as a markDirty() during the deletion would still insert the anchor
    // into the dirty set.
    if (const auto owner = basket())
        owner->forget(std::static_pointer_cast<Anchor>(shared_from_this()));
}

void Anchor::markDirty()
{
    Domain::markDirty();
    if (const auto owner = basket())
        owner->dirty().insert(std::static_pointer_cast<Anchor>(shared_from_this()));
}

void registerAnchorClass(DomainRegistry& registry)
{
    // The factory returns an anchor on which no init method has run yet.
    DomainClass anchor(QString::fromLatin1(Anchor::kQualifiedName), QString::fromLatin1(Domain::kQualifiedName),
                       [] { return std::make_shared<Anchor>(); });
    anchor.persisted({QStringLiteral("fork"), QStringLiteral("vers")})
        .property<Anchor>(QStringLiteral("fork"), &Anchor::fork, &Anchor::setFork)
        .property<Anchor>(QStringLiteral("vers"), &Anchor::vers, &Anchor::setVers);
    registry.add(std::move(anchor));
}

} // namespace marlix
