#pragma once
// The base of every object the object store keeps: identity, type key, modification date, a
// weak parent, a lifecycle state with a fixed set of moves, change tracking of the persisted
// keys, a tree of children, and announcements of changes to the anchor's basket.
//
// Objects live in std::shared_ptr; a parent is held weakly and owns its children through the
// array properties named by `childKeyPaths`. Sets of objects are sets by identity.
//
// Construction goes through the factories (`make`, `makeNew`, `makeFromDictionary`): a C++
// constructor cannot call the virtual hooks or hand itself to a parent, so the constructor
// only sets the initial fields and the factory runs the initialiser the way its name says.
//
// Properties are reached by name through the class's property table (DomainClass.h). A class
// writes each persisted property with a notifying setter built on `change`, so a change of a
// persisted key while the object is clean reaches `edit` however it is made.
//
// Threads: only the state change is locked (a recursive per-object lock); everything else
// runs on the caller's thread unsynchronised, as the basket's queue or the main thread use it.

#include "store/persist/DomainValue.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace marlix {

class DomainClass;

enum class DomainStatus : std::uint8_t { loading = 0, clean = 1, dirty = 2, deleted = 3 };

// The case names; "delete" is spelt `delete_` here only because it is a C++ keyword.
enum class DomainAction : std::uint8_t { create = 0, edit = 1, delete_ = 2, added = 3, removed = 4, load = 5, save = 6, dirty = 7 };

QString domainStatusName(DomainStatus status);
QString domainActionName(DomainAction action);
// The action whose case name is `text`; none for any other text.
std::optional<DomainAction> domainAction(const QString& text);
std::ostream& operator<<(std::ostream& out, DomainStatus status);
std::ostream& operator<<(std::ostream& out, DomainAction action);

// What an anchor's basket offers announcements: the callbacks registered under a block key
// ("Cell_edit"), called in registration order on the caller's thread.
class DomainAnnouncements {
public:
    virtual ~DomainAnnouncements() = default;
    virtual void announce(const QString& blockKey, const std::shared_ptr<Domain>& argument) = 0;
};

// A value type that writes itself as one text. No class adopts it yet; packing and unpacking
// have no rows for it until one does.
class Packable {
public:
    virtual ~Packable() = default;
    virtual QString pack() const = 0;
};

using DomainSet = std::unordered_set<std::shared_ptr<Domain>>;
// A callback used instead of the packing rules for one key: value in, document value out
// (undefined for none).
using DomainPacker = std::function<QJsonValue(const DomainValue&)>;
// A callback used instead of the unpacking rules for one key (none gives the number 0).
using DomainUnpacker = std::function<DomainValue(const QJsonValue&)>;

class Domain : public std::enable_shared_from_this<Domain> {
public:
    static constexpr const char* kQualifiedName = "Marlix.Domain";
    // False for a class that must not be made with a parent (an anchor is made by its basket).
    static constexpr bool kMadeWithParent = true;

    Domain();
    virtual ~Domain();
    Domain(const Domain&) = delete;
    Domain& operator=(const Domain&) = delete;

    // Initialiser with a parent: fresh iden, type key, parent, then clean, didLoad, load.
    template <class T>
    static std::shared_ptr<T> make(const std::shared_ptr<Domain>& parent)
    {
        static_assert(T::kMadeWithParent, "this class is not made with a parent");
        auto object = std::make_shared<T>();
        object->initWithParent(parent);
        return object;
    }
    // Initialiser without arguments: fresh iden and type key, no parent, then `create`.
    template <class T>
    static std::shared_ptr<T> makeNew()
    {
        auto object = std::make_shared<T>();
        object->initNew();
        return object;
    }
    // Initialiser from a document: "iden" and "type" only when they are texts; the state stays
    // loading and nothing is announced. The caller unpacks the same document next.
    template <class T>
    static std::shared_ptr<T> makeFromDictionary(const QJsonObject& dictionary, const std::shared_ptr<Domain>& parent)
    {
        auto object = std::make_shared<T>();
        object->initWithDictionary(dictionary, parent);
        return object;
    }

    virtual void initWithParent(const std::shared_ptr<Domain>& parent);
    virtual void initWithDictionary(const QJsonObject& dictionary, const std::shared_ptr<Domain>& parent);
    virtual void initNew();

    // The class as registered: qualified name ("Marlix.Cell"), unqualified name ("Cell").
    virtual QString qualifiedClassName() const { return QString::fromLatin1(kQualifiedName); }
    const DomainClass& domainClass() const;
    QString className() const;
    // "Marlix.Cell" gives "cell", "Marlix.NOAAChart" gives "nOAAChart".
    static QString typeKey(const QString& qualifiedName);
    QString typeKey() const { return typeKey(qualifiedClassName()); }
    // A new UUID as upper-case text.
    static QString newIden();

