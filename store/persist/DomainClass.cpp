/*
 * Keeps the table of persisted classes, each known by its qualified name, with its base, persisted
 * keys, child key paths and properties, and answers lookups on it. Classes name their base as
 * text, so each step up the hierarchy is a fresh registry lookup. The first use of the shared
 * registry fills it. The lookups by element or type key also need the class prefixes, which are
 * set once by `install`; before that the prefix list is empty and they find nothing.
 */
#include "store/persist/DomainClass.h"

#include "store/persist/Anchor.h"
#include "store/persist/Catalog.h"
#include "store/persist/Settings.h"

#include <atomic>

namespace marlix {

DomainClass::DomainClass(QString qualifiedName, QString baseName, Maker make)
    : qualifiedName_(std::move(qualifiedName)), baseName_(std::move(baseName)), make_(std::move(make))
{
}

// Cuts at the first dot: "Marlix.Cell" gives "Cell", and a name without a dot is returned whole.
QString DomainClass::name() const
{
    const qsizetype dot = qualifiedName_.indexOf(QLatin1Char('.'));
    return dot < 0 ? qualifiedName_ : qualifiedName_.mid(dot + 1);
}

// Null both for a root class, whose base name is empty, and for a base that is not registered, so
// walks up the hierarchy end quietly in either case.
const DomainClass* DomainClass::base() const
{
    return baseName_.isEmpty() ? nullptr : DomainRegistry::shared().find(baseName_);
}

// A class counts as a kind of itself, since the walk starts at this class.
bool DomainClass::isKindOf(const QString& qualifiedName) const
{
    // Bounded: a registry with a loop of bases is a programming error, not a hang.
    const DomainClass* cls = this;
    for (int level = 0; cls && level < 64; ++level, cls = cls->base()) {
        if (cls->qualifiedName_ == qualifiedName)
            return true;
    }
    return false;
}

// Replaces the class's own list rather than adding to it; base keys do not belong here because
// `persistedKeys` puts them in front.
DomainClass& DomainClass::persisted(QStringList keys)
{
    persisted_ = std::move(keys);
    return *this;
}

DomainClass& DomainClass::children(QStringList keyPaths)
{
    children_ = std::move(keyPaths);
    return *this;
}

// Recurses to the root first, so a class with the own key "a" directly under the base gives iden,
// type, modified, a. A key repeated in a subclass appears twice.
QStringList DomainClass::persistedKeys() const
{
    const DomainClass* up = base();
    QStringList keys = up && up != this ? up->persistedKeys() : QStringList();
    keys += persisted_;
    return keys;
}

QStringList DomainClass::childKeyPaths() const
{
    const DomainClass* up = base();
    QStringList keyPaths = up && up != this ? up->childKeyPaths() : QStringList();
    keyPaths += children_;
    return keyPaths;
}

const DomainProperty* DomainClass::ownProperty(const QString& name) const
{
    for (const DomainProperty& p : properties_) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// The nearest class wins: a property registered again in a subclass hides the base's one of the
// same name.
const DomainProperty* DomainClass::findProperty(const QString& name) const
{
    const DomainClass* cls = this;
    for (int level = 0; cls && level < 64; ++level, cls = cls->base()) {
        if (const DomainProperty* p = cls->ownProperty(name))
            return p;
    }
    return nullptr;
}

DomainRegistry& DomainRegistry::shared()
{
    // Initialisation of a local static runs once, and other threads wait until the classes are
    // registered.
    static DomainRegistry* registry = [] {
        auto* made = new DomainRegistry;  // never destroyed: objects may outlive static teardown
        registerPersistedClasses(*made);
        return made;
    }();
    return *registry;
}

void DomainRegistry::add(DomainClass domainClass)
{
    std::lock_guard lock(mutex_);
    // Copied before the move, so the key does not depend on an object that is being emptied.
    const QString name = domainClass.qualifiedName();
    // Adding a name again replaces the earlier class.
    classes_.insert_or_assign(name, std::move(domainClass));
}

const DomainClass* DomainRegistry::find(const QString& qualifiedName) const
{
    std::lock_guard lock(mutex_);
    const auto found = classes_.find(qualifiedName);
    return found == classes_.end() ? nullptr : &found->second;
}

// Works on the registry it is handed; calling `shared` from here would re-enter the static
// initialisation that is still running.
void registerPersistedClasses(DomainRegistry& registry)
{
    DomainClass domain(QString::fromLatin1(Domain::kQualifiedName), QString(), [] { return std::make_shared<Domain>(); });
    domain.persisted({QStringLiteral("iden"), QStringLiteral("type"), QStringLiteral("modified")})
        .property<Domain>(QStringLiteral("iden"), &Domain::iden, &Domain::setIden)
        .property<Domain>(QStringLiteral("type"), &Domain::type, &Domain::setType)
        .property<Domain>(QStringLiteral("modified"), &Domain::modified, &Domain::setModified);
    registry.add(std::move(domain));
    registerAnchorClass(registry);
    registerSettingsClass(registry);
    registerChartLibraryClasses(registry);
}

namespace {

struct Installed {
    std::atomic<bool> done{false};
    std::shared_ptr<Basket> basket;
    QStringList prefixes;
};

Installed& installed()
{
    static Installed* values = new Installed;
    return *values;
}

} // namespace

bool Loom::install(std::shared_ptr<Basket> basket, QStringList prefixes)
{
    Installed& values = installed();
    // The exchange lets exactly one call through, even from two threads; later calls return false
    // and leave the first basket and prefixes in place.
    if (values.done.exchange(true))
        return false;
    values.basket = std::move(basket);
    values.prefixes = std::move(prefixes);
    return true;
}

std::shared_ptr<Basket> Loom::sharedBasket() { return installed().basket; }

const QStringList& Loom::classPrefixes() { return installed().prefixes; }

const DomainClass* Loom::classOfProperty(const QString& name, const DomainClass& domainClass)
{
    const DomainClass* cls = &domainClass;
    for (int level = 0; cls && level < 64; ++level, cls = cls->base()) {
        const DomainProperty* p = cls->ownProperty(name);
        // A property of another kind, or one whose class is not registered, does not stop the
        // search; the walk goes on to the base.
        if (p && p->kind == PropertyKind::object) {
            if (const DomainClass* found = DomainRegistry::shared().find(p->className))
                return found;
        }
    }
    return nullptr;
}

const DomainClass* Loom::elementClass(const QString& name, const Domain& object)
{
    return elementClass(name, object, classPrefixes());
}

const DomainClass* Loom::elementClass(const QString& name, const Domain& object, const QStringList& prefixes)
{
    // Only the object's own class is asked, so an array property declared on a base gives null
    // here.
    const DomainProperty* p = object.domainClass().ownProperty(name);
    if (!p || p->kind != PropertyKind::objects)
        return nullptr;
    const qsizetype dot = p->className.indexOf(QLatin1Char('.'));
    const QString element = dot < 0 ? p->className : p->className.mid(dot + 1);
    // The registered prefix is dropped and the installed ones are tried in order: "Marlix.Cell"
    // with prefixes "A", "Marlix" tries "A.Cell", then "Marlix.Cell".
    for (const QString& prefix : prefixes) {
        if (const DomainClass* found = DomainRegistry::shared().find(prefix + QLatin1Char('.') + element))
            return found;
    }
    return nullptr;
}

const DomainClass* Loom::classForType(const QString& type) { return classForType(type, classPrefixes()); }

const DomainClass* Loom::classForType(const QString& type, const QStringList& prefixes)
{
    if (type.isEmpty())
        return nullptr;
    // Undoes the lower-cased first letter of a type key: "nOAAChart" becomes "NOAAChart". The rest
    // keeps its case.
    const QString name = type.left(1).toUpper() + type.mid(1);
    for (const QString& prefix : prefixes) {
        if (const DomainClass* found = DomainRegistry::shared().find(prefix + QLatin1Char('.') + name))
            return found;
    }
    return nullptr;
}

} // namespace marlix
