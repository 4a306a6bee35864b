/*
 * Implements the common life of a stored object: its status, its place in a tree, its
 * announcements and its conversion to and from JSON. A change noticed in a clean object runs
 * edit(), which marks it dirty and climbs through its parents; announcements climb the same way to
 * the anchor and go to its basket. pack and unpack walk the keys of the registered DomainClass and
 * recurse into held objects. The status decides whether changes are watched, so code that
 * overwrites values marks the object dirty first and unpack returns it to clean at the end. Many
 * methods call shared_from_this, so the object must already be owned by a shared_ptr.
 */
#include "store/persist/Domain.h"

#include "store/persist/DomainClass.h"
#include "store/ui/Dates.h"
#include "store/ui/Text.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QScopeGuard>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>

namespace marlix {

namespace {

// Indexed by the number of a DomainStatus, as is the move table in setStatus, so the order here
// must follow the enum. The mask & 3 used with it keeps an index inside the four entries.
const char* const kStatusNames[] = {"loading", "clean", "dirty", "deleted"};
// Indexed by the number of a DomainAction, with & 7 for the eight entries. domainAction reads the
// table backwards, and announce builds its event names from it, so a changed text also changes the
// names that listeners receive.
const char* const kActionNames[] = {"create", "edit", "delete", "added", "removed", "load", "save", "dirty"};

// Stored documents come from a file anything may change: nesting deeper than this is skipped
// rather than followed down the stack. The program's own trees are a few levels deep.
constexpr int kMaxUnpackDepth = 100;
// Counts the unpack calls in progress on this thread, the outermost being 1.
thread_local int unpackDepth = 0;

// Ties the count to the scope of an unpack call, so it also drops when an exception leaves the
// call. Copying is barred because a copy would count down without having counted up.
struct DepthGuard {
    DepthGuard() { ++unpackDepth; }
    ~DepthGuard() { --unpackDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Reports one unusable piece of a document. The callers then go on with the rest, so a bad value
// costs that value and not the whole object.
void skipped(const Domain& object, const QString& key, const QString& why)
{
    text::printLine(QStringLiteral("unpack [%1] skipped \"%2\": %3").arg(object.className(), key, why));
}

// Packing a document is one moment: each instant in it is written in the local zone once. The
// zone look-up behind every local date is a file check and a table read, and a document with
// hundreds of children holds the same few dates hundreds of times; the memo lives as long as the
// outermost pack on this thread, so a later document sees a zone change as before.
struct PackedDates {
    // Keyed by milliseconds since the epoch, so two dates of the same instant share one text even
    // if they carry different zones.
    std::unordered_map<qint64, QString> texts;
};
// Points into the stack frame of the outermost pack and is null when none runs; pack must reset it
// before that frame ends.
thread_local PackedDates* tPackedDates = nullptr;

QString packedDate(const QDateTime& date)
{
    if (!tPackedDates)
        return dates::storeString(date);
    // One look-up serves both cases: a new instant gets an empty entry that is filled at once, a
    // known one returns its text.
    const auto [entry, fresh] = tPackedDates->texts.try_emplace(date.toMSecsSinceEpoch());
    if (fresh)
        entry->second = dates::storeString(date);
    return entry->second;
}

// Undefined is the sign for "leave the key out" and is what an invalid date, a null object or an
// empty value gives. Null elements of a list are dropped, so a list of nothing but nulls becomes
// an empty array.
QJsonValue packValue(const DomainValue& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto* date = std::get_if<QDateTime>(&value))
        return date->isValid() ? QJsonValue(packedDate(*date)) : QJsonValue(QJsonValue::Undefined);
    if (const auto* object = std::get_if<std::shared_ptr<Domain>>(&value))
        return *object ? QJsonValue((*object)->pack()) : QJsonValue(QJsonValue::Undefined);
    if (const auto* list = std::get_if<DomainList>(&value)) {
        QJsonArray documents;
        for (const auto& element : *list) {
            if (element)
                documents.append(element->pack());
        }
        return documents;
    }
    if (const auto* texts = std::get_if<QStringList>(&value))
        return QJsonArray::fromStringList(*texts);
    return QJsonValue(QJsonValue::Undefined);
}

// A document value read as the plain kinds; none (with `ok` false) for another kind.
DomainValue plainValue(PropertyKind kind, const QJsonValue& v, bool* ok)
{
    *ok = true;
    switch (kind) {
    case PropertyKind::text:
        if (v.isString())
            return v.toString();
        break;
    // The three kinds share one reading, so true comes back as a bool even for an integer
    // property. Whether that fits is left to the property's set, and unpack prints a line when it
    // refuses.
    case PropertyKind::integer:
    case PropertyKind::real:
    case PropertyKind::boolean:
        if (v.isBool())
            return v.toBool();
        if (v.isDouble()) {
            // Qt keeps a whole number of the text as a 64-bit integer: read it exactly.
            const QVariant number = v.toVariant();
            if (number.typeId() == QMetaType::LongLong)
                return number.toLongLong();
            return v.toDouble();
        }
        break;
    case PropertyKind::texts:
        if (v.isArray()) {
            QStringList texts;
            for (const QJsonValue element : v.toArray()) {
                // One element that is no text rejects the whole list. Texts under a child key path
                // are treated differently in unpack, where the bad elements alone are dropped.
                if (!element.isString()) {
                    *ok = false;
                    return {};
                }
                texts.append(element.toString());
            }
            return texts;
        }
        break;
    default:
        break;
    }
    *ok = false;
    return {};
}

// Gives a phrase with its article, made to be set into the messages of skipped().
QString kindName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a document");
    default:
        return QStringLiteral("nothing");
    }
}

} // namespace

