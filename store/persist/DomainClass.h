#pragma once
// Reflection of the persisted classes: one explicit registry, filled by
// `registerPersistedClasses` (which lists every persisted class of the program) and, in tests,
// by the tests' own classes. Per class: the qualified name ("Marlix.Cell"), the base, the
// persisted keys and child key paths the class adds, a maker, and its properties with their
// kind, getter and setter. A key the object reaches under "Proxy" appended is registered under
// the plain key.
//
// `Loom` answers the lookups of unpacking from the registry through the process-wide class
// prefixes, which `Loom::install` sets once at start-up with the shared basket.

#include "store/persist/Domain.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marlix {

class Basket;

enum class PropertyKind { text, integer, real, boolean, date, object, objects, texts };

struct DomainProperty {
    QString name;
    PropertyKind kind = PropertyKind::text;
    // Qualified class name of an object property, or of an array property's elements.
    QString className;
    std::function<DomainValue(const Domain&)> get;
    // Through the class's notifying setter; false when the value is of another kind.
    std::function<bool(Domain&, const DomainValue&)> set;
};

class DomainClass {
public:
    using Maker = std::function<std::shared_ptr<Domain>()>;

    DomainClass(QString qualifiedName, QString baseName, Maker make);

    const QString& qualifiedName() const { return qualifiedName_; }
    // The part after the module: "Cell".
    QString name() const;
    const QString& baseName() const { return baseName_; }
    // The registered base class; none for the root.
    const DomainClass* base() const;
    std::shared_ptr<Domain> make() const { return make_ ? make_() : nullptr; }
    bool isKindOf(const QString& qualifiedName) const;

    // The keys this class adds to its base's.
    DomainClass& persisted(QStringList keys);
    DomainClass& children(QStringList keyPaths);
    const QStringList& ownPersistedKeys() const { return persisted_; }
    const QStringList& ownChildKeyPaths() const { return children_; }
    // Base keys first.
    QStringList persistedKeys() const;
    QStringList childKeyPaths() const;

    // Registers a property from its getter and notifying setter; the kind follows the field's
    // type: optional text, qint64, double, bool, optional date, shared_ptr of a Domain class,
    // vector of shared_ptr of a Domain class, QStringList. A setter answering bool refuses a
    // value with false (unpacking skips it with its line).
    template <class C, class Getter, class Setter>
    DomainClass& property(const QString& name, Getter get, Setter set);

    // The property this class itself declares under `name` (not its bases').
    const DomainProperty* ownProperty(const QString& name) const;
    // This class's or the nearest base's.
    const DomainProperty* findProperty(const QString& name) const;

private:
    QString qualifiedName_;
    QString baseName_;
    Maker make_;
    QStringList persisted_;
    QStringList children_;
    std::vector<DomainProperty> properties_;
};

class DomainRegistry {
public:
    // The one registry, filled by `registerPersistedClasses` on first use.
    static DomainRegistry& shared();
    // Adds or replaces the class of that qualified name.
    void add(DomainClass domainClass);
    const DomainClass* find(const QString& qualifiedName) const;

private:
    mutable std::mutex mutex_;
    // Nodes of a std::map stay put, so the pointers handed out stay valid.
    std::map<QString, DomainClass> classes_;
};

// The store's own persisted classes: Domain, Anchor, Settings, Catalog, Cell, Delta. The chart
// account's classes (Sailor, Subscription, NOAAChart) live on a higher floor and are added by
// Derovoz::registerClasses before the account first reads or writes the store.
void registerPersistedClasses(DomainRegistry& registry);

class Loom {
public:
    // Sets the shared basket, then the prefix list; once. False (nothing changed) afterwards.
    static bool install(std::shared_ptr<Basket> basket, QStringList prefixes);
    static std::shared_ptr<Basket> sharedBasket();
    static const QStringList& classPrefixes();

    // The class of the object property `name` of `domainClass` or its bases; none otherwise.
    static const DomainClass* classOfProperty(const QString& name, const DomainClass& domainClass);
    // The element class of the array property `name` that the object's own class declares.
    static const DomainClass* elementClass(const QString& name, const Domain& object);
    static const DomainClass* elementClass(const QString& name, const Domain& object, const QStringList& prefixes);
    // The class for a type key ("cell" → "<prefix>.Cell"), first prefix first; none for an
    // empty list or an empty key.
    static const DomainClass* classForType(const QString& type);
    static const DomainClass* classForType(const QString& type, const QStringList& prefixes);
};

template <class C, class Getter, class Setter>
DomainClass& DomainClass::property(const QString& name, Getter get, Setter set)
{
    using T = std::decay_t<std::invoke_result_t<Getter, const C&>>;
    DomainProperty p;
    p.name = name;
    if constexpr (std::is_same_v<T, std::optional<QString>>) {
        p.kind = PropertyKind::text;
    } else if constexpr (std::is_same_v<T, bool>) {
        p.kind = PropertyKind::boolean;
    } else if constexpr (std::is_same_v<T, qint64>) {
        p.kind = PropertyKind::integer;
    } else if constexpr (std::is_same_v<T, double>) {
        p.kind = PropertyKind::real;
    } else if constexpr (std::is_same_v<T, std::optional<QDateTime>>) {
        p.kind = PropertyKind::date;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        p.kind = PropertyKind::texts;
    } else if constexpr (IsSharedDomain<T>::value) {
        p.kind = PropertyKind::object;
        p.className = QString::fromLatin1(T::element_type::kQualifiedName);
    } else if constexpr (IsDomainVector<T>::value) {
        p.kind = PropertyKind::objects;
        p.className = QString::fromLatin1(T::value_type::element_type::kQualifiedName);
    } else {
        static_assert(sizeof(T) == 0, "not a persisted property type");
    }
    p.get = [get](const Domain& object) { return toDomainValue(std::invoke(get, static_cast<const C&>(object))); };
    p.set = [set](Domain& object, const DomainValue& value) {
        T typed{};
        if (!fromDomainValue(value, typed))
            return false;
        // A setter that answers a flag may refuse a value of the right kind (out of range).
        if constexpr (std::is_same_v<std::invoke_result_t<Setter, C&, T>, bool>) {
            return std::invoke(set, static_cast<C&>(object), std::move(typed));
        } else {
            std::invoke(set, static_cast<C&>(object), std::move(typed));
            return true;
        }
    };
    properties_.push_back(std::move(p));
    return *this;
}

} // namespace marlix
