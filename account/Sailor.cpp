/*
 * Implements an account object's status lookup and the handling of its subscriptions, and
 * registers the class with the object store. The status is kept as text and mapped back by
 * comparing names, so accountStatusName() defines both directions. registerSailorClass() gives the
 * registry a getter and a setter for each stored key.
 */
#include "account/Sailor.h"

#include "store/persist/DomainClass.h"

namespace marlix {

namespace {

// Adapts plain text accessors to the optional values the registry works with: the getter's result
// is always present, and an absent value is set as an empty text.
template <class Get, class Set>
void textProperty(DomainClass& cls, const char* name, Get get, Set set)
{
    cls.property<Sailor>(
        QString::fromLatin1(name), [get](const Sailor& s) { return std::optional<QString>((s.*get)()); },
        [set](Sailor& s, std::optional<QString> v) { (s.*set)(v.value_or(QString())); });
}

} // namespace

QString Sailor::accountStatusName(AccountStatus status)
{
    switch (status) {
    case AccountStatus::has:
        return QStringLiteral("has");
    case AccountStatus::dontAsk:
        return QStringLiteral("dontAsk");
    case AccountStatus::ask:
        break;
    }
    // Stands outside the switch so that a value beyond the enum's cases also gets a name.
    return QStringLiteral("ask");
}

Sailor::AccountStatus Sailor::accountStatus() const
{
    const QString token = accountStatusToken();
    for (const AccountStatus status : {AccountStatus::has, AccountStatus::ask, AccountStatus::dontAsk}) {
        if (token == accountStatusName(status))
            return status;
    }
    return AccountStatus::ask;
}

std::shared_ptr<Subscription> Sailor::firstSubscription(const QString& sku) const
{
    for (const auto& subscription : subscriptions()) {
        if (subscription && subscription->sku() == sku)
            return subscription;
    }
    return nullptr;
}

void Sailor::removeSubscription(const std::shared_ptr<Subscription>& subscription)
{
    if (!subscription)
        return;
    // This is a copy, so other readers see the old list until setSubscriptions() puts the edited
    // one back.
    auto list = subscriptions();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == subscription) {
            list.erase(it);
            break;
        }
    }
    setSubscriptions(std::move(list));
    // Runs after the list is replaced, so code called from the deletion that reads the account no
    // longer finds the package there.
    subscription->deleteObject();
    edit();
    // Reaches the basket through the subscription's parent, which still names this account.
    subscription->announce(DomainAction::removed, subscription->className(), subscription);
}

void registerSailorClass(DomainRegistry& registry)
{
    DomainClass cls(QString::fromLatin1(Sailor::kQualifiedName), QString::fromLatin1(Anchor::kQualifiedName),
                    [] { return std::make_shared<Sailor>(); });
    // Each name listed here is given its accessors below under the same spelling.
    cls.persisted({QStringLiteral("email"), QStringLiteral("node"), QStringLiteral("autoOn"), QStringLiteral("accountStatusToken"),
                   QStringLiteral("lastDeepSync")})
        .children({QStringLiteral("subscriptions")});
    textProperty(cls, "email", &Sailor::email, &Sailor::setEmail);
    textProperty(cls, "node", &Sailor::node, &Sailor::setNode);
    cls.property<Sailor>(QStringLiteral("autoOn"), &Sailor::autoOn, &Sailor::setAutoOn);
    textProperty(cls, "accountStatusToken", &Sailor::accountStatusToken, &Sailor::setAccountStatusToken);
    cls.property<Sailor>(QStringLiteral("lastDeepSync"), &Sailor::lastDeepSync, &Sailor::setLastDeepSync)
        .property<Sailor>(QStringLiteral("subscriptions"), &Sailor::subscriptions, &Sailor::setSubscriptions);
    registry.add(std::move(cls));
}

} // namespace marlix