QString domainStatusName(DomainStatus status) { return QString::fromLatin1(kStatusNames[int(status) & 3]); }

QString domainActionName(DomainAction action) { return QString::fromLatin1(kActionNames[int(action) & 7]); }

// The match is exact, case included: "edit" gives the action numbered 1, "Edit" gives none.
std::optional<DomainAction> domainAction(const QString& text)
{
    for (int i = 0; i < 8; ++i) {
        if (text == QLatin1String(kActionNames[i]))
            return DomainAction(i);
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, DomainStatus status) { return out << kStatusNames[int(status) & 3]; }

std::ostream& operator<<(std::ostream& out, DomainAction action) { return out << kActionNames[int(action) & 7]; }

Domain::Domain() = default;

Domain::~Domain() = default;

const DomainClass& Domain::domainClass() const
{
    // Looked up at first use and not in the constructor, where a virtual qualifiedClassName()
    // would not yet reach the subclass. Threads that race here may each do the look-up; release
    // and acquire make sure that whoever sees the pointer sees the finished class behind it.
    const DomainClass* cls = class_.load(std::memory_order_acquire);
    if (!cls) {
        cls = DomainRegistry::shared().find(qualifiedClassName());
        if (!cls) {
            // Every persisted class is listed by registerPersistedClasses; one that is not is
            // a programming error that no document can cause.
            std::fprintf(stderr, "fatal: persisted class %s is not registered\n", qPrintable(qualifiedClassName()));
            std::abort();
        }
        class_.store(cls, std::memory_order_release);
    }
    return *cls;
}

QString Domain::className() const { return domainClass().name(); }

// Cuts at the first dot and lowers the first letter: "Marlix.Cell" has its dot at 6, leaving
// "Cell" and then "cell". A name without a dot is kept whole, and one that ends in its first dot
// gives an empty key.
QString Domain::typeKey(const QString& qualifiedName)
{
    const qsizetype dot = qualifiedName.indexOf(QLatin1Char('.'));
    QString key = dot < 0 ? qualifiedName : qualifiedName.mid(dot + 1);
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return key;
}

QString Domain::newIden() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void Domain::setInitialIdentity()
{
    // The fields are assigned directly, not through setters, so taking an identity is not noticed
    // as an edit.
    iden_ = newIden();
    type_ = typeKey();
}

// The parent is set before the status and the announcement because announce finds the basket by
// climbing through it. The object ends clean, so it does not count as unsaved.
void Domain::initWithParent(const std::shared_ptr<Domain>& parent)
{
    setInitialIdentity();
    setParent(parent);
    setStatus(DomainStatus::clean);
    didLoad();
    announce(DomainAction::load, className(), shared_from_this());
}

// Takes over identity and parent alone; the other values and the move to clean come from the
// unpack that the callers run next. An "iden" or "type" that is missing or no text leaves the
// field as it was.
void Domain::initWithDictionary(const QJsonObject& dictionary, const std::shared_ptr<Domain>& parent)
{
    const QJsonValue iden = dictionary.value(QLatin1String("iden"));
    if (iden.isString())
        iden_ = iden.toString();
    const QJsonValue type = dictionary.value(QLatin1String("type"));
    if (type.isString())
        type_ = type.toString();
    setParent(parent);
}

void Domain::initNew()
{
    setInitialIdentity();
    create();
}

// Moves the status and keeps subscribed_ in step: entering clean starts the watching of changes,
// leaving clean for dirty or deleted ends it. The first test avoids the lock when there is nothing
// to do.
void Domain::setStatus(DomainStatus to)
{
    if (status_.load() == to)
        return;
    std::lock_guard lock(mutex_);
    // Read again under the lock, since another thread may have moved the status after the first
    // test.
    const DomainStatus from = status_.load();
    if (from == to)
        return;
    enum Move : std::uint8_t { same, set, observe, stop, refused };
    // The row is the present status, the column the wanted one, both in the order loading, clean,
    // dirty, deleted. From clean to dirty is row 1, column 2: stop. From loading to dirty is row
    // 0, column 2: set, which leaves subscribed_ alone.
    static constexpr Move kMoves[4][4] = {
        /* loading */ {same, observe, set, refused},
        /* clean   */ {refused, same, stop, stop},
        /* dirty   */ {refused, observe, same, set},
        /* deleted */ {refused, refused, refused, same},
    };
    switch (kMoves[int(from)][int(to)]) {
    case refused:
        text::printLine(QStringLiteral("transition error: [%1] moving from %2 to %3")
                     .arg(className(), domainStatusName(from), domainStatusName(to)));
        break;
    case observe:
        subscribed_ = true;
        break;
    case stop:
        subscribed_ = false;
        break;
    default:
        break;
    }
    // Reached after the line of a refused move too, so the table does not hold a status back.
    // markDirty and the child loop of markSaved therefore test for deleted before they call.
    status_.store(to);
    // Loading and dirty pass through observe on their way to clean. Deleted has no such step, so
    // an object deleted while clean arrives here unwatched and the program stops instead of
    // bringing it back.
    if (to == DomainStatus::clean && !subscribed_) {
        std::fprintf(stderr, "fatal: a deleted [%s] was moved to clean\n", qPrintable(className()));
        std::abort();
    }
}

// Turns a changed value into an edit. Setting an equal value, or one whose key is not persisted,
// leaves the status and the modified time alone.
void Domain::noticeChange(const QString& key, const DomainValue& before, const DomainValue& after)
{
    if (before == after || !persistedKeys().contains(key))
        return;
    edit();
}

// --- Tree ---

void Domain::addChild(const std::shared_ptr<Domain>& child)
{
    if (!child)
        return;
    // The parent comes first so that the hooks and the announcement find the tree. The method puts
    // the child in no list itself, and the announcement carries this object, not the child.
    child->setParent(shared_from_this());
    child->didAttach();
    child->didAdd();
    edit();
    announce(DomainAction::added, className(), shared_from_this());
}

void Domain::removeChild(const std::shared_ptr<Domain>& child)
{
    if (!child)
        return;
    // The child's announcement comes last, after those of its deletion and of the edit here. It
    // climbs from the child, so the child must still have its parent at that point. Unlike
    // "added", it bears the child's class name and carries the child.
    child->didRemove();
    child->deleteObject();
    edit();
    child->announce(DomainAction::removed, child->className(), child);
}

// Collects copies of the pointers, so a caller can loop over the result while hooks change the
// lists. Key paths that hold texts add nothing.
std::vector<std::shared_ptr<Domain>> Domain::children() const
{
    std::vector<std::shared_ptr<Domain>> all;
    for (const QString& keyPath : childKeyPaths()) {
        const DomainValue held = value(keyPath);
        if (const auto* list = std::get_if<DomainList>(&held)) {
            for (const auto& child : *list) {
                if (child)
                    all.push_back(child);
            }
        }
    }
    return all;
}

DomainSet Domain::subtree()
{
    DomainSet set;
    // Walks with its own stack instead of recursion, so a deep tree does not use up the call
    // stack. The object itself is part of the result.
    std::vector<std::shared_ptr<Domain>> todo{shared_from_this()};
    while (!todo.empty()) {
        auto object = std::move(todo.back());
        todo.pop_back();
        if (!set.insert(object).second)
            continue;  // a child listed twice is walked once
        for (auto& child : object->children())
            todo.push_back(std::move(child));
    }
    return set;
}

DomainSet Domain::unsavedSubtree()
{
    DomainSet unsaved;
    for (const auto& object : subtree()) {
        // Deleted and loading objects count as unsaved too, not just dirty ones.
        if (object->status() != DomainStatus::clean)
            unsaved.insert(object);
    }
    return unsaved;
}

// This version knows no anchor of its own: at the top of a tree it gives null, so an override
// further up has to supply one.
std::shared_ptr<Domain> Domain::anchor() const
{
    const auto up = parent();
    return up ? up->anchor() : nullptr;
}

// Without an anchor or a basket the event is dropped silently, as for an object not yet joined to
// a tree. The name is the class name, an underscore and the action, ending for example in "_edit".
void Domain::announce(DomainAction action, const QString& className, const std::shared_ptr<Domain>& argument) const
{
    const auto root = anchor();
    if (!root)
        return;
    DomainAnnouncements* basket = root->announcements();
    if (!basket)
        return;
    basket->announce(className + QLatin1Char('_') + domainActionName(action), argument);
}

// --- Lifecycle ---

void Domain::create()
{
    // Being dirty from the start makes a new object count as unsaved. The hook runs before the
    // announcement, so listeners meet the object as didCreate left it.
    setStatus(DomainStatus::dirty);
    setModified(QDateTime::currentDateTimeUtc());
    didCreate();
    announce(DomainAction::create, className(), shared_from_this());
}

// Marks this object first, which ends its watching, so setting the modified time is not noticed as
// a further edit. The call then climbs: a new number in a clean delta edits the delta, its cell
// and the catalog in turn, and each stamps its own time and announces itself.
void Domain::edit()
{
    markDirty();
    setModified(QDateTime::currentDateTimeUtc());
    didEdit();
    announce(DomainAction::edit, className(), shared_from_this());
    if (const auto up = parent())
        up->edit();
}

// Works from the top down, this object before its children. A second call finds the status
// unchanged but still runs the hook and announces again.
void Domain::deleteObject()
{
    setStatus(DomainStatus::deleted);
    setModified(QDateTime::currentDateTimeUtc());
    didDelete();
    announce(DomainAction::delete_, className(), shared_from_this());
    for (const auto& child : children())
        child->deleteObject();
}

// A deleted object stays deleted, so a late edit cannot bring it back.
void Domain::markDirty()
{
    if (status() != DomainStatus::deleted)
        setStatus(DomainStatus::dirty);
}

void Domain::markSaved()
{
    // Clean comes before the hook so that a change made by didSave or by a listener is noticed and
    // makes the object dirty again.
    setStatus(DomainStatus::clean);
    didSave();
    announce(DomainAction::save, className(), shared_from_this());
    for (const auto& child : children()) {
        // Moving a deleted child to clean would end the program in setStatus.
        if (child->status() != DomainStatus::deleted)
            child->markSaved();
    }
}

// --- Key-value access ---

QStringList Domain::persistedKeys() const { return domainClass().persistedKeys(); }

QStringList Domain::childKeyPaths() const { return domainClass().childKeyPaths(); }

// An unknown key gives an empty value, which callers cannot tell from a property that holds none.
DomainValue Domain::value(const QString& key) const
{
    const DomainProperty* property = domainClass().findProperty(key);
    return property ? property->get(*this) : DomainValue();
}

// False means either an unknown key or a value that the property refused.
bool Domain::setValue(const QString& key, const DomainValue& value)
{
    const DomainProperty* property = domainClass().findProperty(key);
    return property && property->set(*this, value);
}

const DomainClass* Domain::classOfProperty(const QString& name) const { return Loom::classOfProperty(name, domainClass()); }

const DomainClass* Domain::elementClassOfArrayProperty(const QString& name) const { return Loom::elementClass(name, *this); }

// --- Documents ---

DomainUnpacker Domain::unpacker(const QString&) const { return {}; }

// An empty callback sends pack to packValue. An override returns a callback for the keys it
// encodes itself, and its unpacker must be able to read the result.
DomainPacker Domain::packer(const QString&) const { return {}; }

QJsonObject Domain::pack() const
{
    // Filled by the outermost pack of the thread alone; the packs of held objects find the pointer
    // set and share its memo.
    std::optional<PackedDates> outermost;
    if (!tPackedDates)
        tPackedDates = &outermost.emplace();
    // Only the call that filled the memo clears the pointer, also when an exception passes
    // through. A nested call that cleared it would take the memo from the packs still running.
    const auto release = qScopeGuard([&outermost] {
        if (outermost)
            tPackedDates = nullptr;
    });
    QJsonObject document;
    for (const QString& key : persistedKeys()) {
        const DomainValue held = value(key);
        QJsonValue packed;
        if (const DomainPacker callback = packer(key)) {
            // A callback is not handed an empty value; the key is left out instead.
            if (isNone(held))
                continue;
            packed = callback(held);
        } else {
            packed = packValue(held);
        }
        if (!packed.isUndefined())
            document.insert(key, packed);
    }
    for (const QString& keyPath : childKeyPaths()) {
        const DomainValue held = value(keyPath);
        QJsonValue packed;
        if (const auto* list = std::get_if<DomainList>(&held); list && !list->empty())
            packed = packValue(held);
        else if (const auto* texts = std::get_if<QStringList>(&held); texts && !texts->isEmpty())
            packed = packValue(held);
        // An array left empty after its null children were dropped is not written. unpack reads a
        // missing child array as "keep the present children", so a packed document cannot express
        // that there are none.
        if (packed.isArray() && !packed.toArray().isEmpty())
            document.insert(keyPath, packed);
    }
    return document;
}

std::map<QString, std::shared_ptr<Domain>> Domain::childrenByIden(const QString& keyPath) const
{
    std::map<QString, std::shared_ptr<Domain>> byIden;
    const DomainValue held = value(keyPath);
    if (const auto* list = std::get_if<DomainList>(&held)) {
        for (const auto& child : *list) {
            // A child without an iden cannot be matched, so a document element never finds it.
            if (child && child->iden())
                byIden[*child->iden()] = child;  // the later duplicate wins
        }
    }
    return byIden;
}

void Domain::unpack(const QJsonObject& document)
{
    DepthGuard depth;
    // Keeps the object alive while hooks and listeners run, and becomes the parent of what is read
    // below.
    const auto self = shared_from_this();
    const DomainClass& cls = domainClass();

    // One element of an array of child documents: the current child of that iden, or a new one
    // of `make`'s class; none (after a line) when the element cannot be one.
    auto childFor = [&](const QString& key, const QJsonValue& element,
                        const std::map<QString, std::shared_ptr<Domain>>& current,
                        const std::function<const DomainClass*(const QJsonObject&)>& classOf) -> std::shared_ptr<Domain> {
        if (!element.isObject()) {
            skipped(*this, key, QStringLiteral("an element is %1, not a document").arg(kindName(element)));
            return nullptr;
        }
        const QJsonObject childDocument = element.toObject();
        const QJsonValue iden = childDocument.value(QLatin1String("iden"));
        if (!iden.isString()) {
            skipped(*this, key, QStringLiteral("a child document has no \"iden\" text"));
            return nullptr;
        }
        std::shared_ptr<Domain> child;
        // A known iden keeps the existing object, so pointers to it held elsewhere stay good; the
        // document's "type" is not consulted then.
        if (const auto found = current.find(iden.toString()); found != current.end()) {
            child = found->second;
        } else {
            const DomainClass* childClass = classOf(childDocument);
            if (!childClass)
                return nullptr;
            child = childClass->make();
            if (!child)
                return nullptr;
            // Sets the parent before the child unpacks, so the load announcement at the end of
            // that unpack can reach the anchor.
            child->initWithDictionary(childDocument, self);
        }
        child->unpack(childDocument);
        child->setParent(self);
        child->didAttach();
        return child;
    };
    auto classOfType = [&](const QString& key) {
        // key is copied because the returned function outlives the reference it came from.
        return [this, key](const QJsonObject& childDocument) -> const DomainClass* {
            const QJsonValue type = childDocument.value(QLatin1String("type"));
            const DomainClass* found = type.isString() ? Loom::classForType(type.toString()) : nullptr;
            if (!found)
                skipped(*this, key, QStringLiteral("a document's \"type\" names no known class"));
            return found;
        };
    };
    // An object at depth 101 still reads its plain values but skips the documents inside it; at
    // depth 100 they are still followed.
    const bool tooDeep = unpackDepth > kMaxUnpackDepth;

    // The registered keys lead, not the document: unknown names in it are ignored, and a missing
    // key keeps its present value.
    for (const QString& key : persistedKeys()) {
        if (!document.contains(key))
            continue;
        const QJsonValue v = document.value(key);
        const DomainProperty* property = cls.findProperty(key);
        if (!property)
            continue;
        DomainValue next;
        if (const DomainUnpacker callback = unpacker(key)) {
            next = callback(v);
            // An empty result is passed on as integer 0, since the test before setValue would
            // otherwise drop it.
            if (isNone(next))
                next = qint64(0);
        } else if (property->kind == PropertyKind::date) {
            if (!v.isString()) {
                skipped(*this, key, QStringLiteral("%1, not a date text").arg(kindName(v)));
                continue;
            }
            const std::optional<QDateTime> date = dates::storeDate(v.toString());
            if (!date)
                continue;  // an unreadable date keeps the value
            next = *date;
        } else if (property->kind == PropertyKind::object) {
            if (!v.isObject()) {
                skipped(*this, key, QStringLiteral("%1, not a document").arg(kindName(v)));
                continue;
            }
            if (tooDeep) {
                skipped(*this, key, QStringLiteral("documents nested too deeply"));
                continue;
            }
            const QJsonObject nested = v.toObject();
            // A single held document always becomes a new object of the class its "type" names; it
            // is not matched by iden as array elements are.
            const DomainClass* nestedClass = classOfType(key)(nested);
            if (!nestedClass)
                continue;
            auto object = nestedClass->make();
            if (!object)
                continue;
            object->initWithDictionary(nested, self);
            object->unpack(nested);
            object->setParent(self);
            object->didAttach();
            next = std::move(object);
        } else if (property->kind == PropertyKind::objects) {
            // Under a persisted key the property fixes the class of new elements. Arrays under a
            // child key path take it from each document's "type" instead.
            const DomainClass* element = elementClassOfArrayProperty(key);
            if (!element) {
                skipped(*this, key, QStringLiteral("no element class"));
                continue;
            }
            if (!v.isArray()) {
                skipped(*this, key, QStringLiteral("%1, not an array").arg(kindName(v)));
                continue;
            }
            if (tooDeep) {
                skipped(*this, key, QStringLiteral("documents nested too deeply"));
                continue;
            }
            // Taken from the present list before setValue replaces it. A child the document does
            // not mention drops out of the list without being deleted or announced as removed.
            const auto current = childrenByIden(key);
            DomainList list;
            for (const QJsonValue item : v.toArray()) {
                if (auto child = childFor(key, item, current, [element](const QJsonObject&) { return element; }))
                    list.push_back(std::move(child));
            }
            next = std::move(list);
        } else {
            bool ok = false;
            next = plainValue(property->kind, v, &ok);
            if (!ok) {
                skipped(*this, key, QStringLiteral("%1 of the wrong kind").arg(kindName(v)));
                continue;
            }
        }
        if (!isNone(next) && !setValue(key, next))
            skipped(*this, key, QStringLiteral("a value of the wrong kind"));
    }

    for (const QString& keyPath : childKeyPaths()) {
        const QJsonValue v = document.value(keyPath);
        if (v.isUndefined() || (v.isArray() && v.toArray().isEmpty()))
            continue;  // the current array stays
        const DomainProperty* property = cls.findProperty(keyPath);
        if (!property)
            continue;
        if (!v.isArray()) {
            skipped(*this, keyPath, QStringLiteral("%1, not an array").arg(kindName(v)));
            continue;
        }
        const QJsonArray array = v.toArray();
        // The first element decides how the array is read. If it is a document and the second a
        // text, the second is reported and dropped.
        if (array.first().isObject()) {
            if (property->kind != PropertyKind::objects) {
                skipped(*this, keyPath, QStringLiteral("documents where texts belong"));
                continue;
            }
            if (tooDeep) {
                skipped(*this, keyPath, QStringLiteral("documents nested too deeply"));
                continue;
            }
            const auto current = childrenByIden(keyPath);
            DomainList list;
            const auto classOf = classOfType(keyPath);
            for (const QJsonValue item : array) {
                if (auto child = childFor(keyPath, item, current, classOf))
                    list.push_back(std::move(child));
            }
            if (!setValue(keyPath, list))
                skipped(*this, keyPath, QStringLiteral("a child of the wrong class"));
        } else {
            if (property->kind != PropertyKind::texts) {
                skipped(*this, keyPath, QStringLiteral("%1 where documents belong").arg(kindName(array.first())));
                continue;
            }
            QStringList texts;
            for (const QJsonValue item : array) {
                if (item.isString())
                    texts.append(item.toString());
                else
                    skipped(*this, keyPath, QStringLiteral("an element is %1, not a text").arg(kindName(item)));
            }
            setValue(keyPath, texts);
        }
    }

    // Comes after the setters, so an object that was loading or dirty does not notice its own
    // unpacking as edits. A deleted object must not be unpacked: this move ends the program.
    setStatus(DomainStatus::clean);
    didLoad();
    announce(DomainAction::load, className(), self);
}

void Domain::restore(const QJsonObject& document)
{
    markDirty();
    // The present children are marked as well because unpack reuses them by iden. A clean child
    // would notice the values set in it and send edits up the tree.
    for (const auto& object : subtree())
        object->markDirty();
    unpack(document);
}

void Domain::restoreFrom(const Domain& other) { restore(other.pack()); }

void Domain::editUnpack(const QJsonObject& document)
{
    // edit() stamps and announces here and in the parents and stops the watching before the values
    // are set. unpack then leaves this object clean, while the parents stay dirty.
    edit();
    unpack(document);
}

void Domain::editCopy(const Domain& other)
{
    // Packed before edit(), which stamps a new time on this object and its parents; other may be
    // one of them.
    const QJsonObject document = other.pack();
    edit();
    unpack(document);
}

} // namespace marlix
