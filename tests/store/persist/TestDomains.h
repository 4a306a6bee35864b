/*
 * Defines three persistable object classes with an announcement recorder, and the function that
 * describes those classes to the registry. Each setter hands its property name, field and new
 * value to change, and the same name appears in the registration, which binds it to the getter and
 * setter. A test calls registerTestDomains before relying on the registry, then may give a
 * TestParent a sink so that it acts as the root and its announcements are recorded. The load hooks
 * can write into a vector owned by the test, which makes their order visible across objects.
 */
#pragma once
// Persisted classes of the object-store tests: a parent with every property kind, a nested
// object, elements of a persisted array and children under a child key path, and a sink that
// records announcements in order.

#include "store/persist/Domain.h"
#include "store/persist/DomainClass.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace marlix::test {

// Calls are appended as they arrive and never merged or dropped, so repeated announcements with
// one key show up as separate entries.
struct RecordingSink : DomainAnnouncements {
    std::vector<std::pair<QString, Domain*>> calls;
    void announce(const QString& blockKey, const std::shared_ptr<Domain>& argument) override
    {
        // Only the raw pointer is kept, so recording does not extend the argument's life. Compare
        // it freely, but dereference it only while the test still holds the object.
        calls.emplace_back(blockKey, argument.get());
    }
    QStringList keys() const
    {
        // The keys keep call order and duplicates, so a test can compare the whole list and catch
        // an extra or misplaced announcement.
        QStringList all;
        for (const auto& call : calls)
            all.append(call.first);
        return all;
    }
};

// Counts the hooks so tests see them run.
struct HookCounts {
    int didAttach = 0, didAdd = 0, didRemove = 0, didLoad = 0, didSave = 0, didCreate = 0, didEdit = 0, didDelete = 0;
};

class TestNested : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.TestNested";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }
    const std::optional<QString>& label() const { return label_; }
    // The string must stay equal to the name registered for this property in registerTestDomains;
    // rename both together. The same holds for the other setters here.
    void setLabel(std::optional<QString> v) { change("label", label_, std::move(v)); }
    const std::shared_ptr<TestNested>& inner() const { return inner_; }
    void setInner(std::shared_ptr<TestNested> v) { change("inner", inner_, std::move(v)); }

private:
    std::optional<QString> label_;
    // The type refers to itself, so nesting can go to any depth; a null pointer ends the chain.
    std::shared_ptr<TestNested> inner_;
};

class TestChild : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.TestChild";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }
    const std::optional<QString>& name() const { return name_; }
    void setName(std::optional<QString> v) { change("name", name_, std::move(v)); }
    const std::vector<std::shared_ptr<TestChild>>& grand() const { return grand_; }
    void setGrand(std::vector<std::shared_ptr<TestChild>> v) { change("grand", grand_, std::move(v)); }

    HookCounts hooks;
    // Not owned: the vector must outlive any load of this object. Pointing a parent and its
    // children at one vector interleaves their entries in the order the hooks ran.
    std::vector<QString>* order = nullptr;  // where didLoad writes the name, when set
    void didAttach() override { ++hooks.didAttach; }
    void didAdd() override { ++hooks.didAdd; }
    void didRemove() override { ++hooks.didRemove; }
    void didSave() override { ++hooks.didSave; }
    void didLoad() override
    {
        ++hooks.didLoad;
        // A child without a name still adds an empty string, so the number of entries equals the
        // number of loads that had a vector.
        if (order)
            order->push_back(name_.value_or(QString()));
    }

private:
    std::optional<QString> name_;
    std::vector<std::shared_ptr<TestChild>> grand_;
};