    const std::optional<QString>& iden() const { return iden_; }
    void setIden(std::optional<QString> iden) { change("iden", iden_, std::move(iden)); }
    const std::optional<QString>& type() const { return type_; }
    void setType(std::optional<QString> type) { change("type", type_, std::move(type)); }
    const std::optional<QDateTime>& modified() const { return modified_; }
    void setModified(std::optional<QDateTime> modified) { change("modified", modified_, std::move(modified)); }

    virtual std::shared_ptr<Domain> parent() const { return parent_.lock(); }
    virtual void setParent(const std::shared_ptr<Domain>& parent) { parent_ = parent; }
    virtual DomainStatus status() const { return status_.load(); }
    virtual void setStatus(DomainStatus status);
    bool subscribed() const { return subscribed_; }

    // Tree.
    virtual void addChild(const std::shared_ptr<Domain>& child);
    virtual void removeChild(const std::shared_ptr<Domain>& child);
    virtual std::vector<std::shared_ptr<Domain>> children() const;
    DomainSet subtree();
    DomainSet unsavedSubtree();
    // The root anchor of the tree; none for a root that is not an anchor.
    virtual std::shared_ptr<Domain> anchor() const;
    // The basket an anchor belongs to; none for every other object.
    virtual DomainAnnouncements* announcements() const { return nullptr; }

    // Lifecycle.
    virtual void create();
    virtual void edit();
    virtual void deleteObject();
    virtual void markDirty();
    virtual void markSaved();

    // Hooks, empty here.
    virtual void didCreate() {}
    virtual void didEdit() {}
    virtual void didDelete() {}
    virtual void didAttach() {}
    virtual void didAdd() {}
    virtual void didRemove() {}
    virtual void willCommit() {}
    virtual void didSave() {}
    virtual void didLoad() {}

    // The document format.
    virtual DomainUnpacker unpacker(const QString& key) const;
    virtual DomainPacker packer(const QString& key) const;
    virtual QJsonObject pack() const;
    virtual std::map<QString, std::shared_ptr<Domain>> childrenByIden(const QString& keyPath) const;
    virtual void unpack(const QJsonObject& document);
    virtual void restore(const QJsonObject& document);
    virtual void restoreFrom(const Domain& other);
    virtual void editUnpack(const QJsonObject& document);
    virtual void editCopy(const Domain& other);
    // Qualified class names of an object property and of an array property's elements.
    virtual const DomainClass* classOfProperty(const QString& name) const;
    virtual const DomainClass* elementClassOfArrayProperty(const QString& name) const;

    // Base keys first, then each class's own, as registered.
    virtual QStringList persistedKeys() const;
    virtual QStringList childKeyPaths() const;

    // Key-value access through the property table; a missing key reads none and writes nothing.
    DomainValue value(const QString& key) const;
    bool setValue(const QString& key, const DomainValue& value);

    // Announces `action` under `className` with `argument` through this object's anchor.
    void announce(DomainAction action, const QString& className, const std::shared_ptr<Domain>& argument) const;

protected:
    // The notifying setter: stores `value` in `field`; when the object observes and `key` is
    // persisted, a value that differs from the old one runs `edit`.
    // The assignment is made under the object's field lock, so a class whose fields other
    // threads read copies them with `guarded` and never sees one half-replaced.
    template <class T>
    void change(const char* key, T& field, T value)
    {
        if (!observing()) {
            std::lock_guard lock(fieldsMutex_);
            field = std::move(value);
            return;
        }
        DomainValue before;
        DomainValue after;
        {
            std::lock_guard lock(fieldsMutex_);
            before = toDomainValue(field);
            field = std::move(value);
            after = toDomainValue(field);
        }
        noticeChange(QString::fromLatin1(key), before, after);
    }
    // A copy of one of this object's fields, taken under the field lock.
    template <class T>
    T guarded(const T& field) const
    {
        std::lock_guard lock(fieldsMutex_);
        return field;
    }
    bool observing() const { return subscribed_ && status_.load() == DomainStatus::clean; }
    void noticeChange(const QString& key, const DomainValue& before, const DomainValue& after);

private:
    void setInitialIdentity();

    std::optional<QString> iden_;
    std::optional<QString> type_;
    std::optional<QDateTime> modified_;
    std::weak_ptr<Domain> parent_;
    std::atomic<DomainStatus> status_{DomainStatus::loading};
    // Read by the change observation on the thread that edits, written by a status change
    // that another thread may make (an anchor marked dirty outside a transaction).
    std::atomic<bool> subscribed_{false};
    std::recursive_mutex mutex_;
    mutable std::mutex fieldsMutex_;
    mutable std::atomic<const DomainClass*> class_{nullptr};
};

} // namespace marlix
