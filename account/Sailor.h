#pragma once
// The user's chart-service account as the object store keeps it: its e-mail, the automatic
// download switch, the account status (whether the user is asked about a chart-service
// account), the time of the last deep sync and the account's chart packages.
//
// One per store, an anchor of type key "sailor"; its iden is the store memory "sailor.iden"
// (Derovoz::sailor finds it). The subscriptions are its children: packed inside its
// document, unpacked with it as their parent, deleted with it. Fields start at their defaults
// when the object is made, so a stored document without "autoOn" reads true.
//
// Threads: changed only inside the shared basket's transactions; read by the windows and the
// install queue. Every write is made under the object's field lock and every getter answers a
// copy taken under it, so a reader never meets a list or a text half-replaced.

#include "account/Subscription.h"
#include "store/persist/Anchor.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class DomainRegistry;

class Sailor : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.Sailor";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    // Stored as its case name.
    enum class AccountStatus { has, ask, dontAsk };
    static QString accountStatusName(AccountStatus status);

    QString email() const { return guarded(email_).value_or(QString()); }
    void setEmail(const QString& email) { change("email", email_, std::optional<QString>(email)); }
    QString node() const { return guarded(node_).value_or(QString()); }
    void setNode(const QString& node) { change("node", node_, std::optional<QString>(node)); }
    bool autoOn() const { return guarded(autoOn_); }
    void setAutoOn(bool autoOn) { change("autoOn", autoOn_, autoOn); }
    QString accountStatusToken() const { return guarded(accountStatusToken_).value_or(QString()); }
    void setAccountStatusToken(const QString& token) { change("accountStatusToken", accountStatusToken_, std::optional<QString>(token)); }
    std::optional<QDateTime> lastDeepSync() const { return guarded(lastDeepSync_); }
    void setLastDeepSync(std::optional<QDateTime> date) { change("lastDeepSync", lastDeepSync_, std::move(date)); }
    // A copy: a window that walks it keeps its subscriptions alive while a sync replaces the list.
    std::vector<std::shared_ptr<Subscription>> subscriptions() const { return guarded(subscriptions_); }
    void setSubscriptions(std::vector<std::shared_ptr<Subscription>> list) { change("subscriptions", subscriptions_, std::move(list)); }

    // The case whose name is the token exactly; any other token (written by other software)
    // reads as ask, the status of a new account, and stays stored as it is.
    virtual AccountStatus accountStatus() const;

    // The first subscription, in list order, whose SKU is `sku` exactly; none without one.
    std::shared_ptr<Subscription> firstSubscription(const QString& sku) const;
    std::shared_ptr<Subscription> subscriptionBySKU(const QString& sku) const { return firstSubscription(sku); }

    // Takes a package away, inside a transaction: drops this very object (not its SKU) from
    // the list, deletes it (its "delete" notices), marks the account edited and runs the
    // "removed" notices of its type. A subscription not in the list leaves the list as it is
    // and is still deleted and announced.
    virtual void removeSubscription(const std::shared_ptr<Subscription>& subscription);

private:
    std::optional<QString> email_ = QString();
    std::optional<QString> node_ = QString();
    bool autoOn_ = true;
    std::optional<QString> accountStatusToken_ = QStringLiteral("ask");
    std::optional<QDateTime> lastDeepSync_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

// Registers `Sailor` ("email", "node", "autoOn", "accountStatusToken", "lastDeepSync" after
// the anchor's keys; children under "subscriptions").
void registerSailorClass(DomainRegistry& registry);

} // namespace marlix