class TestParent : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.TestParent";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    const std::optional<QString>& name() const { return name_; }
    void setName(std::optional<QString> v) { change("name", name_, std::move(v)); }
    qint64 count() const { return count_; }
    void setCount(qint64 v) { change("count", count_, v); }
    double ratio() const { return ratio_; }
    void setRatio(double v) { change("ratio", ratio_, v); }
    bool flag() const { return flag_; }
    void setFlag(bool v) { change("flag", flag_, v); }
    const std::optional<QDateTime>& when() const { return when_; }
    void setWhen(std::optional<QDateTime> v) { change("when", when_, std::move(v)); }
    const std::shared_ptr<TestNested>& nested() const { return nested_; }
    void setNested(std::shared_ptr<TestNested> v) { change("nested", nested_, std::move(v)); }
    const std::vector<std::shared_ptr<TestChild>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TestChild>> v) { change("items", items_, std::move(v)); }
    const QStringList& tags() const { return tags_; }
    void setTags(QStringList v) { change("tags", tags_, std::move(v)); }
    const std::vector<std::shared_ptr<TestChild>>& kids() const { return kids_; }
    void setKids(std::vector<std::shared_ptr<TestChild>> v) { change("kids", kids_, std::move(v)); }
    const QStringList& notes() const { return notes_; }
    void setNotes(QStringList v) { change("notes", notes_, std::move(v)); }

    // An anchor for the tests: a root with a sink announces into it.
    RecordingSink* sink = nullptr;
    // With a sink set the object is its own anchor, whatever it is attached to; without one the
    // base class decides. Since shared_from_this is used, a parent with a sink must be owned by a
    // shared_ptr, as the registered factory makes it, and not live on the stack.
    std::shared_ptr<Domain> anchor() const override
    {
        if (sink)
            return std::const_pointer_cast<Domain>(shared_from_this());
        return Domain::anchor();
    }
    // Tests the same pointer as anchor, so the two agree: a parent with a sink is the anchor and
    // has somewhere to announce, and one without returns null here. The sink is not owned and must
    // outlive its use.
    DomainAnnouncements* announcements() const override { return sink; }

    std::vector<QString>* order = nullptr;
    void didLoad() override
    {
        if (order)
            order->push_back(QStringLiteral("parent"));
    }

private:
    std::optional<QString> name_;
    // Count, ratio and flag are plain values without an unset state: a new parent reads 0, 0 and
    // false, the same as one set to those values. The optional properties can tell the two apart.
    qint64 count_ = 0;
    double ratio_ = 0;
    bool flag_ = false;
    std::optional<QDateTime> when_;
    std::shared_ptr<TestNested> nested_;
    // Has the same element type as kids_, but items is registered as persisted and kids as
    // children, so the two cover both ways of holding a list of objects.
    std::vector<std::shared_ptr<TestChild>> items_;
    QStringList tags_;
    std::vector<std::shared_ptr<TestChild>> kids_;
    QStringList notes_;
};

// Registers the classes above (once) and installs the prefix list ["Marlix"].
inline void registerTestDomains()
{
    // The static's initializer runs on the first call only, and the language makes concurrent
    // first calls wait for it. As the function is inline, all translation units of the program
    // share this one flag, so each class is added once however many tests call it.
    static const bool done = [] {
        DomainRegistry& registry = DomainRegistry::shared();
        DomainClass nested(TestNested::kQualifiedName, Domain::kQualifiedName, [] { return std::make_shared<TestNested>(); });
        // Each name listed under persisted or children also needs a property binding, and the
        // template argument names the class whose members are bound.
        nested.persisted({"label", "inner"})
            .property<TestNested>("label", &TestNested::label, &TestNested::setLabel)
            .property<TestNested>("inner", &TestNested::inner, &TestNested::setInner);
        // The description is moved into the registry, so everything must be set on it before this
        // line.
        registry.add(std::move(nested));
        DomainClass child(TestChild::kQualifiedName, Domain::kQualifiedName, [] { return std::make_shared<TestChild>(); });
        child.persisted({"name"})
            .children({"grand"})
            .property<TestChild>("name", &TestChild::name, &TestChild::setName)
            .property<TestChild>("grand", &TestChild::grand, &TestChild::setGrand);
        registry.add(std::move(child));
        DomainClass parent(TestParent::kQualifiedName, Domain::kQualifiedName, [] { return std::make_shared<TestParent>(); });
        // The eight persisted names and the two child names together match the ten bindings below.
        // A new property needs its name in one of the lists and a binding.
        parent.persisted({"name", "count", "ratio", "flag", "when", "nested", "items", "tags"})
            .children({"kids", "notes"})
            .property<TestParent>("name", &TestParent::name, &TestParent::setName)
            .property<TestParent>("count", &TestParent::count, &TestParent::setCount)
            .property<TestParent>("ratio", &TestParent::ratio, &TestParent::setRatio)
            .property<TestParent>("flag", &TestParent::flag, &TestParent::setFlag)
            .property<TestParent>("when", &TestParent::when, &TestParent::setWhen)
            .property<TestParent>("nested", &TestParent::nested, &TestParent::setNested)
            .property<TestParent>("items", &TestParent::items, &TestParent::setItems)
            .property<TestParent>("tags", &TestParent::tags, &TestParent::setTags)
            .property<TestParent>("kids", &TestParent::kids, &TestParent::setKids)
            .property<TestParent>("notes", &TestParent::notes, &TestParent::setNotes);
        registry.add(std::move(parent));
        // The prefix is the part before the dot in the three qualified names. This runs on the
        // first call only, so a test that installs another list does not get this one back by
        // calling again.
        Loom::install(nullptr, {"Marlix"});
        return true;
    }();
    (void)done;
}

} // namespace marlix::test
